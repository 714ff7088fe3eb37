// The analysis's Progress over the interpreter: a long solve runs with the GIL
// released, and each of its checks takes the GIL back to run the signal
// handlers and tell the callback.
#pragma once

#include "analysis/core/setting.hpp"
#include "common/ref.hpp"
#include "common/thread_exit.hpp"

#include <chrono>

namespace vx::analysis {

// Interrupts are heard at every check, and a released solve checks at most
// every kBetweenChecks of its own work: taking the GIL back waits for the
// thread that holds it (up to a switch interval), so the pause is counted from
// when the GIL is given back. PyErr_CheckSignals runs the handlers in the main
// thread only, so a solve in another thread is stopped by its callback alone,
// and takes the GIL back only when its callback is due. The callback hears of a
// solve once it has done `quiet` work, so that what it hears does not depend
// on the machine's speed; then at most ten times a second, the tenth counted
// from when it returned, and at its end.
class PyProgress final : public Progress {
 public:
  // `callback` (null for none) is borrowed: it must outlive the solve.
  PyProgress(PyObject* callback, uint64_t quiet);
  PyProgress(const PyProgress&) = delete;
  PyProgress& operator=(const PyProgress&) = delete;

  bool keep_going(double done, uint64_t work) override;

  // After a solve that ran to its end with `work` done in all (throws PyErrSet).
  void finish(uint64_t work);

  // solve(), run with the GIL released; its checks take it back while they
  // run. solve must touch no Python object but through this progress. One line
  // for every entry point:
  //   const Solve status = progress.released([&] { return solve_exact(..., &progress, f); });
  template <class Body>
  auto released(Body&& solve) -> decltype(solve()) {
    const Released gil(saved_);
    return solve();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kBetweenChecks{10};
  static constexpr std::chrono::milliseconds kBetweenReports{100};

  // Holds the GIL's release for one solve, taken back on every way out.
  class Released {
   public:
    explicit Released(PyThreadState*& saved) : saved_(saved) { saved_ = PyEval_SaveThread(); }
    ~Released() {
      take_gil_back(saved_);
      saved_ = nullptr;
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

   private:
    PyThreadState*& saved_;
  };

  bool check(double done, uint64_t work) noexcept;
  // Whether a check now would do anything but look at signals.
  bool callback_due(uint64_t work) const;
  bool tell(double done) noexcept;

  PyObject* callback_;
  uint64_t quiet_;
  bool main_thread_;                // the signal handlers run here
  PyThreadState* saved_ = nullptr;  // while released: the thread's state, to take the GIL back
  Clock::time_point next_check_;
  Clock::time_point next_;
  bool reported_ = false;
  double last_ = 0;
};

}  // namespace vx::analysis
