// The chain in the exact Amount arithmetic of native_arith.hpp, for the settings
// whose amounts the cents chain (chain.cpp) cannot carry; the reference the
// benchmark puts the cents chain beside.
//
// The chain solved one high-water mark (high) at a time, in ascending order. The
// high never falls, and a new high always enters the state (high, high, base
// stake), so each group has one entry: its expected visits for a unit inflow,
// scaled by the mass that flows in from the lower highs, give its stops and its
// outflow into the higher ones. Only the group being solved is held in memory.
#include "analysis/core/chain_amounts.hpp"

#include "analysis/core/chain_containers.hpp"
#include "analysis/core/chain_shared.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace vx::analysis {
namespace {

using A = NativeArith;

using namespace chain_shared;

// The bits of d, with -0.0 as 0.0: the interpreter holds them equal, so they
// are one balance.
uint64_t bits_of(double d) {
  const double same = d + 0.0;
  uint64_t b;
  std::memcpy(&b, &same, sizeof b);
  return b;
}

// A state of the group being solved; the high is the group's. `laid`: a stake
// at or above the lay limit, a stop of its own (the session would lay it).
struct Node {
  Amount balance;
  Amount stake;
  Stop stop;
  bool laid;
};

// An edge from a playing state: to a state of the group, or out to a higher high.
struct Edge {
  int32_t to;  // a node, or -1 - (index of the exit)
  int32_t ways;
};

// A high-water mark still to solve, keyed by its cents (a high is always whole
// cents), with the mass that has flowed into it.
struct Pending {
  Amount high;
  double mass = 0;
};

class Solver {
 public:
  Solver(const Setting& s, uint64_t cap, Progress* progress, ExactFigures& out)
      : r_(s), classes_(hit_classes(s.variant)), cap_(cap), progress_(progress), out_(out) {}

  // The figures of each smaller goal as well, from the same solve: `goals` in
  // ascending order, each at most the setting's own.
  void also_goals(const std::vector<Amount>& goals, std::vector<GoalFigures>& cells) {
    for (const Amount& goal : goals) {
      targets_.push_back(A::add(r_.session.start(), A::round2(goal)));
    }
    cells_ = &cells;
    cells_->assign(goals.size(), GoalFigures{});
  }

  // A count the solve reaches at the least, from its first group alone. Cents
  // are exact in the native range, so the rules do not change when a balance
  // and its high move together: a group at a higher high plays every state of
  // a lower one moved up (with more room above the floor), and leaves by every
  // step up that the lower one leaves by. So every high that sums of the first
  // group's steps up reach below the target holds a group at least as large.
  // Stops counting once past `enough`, and gives up (with what it has) after
  // a bounded amount of work: about what the first group took, or a tenth of a
  // second.
  uint64_t fewest_states(uint64_t enough) {
    const Solve built = build_group(r_.session.start());
    if (built == Solve::over_cap) return cap_ + 1;
    if (built != Solve::done) return 0;
    uint64_t fewest = 0;
    return count_from_first_group(enough, fewest) ? fewest : 0;
  }

  // A setting whose first group's count is past the cap is refused before the
  // rest of the solve: most such settings are turned away at once.
  void refuse_by_first_group() { bound_by_first_group_ = true; }

  // The rest of a session from `from` (its high a cents amount at or above the
  // start): the first group is entered there, not at (high, base stake).
  void start_at(const SessionState<A>& from) { from_ = from; }

  // A playing state whose stake is at or above `limit` ends the solve there,
  // into ExactFigures::p_laid.
  void stop_at_stake(const Amount& limit) { lay_limit_ = limit; }

  Solve run() {
    const Session<A>& session = r_.session;
    const Amount& first_high = from_ ? from_->high : session.start();
    pending_.emplace(first_high.num, Pending{first_high, 1.0});
    const double span = A::sub(session.target(), session.start()).d;
    while (!pending_.empty()) {
      auto first = pending_.begin();
      close_goals_below(&first->second.high);
      const Pending group = first->second;
      pending_.erase(first);
      // By the high, short of 1 until the last group is solved: the groups at
      // or above the target are single stops, but there may be many of them.
      done_ = span > 0 ? (group.high.d - session.start().d) / span : 0.0;
      done_ = std::min(kMostDoneBeforeEnd, std::max(0.0, done_));
      if (!keep_going(out_.states)) return Solve::stopped;
      const Solve status = solve_group(group);
      if (status != Solve::done) return status;
    }
    close_goals_below(nullptr);
    return finish();
  }

