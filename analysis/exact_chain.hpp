// The exact analysis of one session: the absorbing Markov chain over the states
// (balance, high-water mark, stake) that the bet rules reach, solved high by high,
// and a native Monte Carlo of the same rules. No Python.h.
#pragma once

#include "bets/session.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::analysis {

// The figures as doubles, each flagged when it was an int, and the variant.
struct Setting {
  double base_unit = 0, initial_balance = 0, goal = 0, max_loss = 0, max_half_bet = 0;
  bool base_unit_is_int = false, initial_balance_is_int = false, goal_is_int = false,
       max_loss_is_int = false, max_half_bet_is_int = false;
  Variant variant;
};

struct FinalBalance {
  double balance;
  double probability;
};

struct ExactFigures {
  double p_goal = 0;         // the final balance at or above initial_balance + goal
  double p_goal_test = 0;    // the goal test ended the session
  double p_loss_limit = 0;   // the loss test ended it
  double p_table_limit = 0;  // the table-limit test ended it
  double expected_final_balance = 0;
  double expected_spins = 0;
  double expected_staked = 0;
  double mass_defect = 0;                    // one less the stops' chances: what the solve left out
  uint64_t states = 0;                       // reachable states, stopped ones included
  std::vector<FinalBalance> final_balances;  // ascending balance
  uint64_t groups = 0;                       // high-water marks reached
  uint64_t largest_group = 0;
  int most_sweeps = 0;    // of the solve of one group
  size_t peak_bytes = 0;  // the solver's own containers at their largest
};

// Told how far the solve is (0 to 1, by the high-water mark) and how much work
// it has done so far (states built, or spins played); false stops it.
class Progress {
 public:
  virtual bool keep_going(double done, uint64_t work) = 0;

 protected:
  ~Progress() = default;
};

// no_convergence: a group did not settle, or the stops' chances missed one.
enum class Solve { done, over_cap, stopped, no_convergence };

// round(3 x base_unit, 2): a setting is playable only when it is positive.
double base_stake(const Setting& setting);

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

// A session played on the bet rules with spins from the generator: the stop
// rule that ended it and the final balance.
struct SessionEnd {
  Stop stop;
  double final_balance;
  bool reached_goal;
};

struct SimulatedFigures {
  uint64_t sessions = 0;
  uint64_t reached_goal = 0;
  uint64_t spins = 0;
};

// Plays `sessions` sessions on a generator seeded with `key` (the words of
// |seed|, as the interpreter's random.seed takes them).
Solve simulate_sessions(const Setting& setting, uint64_t sessions, const uint32_t* key,
                        int key_length, Progress* progress, SimulatedFigures& out);

}  // namespace vx::analysis
