// Small checked operations on the interpreter's objects, shared by every
// module: each throws PyErrSet when the interpreter fails.
#pragma once

#include "common/ref.hpp"

#include <initializer_list>

namespace vx {

// f(*args); with kwnames, the last len(kwnames) arguments are passed by keyword.
inline Ref call(PyObject* f, std::initializer_list<PyObject*> args, PyObject* kwnames = nullptr) {
  const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  assert(keywords <= static_cast<Py_ssize_t>(args.size()) && "more keyword names than arguments");
  const Py_ssize_t positional = static_cast<Py_ssize_t>(args.size()) - keywords;
  return VX_NEW(PyObject_Vectorcall(f, args.begin(), static_cast<size_t>(positional), kwnames));
}

// obj.name(*args): the attribute is looked up on the object at each call.
inline Ref call_method(PyObject* obj, PyObject* name, std::initializer_list<PyObject*> args = {}) {
  Ref f = VX_NEW(PyObject_GetAttr(obj, name));
  return call(f.get(), args);
}

// Raises TypeError unless `value` is a tuple of `size` items, before any
// PyTuple_GET_ITEM on it: `source` is the call whose result it is.
inline void require_tuple(PyObject* value, Py_ssize_t size, const char* source) {
  if (PyTuple_Check(value) && PyTuple_GET_SIZE(value) == size) return;
  PyErr_Format(PyExc_TypeError, "%s() returned %R, not a tuple of %zd items", source, value, size);
  raise_set(VX_HERE);
}

inline bool truth(PyObject* v) { return VX_OK(PyObject_IsTrue(v)) != 0; }

inline bool compare(PyObject* a, PyObject* b, int op) {
  return VX_OK(PyObject_RichCompareBool(a, b, op)) != 0;
}

inline bool equals(PyObject* a, PyObject* b) { return compare(a, b, Py_EQ); }

inline bool contains(PyObject* container, PyObject* item) {
  return VX_OK(PySequence_Contains(container, item)) != 0;
}

inline void append(PyObject* list, PyObject* item) { VX_OK(PyList_Append(list, item)); }

}  // namespace vx
