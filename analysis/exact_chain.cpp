// The chain solved one high-water mark at a time, in ascending order. The mark
// never falls, and a new high always enters the state (mark, mark, base stake),
// so each group has one entry: its expected visits for a unit inflow, scaled by
// the mass that flows in from the lower marks, give its stops and its outflow
// into the higher marks. Only the group being solved is held in memory.
#include "analysis/exact_chain.hpp"

#include "bets/mt19937.hpp"
#include "bets/native_arith.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace vx::analysis {
namespace {

using A = NativeArith;

constexpr double kWays = 37.0;
// Every group measured is one strongly connected set whose walk leaves it at
// least half of the time (spectral radius near 0.47), so Gauss-Seidel gains
// about a digit a sweep; this many sweeps means a setting far from those.
constexpr int kMostSweeps = 100000;

uint64_t bits_of(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

struct Rules {
  explicit Rules(const Setting& s)
      : rules(arith, native_literals(), A::figure(s.base_unit, s.base_unit_is_int)),
        start(A::round2(A::figure(s.initial_balance, s.initial_balance_is_int))),
        limits(make_limits(s, start)),
        variant(s.variant) {}

  static SessionLimits<A> make_limits(const Setting& s, const Amount& start) {
    // Rounded in the order a session does it: starting balance, loss limit, goal.
    const Amount max_loss = A::round2(A::figure(s.max_loss, s.max_loss_is_int));
    const Amount goal = A::round2(A::figure(s.goal, s.goal_is_int));
    return session_limits<A>(start, goal, max_loss,
                             A::figure(s.max_half_bet, s.max_half_bet_is_int));
  }

  A arith;
  BetRules<A> rules;
  Amount start;
  SessionLimits<A> limits;
  Variant variant;
};

// The spins a variant tells apart: without la partage a zero is any miss.
struct SpinClasses {
  Spin spin[4];
  int ways[4];
  int count;
};

SpinClasses spin_classes(const Variant& v) {
  if (v.la_partage) {
    return {{Spin::dozen, Spin::rest_of_half, Spin::zero, Spin::other_half},
            {kSpinWays[0], kSpinWays[1], kSpinWays[2], kSpinWays[3]},
            4};
  }
  return {{Spin::dozen, Spin::rest_of_half, Spin::other_half, Spin::other_half},
          {kSpinWays[0], kSpinWays[1], kSpinWays[2] + kSpinWays[3], 0},
          3};
}

// A state of the group being solved; the mark is the group's.
struct Node {
  Amount balance;
  Amount stake;
  Stop stop;
};

// An edge from a playing state: to a state of the group, or out to a higher mark.
struct Edge {
  int32_t to;  // a node, or -1 - (index of the exit)
  int32_t ways;
};

// Open addressing over (balance, stake) as doubles: within one group they tell
// states apart, and the doubles of equal amounts are equal.
class StateIndex {
 public:
  // Empties the table; only the slots taken are cleared, so that many small
  // groups after a large one cost what they hold.
  void reset() {
    if (slots_.empty()) slots_.assign(64, Slot{});
    for (size_t i : taken_) slots_[i] = Slot{};
    taken_.clear();
  }

  // The node of the key, or `fresh` after recording it there.
  int32_t find_or_add(uint64_t balance, uint64_t stake, int32_t fresh) {
    if (2 * (taken_.size() + 1) > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(balance, stake) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.node < 0) {
        s = {balance, stake, fresh};
        taken_.push_back(i);
        return fresh;
      }
      if (s.balance == balance && s.stake == stake) return s.node;
    }
  }

  size_t bytes() const {
    return slots_.capacity() * sizeof(Slot) + taken_.capacity() * sizeof(size_t);
  }

 private:
  struct Slot {
    uint64_t balance = 0, stake = 0;
    int32_t node = -1;
  };

  static size_t hash(uint64_t a, uint64_t b) {
    uint64_t h = a * 0x9e3779b97f4a7c15ull ^ (b + 0x632be59bd9b4e019ull + (a >> 29));
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
    return static_cast<size_t>(h);
  }

  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, Slot{});
    taken_.clear();
    for (const Slot& s : old) {
      if (s.node >= 0) find_or_add(s.balance, s.stake, s.node);
    }
  }

  std::vector<Slot> slots_;
  std::vector<size_t> taken_;
};

