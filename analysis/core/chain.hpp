// The exact analysis of one session: the absorbing Markov chain over the states
// (balance, high-water mark, stake) that the bet rules reach, solved high by
// high. No Python.h.
#pragma once

#include "analysis/core/setting.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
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
  double expected_rounding = 0;  // what rounding payouts and refunds to cents adds, on average
  double p_laid = 0;             // a stake at or above the lay limit of solve_laid was reached
  double mass_defect = 0;        // one less the stops' chances: what the solve left out
  uint64_t states = 0;           // reachable states, stopped ones included
  uint64_t largest_group = 0;    // the states of the largest group: what the solve held at once
  std::vector<FinalBalance> final_balances;  // ascending balance
};

// The threads a solve may use: the machine's cores (at least one).
unsigned default_workers();

// Groups solved by one solve, kept for the next solves of the same setting at
// another loss limit or from another state (a frontier's rows, a replay's
// states): a group's play depends only on its entry and on its room above the
// floor. Bounded in bytes; past the bound a group is solved and not kept.
// Shared by the solves that are handed it, one after another or at once.
class SharedGroups;
std::shared_ptr<SharedGroups> make_shared_groups();

// The setting must be playable (bets::check_playable) with every figure finite
// and within the native range of native_arith.hpp. over_cap as soon as the
// first group's count (fewest_states) is past the cap, as soon as a count from
// below of the states still to come is, or once the solve is. `workers`
// threads solve the groups; the figures are the same for any count. The
// progress is told from the calling thread only.
Solve solve_exact(const Setting& setting, uint64_t state_cap, Progress* progress, ExactFigures& out,
                  unsigned workers = 1);

// What a session costs, from its final balances: each figure is the final
// balance less the start. A conditional mean of an event with no chance is
// not a number (has_ false).
struct CostFigures {
  double expected_result = 0;
  double mean_loss_when_missed = 0, mean_gain_when_reached = 0;
  bool has_missed = false, has_reached = false;
  double worst_result = 0;
};
CostFigures costs_of(const ExactFigures& figures, const Bounds& bounds);

// A state of a session: its balance, its high-water mark and the next stake.
struct StateFigures {
  double balance = 0, high = 0, stake = 0;
  bool balance_is_int = false, high_is_int = false, stake_is_int = false;
};

// The figures of the rest of a session of `setting` from the state `from`,
// each amount rounded to cents as a session keeps it (the high at or above the
// start's, the stake positive); the stop tests keep the session's own start.
Solve solve_from(const Setting& setting, const StateFigures& from, uint64_t state_cap,
                 Progress* progress, ExactFigures& out, unsigned workers = 1,
                 SharedGroups* shared = nullptr);

// The chance that a session of `setting` lays a stake of at least `stake`
// (rounded to cents), into out.p_laid: such a state ends the solve, and the
// other figures are those of a session that stops there.
Solve solve_laid(const Setting& setting, double stake, bool stake_is_int, uint64_t state_cap,
                 Progress* progress, ExactFigures& out, unsigned workers = 1);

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
                  std::vector<GoalFigures>& cells, ExactFigures& out, unsigned workers = 1,
                  SharedGroups* shared = nullptr);

}  // namespace vx::analysis
