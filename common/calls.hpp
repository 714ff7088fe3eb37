// Small checked operations on the interpreter's objects, shared by every
// function of the module: each throws PyErrSet when the interpreter fails.
#pragma once

#include "common/ref.hpp"

#include <initializer_list>

namespace vx {

// f(*args); with kwnames, the last len(kwnames) arguments are passed by keyword.
inline Ref call(PyObject* f, std::initializer_list<PyObject*> args,
                PyObject* kwnames = nullptr) {
  const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  const Py_ssize_t positional = static_cast<Py_ssize_t>(args.size()) - keywords;
  return VX_NEW(PyObject_Vectorcall(f, args.begin(), static_cast<size_t>(positional), kwnames));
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
