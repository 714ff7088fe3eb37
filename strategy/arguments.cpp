// Argument binding: positional first, then keywords in parameter order, then the
// leftover keys in the mapping's order. Keys are compared by pointer (interned)
// before by value.
#include "strategy/arguments.hpp"

namespace vx {

namespace {

// Always says "exactly"; `given` is how many were bound so far, so a two-parameter call with one
// positional and no second keyword reports "(1 given)".
[[noreturn]] void wrong_count(const Signature& sig, Py_ssize_t given, SourcePlace where) {
  PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
               sig.name, "exactly", sig.count, sig.count == 1 ? "" : "s", given);
  raise_set(where);
}

// Index of the parameter named `key`, or -1.
Py_ssize_t param_index(const Signature& sig, PyObject* key) {
  // Identity is checked first because keys are usually the interned names; the value pass then
  // catches equal strings built at run time.
  for (Py_ssize_t i = 0; i < sig.count; ++i) {
    if (texts().*sig.params[i] == key) return i;
  }
  for (Py_ssize_t i = 0; i < sig.count; ++i) {
    if (PyUnicode_Compare(key, texts().*sig.params[i]) == 0) return i;
  }
  return -1;
}

}  // namespace

void bind_all_required(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out,
                       SourcePlace where) {
  const Py_ssize_t given = PyTuple_GET_SIZE(args);
  if (!kwargs) {
    if (given != sig.count) wrong_count(sig, given, where);
    for (Py_ssize_t i = 0; i < given; ++i) out[i] = PyTuple_GET_ITEM(args, i);
    return;
  }
  if (given > sig.count) wrong_count(sig, given, where);
  for (Py_ssize_t i = 0; i < given; ++i) out[i] = PyTuple_GET_ITEM(args, i);
  // Every parameter past the positional ones must come by keyword, and the first one missing
  // raises.
  for (Py_ssize_t i = given; i < sig.count; ++i) {
    PyObject* v = PyDict_GetItemWithError(kwargs, texts().*sig.params[i]);  // borrowed
    if (!v) {
      if (PyErr_Occurred()) raise_set(where);
      wrong_count(sig, i, where);
    }
    out[i] = v;
  }
  // Each keyword parameter was found, so the dict holds at least count - given keys; only if it
  // holds more is some key a duplicate, unexpected or not a string, and the scan finds which.
  if (PyDict_GET_SIZE(kwargs) <= sig.count - given) return;
  Py_ssize_t pos = 0;
  PyObject* key;
  PyObject* value;
  while (PyDict_Next(kwargs, &pos, &key, &value)) {
    if (!PyUnicode_Check(key)) {
      PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", sig.name);
      raise_set(where);
    }
    const Py_ssize_t index = param_index(sig, key);
    // A key that fills a parameter past the positionals is allowed; an index below given means
    // that parameter was also passed by position.
    if (index >= given) continue;
    if (index >= 0) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", sig.name,
                   key);
    } else {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", sig.name, key);
    }
    raise_set(where);
  }
}

}  // namespace vx
