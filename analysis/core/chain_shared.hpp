// What the cents chain (chain.cpp) and the Amount chain (chain_amounts.cpp)
// share: the stopping rule of their sweeps, the bound on lost mass, and the
// hits a spin is told apart by. No Python.h.
#pragma once

#include "bets/roulette.hpp"
#include "bets/session.hpp"

namespace vx::analysis::chain_shared {

constexpr double kWays = kNumbers;
// Every group measured is one strongly connected set whose walk leaves it at
// least half of the time (spectral radius near 0.47), so Gauss-Seidel gains
// about a digit a sweep; this many sweeps means a setting far from those.
constexpr int kMostSweeps = 100000;
// What a group's sweeps may leave to gain: a quarter of a unit in the last
// place of its largest visit, below what its double can show.
constexpr double kSettled = 0.25 * 2.220446049250313e-16;
// The most the stops' chances may miss of one. Rounding leaves about 1e-14 in
// millions of states; far more means mass was lost.
constexpr double kMostMassDefect = 1e-10;
// The most a solve tells of its progress before it ends.
constexpr double kMostDoneBeforeEnd = 0.999;

// The hits a variant tells apart, with their ways among the numbers: without
// la partage a zero is one more miss.
struct HitClasses {
  Hit hit[4];
  int ways[4];
  int count;
};

inline HitClasses hit_classes(const Variant& v) {
  constexpr int dozen = ways_of(Hit::dozen), rest = ways_of(Hit::rest_of_half);
  constexpr int zero = ways_of(Hit::zero), miss = ways_of(Hit::miss);
  if (v.la_partage) {
    return {{Hit::dozen, Hit::rest_of_half, Hit::zero, Hit::miss}, {dozen, rest, zero, miss}, 4};
  }
  return {{Hit::dozen, Hit::rest_of_half, Hit::miss, Hit::miss}, {dozen, rest, zero + miss, 0}, 3};
}

}  // namespace vx::analysis::chain_shared
