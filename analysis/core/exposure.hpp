// How large a session's stakes grow: for each doubling of the base stake, the
// chance that a session lays it or more. No Python.h.
#pragma once

#include "analysis/core/chain.hpp"

#include <cstdint>
#include <vector>

namespace vx::analysis {

struct Rung {
  double stake = 0;     // the base stake times 2^k
  double half_bet = 0;  // round(2 x stake / 3, 2), what the table limit looks at
  double p_reach = 0;   // the chance that a session lays a stake of at least `stake`
};

struct Ladder {
  std::vector<Rung> rungs;   // k = 0, 1, ... while the stake is at most max_loss
  double p_table_limit = 0;  // the chance that the table limit ends a session
  uint64_t states = 0;       // of every solve
};

// One solve a rung (a state at that stake or above ends it) and one of the
// session as it is; state_cap bounds each solve.
Solve exposure_ladder(const Setting& setting, uint64_t state_cap, Progress* progress, Ladder& out,
                      unsigned workers = 1);

}  // namespace vx::analysis