 private:
  // The stake rules never look at the goal, and within a group the balance is at
  // most its high: so a session with a smaller goal plays the groups below its
  // target exactly as this one does, and stops on entering any high at or above
  // it. Once the next group to solve is at or above a target (`next`, or null
  // after the last group), every mass still pending is such an entry.
  void close_goals_below(const Amount* next) {
    while (cells_ && next_target_ < targets_.size() &&
           (!next || !A::lt(*next, targets_[next_target_]))) {
      GoalFigures& cell = (*cells_)[next_target_++];
      cell.p_loss_limit = stops_.loss;
      cell.p_table_limit = stops_.table;
      cell.expected_final_balance = final_;
      cell.expected_spins = spins_;
      cell.expected_staked = staked_;
      const Amount room = A::add(r_.session.floor(), r_.rules.base_stake());
      for (const auto& [cents, entry] : pending_) {
        // The loss test comes first: a base stake above the loss limit stops there.
        cell.p_goal += entry.mass;
        if (!A::ge(entry.high, room)) cell.p_loss_limit += entry.mass;
        cell.expected_final_balance += entry.mass * entry.high.d;
      }
    }
  }

  // The count of fewest_states, from the first group just built. False when a
  // stop was asked for.
  bool count_from_first_group(uint64_t enough, uint64_t& fewest) {
    const Amount& start = r_.session.start();
    uint64_t playing = 0;
    for (const Node& node : nodes_) playing += node.stop == Stop::none;
    if (playing == 0) {
      fewest = nodes_.size();
      return true;
    }
    std::vector<int64_t> steps, buffer;
    steps.reserve(exits_.size());
    for (const Pending& e : exits_) steps.push_back(e.high.num - start.num);
    // A first group of millions of states has about a third as many exits.
    auto check = [this](uint64_t done) { return keep_going_after(done, nodes_.size()); };
    if (!sort_in_steps(steps, 0, buffer, std::less<>{}, check)) return false;
    const int64_t below = A::sub(r_.session.target(), start).num;  // the goal in cents
    const uint64_t most_work = std::max<uint64_t>(64 * nodes_.size(), uint64_t{1} << 24);
    uint64_t highs = 0;
    auto looked = [this](uint64_t looked_at) {
      return keep_going_after(kBuildWork * looked_at, nodes_.size());
    };
    if (!count_reached_highs(steps, below, playing, enough, most_work, looked, highs)) return false;
    fewest = highs * playing;
    return true;
  }

  // Asked between groups, and inside a long group after every kWorkBetweenChecks
  // units of work, so that a stop is heard in any setting: a state visited in a
  // sweep is one unit, a state built (or a step of a pass over the group) costs
  // about kBuildWork.
  static constexpr uint64_t kWorkBetweenChecks = 1u << 16;
  static constexpr uint64_t kBuildWork = 16;
  // Edges hold their node as an int32_t.
  static constexpr size_t kMostGroupStates = (size_t{1} << 31) - 64;

  // `work`: the states built so far.
  bool keep_going(uint64_t work) {
    unchecked_ = 0;
    return !progress_ || progress_->keep_going(done_, work);
  }

  bool keep_going_after(uint64_t done, uint64_t work) {
    unchecked_ += done;
    return unchecked_ < kWorkBetweenChecks || keep_going(work);
  }

  // The check the containers make between two of their chunks.
  auto check() {
    return [this](uint64_t done) { return keep_going_after(done, out_.states + nodes_.size()); };
  }

  // body(i) for every i below n, checked between chunks of `weight` units each.
  template <class Body>
  bool each(size_t n, uint64_t weight, Body&& body) {
    for (size_t begin = 0; begin < n; begin += kChunk) {
      const size_t end = std::min(n, begin + kChunk);
      for (size_t i = begin; i < end; ++i) body(i);
      if (!keep_going_after(weight * (end - begin), out_.states)) return false;
    }
    return true;
  }

