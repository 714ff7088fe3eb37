// A played session told back from its balances: the state before each spin,
// rebuilt by the bet rules. No Python.h.
#pragma once

#include "analysis/core/chain.hpp"

#include <cstddef>
#include <vector>

namespace vx::analysis {

// Where a list of balances stops fitting the rules.
enum class Misfit {
  none,
  start,    // the first balance is not the start rounded to cents
  no_spin,  // no spin from the state before it leaves that balance
  stopped,  // the session had stopped at the balance before it
};

struct Replayed {
  std::vector<StateFigures> states;  // before each spin, and the last state
  Misfit misfit = Misfit::none;
  size_t at = 0;                  // the first balance that does not fit
  std::vector<double> next;       // what each hit leaves there (no_spin): miss,
  std::vector<const char*> hits;  // zero with la partage, rest of the half, dozen
  const char* stop = nullptr;     // the stop test that ended it (stopped)
};

// balances[0] is the start; each next one the balance after one spin, as the
// simulator's rules play it (every spin settled, the variant's refund on zero).
Replayed replay_states(const Setting& setting, const std::vector<double>& balances);

}  // namespace vx::analysis
