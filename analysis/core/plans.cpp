// The plans' chains: their playing balances found from the start, then solved.
// Bold play lays large stakes beside its room and ends within a few spins, so
// Gauss-Seidel settles in tens of sweeps; flat bets wander for thousands of
// spins over a lattice of balances, where a banded elimination in the order of
// the balance is quick (each spin moves a few places along it).
#include "analysis/core/plans.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace vx::analysis {
namespace {

using A = NativeArith;

// Of the 37 numbers an even-money chance wins on 18; zero is one of the 19 that
// lose it. A spin's chances are its ways over kNumbers, each divided once: a
// wandering plan's system magnifies the rounding of a chance given in parts.
constexpr int kWin = 18, kZero = 1, kOther = 18;
constexpr int kMostSweeps = 1000000;
constexpr double kSettled = 0.25 * 2.220446049250313e-16;
constexpr uint64_t kWorkBetweenChecks = 1u << 16;
// The most cells of a band the elimination holds: 512 MB of doubles.
constexpr double kMostBandCells = 64.0 * 1024 * 1024;

enum class End { none, goal, loss_limit, table_limit };

struct Table {
  int64_t start, floor, target;
  bool limited;
  int64_t limit;
  bool la_partage;
  int64_t base_stake;
};

int64_t cents_of(double value, bool is_int) { return A::round2(A::figure(value, is_int)).num; }

// The stake laid at `balance`, or 0 with why the plan ends there.
int64_t stake_at(Plan plan, const Table& t, int64_t balance, End& end) {
  end = End::none;
  if (balance >= t.target) {
    end = End::goal;
    return 0;
  }
  if (plan == Plan::bold_play) {
    int64_t stake = std::min(balance - t.floor, t.target - balance);
    if (stake <= 0) {
      end = End::loss_limit;
      return 0;
    }
    if (t.limited) stake = std::min(stake, t.limit);
    if (stake <= 0) end = End::table_limit;
    return std::max<int64_t>(stake, 0);
  }
  if (balance - t.base_stake < t.floor) {
    end = End::loss_limit;
    return 0;
  }
  if (t.limited && t.base_stake > t.limit) {
    end = End::table_limit;
    return 0;
  }
  return t.base_stake;
}

// The playing balances, each with its spins: to another playing balance (to >=
// 0) or to an end (-1 - the end), and what each column of the figures gains in
// one spin from it.
struct Chain {
  std::vector<int64_t> balance, stake;
  std::vector<int32_t> first_move;
  struct Move {
    int32_t to;
    double chance;
  };
  std::vector<Move> moves;
  // For each playing balance: the goal's, the loss limit's and the table
  // limit's chances in one spin, the balance the ending spins leave times their
  // chances, 1 (a spin), and the stake.
  static constexpr int kColumns = 6;
  std::vector<double> gains;  // kColumns a balance
};

struct Builder {
  Plan plan;
  const Table& t;
  uint64_t cap;
  Chain chain;
  std::unordered_map<int64_t, int32_t> index;

