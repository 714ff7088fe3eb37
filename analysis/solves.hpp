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
// The host's pick chances, heard Ctrl-C all the while.
std::vector<double> pick_chances(const std::vector<Candidate>& candidates);

}  // namespace vx::analysis