  Solve solve_group(const Pending& group) {
    const Solve built = build_group(group.high);
    if (built != Solve::done) return built;
    if (bound_by_first_group_ && first_group_) {
      uint64_t fewest = 0;
      if (!count_from_first_group(cap_, fewest)) return Solve::stopped;
      if (fewest > cap_) return Solve::over_cap;
    }
    out_.states += nodes_.size();
    first_group_ = false;
    const Solve status = visit();
    if (status != Solve::done) return status;
    return spread(group.mass);
  }

  // The states of the group at `high` and their edges.
  Solve build_group(const Amount& high) {
    nodes_.clear();
    edges_.clear();
    first_edge_.clear();
    exits_.clear();
    if (!exit_index_.reset(check()) || !index_.reset(check())) return Solve::stopped;
    if (from_ && high.num == from_->high.num) {
      add_node(from_->balance, from_->stake, high);
    } else {
      add_node(high, r_.rules.base_stake(), high);
    }
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (past_cap()) return Solve::over_cap;
      if (!keep_going_after(kBuildWork, out_.states + nodes_.size())) return Solve::stopped;
      if (i % kRoomStates == 0 && !make_room_for(kRoomStates)) return Solve::stopped;
      first_edge_.push_back(static_cast<int32_t>(edges_.size()));
      const Node node = nodes_[i];
      if (node.stop == Stop::none) add_edges(node, high);
    }
    first_edge_.push_back(static_cast<int32_t>(edges_.size()));
    return Solve::done;
  }

  // The spins from a playing state, each to a state of the group or out to a
  // higher high. There must be room for them.
  VX_FLATTEN void add_edges(const Node& node, const Amount& high) {
    for (int c = 0; c < classes_.count; ++c) {
      SessionState<A> next{node.balance, node.stake, high};
      const bool new_high = r_.session.settle(next, classes_.hit[c]);
      int32_t to;
      if (new_high && next.high.num != high.num) {
        to = -1 - exit_of(next.high);
      } else {
        to = add_node(next.balance, next.stake, high);
      }
      edges_.push_back({to, classes_.ways[c]});
    }
  }

  // Room in the large containers for what `states` more states add to the
  // group, made before the steps that fill it, so that no push moves one at
  // once; small ones grow as they fill.
  static constexpr size_t kRoomStates = kChunk;
  VX_SELDOM bool make_room_for(size_t states) {
    const size_t more = states * static_cast<size_t>(classes_.count);
    return make_room(first_edge_, states + 1, check()) && make_room(nodes_, more, check()) &&
           make_room(edges_, more, check()) && make_room(exits_, more, check()) &&
           index_.make_room(more, check()) && exit_index_.make_room(more, check());
  }

  // Every high still to solve holds a group of at least one state, apart from
  // the group being built and every solved one: so the solve reaches at least
  // these states. They count what the solve holds, so the cap bounds its memory.
  bool past_cap() const {
    return out_.states + nodes_.size() + std::max(exits_.size(), pending_.size()) > cap_ ||
           nodes_.size() > kMostGroupStates;
  }

  int32_t add_node(const Amount& balance, const Amount& stake, const Amount& high) {
    const int32_t fresh = static_cast<int32_t>(nodes_.size());
    const int32_t found = index_.find_or_add(bits_of(balance.d), bits_of(stake.d), fresh);
    if (found == fresh) {
      const Stop stop = r_.session.stop(SessionState<A>{balance, stake, high});
      const bool laid = stop == Stop::none && lay_limit_ && A::ge(stake, *lay_limit_);
      nodes_.push_back({balance, stake, laid ? Stop::table_limit : stop, laid});
    }
    return found;
  }

  int32_t exit_of(const Amount& high) {
    const int32_t fresh = static_cast<int32_t>(exits_.size());
    const int32_t found = exit_index_.find_or_add(static_cast<uint64_t>(high.num), 0, fresh);
    if (found == fresh) exits_.push_back({high, 0.0});
    return found;
  }

