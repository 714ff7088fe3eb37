// One rule for an error raised while another is in flight (a clean-up after a
// failure, a note on it, its report): the new error goes on with the one in
// flight as its __context__, as the interpreter chains an error raised in an
// except or finally block; only a contract that reports the first failure keeps it.
#pragma once

#include "common/guard.hpp"

namespace vx {

// Makes `earlier` (stolen) the __context__ of the error now set, cutting a
// context chain that would loop back as the interpreter does. With no error
// set, `earlier` is set again.
void chain_to(PyObject* earlier) noexcept;

// What becomes of a step's own failure while an error is in flight.
enum class IfStepFails {
  chain,       // the step's error goes on, chained to the one in flight
  keep_first,  // an ordinary error of the step (an Exception) is dropped and the
               // one in flight goes on; an interrupt or an exit is chained still
};

// Whether `rule` drops the step's error that is set now.
bool drops_step_error(IfStepFails rule) noexcept;

// body()'s result. If body fails, step(error) runs with its error (borrowed)
// put aside, and then the error that `rule` picks goes on. `where` names a
// failure that is no Python error (a std::bad_alloc). Throws PyErrSet.
template <class Body, class Step>
decltype(auto) on_failure(IfStepFails rule, Body&& body, Step&& step,
                          SourcePlace where = VX_CALLER) {
  try {
    return body();
  } catch (...) {
    if (ending_thread()) throw;
    const SourcePlace failed_at = noticed_at(where);
    Ref error = Ref::steal(PyErr_GetRaisedException());
    try {
      step(error.get());
    } catch (...) {
      if (ending_thread()) throw;
      const SourcePlace step_failed_at = noticed_at(where);
      if (!drops_step_error(rule)) {
        chain_to(error.release());
        raise_set(step_failed_at);
      }
      PyErr_Clear();
    }
    PyErr_SetRaisedException(error.release());
    raise_set(failed_at);
  }
}

}  // namespace vx
