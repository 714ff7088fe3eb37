// Argument binding: the positional arguments, then every keyword in the
// mapping's order; the faults found are told in the order of the wording.
#include "common/binder.hpp"

#include <algorithm>

namespace vx {
namespace {

// The ways one keyword is refused: a key that is not text, a name no parameter has, or a parameter
// already bound.
enum class KeywordFault { none, not_text, unknown, repeated };

// The first faulty keyword, in the mapping's order.
struct FirstFault {
  KeywordFault fault = KeywordFault::none;
  PyObject* key = nullptr;  // borrowed from the mapping
};

// Index of the parameter named `key`, or -1.
Py_ssize_t parameter_index(const Parameters& p, PyObject* key) {
  // The names cover the required parameters and then the keyword-only ones, so an index below
  // required is a positional slot too.
  const Py_ssize_t count = p.required + p.keyword_only;
  for (Py_ssize_t i = 0; i < count; ++i) {
    // An identical object matches without comparing any text.
    if (p.names[i] == key) return i;
  }
  for (Py_ssize_t i = 0; i < count; ++i) {
    // A key equal in text but a different object is found here, on the second pass.
    if (PyUnicode_Compare(key, p.names[i]) == 0) return i;
  }
  return -1;
}

// Binds every keyword that fits, past a faulty one too: the host's wording tells
// a missing parameter before the fault, so the later keywords must be bound.
FirstFault take_keywords(const Parameters& p, PyObject* kwargs, PyObject** out,
                         KeywordsHeld& held) {
  FirstFault first;
  Py_ssize_t pos = 0;
  PyObject* key;
  PyObject* value;
  // PyDict_Next yields the pairs in the mapping's insertion order, which decides which fault is
  // the first.
  while (PyDict_Next(kwargs, &pos, &key, &value)) {
    KeywordFault fault = KeywordFault::none;
    if (!PyUnicode_Check(key)) {
      fault = KeywordFault::not_text;
    } else if (const Py_ssize_t index = parameter_index(p, key); index < 0) {
      fault = KeywordFault::unknown;
    } else if (out[index]) {
      fault = KeywordFault::repeated;
    } else {
      out[index] = value;
      held.hold(index, value);
    }
    // Later faults are not recorded, so one message names one key.
    if (fault != KeywordFault::none && first.fault == KeywordFault::none) first = {fault, key};
  }
  return first;
}

// Only the required slots are checked; a keyword-only slot left null is an optional parameter not
// given.
Py_ssize_t first_missing(const Parameters& p, PyObject* const* out) {
  for (Py_ssize_t i = 0; i < p.required; ++i) {
    if (!out[i]) return i;
  }
  return -1;
}

[[noreturn]] void refuse_count(const Parameters& p, Py_ssize_t given, SourcePlace where) {
  refuse(where, PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
         p.function, "exactly", p.required, p.required == 1 ? "" : "s", given);
}

[[noreturn]] void refuse_keyword(const Parameters& p, const FirstFault& f, SourcePlace where) {
  const bool host = p.wording == Wording::host;
  switch (f.fault) {
    case KeywordFault::not_text:
      if (host) {
        PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", p.function);
      } else {
        PyErr_SetString(PyExc_TypeError, "keywords must be strings");
      }
      break;
    case KeywordFault::unknown:
      PyErr_Format(PyExc_TypeError,
                   host ? "%s() got an unexpected keyword argument '%U'"
                        : "%s() got an unexpected keyword argument '%S'",
                   p.function, f.key);
      break;
    case KeywordFault::repeated:
      PyErr_Format(PyExc_TypeError,
                   host ? "%s() got multiple values for keyword argument '%U'"
                        : "%s() got multiple values for argument '%S'",
                   p.function, f.key);
      break;
    // Reached only if called without a fault; a SystemError is set so that raise_set still has an
    // error to raise.
    case KeywordFault::none:
      PyErr_SetString(PyExc_SystemError, "no keyword fault to tell");
      break;
  }
  raise_set(where);
}

// As the interpreter counts them: the keyword-only arguments given are told
// only when there are any.
[[noreturn]] void refuse_too_many(const Parameters& p, Py_ssize_t given, PyObject* const* out,
                                  SourcePlace where) {
  // Only the keyword-only slots are counted: the positional arguments beyond required were never
  // copied into out.
  const Py_ssize_t keywords = std::count_if(out + p.required, out + p.required + p.keyword_only,
                                            [](PyObject* v) { return v != nullptr; });
  // With required 2, three positional and one keyword-only given: 'f() takes 2 positional
  // arguments but 3 positional arguments (and 1 keyword-only argument) were given'; with no
  // keyword-only argument, 'but 3 were given'.
  Ref also =
      keywords == 0
          ? VX_NEW(PyUnicode_FromString(""))
          : VX_NEW(PyUnicode_FromFormat(" positional argument%s (and %zd keyword-only argument%s)",
                                        given == 1 ? "" : "s", keywords, keywords == 1 ? "" : "s"));
  refuse(where, PyExc_TypeError, "%s() takes %zd positional argument%s but %zd%U %s given",
         p.function, p.required, p.required == 1 ? "" : "s", given, also.get(),
         given == 1 && keywords == 0 ? "was" : "were");
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
[[noreturn]] void refuse_missing(const Parameters& p, PyObject* const* out, SourcePlace where) {
  Ref names = VX_NEW(PyUnicode_FromString(""));
  Py_ssize_t missing = 0;
  // The count comes first so that the last name told knows its joiner.
  for (Py_ssize_t i = 0; i < p.required; ++i) missing += out[i] ? 0 : 1;
  Py_ssize_t told = 0;
  for (Py_ssize_t i = 0; i < p.required; ++i) {
    if (out[i]) continue;
    ++told;
    const char* before = ", ";
    if (told == 1) {
      before = "";
    } else if (told == missing) {
      // Two names are joined by ' and ', three or more get ', and ' before the last.
      before = missing == 2 ? " and " : ", and ";
    }
    names = VX_NEW(PyUnicode_FromFormat("%U%s'%U'", names.get(), before, p.names[i]));
  }
  refuse(where, PyExc_TypeError, "%s() missing %zd required positional argument%s: %U", p.function,
         missing, missing == 1 ? "" : "s", names.get());
}

}  // namespace

KeywordsHeld bind_arguments(const Parameters& p, PyObject* args, PyObject* kwargs, PyObject** out,
                            SourcePlace where) {
  KeywordsHeld held;
  const Py_ssize_t given = PyTuple_GET_SIZE(args);
  // Every slot starts null so that null marks a parameter not given.
  std::fill(out, out + p.required + p.keyword_only, nullptr);
  // Positional arguments past required are not copied; their count is refused below, after the
  // keywords are bound.
  const Py_ssize_t positional = std::min(given, p.required);
  for (Py_ssize_t i = 0; i < positional; ++i) out[i] = PyTuple_GET_ITEM(args, i);
  // Keywords are bound before any refusal, since a required parameter given by name must not be
  // told missing.
  const FirstFault fault = kwargs ? take_keywords(p, kwargs, out, held) : FirstFault{};
  if (p.wording == Wording::host) {
    if (given > p.required) refuse_count(p, given, where);
    const Py_ssize_t missing = first_missing(p, out);
    // The first missing index is told as the count given: with required 4 and out[3] the first
    // null, '(3 given)'.
    if (missing >= 0) refuse_count(p, missing, where);
    if (fault.fault != KeywordFault::none) refuse_keyword(p, fault, where);
    return held;
  }
  if (fault.fault != KeywordFault::none) refuse_keyword(p, fault, where);
  if (given > p.required) refuse_too_many(p, given, out, where);
  if (first_missing(p, out) >= 0) refuse_missing(p, out, where);
  return held;
}

}  // namespace vx
