// The solves of the entry points, run with the GIL released while they hear
// Ctrl-C and tell their callback: one setting's exact figures, and the host's
// pick chances.
#pragma once

#include "analysis/arguments.hpp"
#include "analysis/core/chain.hpp"
#include "analysis/core/host_figures.hpp"

#include <optional>
#include <vector>

namespace vx::analysis {

// The work a solve does before its callback hears of it: about a twentieth of a
// second on a fast machine, so that quick solves stay silent.
constexpr uint64_t kQuietStates = 200000;
constexpr uint64_t kQuietSpins = 1u << 20;

// The exact figures of one setting, or none for a setting past the cap.
std::optional<ExactFigures> solve_within_cap(const Checked& c, PyObject* base_unit);
// The exact figures of one setting; raises StateCapError for one past the cap.
ExactFigures solve(const Checked& c, PyObject* base_unit);
// A solve's end as the caller hears it: nothing when done; otherwise the error
// set (stopped), StateCapError (over the cap, named by the base unit), or a
// RuntimeError (it did not settle).
void settled(Solve status, PyObject* base_unit, unsigned long long state_cap,
             SourcePlace where = VX_CALLER);
// The host's pick chances, heard Ctrl-C all the while.
std::vector<double> pick_chances(const std::vector<Candidate>& candidates);

}  // namespace vx::analysis