  // The playing balance's number, or -1 - the end there.
  int32_t number(int64_t balance, bool& over_cap) {
    End end;
    const int64_t stake = stake_at(plan, t, balance, end);
    if (end != End::none) return -1 - static_cast<int32_t>(end);
    const auto [it, fresh] = index.try_emplace(balance, static_cast<int32_t>(chain.balance.size()));
    if (fresh) {
      if (chain.balance.size() >= cap) over_cap = true;
      chain.balance.push_back(balance);
      chain.stake.push_back(stake);
    }
    return it->second;
  }
};

Solve build(Plan plan, const Table& t, uint64_t cap, Progress* progress, Chain& out) {
  Builder b{plan, t, cap, {}, {}};
  bool over_cap = false;
  b.number(t.start, over_cap);
  uint64_t unchecked = 0;
  for (size_t i = 0; i < b.chain.balance.size(); ++i) {
    if (over_cap) return Solve::over_cap;
    if (++unchecked == kWorkBetweenChecks) {
      unchecked = 0;
      if (progress &&
          !progress->keep_going(
              0.5 * static_cast<double>(i) / static_cast<double>(b.chain.balance.size()), i)) {
        return Solve::stopped;
      }
    }
    const int64_t balance = b.chain.balance[i], stake = b.chain.stake[i];
    const int64_t zero = t.la_partage ? balance - stake + stake / 2 : balance - stake;
    // Without la partage a zero lands where the other half does: one spin of 19 ways.
    struct Spin {
      int64_t after;
      int ways;
    };
    Spin spins[3] = {{balance + stake, kWin}, {balance - stake, kOther}, {zero, kZero}};
    int count = 3;
    if (zero == balance - stake) spins[1].ways += kZero, count = 2;
    b.chain.first_move.push_back(static_cast<int32_t>(b.chain.moves.size()));
    int end_ways[3] = {0, 0, 0};  // goal, loss limit, table limit
    double ended = 0;             // the balances the ending spins leave, times their ways
    for (int m = 0; m < count; ++m) {
      const int32_t to = b.number(spins[m].after, over_cap);
      if (to >= 0) {
        b.chain.moves.push_back({to, spins[m].ways / static_cast<double>(kNumbers)});
        continue;
      }
      end_ways[-2 - to] += spins[m].ways;  // End values 1 to 3
      ended += spins[m].ways * static_cast<double>(spins[m].after);
    }
    const double gain[Chain::kColumns] = {end_ways[0] / static_cast<double>(kNumbers),
                                          end_ways[1] / static_cast<double>(kNumbers),
                                          end_ways[2] / static_cast<double>(kNumbers),
                                          ended / kNumbers,
                                          1,
                                          static_cast<double>(stake)};
    b.chain.gains.insert(b.chain.gains.end(), gain, gain + Chain::kColumns);
  }
  b.chain.first_move.push_back(static_cast<int32_t>(b.chain.moves.size()));
  out = std::move(b.chain);
  return Solve::done;
}

// The places of the balances in ascending order, and the band: the farthest a
// spin moves a balance along them.
struct Band {
  std::vector<int64_t> place;
  int64_t band = 0;
};

Band band_of(const Chain& c) {
  const size_t n = c.balance.size();
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return c.balance[static_cast<size_t>(a)] < c.balance[static_cast<size_t>(b)];
  });
  Band b;
  b.place.resize(n);
  for (size_t p = 0; p < n; ++p) b.place[static_cast<size_t>(order[p])] = static_cast<int64_t>(p);
  for (size_t i = 0; i < n; ++i) {
    for (int32_t m = c.first_move[i]; m < c.first_move[i + 1]; ++m) {
      const int64_t to = b.place[static_cast<size_t>(c.moves[static_cast<size_t>(m)].to)];
      b.band = std::max(b.band, std::abs(to - b.place[i]));
    }
  }
  return b;
}

