// Small checked operations on the interpreter's objects, shared by every
// module: calls, comparisons, notes on a failure and two-name unpacking. Each
// throws PyErrSet when the interpreter fails.
#pragma once

#include "common/error_in_flight.hpp"

#include <initializer_list>

namespace vx {

// Each fails at its caller's place (`where`), for the traceback entry.

// f(*args); with kwnames, the last len(kwnames) arguments are passed by keyword.
inline Ref call(PyObject* f, std::initializer_list<PyObject*> args, PyObject* kwnames = nullptr,
                SourcePlace where = VX_CALLER) {
  const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  assert(keywords <= static_cast<Py_ssize_t>(args.size()) && "more keyword names than arguments");
  const Py_ssize_t positional = static_cast<Py_ssize_t>(args.size()) - keywords;
  return checked(PyObject_Vectorcall(f, args.begin(), static_cast<size_t>(positional), kwnames),
                 where);
}

// obj.name(*args): the attribute is looked up on the object at each call.
inline Ref call_method(PyObject* obj, PyObject* name, std::initializer_list<PyObject*> args = {},
                       SourcePlace where = VX_CALLER) {
  Ref f = checked(PyObject_GetAttr(obj, name), where);
  return call(f.get(), args, nullptr, where);
}

// Raises TypeError unless `value` is a tuple of `size` items, before any
// PyTuple_GET_ITEM on it: `source` is the call whose result it is.
inline void require_tuple(PyObject* value, Py_ssize_t size, const char* source,
                          SourcePlace where = VX_CALLER) {
  if (PyTuple_Check(value) && PyTuple_GET_SIZE(value) == size) return;
  refuse(where, PyExc_TypeError, "%s() returned %R, not a tuple of %zd items", source, value, size);
}

inline bool truth(PyObject* v, SourcePlace where = VX_CALLER) {
  return checked_status(PyObject_IsTrue(v), where) != 0;
}

inline bool compare(PyObject* a, PyObject* b, int op, SourcePlace where = VX_CALLER) {
  return checked_status(PyObject_RichCompareBool(a, b, op), where) != 0;
}

inline bool equals(PyObject* a, PyObject* b, SourcePlace where = VX_CALLER) {
  return compare(a, b, Py_EQ, where);
}

inline bool contains(PyObject* container, PyObject* item, SourcePlace where = VX_CALLER) {
  return checked_status(PySequence_Contains(container, item), where) != 0;
}

inline void append(PyObject* list, PyObject* item, SourcePlace where = VX_CALLER) {
  checked_status(PyList_Append(list, item), where);
}

inline Ref new_int(long v, SourcePlace where = VX_CALLER) {
  return checked(PyLong_FromLong(v), where);
}

// error.add_note(note), through the error's own method.
void add_note(PyObject* error, const char* note);  // throws PyErrSet

// use(); an error raised there gets `note`, which names where the value that
// failed came from: the interpreter's own message ("list index out of range")
// does not say which host answer was unusable. The error that goes on is the
// one `use` raised, with or without the note.
template <class Use>
decltype(auto) noted(const char* note, Use&& use, SourcePlace where = VX_CALLER) {
  return on_failure(
      IfStepFails::keep_first, use, [note](PyObject* error) { add_note(error, note); }, where);
}

// a, b = value, with the messages the host knows for a length other than two.
struct Pair {
  Ref first, second;
};
Pair unpack_pair(PyObject* value, SourcePlace where = VX_CALLER);  // throws PyErrSet

}  // namespace vx
