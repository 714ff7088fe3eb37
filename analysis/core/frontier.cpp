// The frontier: one solve per loss limit at the largest goal gives every smaller
// goal (solve_goals), the grid's states counted from below before any solve.
#include "analysis/core/frontier.hpp"

#include "bets/native_arith.hpp"

namespace vx::analysis {
namespace {

using A = NativeArith;

// Goals are ascending, so the last is the largest; one solve there also yields every smaller goal
// through solve_goals.
Setting at(const Setting& setting, const Figures& goals, const Figures& losses, size_t loss) {
  Setting s = setting;
  s.goal = goals.values.back();
  s.goal_is_int = goals.are_ints.back();
  s.max_loss = losses.values[loss];
  s.max_loss_is_int = losses.are_ints[loss];
  return s;
}

}  // namespace

double ceiling(const Setting& setting) {
  const double goal = A::round2(A::figure(setting.goal, setting.goal_is_int)).d;
  const double loss = A::round2(A::figure(setting.max_loss, setting.max_loss_is_int)).d;
  // A goal of 0 or less wins over any loss limit. For goal 100 and loss 50 the ceiling is 50 /
  // 150, about 0.333.
  if (!(goal > 0)) return 1.0;
  if (!(loss > 0)) return 0.0;
  return loss / (goal + loss);
}

FrontierCount fewest_frontier_states(const Setting& setting, const Figures& goals,
                                     const Figures& losses, uint64_t state_cap,
                                     Progress* progress) {
  FrontierCount count;
  PartsProgress told(progress, losses.values.size());
  for (size_t i = 0; i < losses.values.size(); ++i) {
    // Each count stops once past what is left of the cap.
    const uint64_t room = count.fewest < state_cap ? state_cap - count.fewest : 0;
    const uint64_t fewest = fewest_states(at(setting, goals, losses, i), room, &told);
    // A count of 0 is read as the progress saying stop.
    if (fewest == 0) {
      count.stopped = true;
      return count;
    }
    count.fewest += fewest;
    // On a break, fewest includes the loss limit that passed the cap, but losses_fit counts only
    // those before it.
    if (count.fewest > state_cap) break;
    count.losses_fit = i + 1;
  }
  return count;
}

FrontierSolve solve_frontier(const Setting& setting, const Figures& goals, const Figures& losses,
                             uint64_t state_cap, Progress* progress,
                             std::vector<FrontierCell>& cells, unsigned workers) {
  const size_t width = goals.values.size();
  cells.assign(losses.values.size() * width, FrontierCell{});
  const double start =
      A::round2(A::figure(setting.initial_balance, setting.initial_balance_is_int)).d;
  FrontierSolve solved;
  PartsProgress told(progress, losses.values.size());
  std::vector<GoalFigures> row;
  ExactFigures out;
  // The loss limits share every group whose room above the floor they share.
  const std::shared_ptr<SharedGroups> shared = make_shared_groups();
  for (size_t i = 0; i < losses.values.size(); ++i) {
    // Checked before each solve, so state_cap - solved.states below never wraps around.
    if (solved.states >= state_cap) {
      solved.status = Solve::over_cap;
      return solved;
    }
    told.start_part(i, solved.states);
    const Setting s = at(setting, goals, losses, i);
    // Each loss limit gets only what is left of the cap, and reuses groups already built by
    // earlier loss limits.
    solved.status = solve_goals(s, goals.values, goals.are_ints, state_cap - solved.states, &told,
                                row, out, workers, shared.get());
    if (solved.status != Solve::done) return solved;
    solved.states += out.states;
    for (size_t j = 0; j < width; ++j) {
      Setting pair = s;
      pair.goal = goals.values[j];
      pair.goal_is_int = goals.are_ints[j];
      // Row i holds loss limit i and column j holds goal j. The expected result is measured
      // against the start rounded to cents, and each cell's ceiling is taken at its own goal.
      cells[i * width + j] = {row[j], row[j].expected_final_balance - start, ceiling(pair)};
    }
    // This rises only after a row is filled, so after an early return every row below
    // losses_solved is complete.
    solved.losses_solved = i + 1;
  }
  return solved;
}

}  // namespace vx::analysis