// x = Q x + gains by Gauss-Seidel, in the order the balances were found; done
// once each sweep shrinks the change by r < 1 and what is left to gain, at
// most change r / (1 - r), is below kSettled of each column's largest.
// no_convergence as soon as the sweeps still to go, as r tells them, would
// cost more than `elimination` (the work of the banded elimination).
Solve sweep(const Chain& c, double elimination, Progress* progress, std::vector<double>& x) {
  const size_t n = c.balance.size();
  constexpr int k = Chain::kColumns;
  x.assign(n * k, 0.0);
  double last_change[k] = {0}, last_ratio[k];
  std::fill(last_ratio, last_ratio + k, 1.0);
  const double per_sweep = static_cast<double>((c.moves.size() + n) * k);
  uint64_t unchecked = 0;
  for (int s = 1; s <= kMostSweeps; ++s) {
    double change[k] = {0}, largest[k] = {0};
    for (size_t i = 0; i < n; ++i) {
      double v[k];
      std::copy(&c.gains[i * k], &c.gains[i * k] + k, v);
      for (int32_t m = c.first_move[i]; m < c.first_move[i + 1]; ++m) {
        const Chain::Move& move = c.moves[static_cast<size_t>(m)];
        for (int j = 0; j < k; ++j) v[j] += move.chance * x[static_cast<size_t>(move.to) * k + j];
      }
      for (int j = 0; j < k; ++j) {
        change[j] = std::max(change[j], std::fabs(v[j] - x[i * k + j]));
        largest[j] = std::max(largest[j], std::fabs(v[j]));
        x[i * k + j] = v[j];
      }
      if (++unchecked == kWorkBetweenChecks) {
        unchecked = 0;
        if (progress && !progress->keep_going(0.5, n)) return Solve::stopped;
      }
    }
    bool settled = true;
    double to_go = 0;  // sweeps, by the slowest column
    for (int j = 0; j < k; ++j) {
      const double ratio = s == 1 || last_change[j] == 0 ? 1.0 : change[j] / last_change[j];
      const double r = std::max(ratio, last_ratio[j]);
      const bool done =
          change[j] == 0 || (r < 1 && change[j] * r / (1 - r) <= kSettled * largest[j]);
      settled = settled && done;
      if (!done) {
        to_go = std::max(
            to_go, r < 1 ? std::log(kSettled * largest[j] / change[j]) / std::log(r) : HUGE_VAL);
      }
      last_change[j] = change[j];
      last_ratio[j] = ratio;
    }
    if (settled) return Solve::done;
    if (s >= 8 && elimination < HUGE_VAL && to_go * per_sweep > elimination) {
      return Solve::no_convergence;
    }
  }
  return Solve::no_convergence;
}

// (I - Q) x = gains by banded elimination in the order of the balance, without
// pivoting (I - Q is an M-matrix: its rows dominate their diagonal), then one
// step of refinement on the residual: a wandering plan's system is ill
// conditioned (its condition grows with the spins it plays).
Solve eliminate(const Chain& c, const Band& b, Progress* progress, std::vector<double>& x) {
  const size_t n = c.balance.size();
  constexpr int k = Chain::kColumns;
  const std::vector<int64_t>& place = b.place;
  const int64_t band = b.band, rows = static_cast<int64_t>(n), width = 2 * band + 1;
  // Row p of the band holds columns p - band to p + band; below the diagonal,
  // once eliminated, the multipliers.
  std::vector<double> a(n * static_cast<size_t>(width), 0.0);
  auto at = [&](int64_t row, int64_t column) -> double& {
    return a[static_cast<size_t>(row * width + (column - row + band))];
  };
  for (size_t i = 0; i < n; ++i) {
    const int64_t p = place[i];
    at(p, p) += 1.0;
    for (int32_t m = c.first_move[i]; m < c.first_move[i + 1]; ++m) {
      const Chain::Move& move = c.moves[static_cast<size_t>(m)];
      at(p, place[static_cast<size_t>(move.to)]) -= move.chance;
    }
  }
  for (int64_t p = 0; p < rows; ++p) {
    if (progress && p % 4096 == 0 &&
        !progress->keep_going(0.5 + 0.5 * static_cast<double>(p) / static_cast<double>(n), n)) {
      return Solve::stopped;
    }
    const int64_t last = std::min(rows - 1, p + band);
    for (int64_t r = p + 1; r <= last; ++r) {
      const double f = at(r, p) / at(p, p);
      at(r, p) = f;
      if (f == 0) continue;
      for (int64_t col = p + 1; col <= last; ++col) at(r, col) -= f * at(p, col);
    }
  }
  // In the order of the balance, k columns a row.
  auto solve = [&](std::vector<double>& v) {
    for (int64_t p = 0; p < rows; ++p) {
      for (int64_t col = std::max<int64_t>(0, p - band); col < p; ++col) {
        for (int j = 0; j < k; ++j)
          v[static_cast<size_t>(p * k + j)] -= at(p, col) * v[static_cast<size_t>(col * k + j)];
      }
    }
    for (int64_t p = rows - 1; p >= 0; --p) {
      const int64_t last = std::min(rows - 1, p + band);
      for (int j = 0; j < k; ++j) {
        double w = v[static_cast<size_t>(p * k + j)];
        for (int64_t col = p + 1; col <= last; ++col)
          w -= at(p, col) * v[static_cast<size_t>(col * k + j)];
        v[static_cast<size_t>(p * k + j)] = w / at(p, p);
      }
    }
  };
  std::vector<double> v(n * k), residual(n * k);
  for (size_t i = 0; i < n; ++i) {
    std::copy(&c.gains[i * k], &c.gains[i * k] + k, &v[static_cast<size_t>(place[i]) * k]);
  }
  solve(v);
  for (size_t i = 0; i < n; ++i) {
    const size_t p = static_cast<size_t>(place[i]);
    for (int j = 0; j < k; ++j) residual[p * k + j] = c.gains[i * k + j] - v[p * k + j];
    for (int32_t m = c.first_move[i]; m < c.first_move[i + 1]; ++m) {
      const Chain::Move& move = c.moves[static_cast<size_t>(m)];
      const size_t q = static_cast<size_t>(place[static_cast<size_t>(move.to)]);
      for (int j = 0; j < k; ++j) residual[p * k + j] += move.chance * v[q * k + j];
    }
  }
  solve(residual);
  x.assign(n * k, 0.0);
  for (size_t i = 0; i < n; ++i) {
    const size_t p = static_cast<size_t>(place[i]);
    for (int j = 0; j < k; ++j) x[i * k + j] = v[p * k + j] + residual[p * k + j];
  }
  return Solve::done;
}

}  // namespace