  // Expected visits of every state for one entry at the top: Gauss-Seidel over
  // the playing states, in the order they were found. From zero the visits rise
  // to the fixed point, and once each sweep shrinks the change by a ratio r < 1,
  // what is left to gain is at most change * r / (1 - r): the sweeps stop when
  // that bound is below kSettled, or when a sweep changes nothing.
  Solve visit() {
    const size_t n = nodes_.size();
    if (!fill(visits_, n, 0.0, check())) return Solve::stopped;
    if (nodes_[0].stop != Stop::none) {
      visits_[0] = 1.0;
      return Solve::done;
    }
    // The playing states numbered apart, with their predecessors among them.
    if (!fill(playing_, n, int32_t{-1}, check())) return Solve::stopped;
    int32_t m = 0;
    if (!each(n, 1, [&](size_t i) {
          if (nodes_[i].stop == Stop::none) playing_[i] = m++;
        })) {
      return Solve::stopped;
    }
    const size_t playing_count = static_cast<size_t>(m);
    if (!fill(pred_start_, playing_count + 1, int32_t{0}, check())) return Solve::stopped;
    if (!each(n, kBuildWork,
              [&](size_t i) {
                if (playing_[i] < 0) return;
                for (int32_t e = first_edge_[i]; e < first_edge_[i + 1]; ++e) {
                  const int32_t to = edges_[static_cast<size_t>(e)].to;
                  if (to >= 0 && playing_[static_cast<size_t>(to)] >= 0) {
                    ++pred_start_[static_cast<size_t>(playing_[static_cast<size_t>(to)]) + 1];
                  }
                }
              }) ||
        !each(playing_count, 1, [&](size_t j) { pred_start_[j + 1] += pred_start_[j]; })) {
      return Solve::stopped;
    }
    const size_t preds = static_cast<size_t>(pred_start_[playing_count]);
    if (!fill(pred_from_, preds, int32_t{0}, check()) || !fill(pred_weight_, preds, 0.0, check()) ||
        !fill(fill_, playing_count, int32_t{0}, check()) ||
        !each(playing_count, 1, [&](size_t j) { fill_[j] = pred_start_[j]; })) {
      return Solve::stopped;
    }
    if (!each(n, kBuildWork, [&](size_t i) {
          if (playing_[i] < 0) return;
          for (int32_t e = first_edge_[i]; e < first_edge_[i + 1]; ++e) {
            const Edge& edge = edges_[static_cast<size_t>(e)];
            if (edge.to < 0) continue;
            const int32_t to = playing_[static_cast<size_t>(edge.to)];
            if (to < 0) continue;
            const size_t at = static_cast<size_t>(fill_[static_cast<size_t>(to)]++);
            pred_from_[at] = playing_[i];
            pred_weight_[at] = edge.ways / kWays;
          }
        })) {
      return Solve::stopped;
    }
    if (!fill(x_, playing_count, 0.0, check())) return Solve::stopped;
    const int32_t* from = pred_from_.data();
    const double* weight = pred_weight_.data();
    const int32_t* start = pred_start_.data();
    double* x = x_.data();
    double last_change = 0, last_ratio = 1;
    for (int sweep = 1; sweep <= kMostSweeps; ++sweep) {
      double change = 0, largest = 0;
      for (size_t begin = 0; begin < playing_count; begin += kWorkBetweenChecks) {
        const size_t end = std::min(playing_count, begin + kWorkBetweenChecks);
        for (size_t j = begin; j < end; ++j) {
          double v = j == 0 ? 1.0 : 0.0;
          for (int32_t p = start[j]; p < start[j + 1]; ++p) v += weight[p] * x[from[p]];
          change = std::max(change, std::fabs(v - x[j]));
          largest = std::max(largest, v);
          x[j] = v;
        }
        if (!keep_going_after(end - begin, out_.states)) return Solve::stopped;
      }
      // The larger of the last two ratios, so that one lucky sweep does not end it.
      const double ratio = sweep == 1 ? 1.0 : change / last_change;
      const double r = std::max(ratio, last_ratio);
      last_change = change;
      last_ratio = ratio;
      if (change == 0 || (r < 1 && change * r / (1 - r) <= kSettled * largest)) {
        return each(n, 1,
                    [&](size_t i) {
                      if (playing_[i] >= 0) visits_[i] = x[playing_[i]];
                    })
                   ? Solve::done
                   : Solve::stopped;
      }
    }
    return Solve::no_convergence;
  }

