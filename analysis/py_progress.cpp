// The checks of a long solve: the GIL taken back, the signal handlers run, the
// callback told.
#include "analysis/py_progress.hpp"

#include "analysis/state.hpp"

namespace vx::analysis {

PyProgress::PyProgress(PyObject* callback, uint64_t quiet)
    : callback_(callback),
      quiet_(quiet),
      main_thread_(g_analysis_frame.state.main_thread == 0 ||
                   g_analysis_frame.state.main_thread == PyThread_get_thread_ident()) {}

bool PyProgress::callback_due(uint64_t work) const {
  return callback_ && work >= quiet_ && (!reported_ || Clock::now() >= next_);
}

bool PyProgress::keep_going(double done, uint64_t work) {
  if (!saved_) return check(done, work);
  if (Clock::now() < next_check_) return true;
  if (!main_thread_ && !callback_due(work)) return true;
  take_gil_back(saved_);
  const bool go = check(done, work);
  saved_ = PyEval_SaveThread();
  // From here: the wait for the GIL is no part of the solve's own work.
  next_check_ = Clock::now() + kBetweenChecks;
  return go;
}

void PyProgress::finish(uint64_t work) {
  if (callback_ && (reported_ || work >= quiet_) && last_ < 1.0 && !tell(1.0)) {
    raise_set(VX_HERE);
  }
}

bool PyProgress::check(double done, uint64_t work) noexcept {
  if (PyErr_CheckSignals() < 0) return false;
  if (!callback_ || work < quiet_) return true;
  if (reported_ && Clock::now() < next_) return true;
  reported_ = true;
  last_ = done;
  const bool go = tell(done);
  // From its return: a callback slower than the pause is not called at every check.
  next_ = Clock::now() + kBetweenReports;
  return go;
}

bool PyProgress::tell(double done) noexcept {
  Ref fraction = Ref::steal(PyFloat_FromDouble(done));
  if (!fraction) return false;
  PyObject* args[] = {fraction.get()};
  try {
    Ref answer = Ref::steal(PyObject_Vectorcall(callback_, args, 1, nullptr));
    return static_cast<bool>(answer);
  } catch (...) {
    wait_for_process_exit();  // its thread, ended in the callback: nothing else unwinds
  }
}

}  // namespace vx::analysis