// The marks still to solve, by their cents (marks are always whole cents), with
// the mass that has flowed into each.
struct Pending {
  Amount mark;
  double mass = 0;
};

class Solver {
 public:
  Solver(const Setting& s, uint64_t cap, Progress* progress, ExactFigures& out)
      : r_(s), classes_(spin_classes(s.variant)), cap_(cap), progress_(progress), out_(out) {}

  Solve run() {
    pending_[r_.start.num] = Pending{r_.start, 1.0};
    const double span = A::sub(r_.limits.target, r_.start).d;
    while (!pending_.empty()) {
      auto first = pending_.begin();
      const Pending group = first->second;
      pending_.erase(first);
      if (progress_) {
        const double done = span > 0 ? (group.mark.d - r_.start.d) / span : 1.0;
        if (!progress_->keep_going(std::min(1.0, std::max(0.0, done)), out_.states)) {
          return Solve::stopped;
        }
      }
      const Solve status = solve_group(group);
      if (status != Solve::done) return status;
    }
    finish();
    return Solve::done;
  }

 private:
  Solve solve_group(const Pending& group) {
    const Amount& mark = group.mark;
    nodes_.clear();
    edges_.clear();
    first_edge_.clear();
    exits_.clear();
    exit_index_.clear();
    index_.reset();
    add_node(mark, r_.rules.base_stake());
    for (size_t i = 0; i < nodes_.size(); ++i) {
      first_edge_.push_back(static_cast<int32_t>(edges_.size()));
      if (out_.states + nodes_.size() > cap_) return Solve::over_cap;
      const Node node = nodes_[i];
      if (node.stop != Stop::none) continue;
      for (int c = 0; c < classes_.count; ++c) {
        Amount balance = node.balance, stake = node.stake, last = mark;
        const bool new_high =
            settle_spin(r_.rules, r_.variant, classes_.spin[c], balance, stake, last);
        int32_t to;
        if (new_high && last.num != mark.num) {
          to = -1 - exit_of(last);
        } else {
          to = add_node(balance, stake);
        }
        edges_.push_back({to, classes_.ways[c]});
      }
    }
    first_edge_.push_back(static_cast<int32_t>(edges_.size()));
    out_.states += nodes_.size();
    out_.groups += 1;
    out_.largest_group = std::max<uint64_t>(out_.largest_group, nodes_.size());
    const int sweeps = visit();
    if (sweeps < 0) return Solve::no_convergence;
    out_.most_sweeps = std::max(out_.most_sweeps, sweeps);
    spread(group.mass);
    out_.peak_bytes = std::max(out_.peak_bytes, bytes());
    return Solve::done;
  }

  int32_t add_node(const Amount& balance, const Amount& stake) {
    const int32_t fresh = static_cast<int32_t>(nodes_.size());
    const int32_t found = index_.find_or_add(bits_of(balance.d), bits_of(stake.d), fresh);
    if (found == fresh) {
      nodes_.push_back(
          {balance, stake, stop_rule(r_.rules, r_.variant, r_.limits, balance, stake)});
    }
    return found;
  }

  int32_t exit_of(const Amount& mark) {
    const auto [at, fresh] = exit_index_.try_emplace(mark.num, static_cast<int32_t>(exits_.size()));
    if (fresh) exits_.push_back({mark, 0.0});
    return at->second;
  }

