// The frontier of a setting: the exact figures of every pair of a goal and a loss
// limit, one solve per loss limit, and the ceiling no strategy can pass. No
// Python.h.
#pragma once

#include "analysis/core/chain.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::analysis {

// L / (G + L) of the goal G and the loss limit L rounded to cents: by optional
// stopping, the most any strategy reaches +G before -L with in a game that is
// at most fair. 1 for a goal of 0 or less (met before any spin), 0 for a loss
// limit of 0 or less with a positive goal (the loss test stops it first).
double ceiling(const Setting& setting);

// A grid's figures, ascending, each flagged when it was an int.
struct Figures {
  std::vector<double> values;
  std::vector<bool> are_ints;
};

struct FrontierCell {
  GoalFigures figures;
  double expected_result = 0;  // the expected final balance less the start rounded to cents
  double ceiling = 0;
};

struct FrontierCount {
  uint64_t fewest = 0;    // of the whole grid, or of the losses counted before it passed the cap
  size_t losses_fit = 0;  // the first loss limits whose counts together stay within the cap
  bool stopped = false;   // the progress said stop
};

// A count of the states the grid's solves reach at the least (each loss limit
// at the largest goal), found before any of them: fewest > state_cap means the
// grid is past the cap for sure.
FrontierCount fewest_frontier_states(const Setting& setting, const Figures& goals,
                                     const Figures& losses, uint64_t state_cap, Progress* progress);

struct FrontierSolve {
  Solve status = Solve::done;
  uint64_t states = 0;       // of the solves that ran to their end
  size_t losses_solved = 0;  // the first loss limits whose cells are filled
};

// Every goal at every loss limit of `setting`'s variant: cells[loss * goals +
// goal]. One solve per loss limit, at the largest goal; state_cap bounds the
// states of all the solves together.
FrontierSolve solve_frontier(const Setting& setting, const Figures& goals, const Figures& losses,
                             uint64_t state_cap, Progress* progress,
                             std::vector<FrontierCell>& cells, unsigned workers = 1);

}  // namespace vx::analysis
