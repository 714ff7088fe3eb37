// The exact chain of analysis/core beside the Amount chain it replaced (kept as
// chain_amounts.cpp) and beside a direct solve, for bench/bench_chain.py. Not
// part of the modules: CMake builds it only with VANTORIX_BENCH=ON.
//
//   vantorix_chain_bench speed IMPL WORKERS REPEAT U B G L
//   vantorix_chain_bench memory IMPL WORKERS U B G L
//   vantorix_chain_bench direct U B G L [la_partage]
//   vantorix_chain_bench frontier IMPL WORKERS REPEAT
//
// IMPL is "today" (the Amount chain, one thread) or "cents". A figure written
// without a point is an int, as the interpreter would pass it. Each command
// prints one line of name=value pairs.
#include "analysis/core/chain.hpp"
#include "analysis/core/chain_amounts.hpp"
#include "analysis/core/frontier.hpp"
#include "bets/native_arith.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

using namespace vx;
using namespace vx::analysis;

namespace {

using Clock = std::chrono::steady_clock;

// atof gives 0 for text it cannot read. Any text without a '.' counts as an int, so "1e3" is an
// int of 1000.
void figure(const char* text, double& value, bool& is_int) {
  value = std::atof(text);
  is_int = std::strchr(text, '.') == nullptr;
}

// f[0..3] are U, B, G and L in that order; every other field keeps Setting's default.
Setting setting_of(char** f) {
  Setting s;
  figure(f[0], s.base_unit, s.base_unit_is_int);
  figure(f[1], s.initial_balance, s.initial_balance_is_int);
  figure(f[2], s.goal, s.goal_is_int);
  figure(f[3], s.max_loss, s.max_loss_is_int);
  return s;
}

// A cap of 2^40 states keeps the cap from stopping any run the bench can afford. "today" ignores
// workers and runs the Amount chain on one thread.
Solve solve(const std::string& impl, const Setting& s, unsigned workers, ExactFigures& out) {
  constexpr uint64_t kCap = uint64_t{1} << 40;
  if (impl == "today") return amounts::solve_exact(s, kCap, nullptr, out);
  return solve_exact(s, kCap, nullptr, out, workers);
}

// Resident and peak resident memory of this process, in bytes.
uint64_t status_bytes(const char* field) {
  // Lines read like "VmRSS:    5120 kB"; strtoull skips the spaces and stops at " kB", so 5120
  // becomes 5,242,880 bytes. A field not found, or a file that cannot be read, gives 0.
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(field, 0) == 0)
      return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10) * 1024;
  }
  return 0;
}

// Keeps the fastest of repeat solves of the same setting. ns_per_state divides it by the states of
// the last solve: 0.5 s over 10,000,000 states prints 50.00.
int speed(char** a) {
  const std::string impl = a[0];
  const unsigned workers = static_cast<unsigned>(std::atoi(a[1]));
  const int repeat = std::atoi(a[2]);
  const Setting s = setting_of(a + 3);
  double best = 1e300;
  ExactFigures f;
  for (int k = 0; k < repeat; ++k) {
    const Clock::time_point t = Clock::now();
    if (solve(impl, s, workers, f) != Solve::done) return 1;
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t).count());
  }
  std::printf(
      "states=%llu seconds=%.6f ns_per_state=%.2f p_goal=%.17g mass_defect=%.3g "
      "largest_group=%llu expected_spins=%.17g expected_staked=%.17g\n",
      static_cast<unsigned long long>(f.states), best, best * 1e9 / static_cast<double>(f.states),
      f.p_goal, f.mass_defect, static_cast<unsigned long long>(f.largest_group), f.expected_spins,
      f.expected_staked);
  return 0;
}

