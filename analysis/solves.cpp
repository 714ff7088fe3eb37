// One setting's exact solve and the host's pick chances, with their refusals.
#include "analysis/solves.hpp"

#include "analysis/py_progress.hpp"
#include "analysis/state.hpp"

#include <utility>

namespace vx::analysis {
namespace {

// Every call ends by raising StateCapError, naming the base unit and the cap. where defaults to
// the caller's place.
[[noreturn]] void refuse_past_cap(PyObject* base_unit, unsigned long long state_cap,
                                  SourcePlace where = VX_CALLER) {
  refuse(where, g_analysis_frame.state.state_cap_error,
         "base_unit %R reaches more than %llu states (state_cap), too many to solve "
         "exactly here; use simulate() for a Monte Carlo estimate with its "
         "interval, or pass a larger state_cap",
         base_unit, state_cap);
}

}  // namespace

// Only Solve::done returns. no_convergence breaks out of the switch to the RuntimeError below, and
// so would any status outside the four listed.
void settled(Solve status, PyObject* base_unit, unsigned long long state_cap, SourcePlace where) {
  switch (status) {
    case Solve::done:
      return;
    case Solve::stopped:
      raise_set(where);
    case Solve::over_cap:
      refuse_past_cap(base_unit, state_cap, where);
    case Solve::no_convergence:
      break;
  }
  refuse(where, PyExc_RuntimeError,
         "the exact solve of base_unit %R did not settle; use simulate() for this setting",
         base_unit);
}

// The progress has no callback and a quiet threshold of 0. Any status but done raises the error
// already set.
std::vector<double> pick_chances(const std::vector<Candidate>& candidates) {
  std::vector<double> chances;
  PyProgress progress(nullptr, 0);
  const Solve status =
      progress.released([&] { return host_pick_chances(candidates, &progress, chances); });
  if (status != Solve::done) raise_set(VX_HERE);
  return chances;
}

// Unlike solve(), a setting past the cap is not an error here: over_cap gives nullopt so the
// caller can decide. The states are reported to progress only when done.
std::optional<ExactFigures> solve_within_cap(const Checked& c, PyObject* base_unit) {
  ExactFigures f;
  PyProgress progress(c.progress, kQuietStates);
  const Solve status = progress.released(
      [&] { return solve_exact(c.setting, c.state_cap, &progress, f, c.workers); });
  switch (status) {
    case Solve::done:
      progress.finish(f.states);
      return f;
    case Solve::stopped:
      raise_set(VX_HERE);
    case Solve::over_cap:
      return std::nullopt;
    case Solve::no_convergence:
      break;
  }
  VX_REFUSE(PyExc_RuntimeError,
            "the exact solve of base_unit %R did not settle; use simulate() for this "
            "setting",
            base_unit);
}

// Turns the nullopt of a setting past the cap into StateCapError with c.state_cap, so a returned
// value is always the finished figures.
ExactFigures solve(const Checked& c, PyObject* base_unit) {
  std::optional<ExactFigures> f = solve_within_cap(c, base_unit);
  if (!f) refuse_past_cap(base_unit, c.state_cap);
  return std::move(*f);
}

}  // namespace vx::analysis
