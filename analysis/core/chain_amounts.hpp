// The exact chain in the Amount arithmetic of bets/native_arith.hpp: every
// amount a double beside its exact fraction of cents. chain.cpp hands it the
// settings whose amounts do not fit its integer cents, and the benchmark runs
// it beside the cents chain. Each function is the one of chain.hpp of the same
// name, on one thread. No Python.h.
#pragma once

#include "analysis/core/chain.hpp"

namespace vx::analysis::amounts {

Solve solve_exact(const Setting& setting, uint64_t state_cap, Progress* progress,
                  ExactFigures& out);
uint64_t fewest_states(const Setting& setting, uint64_t state_cap, Progress* progress);
Solve solve_from(const Setting& setting, const StateFigures& from, uint64_t state_cap,
                 Progress* progress, ExactFigures& out);
Solve solve_laid(const Setting& setting, double stake, bool stake_is_int, uint64_t state_cap,
                 Progress* progress, ExactFigures& out);
Solve solve_goals(const Setting& setting, const std::vector<double>& goals,
                  const std::vector<bool>& goals_are_ints, uint64_t state_cap, Progress* progress,
                  std::vector<GoalFigures>& cells, ExactFigures& out);

}  // namespace vx::analysis::amounts