// VmHWM is the process's peak since start, so grown is that peak minus the resident size before
// the solve, floored at 0 when the peak is no higher.
int memory(char** a) {
  const std::string impl = a[0];
  const unsigned workers = static_cast<unsigned>(std::atoi(a[1]));
  const Setting s = setting_of(a + 2);
  const uint64_t before = status_bytes("VmRSS:");
  ExactFigures f;
  if (solve(impl, s, workers, f) != Solve::done) return 1;
  const uint64_t peak = status_bytes("VmHWM:");
  std::printf("states=%llu largest_group=%llu grown=%llu\n",
              static_cast<unsigned long long>(f.states),
              static_cast<unsigned long long>(f.largest_group),
              static_cast<unsigned long long>(peak > before ? peak - before : 0));
  return 0;
}

// The chain solved directly: each group's visits by Gaussian elimination with
// partial pivoting in long double, the masses carried in long double. Written
// apart from chain.cpp, on the bet rules of bets/ in their Amount arithmetic.
int direct(char** a, bool la_partage) {
  using A = NativeArith;
  // la_partage is set after setting_of, which leaves the variant at its default.
  Setting s = setting_of(a);
  s.variant.la_partage = la_partage;
  const NativeSession r(s);
  const Session<A>& session = r.session;
  const Hit hits[] = {Hit::dozen, Hit::rest_of_half, Hit::zero, Hit::miss};
  // Pending groups, keyed by the high's num, each with that high and the probability mass that has
  // reached it. std::map hands out the smallest num first; mass sent to a key already taken out
  // makes a new entry that is solved again.
  std::map<int64_t, std::pair<Amount, long double>> pending;
  pending[session.start().num] = {session.start(), 1.0L};
  long double p_goal = 0, stops = 0;
  uint64_t states = 0, largest = 0;
  while (!pending.empty()) {
    const auto first = pending.begin();
    const Amount high = first->second.first;
    const long double mass = first->second.second;
    pending.erase(first);
    // The group's states in the order found, and each playing state's spins.
    std::vector<SessionState<A>> node;
    std::unordered_map<uint64_t, size_t> index;
    // Packs the balance's num into the high 32 bits and the stake's num into the low ones, as the
    // key of a state within this group.
    auto key = [](const SessionState<A>& x) {
      return static_cast<uint64_t>(x.balance.num) << 32 ^ static_cast<uint64_t>(x.stake.num);
    };
    auto add = [&](const SessionState<A>& x) {
      const auto [it, fresh] = index.try_emplace(key(x), node.size());
      if (fresh) node.push_back(x);
      return it->second;
    };
    struct Spin {
      // An exit k (counting from 0) is stored as -1 - k, so the first exit is -1 and the second
      // -2, which leaves 0 and up for nodes.
      long long to;  // a node, or -1 - exit
      int ways;
    };
    std::vector<std::vector<Spin>> spins;
    std::vector<Amount> exits;
    // The group's entry state: balance at the high, the base stake, and that high.
    add({high, r.rules.base_stake(), high});
    for (size_t i = 0; i < node.size(); ++i) {
      spins.emplace_back();
      // A stop gets an empty spin list and is never expanded, so it is an absorbing state of the
      // group.
      if (session.stop(node[i]) != Stop::none) continue;
      for (Hit hit : hits) {
        if (hit == Hit::zero && !s.variant.la_partage) continue;
        // Without la_partage, zero is skipped as a hit and its pocket is added to the miss's ways.
        // Each hit's ways are out of the 37 pockets used below.
        const int ways =
            hit == Hit::miss && !s.variant.la_partage ? ways_of(Hit::miss) + 1 : ways_of(hit);
        SessionState<A> next = node[i];
        const bool up = session.settle(next, hit);
        // Only a settle that raises the high to a new value leaves the group. A spin that ends at
        // the same high stays inside it.
        if (up && next.high.num != high.num) {
          exits.push_back(next.high);
          spins[i].push_back({-static_cast<long long>(exits.size()), ways});
        } else {
          spins[i].push_back({static_cast<long long>(add(next)), ways});
        }
      }
    }
    const size_t n = node.size();
    states += n;
    largest = std::max<uint64_t>(largest, n);
    // The dense matrix holds n*n long doubles: at 6000 states that is 36 million entries, about
    // 576 MB at 16 bytes each.
    if (n > 6000) {
      std::printf("error=group_too_large states=%zu\n", n);
      return 1;
    }
    // (I - Q^T) v = e_0 over every state of the group (a stop has no spins).
    std::vector<long double> m(n * n, 0.0L), v(n, 0.0L);
    // Starts m as the identity. For each spin from i to node `to`, it subtracts ways/37 at row
    // `to`, column i, so m is I - Q^T and v solves for the expected visits to each state from
    // state 0.
    for (size_t i = 0; i < n; ++i) m[i * n + i] = 1.0L;
    for (size_t i = 0; i < n; ++i) {
      for (const Spin& sp : spins[i]) {
        if (sp.to >= 0) m[static_cast<size_t>(sp.to) * n + i] -= sp.ways / 37.0L;
      }
    }
    v[0] = 1.0L;
    // Forward elimination. Each column is swapped with the row below it that has the largest
    // magnitude in that column, and rows whose factor is exactly 0 are skipped.
    for (size_t c = 0; c < n; ++c) {
      size_t p = c;
      for (size_t k = c + 1; k < n; ++k) {
        if (std::fabs(m[k * n + c]) > std::fabs(m[p * n + c])) p = k;
      }
      if (p != c) {
        for (size_t k = 0; k < n; ++k) std::swap(m[c * n + k], m[p * n + k]);
        std::swap(v[c], v[p]);
      }
      for (size_t k = c + 1; k < n; ++k) {
        const long double f = m[k * n + c] / m[c * n + c];
        if (f == 0) continue;
        for (size_t j = c; j < n; ++j) m[k * n + j] -= f * m[c * n + j];
        v[k] -= f * v[c];
      }
    }
    // Back substitution over the upper triangle, from the last row up; v then holds each state's
    // expected visits.
    for (size_t c = n; c-- > 0;) {
      long double t = v[c];
      for (size_t j = c + 1; j < n; ++j) t -= m[c * n + j] * v[j];
      v[c] = t / m[c * n + c];
    }
    // A stop is reached at most once, so its visit count is the chance the group ends there.
    // Scaled by the group's mass, all stops add to stops and stops at or above the target add to
    // p_goal.
    for (size_t i = 0; i < n; ++i) {
      if (session.stop(node[i]) != Stop::none) {
        stops += mass * v[i];
        if (A::ge(node[i].balance, session.target())) p_goal += mass * v[i];
        continue;
      }
      for (const Spin& sp : spins[i]) {
        if (sp.to >= 0) continue;
        const Amount& h = exits[static_cast<size_t>(-1 - sp.to)];
        // Mass that leaves through an exit goes to the pending group of the new high, creating it
        // at zero if it is new. It is the state's visits times ways/37.
        auto& into = pending.try_emplace(h.num, std::make_pair(h, 0.0L)).first->second;
        into.second += mass * v[i] * sp.ways / 37.0L;
      }
    }
  }
  ExactFigures f;
  // The chain's own solve on one worker, for comparison; its status is not checked.
  solve_exact(s, uint64_t{1} << 40, nullptr, f, 1);
  std::printf(
      "states=%llu direct_states=%llu largest_group=%llu p_goal=%.17g "
      "direct_p_goal=%.20Lg difference=%.3g direct_mass_defect=%.3Lg mass_defect=%.3g\n",
      static_cast<unsigned long long>(f.states), static_cast<unsigned long long>(states),
      static_cast<unsigned long long>(largest), f.p_goal, p_goal,
      static_cast<double>(static_cast<long double>(f.p_goal) - p_goal), 1.0L - stops,
      f.mass_defect);
  return 0;
}

