// The one binding of call arguments (METH_VARARGS | METH_KEYWORDS) for every
// module: required parameters by position or by name, then optional ones by
// name only. Keywords are matched by pointer against the interned names first,
// then by value; a refused call is worded as the module's callers know it.
#pragma once

#include "common/ref.hpp"

namespace vx {

constexpr Py_ssize_t kMaxParameters = 13;

// Whose words a refused call is told in, and so which fault is told first.
enum class Wording {
  // The strategy's, as the host knows them: the count of positional arguments,
  // then a missing one, then a bad keyword.
  //   Vantorix_Simulator() takes exactly 4 positional arguments (3 given)
  host,
  // The interpreter's for a function written in Python: a bad keyword, then too
  // many positional arguments, then the missing ones.
  //   exact() missing 1 required positional argument: 'max_loss'
  python,
};

// A function's parameters, as members of its module's table of interned names.
template <class Names>
struct Signature {
  const char* function;  // as the messages name it
  Wording wording;
  Py_ssize_t required;      // by position or by name
  Py_ssize_t keyword_only;  // after them: optional, by name only
  PyObject* Names::* names[kMaxParameters];
};

// A signature with its names looked up.
struct Parameters {
  const char* function;
  Wording wording;
  Py_ssize_t required;
  Py_ssize_t keyword_only;
  PyObject* const* names;  // required + keyword_only interned texts, in order
};

// The values a call was given by keyword, each held by a strong reference for
// as long as the call runs: user code that runs meanwhile (a comparison, a
// __bool__, a callback) may empty the mapping they came from. The positional
// ones stay in the call's tuple, which nothing can change.
class KeywordsHeld {
 public:
  void hold(Py_ssize_t i, PyObject* value) { held_[i] = Ref::borrow(value); }

 private:
  Ref held_[kMaxParameters];
};

// Fills out[0 .. required + keyword_only) with the arguments, null for an
// optional one not given, or raises the refused call's TypeError at `where`.
// They stay valid while the result lives.
[[nodiscard]] KeywordsHeld bind_arguments(const Parameters& parameters, PyObject* args,
                                          PyObject* kwargs, PyObject** out, SourcePlace where);

template <class Names>
[[nodiscard]] KeywordsHeld bind(const Signature<Names>& s, const Names& names, PyObject* args,
                                PyObject* kwargs, PyObject** out, SourcePlace where = VX_CALLER) {
  PyObject* interned[kMaxParameters];
  for (Py_ssize_t i = 0; i < s.required + s.keyword_only; ++i) interned[i] = names.*s.names[i];
  return bind_arguments({s.function, s.wording, s.required, s.keyword_only, interned}, args, kwargs,
                        out, where);
}

}  // namespace vx
