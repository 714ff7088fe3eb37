// Chaining an error to the one in flight, as the interpreter does.
#include "common/error_in_flight.hpp"

namespace vx {

void chain_to(PyObject* earlier) noexcept {
  PyObject* error = PyErr_GetRaisedException();
  if (!error) {
    PyErr_SetRaisedException(earlier);
    return;
  }
  if (error == earlier) {
    Py_DECREF(earlier);
    PyErr_SetRaisedException(error);
    return;
  }
  // If `error` is already in the chain of `earlier`, the chain is cut before it.
  // A loop already in that chain is noticed by a second walker at half speed.
  PyObject* o = earlier;
  PyObject* slow = earlier;
  bool slow_moves = false;
  while (PyObject* context = PyException_GetContext(o)) {
    Py_DECREF(context);  // `o` still holds it
    if (context == error) {
      PyException_SetContext(o, nullptr);
      break;
    }
    o = context;
    if (o == slow) break;
    if (slow_moves) {
      slow = PyException_GetContext(slow);
      Py_DECREF(slow);
    }
    slow_moves = !slow_moves;
  }
  PyException_SetContext(error, earlier);  // steals
  PyErr_SetRaisedException(error);
}

bool drops_step_error(IfStepFails rule) noexcept {
  return rule == IfStepFails::keep_first && PyErr_ExceptionMatches(PyExc_Exception);
}

}  // namespace vx