// The frontier of bench_decisions.py: 20 goals by 20 loss limits at (1, 1000).
int frontier(char** a) {
  // Goals run 25..500 by 25 and loss limits 45..900 by 45, giving 20 × 20 = 400 cells.
  const std::string impl = a[0];
  const unsigned workers = static_cast<unsigned>(std::atoi(a[1]));
  const int repeat = std::atoi(a[2]);
  Setting s;
  s.base_unit = 1;
  s.base_unit_is_int = true;
  s.initial_balance = 1000;
  s.initial_balance_is_int = true;
  Figures goals, losses;
  for (int g = 25; g <= 500; g += 25) goals.values.push_back(g), goals.are_ints.push_back(true);
  for (int l = 45; l <= 900; l += 45) losses.values.push_back(l), losses.are_ints.push_back(true);
  std::vector<FrontierCell> cells;
  uint64_t states = 0;
  double best = 1e300;
  for (int k = 0; k < repeat; ++k) {
    const Clock::time_point t = Clock::now();
    if (impl == "today") {
      // Today's frontier: one Amount solve of every goal a loss limit.
      cells.assign(goals.values.size() * losses.values.size(), FrontierCell{});
      states = 0;
      std::vector<GoalFigures> row;
      ExactFigures out;
      for (size_t i = 0; i < losses.values.size(); ++i) {
        Setting at = s;
        at.goal = goals.values.back();
        at.goal_is_int = true;
        at.max_loss = losses.values[i];
        at.max_loss_is_int = true;
        if (amounts::solve_goals(at, goals.values, goals.are_ints, uint64_t{1} << 40, nullptr, row,
                                 out) != Solve::done) {
          return 1;
        }
        states += out.states;
        for (size_t j = 0; j < row.size(); ++j) cells[i * row.size() + j].figures = row[j];
      }
    } else {
      const FrontierSolve solved =
          solve_frontier(s, goals, losses, uint64_t{1} << 40, nullptr, cells, workers);
      if (solved.status != Solve::done) return 1;
      states = solved.states;
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t).count());
  }
  // Each cell against exact() of its pair, figure by figure.
  size_t equal = 0;
  double worst = 0;
  for (size_t i = 0; i < losses.values.size(); ++i) {
    for (size_t j = 0; j < goals.values.size(); ++j) {
      Setting pair = s;
      pair.goal = goals.values[j];
      pair.goal_is_int = true;
      pair.max_loss = losses.values[i];
      pair.max_loss_is_int = true;
      ExactFigures f;
      if (impl == "today") {
        amounts::solve_exact(pair, uint64_t{1} << 40, nullptr, f);
      } else {
        solve_exact(pair, uint64_t{1} << 40, nullptr, f, workers);
      }
      // Reads the cell at loss i, goal j in the layout the "today" branch writes.
      const GoalFigures& c = cells[i * goals.values.size() + j].figures;
      const double got[] = {c.p_goal,         c.p_loss_limit,    c.p_table_limit,
                            c.expected_spins, c.expected_staked, c.expected_final_balance};
      const double want[] = {f.p_goal,         f.p_loss_limit,    f.p_table_limit,
                             f.expected_spins, f.expected_staked, f.expected_final_balance};
      bool same = true;
      for (size_t k = 0; k < 6; ++k) {
        same = same && got[k] == want[k];
        worst = std::max(worst, std::fabs(got[k] - want[k]));
      }
      equal += same;
    }
  }
  std::printf("seconds=%.6f states=%llu cells=%zu equal_to_exact=%zu worst=%.3g\n", best,
              static_cast<unsigned long long>(states), cells.size(), equal, worst);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each threshold is the command's argument count plus 2: speed takes 7 arguments (argc ≥ 9),
  // memory 6, direct 4 plus an optional la_partage, and frontier 3. Usage errors return 2 and
  // failed solves return 1.
  if (argc >= 9 && std::strcmp(argv[1], "speed") == 0) return speed(argv + 2);
  if (argc >= 8 && std::strcmp(argv[1], "memory") == 0) return memory(argv + 2);
  if (argc >= 6 && std::strcmp(argv[1], "direct") == 0) {
    return direct(argv + 2, argc >= 7 && std::strcmp(argv[6], "la_partage") == 0);
  }
  if (argc >= 5 && std::strcmp(argv[1], "frontier") == 0) return frontier(argv + 2);
  std::fprintf(stderr, "usage: see the head of bench/chain_bench.cpp\n");
  return 2;
}
