// Notes on an error, and unpacking a value into two names as the interpreter
// does.
#include "common/calls.hpp"

#include "common/module_frame.hpp"

namespace vx {

void add_note(PyObject* error, const char* note) {
  Ref text = VX_NEW(PyUnicode_FromString(note));
  call_method(error, common_names().add_note, {text.get()});
}

Pair unpack_pair(PyObject* value, SourcePlace where) {
  // An object with neither iteration nor the sequence protocol is refused before GetIter, worded
  // as the interpreter words it.
  if (!Py_TYPE(value)->tp_iter && !PySequence_Check(value)) {
    refuse(where, PyExc_TypeError, "cannot unpack non-iterable %.200s object",
           Py_TYPE(value)->tp_name);
  }
  Ref items = checked(PyObject_GetIter(value), where);
  Ref got[2];
  for (Py_ssize_t i = 0; i < 2; ++i) {
    PyObject* next = PyIter_Next(items.get());
    if (!next) {
      // A null from PyIter_Next is either the end or a failure; a failure goes on, and the end
      // means too few items: with one item, 'need more than 1 value to unpack'.
      if (PyErr_Occurred()) raise_set(where);
      refuse(where, PyExc_ValueError, "need more than %zd value%.1s to unpack", i,
             i == 1 ? "" : "s");
    }
    got[i] = Ref::steal(next);
  }
  // A third item is drawn only to find that there is one, and released at once.
  if (PyObject* extra = PyIter_Next(items.get())) {
    Py_DECREF(extra);
    refuse(where, PyExc_ValueError, "too many values to unpack (expected %zd)",
           static_cast<Py_ssize_t>(2));
  }
  if (PyErr_Occurred()) raise_set(where);
  return {std::move(got[0]), std::move(got[1])};
}

}  // namespace vx