  // Expected visits of every state for one entry at the top: Gauss-Seidel over
  // the playing states, in the order they were found, until a sweep changes no
  // visit by more than a few units in the last place. Returns the sweeps made.
  int visit() {
    const size_t n = nodes_.size();
    visits_.assign(n, 0.0);
    if (nodes_[0].stop != Stop::none) {
      visits_[0] = 1.0;
      return 0;
    }
    // The playing states numbered apart, with their predecessors among them.
    live_.assign(n, -1);
    int32_t m = 0;
    for (size_t i = 0; i < n; ++i) {
      if (nodes_[i].stop == Stop::none) live_[i] = m++;
    }
    const size_t live_count = static_cast<size_t>(m);
    pred_start_.assign(live_count + 1, 0);
    for (size_t i = 0; i < n; ++i) {
      if (live_[i] < 0) continue;
      for (int32_t e = first_edge_[i]; e < first_edge_[i + 1]; ++e) {
        const int32_t to = edges_[static_cast<size_t>(e)].to;
        if (to >= 0 && live_[static_cast<size_t>(to)] >= 0) {
          ++pred_start_[static_cast<size_t>(live_[static_cast<size_t>(to)]) + 1];
        }
      }
    }
    for (size_t j = 0; j < live_count; ++j) pred_start_[j + 1] += pred_start_[j];
    pred_from_.resize(static_cast<size_t>(pred_start_[live_count]));
    pred_weight_.resize(pred_from_.size());
    fill_.assign(pred_start_.begin(), pred_start_.end() - 1);
    for (size_t i = 0; i < n; ++i) {
      if (live_[i] < 0) continue;
      for (int32_t e = first_edge_[i]; e < first_edge_[i + 1]; ++e) {
        const Edge& edge = edges_[static_cast<size_t>(e)];
        if (edge.to < 0) continue;
        const int32_t to = live_[static_cast<size_t>(edge.to)];
        if (to < 0) continue;
        const size_t at = static_cast<size_t>(fill_[static_cast<size_t>(to)]++);
        pred_from_[at] = live_[i];
        pred_weight_[at] = edge.ways / kWays;
      }
    }
    x_.assign(live_count, 0.0);
    constexpr double kSettled = 4 * 2.220446049250313e-16;
    const int32_t* from = pred_from_.data();
    const double* weight = pred_weight_.data();
    const int32_t* start = pred_start_.data();
    double* x = x_.data();
    for (int sweep = 1; sweep <= kMostSweeps; ++sweep) {
      double change = 0, largest = 0;
      for (size_t j = 0; j < live_count; ++j) {
        double v = j == 0 ? 1.0 : 0.0;
        for (int32_t p = start[j]; p < start[j + 1]; ++p) v += weight[p] * x[from[p]];
        change = std::max(change, std::fabs(v - x[j]));
        largest = std::max(largest, v);
        x[j] = v;
      }
      if (change <= kSettled * largest) {
        for (size_t i = 0; i < n; ++i) {
          if (live_[i] >= 0) visits_[i] = x[live_[i]];
        }
        return sweep;
      }
    }
    return -1;
  }

  // The visits of the group, times its inflow, into the stops and the marks above.
  void spread(double mass) {
    const size_t n = nodes_.size();
    for (size_t i = 0; i < n; ++i) {
      const Node& node = nodes_[i];
      if (node.stop != Stop::none) continue;
      const double v = visits_[i];
      spins_ += mass * v;
      staked_ += mass * v * node.stake.d;
      for (int32_t e = first_edge_[i]; e < first_edge_[i + 1]; ++e) {
        const Edge& edge = edges_[static_cast<size_t>(e)];
        const double flow = v * edge.ways / kWays;
        if (edge.to < 0) {
          exits_[static_cast<size_t>(-1 - edge.to)].mass += flow;
        } else if (nodes_[static_cast<size_t>(edge.to)].stop != Stop::none) {
          visits_[static_cast<size_t>(edge.to)] += flow;
        }
      }
    }
    for (size_t i = 0; i < n; ++i) {
      const Node& node = nodes_[i];
      if (node.stop == Stop::none) continue;
      const double m = mass * visits_[i];
      if (m == 0) continue;
      stopped(node, m);
    }
    for (const Pending& e : exits_) {
      Pending& into = pending_[e.mark.num];
      if (into.mass == 0) into.mark = e.mark;
      into.mass += mass * e.mass;
    }
  }

  void stopped(const Node& node, double m) {
    switch (node.stop) {
      case Stop::loss_limit:
        loss_ += m;
        break;
      case Stop::goal:
        goal_test_ += m;
        break;
      case Stop::table_limit:
        table_ += m;
        break;
      case Stop::none:
        break;
    }
    if (A::ge(node.balance, r_.limits.target)) goal_ += m;
    final_ += m * node.balance.d;
    finals_.push_back({node.balance.d, m});
    if (finals_.size() >= 2 * merged_ + 4096) merge_finals();
  }

