// The exact analysis of one session: the absorbing Markov chain over the states
// (balance, high-water mark, stake) that the bet rules reach, solved high by
// high. No Python.h.
#pragma once

#include "analysis/core/setting.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::analysis {

struct FinalBalance {
  double balance;
  double probability;
};

struct ExactFigures {
  double p_goal = 0;         // the final balance at or above initial_balance + goal
  double p_loss_limit = 0;   // the loss test ended the session
  double p_table_limit = 0;  // the table-limit test ended it
  double expected_final_balance = 0;
  double expected_spins = 0;
  double expected_staked = 0;
  double mass_defect = 0;                    // one less the stops' chances: what the solve left out
  uint64_t states = 0;                       // reachable states, stopped ones included
  std::vector<FinalBalance> final_balances;  // ascending balance
};

// The setting must be playable (bets::check_playable) with every figure finite
// and within the native range of native_arith.hpp. over_cap as soon as the
// first group's count (fewest_states) is past the cap, or once the solve is.
Solve solve_exact(const Setting& setting, uint64_t state_cap, Progress* progress,
                  ExactFigures& out);

// A count of states that solve_exact of `setting` reaches at the least, found
// in about the time of its first group: a setting it puts above the cap is
// past the cap for sure. More than state_cap means more, 0 that it stopped.
uint64_t fewest_states(const Setting& setting, uint64_t state_cap, Progress* progress);

// The figures of one goal of solve_goals.
struct GoalFigures {
  double p_goal = 0, p_loss_limit = 0, p_table_limit = 0;
  double expected_final_balance = 0, expected_spins = 0, expected_staked = 0;
};

// The exact figures of `setting` and, from the same solve, those of each goal
// of `goals` (ascending, none above setting.goal) at the same loss limit and
// variant: each as solve_exact of that goal would give them.
Solve solve_goals(const Setting& setting, const std::vector<double>& goals,
                  const std::vector<bool>& goals_are_ints, uint64_t state_cap, Progress* progress,
                  std::vector<GoalFigures>& cells, ExactFigures& out);

}  // namespace vx::analysis
