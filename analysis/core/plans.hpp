// The simpler plans beside the strategy, on the same table: bold play and flat
// bets on one even-money chance, each an absorbing chain over the balance in
// integer cents, solved exactly. No Python.h.
#pragma once

#include "analysis/core/setting.hpp"

#include <cstdint>

namespace vx::analysis {

enum class Plan {
  // Each spin the least of the room above the loss floor, what reaches the goal,
  // and the table's limit; it stops at the goal or when no cent of room is left.
  bold_play,
  // Each spin the base stake; it stops at the goal, when the stake no longer
  // fits above the floor, or when it is over the table's limit.
  flat_bets,
};

struct PlanFigures {
  double p_goal = 0, p_loss_limit = 0, p_table_limit = 0;
  double expected_final_balance = 0, expected_spins = 0, expected_staked = 0;
  uint64_t states = 0;  // the playing balances reached
};

// The plan at `setting` (its start, goal, loss limit, base stake and variant's
// table limit and la partage: a zero gives back half of the stake, rounded
// down to the cent). over_cap past `state_cap` balances.
Solve solve_plan(Plan plan, const Setting& setting, uint64_t state_cap, Progress* progress,
                 PlanFigures& out);

}  // namespace vx::analysis