  // The visits of the group, times its inflow, into the stops and the highs above.
  Solve spread(double mass) {
    const size_t n = nodes_.size();
    const bool spread = each(n, kBuildWork, [&](size_t i) {
      const Node& node = nodes_[i];
      if (node.stop != Stop::none) return;
      const double v = visits_[i];
      spins_ += mass * v;
      staked_ += mass * v * node.stake.d;
      rounding_ += mass * v * expected_rounding(node.stake);
      for (int32_t e = first_edge_[i]; e < first_edge_[i + 1]; ++e) {
        const Edge& edge = edges_[static_cast<size_t>(e)];
        const double flow = v * edge.ways / kWays;
        if (edge.to < 0) {
          exits_[static_cast<size_t>(-1 - edge.to)].mass += flow;
        } else if (nodes_[static_cast<size_t>(edge.to)].stop != Stop::none) {
          visits_[static_cast<size_t>(edge.to)] += flow;
        }
      }
    });
    if (!spread) return Solve::stopped;
    for (size_t i = 0; i < n; ++i) {
      if (i % kChunk == 0 && !keep_going_after(kBuildWork * kChunk, out_.states)) {
        return Solve::stopped;
      }
      const Node& node = nodes_[i];
      if (node.stop == Stop::none) continue;
      const double m = mass * visits_[i];
      if (m == 0) continue;
      if (!stopped(node, m)) return Solve::stopped;
    }
    const bool passed_on = each(exits_.size(), kBuildWork, [&](size_t i) {
      const Pending& e = exits_[i];
      // An entry may be made with no mass (it underflowed): it is solved all the same.
      Pending& into = pending_.try_emplace(e.high.num, Pending{e.high, 0.0}).first->second;
      into.mass += mass * e.mass;
    });
    return passed_on ? Solve::done : Solve::stopped;
  }

  // What rounding the payouts and refunds to cents adds to a spin at `stake`,
  // on average over its hits: each is a third of a cent up or down, or nothing.
  double expected_rounding(const Amount& stake) const {
    double sum = 0;
    for (int c = 0; c < classes_.count; ++c) {
      const Hit hit = classes_.hit[c];
      double r = 0;
      if (wins(hit)) {
        r = rounding_of(r_.rules.unrounded_back(stake, hit));
      } else if (hit == Hit::zero) {
        r = rounding_of(r_.rules.unrounded_refund(stake));
      }
      sum += classes_.ways[c] * r;
    }
    return sum / kWays;
  }

  // round(x, 2) - x, exact for a fraction of cents in thirds.
  static double rounding_of(const Amount& x) {
    const Amount rounded = A::round2(x);
    if (x.den == 1 || x.den == 3) {
      return static_cast<double>(rounded.num * x.den - x.num) / static_cast<double>(100 * x.den);
    }
    return rounded.d - x.d;
  }

  // False when a stop was asked for while the final balances were merged.
  bool stopped(const Node& node, double m) {
    if (node.laid) {
      stops_.laid += m;
      return true;
    }
    stops_.add(node.stop, m);
    if (A::ge(node.balance, r_.session.target())) goal_ += m;
    final_ += m * node.balance.d;
    finals_.push_back({node.balance.d, m});
    return finals_.size() < 2 * merged_ + 4096 || merge_finals();
  }

  // Every session stops, so the stops' chances sum to one: what they miss is
  // what the sweeps left to gain, summed over every group, and bounds the error.
  Solve finish() {
    out_.p_goal = goal_;
    out_.p_loss_limit = stops_.loss;
    out_.p_table_limit = stops_.table;
    out_.expected_final_balance = final_;
    out_.expected_spins = spins_;
    out_.expected_staked = staked_;
    out_.expected_rounding = rounding_;
    out_.p_laid = stops_.laid;
    out_.mass_defect = stops_.mass_defect();
    if (!merge_finals()) return Solve::stopped;
    out_.final_balances = finals_;
    return std::fabs(out_.mass_defect) <= kMostMassDefect ? Solve::done : Solve::no_convergence;
  }

