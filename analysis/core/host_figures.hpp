// What the host's figures do around an exact chance: the spread of its
// 1000-session estimate, the chance that its search picks each unit, and the
// Wilson interval of a Monte Carlo count. No Python.h.
#pragma once

#include "analysis/core/setting.hpp"

#include <cstdint>
#include <vector>

namespace vx::analysis {

// The sessions behind one estimate of the host.
constexpr int kHostSessions = 1000;

// The central 95% range of the host's estimate, in percent: the 2.5% and the
// 97.5% quantiles of its count, Binomial(1000, p), shown as count / 10.
struct PercentRange {
  double low, high;
};
PercentRange host_estimate_range(double p);

// One candidate of the host's list, in its order: its exact chance, or none for
// a candidate that the search's filter gives 0.0 without simulating.
struct Candidate {
  bool simulated;
  double p_goal;
};

// The chance that the search (the first largest estimate wins) picks each one,
// into `chances`: done, or stopped when `progress` says so. Time n log n plus
// n x 1001 steps, memory linear in n.
Solve host_pick_chances(const std::vector<Candidate>& candidates, Progress* progress,
                        std::vector<double>& chances);

struct Interval {
  double low, high;
};
// Wilson's 95% score interval of `reached` out of `sessions`.
Interval wilson_interval(uint64_t reached, uint64_t sessions);

}  // namespace vx::analysis
