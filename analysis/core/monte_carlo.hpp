// A native Monte Carlo of sessions on the bet rules, on a generator seeded as
// the interpreter's random.seed seeds one. No Python.h.
#pragma once

#include "analysis/core/setting.hpp"

#include <cstdint>

namespace vx::analysis {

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
