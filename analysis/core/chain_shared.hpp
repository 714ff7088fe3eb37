// What the cents chain (chain.cpp) and the Amount chain (chain_amounts.cpp)
// share: the stopping rule of their sweeps, the bound on lost mass, the hits a
// spin is told apart by, the tally of the stops' chances, and the count from
// below of the highs a first group's steps reach. No Python.h.
#pragma once

#include "bets/roulette.hpp"
#include "bets/session.hpp"

#include <cstdint>
#include <set>
#include <vector>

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

// The chances of the stops, each added to the tally of its kind; a stake laid
// at or above the lay limit is one of its own.
struct StopChances {
  double loss = 0, goal_test = 0, table = 0, laid = 0;

  void add(Stop stop, double m) {
    switch (stop) {
      case Stop::loss_limit:
        loss += m;
        break;
      case Stop::goal:
        goal_test += m;
        break;
      case Stop::table_limit:
        table += m;
        break;
      case Stop::none:
        break;
    }
  }

  // Every session stops, so these sum to one: what they miss is what the
  // sweeps left to gain.
  double mass_defect() const { return 1.0 - (loss + goal_test + table + laid); }
};

// The highs that sums of the first group's steps up (ascending, in cents)
// reach below the goal, each counted once, smallest first: until highs *
// playing passes `enough`, or after `most_work` steps. check(steps) is told
// the steps of each high looked at, plus one; false when it said stop.
template <class Check>
bool count_reached_highs(const std::vector<int64_t>& steps, int64_t below, uint64_t playing,
                         uint64_t enough, uint64_t most_work, Check&& check, uint64_t& highs) {
  std::set<int64_t> to_visit{0};
  uint64_t work = 0;
  highs = 0;
  while (!to_visit.empty() && highs * playing <= enough && work < most_work) {
    const int64_t at = *to_visit.begin();
    to_visit.erase(to_visit.begin());
    ++highs;
    const uint64_t before = work;
    for (int64_t step : steps) {
      ++work;
      if (at + step >= below) break;
      to_visit.insert(at + step);
    }
    if (!check(work - before + 1)) return false;
  }
  return true;
}

}  // namespace vx::analysis::chain_shared