  // Sorted by balance with one entry per balance: every final balance is kept in
  // cents, so equal amounts are equal doubles. False when a stop was asked for.
  bool merge_finals() {
    const bool sorted = sort_in_steps(
        finals_, merged_, finals_buffer_,
        [](const FinalBalance& a, const FinalBalance& b) {
          return a.balance < b.balance ||
                 (a.balance == b.balance && bits_of(a.balance) < bits_of(b.balance));
        },
        check());
    if (!sorted) return false;
    size_t kept = 0;
    const bool merged = each(finals_.size(), 1, [&](size_t i) {
      if (kept > 0 && bits_of(finals_[kept - 1].balance) == bits_of(finals_[i].balance)) {
        finals_[kept - 1].probability += finals_[i].probability;
      } else {
        finals_[kept++] = finals_[i];
      }
    });
    if (!merged) return false;
    finals_.resize(kept);
    merged_ = kept;
    return true;
  }

  NativeSession r_;
  std::vector<Amount> targets_;  // initial_balance + each smaller goal, ascending
  std::vector<GoalFigures>* cells_ = nullptr;
  size_t next_target_ = 0;
  HitClasses classes_;
  uint64_t cap_;
  bool bound_by_first_group_ = false;
  bool first_group_ = true;
  Progress* progress_;
  ExactFigures& out_;
  double done_ = 0;         // of the group being solved
  uint64_t unchecked_ = 0;  // work since the last keep_going

  std::map<int64_t, Pending> pending_;
  std::vector<FinalBalance> finals_;
  size_t merged_ = 0;  // finals_[0, merged_) is in order, one entry a balance
  std::vector<FinalBalance> finals_buffer_;
  StopChances stops_;
  double goal_ = 0, final_ = 0, spins_ = 0, staked_ = 0, rounding_ = 0;
  std::optional<SessionState<A>> from_;
  std::optional<Amount> lay_limit_;

  // The group being solved; kept between groups for their capacity. Once
  // large, they grow through make_room_for only.
  std::vector<Node> nodes_;
  std::vector<Edge> edges_;
  std::vector<int32_t> first_edge_;
  std::vector<int32_t> playing_;  // the number of a playing state among them, or -1
  std::vector<int32_t> pred_start_, fill_, pred_from_;
  std::vector<double> pred_weight_, x_;
  std::vector<double> visits_;
  std::vector<Pending> exits_;
  KeyIndex exit_index_;  // a high's cents to its exit
  KeyIndex index_;       // a state's (balance, stake) bits to its node
};

}  // namespace

namespace amounts {

Solve solve_exact(const Setting& setting, uint64_t state_cap, Progress* progress,
                  ExactFigures& out) {
  out = ExactFigures{};
  Solver solver(setting, state_cap, progress, out);
  solver.refuse_by_first_group();
  return solver.run();
}

uint64_t fewest_states(const Setting& setting, uint64_t state_cap, Progress* progress) {
  ExactFigures out;
  Solver solver(setting, state_cap, progress, out);
  return solver.fewest_states(state_cap);
}

Solve solve_from(const Setting& setting, const StateFigures& from, uint64_t state_cap,
                 Progress* progress, ExactFigures& out) {
  out = ExactFigures{};
  Solver solver(setting, state_cap, progress, out);
  solver.start_at({A::round2(A::figure(from.balance, from.balance_is_int)),
                   A::round2(A::figure(from.stake, from.stake_is_int)),
                   A::round2(A::figure(from.high, from.high_is_int))});
  return solver.run();
}

Solve solve_laid(const Setting& setting, double stake, bool stake_is_int, uint64_t state_cap,
                 Progress* progress, ExactFigures& out) {
  out = ExactFigures{};
  Solver solver(setting, state_cap, progress, out);
  solver.stop_at_stake(A::round2(A::figure(stake, stake_is_int)));
  return solver.run();
}

Solve solve_goals(const Setting& setting, const std::vector<double>& goals,
                  const std::vector<bool>& goals_are_ints, uint64_t state_cap, Progress* progress,
                  std::vector<GoalFigures>& cells, ExactFigures& out) {
  out = ExactFigures{};
  std::vector<Amount> figures;
  for (size_t i = 0; i < goals.size(); ++i)
    figures.push_back(A::figure(goals[i], goals_are_ints[i]));
  Solver solver(setting, state_cap, progress, out);
  solver.also_goals(figures, cells);
  return solver.run();
}

}  // namespace amounts
}  // namespace vx::analysis