  void finish() {
    out_.p_goal = goal_;
    out_.p_goal_test = goal_test_;
    out_.p_loss_limit = loss_;
    out_.p_table_limit = table_;
    out_.expected_final_balance = final_;
    out_.expected_spins = spins_;
    out_.expected_staked = staked_;
    merge_finals();
    out_.final_balances = finals_;
  }

  // Sorted by balance with one entry per double (a la partage balance that is
  // not whole cents stays apart from the cents beside it).
  void merge_finals() {
    std::sort(finals_.begin(), finals_.end(), [](const FinalBalance& a, const FinalBalance& b) {
      return a.balance < b.balance ||
             (a.balance == b.balance && bits_of(a.balance) < bits_of(b.balance));
    });
    size_t kept = 0;
    for (size_t i = 0; i < finals_.size(); ++i) {
      if (kept > 0 && bits_of(finals_[kept - 1].balance) == bits_of(finals_[i].balance)) {
        finals_[kept - 1].probability += finals_[i].probability;
      } else {
        finals_[kept++] = finals_[i];
      }
    }
    finals_.resize(kept);
    merged_ = kept;
  }

  size_t bytes() const {
    return nodes_.capacity() * sizeof(Node) + edges_.capacity() * sizeof(Edge) +
           first_edge_.capacity() * sizeof(int32_t) + pred_start_.capacity() * sizeof(int32_t) +
           fill_.capacity() * sizeof(int32_t) + live_.capacity() * sizeof(int32_t) +
           pred_from_.capacity() * sizeof(int32_t) +
           (pred_weight_.capacity() + x_.capacity()) * sizeof(double) +
           visits_.capacity() * sizeof(double) + exits_.capacity() * sizeof(Pending) +
           index_.bytes() + pending_.size() * (sizeof(Pending) + 48) +
           finals_.capacity() * sizeof(FinalBalance);
  }

  Rules r_;
  SpinClasses classes_;
  uint64_t cap_;
  Progress* progress_;
  ExactFigures& out_;

  std::map<int64_t, Pending> pending_;
  std::vector<FinalBalance> finals_;
  size_t merged_ = 0;
  double goal_ = 0, goal_test_ = 0, loss_ = 0, table_ = 0, final_ = 0, spins_ = 0, staked_ = 0;

  // The group being solved; kept between groups for their capacity.
  std::vector<Node> nodes_;
  std::vector<Edge> edges_;
  std::vector<int32_t> first_edge_;
  std::vector<int32_t> live_;  // the number of a playing state among them, or -1
  std::vector<int32_t> pred_start_, fill_, pred_from_;
  std::vector<double> pred_weight_, x_;
  std::vector<double> visits_;
  std::vector<Pending> exits_;
  std::unordered_map<int64_t, int32_t> exit_index_;
  StateIndex index_;
};

}  // namespace

double base_stake(const Setting& setting) {
  A arith;
  const BetRules<A> rules(arith, native_literals(),
                          A::figure(setting.base_unit, setting.base_unit_is_int));
  return rules.base_stake().d;
}

Solve solve_exact(const Setting& setting, uint64_t state_cap, Progress* progress,
                  ExactFigures& out) {
  out = ExactFigures{};
  Solver solver(setting, state_cap, progress, out);
  return solver.run();
}

Solve simulate_sessions(const Setting& setting, uint64_t sessions, const uint32_t* key,
                        int key_length, Progress* progress, SimulatedFigures& out) {
  out = SimulatedFigures{};
  const Rules r(setting);
  Mt19937 mt;
  mt.seed_by_key(key, key_length);
  RouletteDraws draws(mt);
  constexpr uint64_t kReport = 1u << 14;
  uint64_t spins = 0;
  for (uint64_t i = 0; i < sessions; ++i) {
    if (progress && i % kReport == 0 &&
        !progress->keep_going(static_cast<double>(i) / static_cast<double>(sessions), spins)) {
      return Solve::stopped;
    }
    Amount balance = r.start, last = r.start, stake = r.rules.base_stake();
    while (stop_rule(r.rules, r.variant, r.limits, balance, stake) == Stop::none) {
      settle_spin(r.rules, r.variant, low_spin(draws.next()), balance, stake, last);
      ++spins;
    }
    if (A::ge(balance, r.limits.target)) ++out.reached_goal;
  }
  out.sessions = sessions;
  out.spins = spins;
  return Solve::done;
}

}  // namespace vx::analysis