Solve solve_plan(Plan plan, const Setting& setting, uint64_t state_cap, Progress* progress,
                 PlanFigures& out) {
  out = PlanFigures{};
  Table t{};
  t.start = cents_of(setting.initial_balance, setting.initial_balance_is_int);
  t.floor = t.start - cents_of(setting.max_loss, setting.max_loss_is_int);
  t.target = t.start + cents_of(setting.goal, setting.goal_is_int);
  t.limited = setting.variant.table_limit == TableLimit::fixed;
  t.limit = t.limited ? cents_of(setting.max_half_bet, setting.max_half_bet_is_int) : 0;
  t.la_partage = setting.variant.la_partage;
  t.base_stake = A::round2(A::mul(native_literals().three,
                                  A::figure(setting.base_unit, setting.base_unit_is_int)))
                     .num;
  End end;
  stake_at(plan, t, t.start, end);
  if (end != End::none) {
    out.p_goal = end == End::goal;
    out.p_loss_limit = end == End::loss_limit;
    out.p_table_limit = end == End::table_limit;
    out.expected_final_balance = static_cast<double>(t.start) / 100;
    return Solve::done;
  }
  Chain chain;
  Solve status = build(plan, t, state_cap, progress, chain);
  if (status != Solve::done) return status;
  std::vector<double> x;
  const Band band = band_of(chain);
  // A band too wide to hold is never eliminated: the sweeps go on to the end.
  const double cells =
      static_cast<double>(chain.balance.size()) * static_cast<double>(2 * band.band + 1);
  const double elimination = cells > kMostBandCells
                                 ? HUGE_VAL
                                 : static_cast<double>(chain.balance.size()) *
                                       static_cast<double>(band.band + 1) *
                                       static_cast<double>(band.band + 1 + Chain::kColumns);
  status = sweep(chain, elimination, progress, x);
  if (status == Solve::no_convergence && elimination < HUGE_VAL) {
    status = eliminate(chain, band, progress, x);
  }
  if (status != Solve::done) return status;
  out.p_goal = x[0];
  out.p_loss_limit = x[1];
  out.p_table_limit = x[2];
  out.expected_final_balance = x[3] / 100;
  out.expected_spins = x[4];
  out.expected_staked = x[5] / 100;
  out.states = chain.balance.size();
  return Solve::done;
}

}  // namespace vx::analysis
