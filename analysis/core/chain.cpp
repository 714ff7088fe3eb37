// The chain solved one high-water mark (high) at a time, in integer cents. The
// high never falls, and a new high always enters the state (high, high, base
// stake), so each group has one entry: its expected visits for a unit inflow
// give its stops and its outflow into the higher highs, kept relative to its
// high (a group's summary). The masses then flow through the summaries in
// ascending high, so the figures do not depend on which thread solved which
// group, nor when. A group's play depends only on its entry and its room above
// the floor, so the summaries of one solve serve the next ones at another loss
// limit (SharedGroups). Settings whose amounts do not fit 32-bit offsets go to
// the Amount chain (chain_amounts.cpp). No Python.h.
#include "analysis/core/chain.hpp"

#include "analysis/core/chain_amounts.hpp"
#include "analysis/core/chain_containers.hpp"
#include "analysis/core/chain_shared.hpp"
#include "bets/native_round.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <unordered_map>

namespace vx::analysis {

unsigned default_workers() { return std::max(1u, std::thread::hardware_concurrency()); }

namespace {

using A = NativeArith;

using namespace chain_shared;

// A state's key holds its depth below the high and its stake in 32 bits each;
// every playing stake is at most the room, a stopped one twice that.
constexpr int64_t kMostOffset = int64_t{1} << 30;
// Asked after every kWorkBetweenChecks units of work: a state visited in a
// sweep is one unit, a state built (or a step of a pass) about kBuildWork.
constexpr uint64_t kWorkBetweenChecks = 1u << 16;
constexpr uint64_t kBuildWork = 16;
// Node numbers are int32_t.
constexpr uint64_t kMostGroupStates = (uint64_t{1} << 31) - 64;
// See WorkerBudget::tick.
constexpr uint64_t kTicksToWake = 8;
// Below this many states a solve runs on the calling thread alone: starting
// threads would cost more than they save.
constexpr uint64_t kStatesBeforeThreads = 1u << 16;
// A container of a group larger than this is given back once used, and so is
// an index of more slots (16 MB).
constexpr size_t kLargeBytes = size_t{16} << 20;
constexpr size_t kLargeTable = size_t{1} << 20;
// What SharedGroups keeps at most.
constexpr size_t kMostSharedBytes = size_t{512} << 20;

double cents_d(int64_t cents) { return cents == 0 ? 0.0 : static_cast<double>(cents) / 100.0; }

int64_t floor_div3(int64_t n) { return n >= 0 ? n / 3 : -((-n + 2) / 3); }

// The bet rules of bets/ in integer cents. Every balance and stake of a session
// is a whole number of cents, and the exact fractions of NativeArith say what
// each step gives (a payout of 7 S / 3 rounds to floor((7 S + 1) / 3) cents).
// The loss and goal tests compare doubles the interpreter sums (floor +
// stake, start + goal): those differ from the exact cents by far less than a
// cent in the native range, so only an exact tie asks the doubles.
struct Rules {
  int64_t base = 0, start = 0, floor = 0, target = 0;
  double floor_d = 0, target_d = 0, precision_d = 0;  // 3 x base_unit, unrounded
  bool recovery = true, la_partage = false;
  HitClasses classes{};
  bool limited = false, limit_in_cents = false;
  int64_t limit = 0;  // the most half bet, in cents when limit_in_cents
  double limit_d = 0;
  bool laying = false;
  int64_t lay = 0;
  // A start of -0.0 is one state with 0.0, and its own final balance when the
  // session stops before a spin.
  bool start_is_negative_zero = false;

  // The loss test: the stake fits above the floor.
  bool fits(int64_t balance, int64_t stake) const {
    const int64_t over = balance - stake - floor;
    if (over != 0) return over > 0;
    return cents_d(balance) >= floor_d + cents_d(stake);
  }
  bool below_target(int64_t balance) const {
    if (balance != target) return balance < target;
    return cents_d(balance) < target_d;
  }
  bool half_within(int64_t stake) const {
    const int64_t half = (2 * stake + 1) / 3;
    return limit_in_cents ? half <= limit : cents_d(half) <= limit_d;
  }

  // Session::stop in its order; `laid` for a playing stake at the lay limit.
  Stop stop(int64_t balance, int64_t stake, bool& laid) const {
    laid = false;
    if (!fits(balance, stake)) return Stop::loss_limit;
    if (!below_target(balance)) return Stop::goal;
    if (limited && !half_within(stake)) return Stop::table_limit;
    if (laying && stake >= lay) {
      laid = true;
      return Stop::table_limit;
    }
    return Stop::none;
  }

  // ceil_to_precision then round(., 2) of the difference to the high, as the
  // interpreter computes them in doubles.
  int64_t recovery_stake(int64_t difference) const {
    const double m = round10(std::ceil(cents_d(difference) / precision_d) * precision_d);
    return static_cast<int64_t>(round_decimal_with_numerator<2>(m).k);
  }

  // One spin of `hit` from (balance, stake) under `high`; true at a new high
  // above it (balance is then the new high). recovery(difference) gives
  // recovery_stake(difference).
  template <class Recovery>
  bool settle(int64_t& balance, int64_t& stake, int64_t high, Hit hit,
              Recovery&& recovery_of) const {
    const int64_t s = stake;
    int64_t b = balance - s;
    if (hit == Hit::dozen) {
      b += (7 * s + 1) / 3;
    } else if (hit == Hit::rest_of_half) {
      b += (4 * s + 1) / 3;
    }
    bool new_high = false;
    if (!wins(hit)) {
      stake = 2 * s;
      if (hit == Hit::zero && la_partage) b += (s + 1) / 3;
    } else if (b >= high) {
      new_high = b != high;
      stake = base;
    } else if (recovery && floor_div3(3 * b + 4 * s + 1) > high) {
      stake = recovery_of(high - b);
    }
    balance = b;
    return new_high;
  }

  // What rounding the payouts and refunds to cents adds to a spin at `stake`,
  // on average over its hits: each is a third of a cent up or down, or nothing.
  double expected_rounding(int64_t stake) const {
    double sum = 0;
    for (int c = 0; c < classes.count; ++c) {
      const Hit hit = classes.hit[c];
      int64_t thirds = 0;  // of a cent, exact
      if (wins(hit)) {
        const int64_t back = (hit == Hit::dozen ? 7 : 4) * stake;
        thirds = (back + 1) / 3 * 3 - back;
      } else if (hit == Hit::zero) {
        thirds = (stake + 1) / 3 * 3 - stake;
      }
      sum += classes.ways[c] * (static_cast<double>(thirds) / 300.0);
    }
    return sum / kWays;
  }
};

// The rules of a setting in cents, or none when an amount does not fit.
std::optional<Rules> rules_of(const Setting& s, const Amount* lay_limit) {
  const NativeSession r(s);
  const Session<A>& session = r.session;
  const Amount& start = session.start();
  const Amount& floor = session.floor();
  const Amount& target = session.target();
  const Amount& base = r.rules.base_stake();
  for (const Amount* a : {&start, &floor, &target, &base}) {
    if (a->den != 1) return std::nullopt;
  }
  if (target.num - floor.num >= kMostOffset || base.num >= kMostOffset || base.num <= 0) {
    return std::nullopt;
  }
  Rules rules;
  rules.base = base.num;
  rules.start = start.num;
  rules.start_is_negative_zero = std::signbit(start.d);
  rules.floor = floor.num;
  rules.target = target.num;
  rules.floor_d = floor.d;
  rules.target_d = target.d;
  rules.precision_d = A::mul(native_literals().three, A::figure(s.base_unit, s.base_unit_is_int)).d;
  rules.recovery = s.variant.recovery;
  rules.la_partage = s.variant.la_partage;
  rules.classes = hit_classes(s.variant);
  if (s.variant.table_limit == TableLimit::fixed) {
    rules.limited = true;
    const Amount limit = A::figure(s.max_half_bet, s.max_half_bet_is_int);
    rules.limit_in_cents = limit.cents;
    rules.limit = limit.num;
    rules.limit_d = limit.d;
  } else if (s.variant.table_limit == TableLimit::asked) {
    return std::nullopt;
  }
  if (lay_limit) {
    if (lay_limit->den != 1) return std::nullopt;
    rules.laying = true;
    rules.lay = lay_limit->num;
  }
  return rules;
}

// What a group gives for a unit inflow, relative to its high.
struct GroupStop {
  uint32_t depth;  // the high less the final balance
  uint8_t kind;    // a Stop, or kLaid
  double visits;
};
constexpr uint8_t kLaid = 255;
// The mass of a high once its group is combined: no mass is negative.
constexpr double kCombined = -1.0;

struct GroupExit {
  int64_t rise;  // the new high less the group's
  double mass;
};

struct Summary {
  uint64_t states = 0, playing = 0;
  double spins = 0, staked = 0, rounding = 0;
  std::vector<GroupStop> stops;  // every stop reached, in the order found
  std::vector<GroupExit> exits;  // every higher high reached, in the order found
  // The stakes of the states at an exact tie of the loss test, and whether
  // they played: another floor may tell such a tie otherwise.
  std::vector<std::pair<int64_t, bool>> ties;

  size_t bytes() const {
    return sizeof(*this) + stops.capacity() * sizeof(GroupStop) +
           exits.capacity() * sizeof(GroupExit) + ties.capacity() * sizeof(ties[0]);
  }
};

// What a group's build and sweeps are told: `tick` after every
// kWorkBetweenChecks units of work (false: stop), and `room` before every
// chunk of states (false: past the cap).
class Budget {
 public:
  virtual bool tick() = 0;
  virtual bool room(uint64_t more_states, uint64_t exits) = 0;

 protected:
  ~Budget() = default;
};

// Open addressing over 64-bit keys, each to its place in an array of the keys
// the caller keeps, at most half full. A slot holds the upper half of its
// key's hash and the place, 8 bytes, so that the table of a large group is
// half the size (and more of it in the cache) of one holding the keys; the
// key itself is read only where the halves agree. Grown and emptied a chunk
// between checks like the containers of chain_containers.hpp.
class FlatIndex {
 public:
  template <class Check>
  bool reset(Check&& check) {
    return clear_taken(slots_, taken_, check);
  }

  // Gives back a very large table's memory once its group is built: the sweeps
  // need the room more.
  void release_if_large() {
    if (slots_.size() >= kLargeTable) {
      std::vector<Slot>().swap(slots_);
      std::vector<uint32_t>().swap(taken_);
    }
  }

  template <class Check>
  bool make_room(size_t more, const uint64_t* keys, Check&& check) {
    return slots_.size() < kSmall || 2 * (taken_.size() + more) <= slots_.size() ||
           grow(more, keys, check);
  }

  // The place of `key` among keys[], or `fresh` after recording it there (the
  // caller then appends the key).
  int32_t find_or_add(uint64_t key, int32_t fresh, const uint64_t* keys) {
    if (2 * (taken_.size() + 1) > slots_.size()) grow(1, keys, [](uint64_t) { return true; });
    const uint64_t h = hash(key);
    const uint32_t tag = static_cast<uint32_t>(h >> 32);
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.place < 0) {
        s = {tag, fresh};
        taken_.push_back(static_cast<uint32_t>(i));
        return fresh;
      }
      if (s.tag == tag && keys[s.place] == key) return s.place;
    }
  }

 private:
  struct Slot {
    uint32_t tag = 0;
    int32_t place = -1;
  };

  static uint64_t hash(uint64_t k) {
    k ^= k >> 31;
    k *= 0xbf58476d1ce4e5b9ull;
    k ^= k >> 29;
    k *= 0x94d049bb133111ebull;
    k ^= k >> 32;
    return k;
  }

  template <class Check>
  VX_SELDOM bool grow(size_t more, const uint64_t* keys, Check&& check) {
    while (2 * (taken_.size() + more) > slots_.size()) {
      std::vector<Slot> old;
      old.swap(slots_);
      taken_.clear();
      if (!fill(slots_, std::max<size_t>(64, 2 * old.size()), Slot{}, check)) return false;
      if (taken_.capacity() < slots_.size() / 2 &&
          !vx::analysis::grow(taken_, slots_.size() / 2, check)) {
        return false;
      }
      const size_t mask = slots_.size() - 1;
      for (size_t begin = 0; begin < old.size(); begin += kChunk) {
        const size_t end = std::min(old.size(), begin + kChunk);
        for (size_t k = begin; k < end; ++k) {
          if (old[k].place < 0) continue;
          size_t i = static_cast<size_t>(hash(keys[old[k].place])) & mask;
          while (slots_[i].place >= 0) i = (i + 1) & mask;
          slots_[i] = old[k];
          taken_.push_back(static_cast<uint32_t>(i));
        }
        if (!check(kAtRandom)) return false;
      }
    }
    return true;
  }

  std::vector<Slot> slots_;
  std::vector<uint32_t> taken_;
};

// Open addressing over int64 keys to values, at most half full: the highs of a
// solve and its final balances, touched once for every exit and stop.
template <class V>
class FlatMap {
 public:
  // The value of `key`, made V{} (and counted as fresh) when it was not there.
  V& at(int64_t key, bool& fresh) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.key == kEmpty) {
        s = {key, V{}};
        ++size_;
        fresh = true;
        return s.value;
      }
      if (s.key == key) {
        fresh = false;
        return s.value;
      }
    }
  }
  V& operator[](int64_t key) {
    bool fresh;
    return at(key, fresh);
  }
  size_t size() const { return size_; }
  template <class Body>
  void each(Body&& body) const {
    for (const Slot& s : slots_) {
      if (s.key != kEmpty) body(s.key, s.value);
    }
  }

 private:
  // No balance or high is this many cents.
  static constexpr int64_t kEmpty = INT64_MIN;
  struct Slot {
    int64_t key = kEmpty;
    V value{};
  };

  static size_t hash(int64_t key) {
    uint64_t k = static_cast<uint64_t>(key);
    k ^= k >> 31;
    k *= 0xbf58476d1ce4e5b9ull;
    k ^= k >> 29;
    return static_cast<size_t>(k);
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(std::max<size_t>(64, 2 * old.size()), Slot{});
    size_ = 0;
    for (const Slot& s : old) {
      if (s.key != kEmpty) (*this)[s.key] = s.value;
    }
  }
  std::vector<Slot> slots_;
  size_t size_ = 0;
};

// Builds and solves groups, one at a time, keeping its containers' capacity
// for the next. Each thread has its own.
class GroupSolver {
 public:
  // The group at `high` entered at (entry_balance, entry_stake), into out.
  Solve solve(const Rules& r, int64_t high, int64_t entry_balance, int64_t entry_stake,
              Budget& budget, Summary& out) {
    if (rules_ != &r) {
      std::fill(recoveries_.begin(), recoveries_.end(), Memo{});
      std::fill(roundings_.begin(), roundings_.end(), Rounding{});
    }
    rules_ = &r;
    budget_ = &budget;
    unchecked_ = 0;
    out = Summary{};
    Solve status = build(high, entry_balance, entry_stake, out);
    if (status == Solve::done) status = visit();
    if (status == Solve::done) status = summarize(high, out);
    return status;
  }

 private:
  bool work(uint64_t units) {
    unchecked_ += units;
    if (unchecked_ < kWorkBetweenChecks) return true;
    unchecked_ = 0;
    return budget_->tick();
  }
  auto check() {
    return [this](uint64_t units) { return work(units); };
  }

  template <class Body>
  bool each(size_t n, uint64_t weight, Body&& body) {
    for (size_t begin = 0; begin < n; begin += kChunk) {
      const size_t end = std::min(n, begin + kChunk);
      for (size_t i = begin; i < end; ++i) body(i);
      if (!work(weight * (end - begin))) return false;
    }
    return true;
  }

  static uint64_t key_of(int64_t high, int64_t balance, int64_t stake) {
    return static_cast<uint64_t>(high - balance) << 32 | static_cast<uint64_t>(stake);
  }

  int64_t balance_of(size_t node) const { return high_ - static_cast<int64_t>(key_[node] >> 32); }
  int64_t stake_of(size_t node) const { return static_cast<int64_t>(key_[node] & 0xffffffffu); }

  int32_t add_node(int64_t high, int64_t balance, int64_t stake) {
    const int32_t fresh = static_cast<int32_t>(key_.size());
    const uint64_t key = key_of(high, balance, stake);
    const int32_t found = index_.find_or_add(key, fresh, key_.data());
    if (found == fresh) {
      bool laid = false;
      const Stop stop = rules_->stop(balance, stake, laid);
      if (balance - stake == rules_->floor) ties_.emplace_back(stake, stop != Stop::loss_limit);
      key_.push_back(key);
      kind_.push_back(laid ? kLaid : static_cast<uint8_t>(stop));
    }
    return found;
  }

  int32_t exit_of(int64_t rise) {
    const int32_t fresh = static_cast<int32_t>(rises_.size());
    const int32_t found =
        exit_index_.find_or_add(static_cast<uint64_t>(rise), fresh, rises_.data());
    if (found == fresh) rises_.push_back(static_cast<uint64_t>(rise));
    return found;
  }

  VX_SELDOM bool make_room_for(size_t states) {
    const size_t more = states * static_cast<size_t>(rules_->classes.count);
    auto c = check();
    return make_room(key_, more, c) && make_room(kind_, more, c) && make_room(next_, more, c) &&
           make_room(rises_, more, c) && index_.make_room(more, key_.data(), c) &&
           exit_index_.make_room(more, rises_.data(), c);
  }

  Solve build(int64_t high, int64_t entry_balance, int64_t entry_stake, Summary& out) {
    high_ = high;
    key_.clear();
    kind_.clear();
    next_.clear();
    rises_.clear();
    ties_.clear();
    if (!index_.reset(check()) || !exit_index_.reset(check())) return Solve::stopped;
    add_node(high, entry_balance, entry_stake);
    const HitClasses& classes = rules_->classes;
    const int count = classes.count;
    size_t flushed = 0;
    // The recovery stake takes a division and two roundings of doubles; the
    // same differences to the high come back all through a group.
    auto recovery = [this](int64_t difference) {
      Memo& m = recoveries_[static_cast<size_t>(difference) & (kMemo - 1)];
      if (m.key != difference) m = {difference, rules_->recovery_stake(difference)};
      return m.value;
    };
    for (size_t i = 0; i < key_.size(); ++i) {
      if (i % kChunk == 0) {
        if (!budget_->room(key_.size() - flushed, rises_.size()) ||
            key_.size() > kMostGroupStates) {
          return Solve::over_cap;
        }
        flushed = key_.size();
        if (!make_room_for(kChunk)) return Solve::stopped;
      }
      if (!work(kBuildWork)) return Solve::stopped;
      if (kind_[i] != static_cast<uint8_t>(Stop::none)) continue;
      const int64_t balance = balance_of(i), stake = stake_of(i);
      for (int c = 0; c < count; ++c) {
        int64_t b = balance, s = stake;
        int32_t to;
        if (rules_->settle(b, s, high, classes.hit[c], recovery)) {
          to = -1 - exit_of(b - high);
        } else {
          to = add_node(high, b, s);
        }
        next_.push_back(to);
      }
    }
    if (!budget_->room(key_.size() - flushed, rises_.size())) return Solve::over_cap;
    index_.release_if_large();
    exit_index_.release_if_large();
    out.states = key_.size();
    out.ties = ties_;
    return Solve::done;
  }

  // Expected visits of every playing state for one entry at the top:
  // Gauss-Seidel in the order the states were found. From zero the visits rise
  // to the fixed point, and once each sweep shrinks the change by a ratio
  // r < 1, what is left to gain is at most change * r / (1 - r): the sweeps
  // stop when that bound is below kSettled, or when a sweep changes nothing,
  // and a last sweep adds that tail.
  Solve visit() {
    const size_t n = key_.size();
    const int count = rules_->classes.count;
    playing_.clear();
    if (kind_[0] != static_cast<uint8_t>(Stop::none)) return Solve::done;
    // The playing states numbered apart (their successors are next_ in this
    // order).
    if (!fill(number_, n, int32_t{-1}, check())) return Solve::stopped;
    int32_t m = 0;
    playing_stake_.clear();
    if (!each(n, 1, [&](size_t i) {
          if (kind_[i] != static_cast<uint8_t>(Stop::none)) return;
          number_[i] = m++;
          playing_stake_.push_back(static_cast<uint32_t>(stake_of(i)));
        })) {
      return Solve::stopped;
    }
    const size_t playing = static_cast<size_t>(m);
    const int32_t* next = next_.data();
    // The predecessors of each playing state among them, by source and then
    // hit class: the first two at fixed places (the missing ones a visit of
    // 0.0 at x[playing] with no ways, which changes no sum), the rest
    // of the few states with more in lists of their own, so that the sweeps
    // take no branch on how many a state has.
    auto each_edge = [&](auto&& body) {
      return each(playing, kBuildWork, [&](size_t j) {
        for (int c = 0; c < count; ++c) {
          const int32_t to = next[j * static_cast<size_t>(count) + static_cast<size_t>(c)];
          if (to < 0) continue;
          const int32_t t = number_[static_cast<size_t>(to)];
          if (t >= 0) body(j, c, static_cast<size_t>(t));
        }
      });
    };
    if (!fill(degree_, playing, int32_t{0}, check()) ||
        !each_edge([&](size_t, int, size_t t) { ++degree_[t]; }) ||
        !fill(extra_start_, playing + 1, int32_t{0}, check()) || !each(playing, 1, [&](size_t j) {
          extra_start_[j + 1] = extra_start_[j] + std::max(0, degree_[j] - 2);
        })) {
      return Solve::stopped;
    }
    const size_t extras = static_cast<size_t>(extra_start_[playing]);
    const int* ways = rules_->classes.ways;
    if (!fill(extra_from_, extras, int32_t{0}, check()) ||
        !fill(extra_weight_, extras, 0.0, check()) ||
        !fill(pair_from_, 2 * playing, static_cast<int32_t>(playing), check()) ||
        !fill(pair_weight_, 2 * playing, 0.0, check()) ||
        !fill(degree_, playing, int32_t{0}, check()) || !each_edge([&](size_t j, int c, size_t t) {
          const int32_t k = degree_[t]++;
          const double w = ways[c];
          if (k < 2) {
            pair_from_[2 * t + static_cast<size_t>(k)] = static_cast<int32_t>(j);
            pair_weight_[2 * t + static_cast<size_t>(k)] = w;
          } else {
            const size_t at = static_cast<size_t>(extra_start_[t] + k - 2);
            extra_from_[at] = static_cast<int32_t>(j);
            extra_weight_[at] = w;
          }
        }) ||
        !fill(playing_, playing + 1, 0.0, check())) {
      return Solve::stopped;
    }
    release_if_large(number_);
    release_if_large(degree_);
    const int32_t* pair = pair_from_.data();
    const double* pair_weight = pair_weight_.data();  // the ways of each spin
    const int32_t* extra = extra_from_.data();
    const double* extra_weight = extra_weight_.data();
    const int32_t* extra_start = extra_start_.data();
    double* x = playing_.data();
    // The visits the predecessors send, each spin's ways times their visits
    // divided once by the 37 numbers: a chance ways / 37 rounded apart would
    // bias every visit of a long walk the same way.
    auto visits_of = [&](size_t j) {
      double ways_in = pair_weight[2 * j] * x[pair[2 * j]];
      ways_in += pair_weight[2 * j + 1] * x[pair[2 * j + 1]];
      for (int32_t p = extra_start[j]; p < extra_start[j + 1]; ++p) {
        ways_in += extra_weight[p] * x[extra[p]];
      }
      return (j == 0 ? 1.0 : 0.0) + ways_in / kWays;
    };
    double last_change = 0, last_ratio = 1;
    for (int sweep = 1; sweep <= kMostSweeps; ++sweep) {
      double change = 0, largest = 0;
      for (size_t begin = 0; begin < playing; begin += kWorkBetweenChecks) {
        const size_t end = std::min(playing, begin + kWorkBetweenChecks);
        for (size_t j = begin; j < end; ++j) {
          const double v = visits_of(j);
          change = std::max(change, std::fabs(v - x[j]));
          largest = std::max(largest, v);
          x[j] = v;
        }
        if (!work(end - begin)) return Solve::stopped;
      }
      // The larger of the last two ratios, so that one lucky sweep does not end it.
      const double ratio = sweep == 1 ? 1.0 : change / last_change;
      const double r = std::max(ratio, last_ratio);
      last_change = change;
      last_ratio = ratio;
      if (change == 0 || (r < 1 && change * r / (1 - r) <= kSettled * largest)) {
        // One more sweep, each visit moved on by what the sweeps left, its last
        // change times r / (1 - r) (Aitken's extrapolation of a geometric
        // tail): what is left is then far below what the stopping rule allows.
        if (change != 0) {
          const double tail = r / (1 - r);
          for (size_t begin = 0; begin < playing; begin += kWorkBetweenChecks) {
            const size_t end = std::min(playing, begin + kWorkBetweenChecks);
            for (size_t j = begin; j < end; ++j) {
              const double v = visits_of(j);
              x[j] = v + (v - x[j]) * tail;
            }
            if (!work(end - begin)) return Solve::stopped;
          }
        }
        playing_.resize(playing);
        release_if_large(pair_from_);
        release_if_large(pair_weight_);
        return Solve::done;
      }
    }
    return Solve::no_convergence;
  }

  // A very large group's containers are given back once used: the next
  // steps need the room more.
  template <class T>
  static void release_if_large(std::vector<T>& v) {
    if (v.capacity() * sizeof(T) > kLargeBytes) std::vector<T>().swap(v);
  }

  // The visits, per unit inflow, into the stops and the highs above, and the
  // spins, stakes and rounding of the playing states.
  Solve summarize(int64_t high, Summary& out) {
    const size_t n = key_.size();
    const int count = rules_->classes.count;
    const int* ways = rules_->classes.ways;
    if (!fill(stop_visits_, n, 0.0, check()) || !fill(exit_mass_, rises_.size(), 0.0, check())) {
      return Solve::stopped;
    }
    const size_t playing = playing_.size();
    if (playing == 0) {
      stop_visits_[0] = 1.0;
    }
    double spins = 0, staked = 0, rounding = 0;
    const int32_t* next = next_.data();

    const bool spread = each(playing, kBuildWork, [&](size_t j) {
      const double v = playing_[j];
      const int64_t stake = playing_stake_[j];
      Rounding& memo = roundings_[static_cast<size_t>(stake) & (kMemo - 1)];
      if (memo.stake != stake) memo = {stake, rules_->expected_rounding(stake)};
      spins += v;
      staked += v * cents_d(stake);
      rounding += v * memo.value;
      for (int c = 0; c < count; ++c) {
        const int32_t to = next[j * static_cast<size_t>(count) + static_cast<size_t>(c)];
        const double flow = v * ways[c] / kWays;
        if (to < 0) {
          exit_mass_[static_cast<size_t>(-1 - to)] += flow;
        } else if (kind_[static_cast<size_t>(to)] != static_cast<uint8_t>(Stop::none)) {
          stop_visits_[static_cast<size_t>(to)] += flow;
        }
      }
    });
    if (!spread) return Solve::stopped;
    out.playing = playing;
    out.spins = spins;
    out.staked = staked;
    out.rounding = rounding;
    const bool stops = each(n, 1, [&](size_t i) {
      if (kind_[i] == static_cast<uint8_t>(Stop::none) || stop_visits_[i] == 0) return;
      out.stops.push_back({static_cast<uint32_t>(high - balance_of(i)), kind_[i], stop_visits_[i]});
    });
    if (!stops) return Solve::stopped;
    out.exits.reserve(rises_.size());
    const bool exits = each(rises_.size(), 1, [&](size_t e) {
      out.exits.push_back({static_cast<int64_t>(rises_[e]), exit_mass_[e]});
    });
    return exits ? Solve::done : Solve::stopped;
  }

  static constexpr size_t kMemo = 1024;
  struct Memo {
    int64_t key = -1, value = 0;
  };
  struct Rounding {
    int64_t stake = -1;
    double value = 0;
  };

  const Rules* rules_ = nullptr;
  Budget* budget_ = nullptr;
  std::vector<Memo> recoveries_ = std::vector<Memo>(kMemo);
  std::vector<Rounding> roundings_ = std::vector<Rounding>(kMemo);
  uint64_t unchecked_ = 0;

  // The group being solved, by node: its balance, stake and stop; the
  // successors of each playing state, classes.count a state.
  std::vector<uint64_t> key_;  // the depth below the high and the stake, 32 bits each
  std::vector<uint32_t> playing_stake_;
  int64_t high_ = 0;
  std::vector<uint8_t> kind_;
  std::vector<int32_t> next_;  // a node, or -1 - (index of the exit)
  std::vector<uint64_t> rises_;
  std::vector<std::pair<int64_t, bool>> ties_;
  FlatIndex index_;       // a state's key to its node
  FlatIndex exit_index_;  // a rise to its exit
  std::vector<int32_t> number_, degree_, extra_start_, extra_from_, pair_from_;
  std::vector<double> pair_weight_, extra_weight_;
  std::vector<double> playing_, stop_visits_, exit_mass_;
};

}  // namespace

// The summaries of groups entered at (high, base stake), by room above the floor.
class SharedGroups {
 public:
  // A summary solved at another floor whose ties play as at this one.
  std::shared_ptr<const Summary> find(const Rules& r, int64_t room) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!same_rules(r)) return nullptr;
    const auto it = groups_.find(room);
    if (it == groups_.end()) return nullptr;
    for (const auto& [stake, played] : it->second->ties) {
      if (r.fits(r.floor + stake, stake) != played) return nullptr;
    }
    return it->second;
  }

  void keep(const Rules& r, int64_t room, const std::shared_ptr<const Summary>& summary) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!rules_) rules_ = r;
    if (!same_rules(r) || bytes_ + summary->bytes() > kMostSharedBytes) return;
    if (groups_.emplace(room, summary).second) bytes_ += summary->bytes();
  }

 private:
  // Everything but the start and the floor: a frontier's rows and a replay's
  // states share their target.
  bool same_rules(const Rules& r) const {
    if (!rules_) return true;
    const Rules& k = *rules_;
    return k.base == r.base && k.target == r.target && k.target_d == r.target_d &&
           k.precision_d == r.precision_d && k.recovery == r.recovery &&
           k.la_partage == r.la_partage && k.limited == r.limited &&
           k.limit_in_cents == r.limit_in_cents && k.limit == r.limit && k.limit_d == r.limit_d &&
           k.laying == r.laying && k.lay == r.lay;
  }

  std::mutex mutex_;
  std::optional<Rules> rules_;
  std::unordered_map<int64_t, std::shared_ptr<const Summary>> groups_;
  size_t bytes_ = 0;
};

std::shared_ptr<SharedGroups> make_shared_groups() { return std::make_shared<SharedGroups>(); }

namespace {

// The solve of one session: the groups' summaries combined in ascending high,
// solved on the calling thread or by `workers` threads ahead of it.
class Chain {
 public:
  Chain(const Rules& r, uint64_t cap, Progress* progress, ExactFigures& out, unsigned workers,
        SharedGroups* shared)
      : r_(r), cap_(cap), progress_(progress), out_(out), workers_(workers), shared_(shared) {}

  ~Chain() { stop_threads(); }

  void also_goals(const std::vector<Amount>& goals, std::vector<GoalFigures>& cells) {
    for (const Amount& goal : goals) {
      const Amount t = A::add(A::figure(cents_d(r_.start), false), A::round2(goal));
      targets_.push_back({A::round2(goal).num + r_.start, t.d});
    }
    cells_ = &cells;
    cells_->assign(goals.size(), GoalFigures{});
  }
  void refuse_by_first_group() { bound_by_first_group_ = true; }
  void start_at(int64_t balance, int64_t stake, int64_t high) {
    from_ = true;
    from_balance_ = balance;
    from_stake_ = stake;
    from_high_ = high;
  }

  // A count the solve reaches at the least, from its first group alone (see
  // count_from_first_group). More than the cap means more, 0 a stop.
  uint64_t fewest_states(uint64_t enough) {
    Summary first;
    CallerBudget budget(*this);
    GroupSolver solver;
    const Solve built = solver.solve(r_, r_.start, r_.start, r_.base, budget, first);
    if (built == Solve::over_cap) return cap_ + 1;
    if (built != Solve::done) return 0;
    uint64_t fewest = 0;
    return count_from_first_group(first, enough, fewest) ? fewest : 0;
  }

  Solve run() {
    const int64_t first = from_ ? from_high_ : r_.start;
    mass_[first] = 1.0;
    ahead_.push(first);
    waiting_ += 1;
    while (!ahead_.empty()) {
      const int64_t high = ahead_.top();
      ahead_.pop();
      close_goals_below(&high);
      const double span = static_cast<double>(r_.target - r_.start);
      done_ = span > 0 ? static_cast<double>(high - r_.start) / span : 0.0;
      if (!check_now()) return Solve::stopped;
      std::shared_ptr<const Summary> summary;
      const Solve status = summary_of(high, summary);
      if (status != Solve::done) return status;
      if (bound_by_first_group_ && high == first) {
        uint64_t fewest = 0;
        if (!count_from_first_group(*summary, cap_, fewest)) return Solve::stopped;
        if (fewest > cap_) return Solve::over_cap;
      }
      const Solve combined = combine(high, *summary);
      if (combined != Solve::done) return combined;
    }
    close_goals_below(nullptr);
    return finish();
  }

 private:
  // The caller's own checks: the progress told between two chunks of work.
  class CallerBudget final : public Budget {
   public:
    explicit CallerBudget(Chain& c) : c_(c) {}
    bool tick() override { return c_.check_now(); }
    bool room(uint64_t more, uint64_t exits) override { return c_.room(more, exits); }

   private:
    Chain& c_;
  };

  // A worker's: its work counted for the caller, who is woken to tell it.
  class WorkerBudget final : public Budget {
   public:
    explicit WorkerBudget(Chain& c) : c_(c) {}
    // The caller is woken at every kTicksToWake-th tick of all the workers
    // together: often enough to hear a stop, seldom enough not to crowd out
    // its other work.
    bool tick() override {
      if (c_.ticks_.fetch_add(1, std::memory_order_relaxed) % kTicksToWake == 0) {
        c_.wake_.notify_one();
      }
      return !c_.halt_.load(std::memory_order_relaxed);
    }
    bool room(uint64_t more, uint64_t exits) override {
      return !c_.halt_.load(std::memory_order_relaxed) && c_.room(more, exits);
    }

   private:
    Chain& c_;
  };

  // Every high still to solve holds a group of at least one state, and every
  // high reached from the groups built so far will be solved: so the solve
  // reaches at least the states counted here. They count what the solve holds,
  // so the cap bounds its memory.
  bool room(uint64_t more, uint64_t exits) {
    const uint64_t built = built_.fetch_add(more, std::memory_order_relaxed) + more;
    const uint64_t highs =
        waiting_.load(std::memory_order_relaxed) + terminal_count_.load(std::memory_order_relaxed);
    return built + std::max<uint64_t>(exits, highs) <= cap_;
  }

  auto caller_check() {
    return [this](uint64_t units) { return caller_work(units); };
  }

  // The caller's own work between two checks, in the units of the groups'.
  bool caller_work(uint64_t units) {
    unchecked_ += units;
    if (unchecked_ < kWorkBetweenChecks) return true;
    unchecked_ = 0;
    return check_now();
  }

  bool check_now() {
    if (!progress_) return true;
    const uint64_t built = built_.load(std::memory_order_relaxed);
    double done = std::min(kMostDoneBeforeEnd, std::max(0.0, done_));
    // While the states still to come may pass the cap, the fraction is at most
    // the share of the cap used: a refusal never follows a fraction near 1.
    if (2 * fewest_ > cap_) {
      done = std::min(done, static_cast<double>(built) / static_cast<double>(cap_));
    }
    done = std::max(done, told_);
    told_ = done;
    return progress_->keep_going(done, built);
  }

  // The summary of the group at `high`: kept by an earlier solve, solved
  // ahead by a worker, or solved here.
  Solve summary_of(int64_t high, std::shared_ptr<const Summary>& out) {
    const bool own_entry = from_ && high == from_high_;
    if (threads_.empty() && workers_ > 1 && solved_states_ >= kStatesBeforeThreads) {
      start_threads(high);
    }
    if (threads_.empty()) {
      if (kept(high, out)) {
        reached_exits(high, *out);
        return Solve::done;
      }
      auto summary = std::make_shared<Summary>();
      CallerBudget budget(*this);
      waiting_.fetch_sub(1, std::memory_order_relaxed);
      const Solve status = solver_.solve(r_, high, own_entry ? from_balance_ : high,
                                         own_entry ? from_stake_ : r_.base, budget, *summary);
      if (status != Solve::done) return status;
      solved_states_ += summary->states;
      reached_exits(high, *summary);
      out = summary;
    } else if (const auto it = cached_.find(high); it != cached_.end()) {
      out = it->second;
      cached_.erase(it);
      return Solve::done;
    } else {
      const Solve status = wait_for(high, out);
      if (status != Solve::done) return status;
    }
    if (shared_ && !own_entry) shared_->keep(r_, high - r_.floor, out);
    return Solve::done;
  }

  // The summary an earlier solve kept for the group at `high`, counted as
  // built; false when there is none.
  bool kept(int64_t high, std::shared_ptr<const Summary>& out) {
    if (!shared_ || (from_ && high == from_high_)) return false;
    out = shared_->find(r_, high - r_.floor);
    if (!out) return false;
    built_.fetch_add(out->states, std::memory_order_relaxed);
    waiting_.fetch_sub(1, std::memory_order_relaxed);
    return true;
  }

  // A high reached below the target, while the workers run: from an earlier
  // solve's summary at once, with the highs it reaches, or a worker's task.
  void hand_out(int64_t high, std::vector<std::pair<int64_t, const Summary*>>& more) {
    std::shared_ptr<const Summary> s;
    if (kept(high, s)) {
      more.emplace_back(high, s.get());
      cached_[high] = std::move(s);
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push(high);
    }
    ready_.notify_one();
  }

  // Marks the highs a group's exits reach; the workers may solve them ahead.
  void reached_exits(int64_t high, const Summary& first) {
    std::vector<std::pair<int64_t, const Summary*>> todo{{high, &first}};
    while (!todo.empty()) {
      const auto [from, s] = todo.back();
      todo.pop_back();
      for (const GroupExit& e : s->exits) {
        const int64_t h = from + e.rise;
        // A high at or above the target is a stop, taken in by combine().
        if (!r_.below_target(h)) continue;
        bool fresh;
        reached_.at(h, fresh);
        if (!fresh) continue;
        waiting_.fetch_add(1, std::memory_order_relaxed);
        ahead_.push(h);
        if (!threads_.empty()) hand_out(h, todo);
      }
    }
  }

  // Threads solve the lowest highs reached and not yet solved, at most a few a
  // worker ahead of the high combined next, which always goes first.
  void start_threads(int64_t now) {
    for (unsigned w = 0; w < workers_; ++w) threads_.emplace_back([this] { work(); });
    std::vector<std::pair<int64_t, const Summary*>> todo;
    hand_out(now, todo);
    for (auto copy = ahead_; !copy.empty(); copy.pop()) hand_out(copy.top(), todo);
    for (const auto& [high, s] : todo) reached_exits(high, *s);
  }

  void stop_threads() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
      halt_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  void work() {
    GroupSolver solver;
    WorkerBudget budget(*this);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] {
        return closing_ || (!tasks_.empty() && (tasks_.top() == next_needed_ ||
                                                in_hand_ < 4 * static_cast<size_t>(workers_)));
      });
      if (closing_) return;
      const int64_t high = tasks_.top();
      tasks_.pop();
      ++in_hand_;
      lock.unlock();
      waiting_.fetch_sub(1, std::memory_order_relaxed);
      auto summary = std::make_shared<Summary>();
      const bool own_entry = from_ && high == from_high_;
      Solve status = Solve::done;
      std::exception_ptr error;
      std::shared_ptr<const Summary> kept;
      // What a solve throws (memory running out) is the caller's to throw: an
      // exception leaving a thread would end the process.
      try {
        if (shared_ && !own_entry) kept = shared_->find(r_, high - r_.floor);
        if (kept) {
          built_.fetch_add(kept->states, std::memory_order_relaxed);
        } else {
          status = solver.solve(r_, high, own_entry ? from_balance_ : high,
                                own_entry ? from_stake_ : r_.base, budget, *summary);
        }
      } catch (...) {
        error = std::current_exception();
        status = Solve::stopped;
      }
      lock.lock();
      if (error && !error_) error_ = error;
      if (status == Solve::done) {
        solved_[high] = kept ? kept : std::shared_ptr<const Summary>(summary);
        fresh_.push_back(high);
      } else if (failed_ == Solve::done) {
        failed_ = status;
      }
      wake_.notify_one();
    }
  }

  // Waits for the worker's summary of `high`, telling the progress meanwhile
  // and taking in the highs that the other summaries reach.
  Solve wait_for(int64_t high, std::shared_ptr<const Summary>& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    next_needed_ = high;
    // The high needed next goes ahead of the limit: one worker is enough.
    ready_.notify_one();
    for (;;) {
      while (!fresh_.empty()) {
        std::vector<int64_t> fresh;
        fresh.swap(fresh_);
        std::vector<std::shared_ptr<const Summary>> summaries;
        for (int64_t h : fresh) summaries.push_back(solved_[h]);
        lock.unlock();
        for (size_t i = 0; i < fresh.size(); ++i) reached_exits(fresh[i], *summaries[i]);
        lock.lock();
      }
      if (failed_ != Solve::done) {
        const Solve failed = failed_;
        const std::exception_ptr error = error_;
        lock.unlock();
        stop_threads();
        if (error) std::rethrow_exception(error);
        return failed;
      }
      const auto it = solved_.find(high);
      if (it != solved_.end()) {
        out = it->second;
        solved_.erase(it);
        --in_hand_;
        ready_.notify_one();
        return Solve::done;
      }
      const uint64_t ticks = ticks_.load(std::memory_order_relaxed);
      if (ticks != seen_ticks_) {
        seen_ticks_ = ticks;
        lock.unlock();
        const bool go = check_now();
        lock.lock();
        if (!go) {
          lock.unlock();
          stop_threads();
          return Solve::stopped;
        }
        continue;
      }
      wake_.wait(lock, [&] {
        return !fresh_.empty() || failed_ != Solve::done ||
               ticks_.load(std::memory_order_relaxed) != seen_ticks_;
      });
    }
  }

  // The summary of the group at `high`, times its inflow, into the figures and
  // the highs above.
  Solve combine(int64_t high, const Summary& s) {
    double& held = mass_[high];
    const double mass = held;
    held = kCombined;
    out_.states += s.states;
    out_.largest_group = std::max(out_.largest_group, s.states);
    spins_ += mass * s.spins;
    staked_ += mass * s.staked;
    rounding_ += mass * s.rounding;
    const bool first = high == r_.start && !from_;
    for (size_t i = 0; i < s.stops.size(); ++i) {
      const GroupStop& stop = s.stops[i];
      const double m = mass * stop.visits;
      if (m != 0) stopped(stop.kind, high - stop.depth, m, first && stop.depth == 0);
      if (i % kChunk == kChunk - 1 && !caller_work(kBuildWork * kChunk)) return Solve::stopped;
    }
    --pending_below_;
    for (size_t i = 0; i < s.exits.size(); ++i) {
      const GroupExit& e = s.exits[i];
      const int64_t h = high + e.rise;
      // An entry may be made with no mass (it underflowed): it is solved all the same.
      bool fresh;
      if (r_.below_target(h)) {
        double& into = mass_.at(h, fresh);
        if (fresh) ++pending_below_;
        into += mass * e.mass;
      } else {
        uint32_t& at = terminal_at_.at(h, fresh);
        if (fresh) {
          at = static_cast<uint32_t>(terminal_.size());
          terminal_.push_back({h, 0.0});
          terminal_count_.fetch_add(1, std::memory_order_relaxed);
        }
        terminal_[at].mass += mass * e.mass;
      }
      if (i % kChunk == kChunk - 1 && !caller_work(kBuildWork * kChunk)) return Solve::stopped;
    }
    // Every high still to solve lies above this one, so its group holds at
    // least this one's states moved up (see count_from_first_group).
    if (!(from_ && high == from_high_)) last_states_ = s.states;
    // Counted from the combined groups alone, the count does not depend on
    // how far ahead the workers are.
    fewest_ = out_.states + pending_below_ * std::max<uint64_t>(1, last_states_) + terminal_.size();
    if (fewest_ > cap_) return Solve::over_cap;
    return Solve::done;
  }

  // `kept`: into the final balances' map (a balance at or above the target is
  // a high's own, and kept apart).
  void stopped(uint8_t kind, int64_t balance, double m, bool at_start = false, bool kept = true) {
    if (kind == kLaid) {
      stops_.laid += m;
      return;
    }
    stops_.add(static_cast<Stop>(kind), m);
    if (!r_.below_target(balance)) goal_ += m;
    const bool negative_zero = at_start && r_.start_is_negative_zero;
    final_ += m * (negative_zero ? -0.0 : cents_d(balance));
    if (!kept) return;
    finals_[balance] += m;
    // Merged as the interpreter's equal balances are, 0.0 first.
    if (balance == 0) (negative_zero ? zero_at_start_ : zero_elsewhere_) = true;
  }

  // The stake rules never look at the goal, and within a group the balance is at
  // most its high: so a session with a smaller goal plays the groups below its
  // target exactly as this one does, and stops on entering any high at or above
  // it. Once the next group to solve is at or above a target (`next`, or null
  // after the last group), every mass still pending is such an entry.
  void close_goals_below(const int64_t* next) {
    while (cells_ && next_target_ < targets_.size() &&
           (!next || !below(*next, targets_[next_target_]))) {
      GoalFigures& cell = (*cells_)[next_target_++];
      cell.p_loss_limit = stops_.loss;
      cell.p_table_limit = stops_.table;
      cell.expected_final_balance = final_;
      cell.expected_spins = spins_;
      cell.expected_staked = staked_;
      // The highs not yet combined: the next one and those above it.
      std::vector<std::pair<int64_t, double>> highs;
      mass_.each([&](int64_t h, double m) {
        if (m != kCombined) highs.emplace_back(h, m);
      });
      for (const Terminal& t : terminal_) highs.emplace_back(t.high, t.mass);
      std::sort(highs.begin(), highs.end());
      for (const auto& [h, m] : highs) {
        // The loss test comes first: a base stake above the loss limit stops there.
        cell.p_goal += m;
        if (!r_.fits(h, r_.base)) cell.p_loss_limit += m;
        cell.expected_final_balance += m * cents_d(h);
      }
    }
  }

  struct Target {
    int64_t cents;
    double d;
  };
  static bool below(int64_t high, const Target& t) {
    if (high != t.cents) return high < t.cents;
    return cents_d(high) < t.d;
  }

  // A count the solve reaches at the least, from its first group alone. Cents
  // are exact, so the rules do not change when a balance and its high move
  // together: a group at a higher high plays every state of a lower one moved
  // up (with more room above the floor), and leaves by every step up that the
  // lower one leaves by. So every high that sums of the first group's steps up
  // reach below the target holds a group at least as large. Stops counting
  // once past `enough`, and gives up (with what it has) after a bounded amount
  // of work: about what the first group took, or a tenth of a second. False
  // when a stop was asked for.
  bool count_from_first_group(const Summary& first, uint64_t enough, uint64_t& fewest) {
    const uint64_t playing = first.playing;
    if (playing == 0) {
      fewest = first.states;
      return true;
    }
    std::vector<int64_t> steps;
    steps.reserve(first.exits.size());
    for (const GroupExit& e : first.exits) steps.push_back(e.rise);
    std::sort(steps.begin(), steps.end());
    const int64_t below = r_.target - r_.start;  // the goal in cents
    const uint64_t most_work = std::max<uint64_t>(64 * first.states, uint64_t{1} << 24);
    uint64_t highs = 0, unchecked = 0;
    auto check = [&](uint64_t looked_at) {
      unchecked += kBuildWork * looked_at;
      if (unchecked < kWorkBetweenChecks) return true;
      unchecked = 0;
      return check_now();
    };
    if (!count_reached_highs(steps, below, playing, enough, most_work, check, highs)) return false;
    fewest = highs * playing;
    return true;
  }

  // The highs at or above the target each stop at their entry, and pass no
  // mass on: they close the solve in ascending order.
  Solve finish() {
    std::vector<Terminal> buffer;
    const bool sorted = sort_in_steps(
        terminal_, 0, buffer, [](const Terminal& a, const Terminal& b) { return a.high < b.high; },
        caller_check());
    if (!sorted) return Solve::stopped;
    // Each one's final balance is its own, above every balance of a group.
    std::vector<FinalBalance> above;
    for (size_t i = 0; i < terminal_.size(); ++i) {
      const Terminal& t = terminal_[i];
      if (i % kChunk == kChunk - 1 && !caller_work(kBuildWork * kChunk)) return Solve::stopped;
      out_.states += 1;
      out_.largest_group = std::max<uint64_t>(out_.largest_group, 1);
      if (t.mass == 0) continue;
      bool laid = false;
      stopped(static_cast<uint8_t>(r_.stop(t.high, r_.base, laid)), t.high, t.mass, false, false);
      above.push_back({cents_d(t.high), t.mass});
    }
    if (out_.states > cap_) return Solve::over_cap;
    out_.p_goal = goal_;
    out_.p_loss_limit = stops_.loss;
    out_.p_table_limit = stops_.table;
    out_.expected_final_balance = final_;
    out_.expected_spins = spins_;
    out_.expected_staked = staked_;
    out_.expected_rounding = rounding_;
    out_.p_laid = stops_.laid;
    out_.mass_defect = stops_.mass_defect();
    out_.final_balances.reserve(finals_.size());
    finals_.each([&](int64_t balance, double p) {
      const bool negative_zero = balance == 0 && zero_at_start_ && !zero_elsewhere_;
      out_.final_balances.push_back({negative_zero ? -0.0 : cents_d(balance), p});
    });
    std::vector<FinalBalance> scratch;
    if (!sort_in_steps(
            out_.final_balances, 0, scratch,
            [](const FinalBalance& a, const FinalBalance& b) { return a.balance < b.balance; },
            caller_check())) {
      return Solve::stopped;
    }
    out_.final_balances.insert(out_.final_balances.end(), above.begin(), above.end());
    return std::fabs(out_.mass_defect) <= kMostMassDefect ? Solve::done : Solve::no_convergence;
  }

  const Rules& r_;
  uint64_t cap_;
  Progress* progress_;
  ExactFigures& out_;
  unsigned workers_;
  SharedGroups* shared_;
  bool bound_by_first_group_ = false;
  bool from_ = false;
  int64_t from_balance_ = 0, from_stake_ = 0, from_high_ = 0;
  std::vector<Target> targets_;
  std::vector<GoalFigures>* cells_ = nullptr;
  size_t next_target_ = 0;
  double done_ = 0, told_ = 0;
  uint64_t unchecked_ = 0;  // the caller's work since its last check

  GroupSolver solver_;
  // The highs reached: every one of them once, those still to combine in
  // ascending order, those at or above the target apart; the mass each holds.
  FlatMap<uint8_t> reached_;
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> ahead_;
  struct Terminal {
    int64_t high;
    double mass;
  };
  std::vector<Terminal> terminal_;
  FlatMap<uint32_t> terminal_at_;
  FlatMap<double> mass_;
  uint64_t fewest_ = 0;               // the states the solve reaches at the least, as far as known
  std::atomic<uint64_t> built_{0};    // states of the groups built or being built
  std::atomic<uint64_t> waiting_{0};  // highs reached below the target and not yet built
  std::atomic<uint64_t> terminal_count_{0};
  uint64_t last_states_ = 0;  // of the group entered at its high combined last
  // The highs the combined groups reached and not yet combined, below the
  // target and at or above it.
  uint64_t pending_below_ = 1;

  FlatMap<double> finals_;
  bool zero_at_start_ = false, zero_elsewhere_ = false;
  StopChances stops_;
  double goal_ = 0, final_ = 0, spins_ = 0, staked_ = 0, rounding_ = 0;

  // The workers, when there are several.
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;  // for the workers: a task, or the end
  std::condition_variable wake_;   // for the caller: a summary, a failure, or work to tell
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> tasks_;
  std::map<int64_t, std::shared_ptr<const Summary>> solved_;
  // Summaries an earlier solve kept, taken while the workers run (the caller's own).
  std::unordered_map<int64_t, std::shared_ptr<const Summary>> cached_;
  uint64_t solved_states_ = 0;  // of the groups solved on the calling thread
  std::vector<int64_t> fresh_;  // solved, their exits not yet taken in
  int64_t next_needed_ = 0;
  size_t in_hand_ = 0;
  bool closing_ = false;
  std::atomic<bool> halt_{false};
  Solve failed_ = Solve::done;
  std::exception_ptr error_;  // thrown by a worker's solve
  std::atomic<uint64_t> ticks_{0};
  uint64_t seen_ticks_ = 0;
};

}  // namespace

CostFigures costs_of(const ExactFigures& f, const Bounds& bounds) {
  CostFigures c;
  c.expected_result = f.expected_final_balance - bounds.start;
  double missed = 0, missed_sum = 0, reached = 0, reached_sum = 0;
  bool worst_found = false;
  for (const FinalBalance& b : f.final_balances) {
    if (!(b.probability > 0)) continue;
    const double result = b.balance - bounds.start;
    if (!worst_found) c.worst_result = result, worst_found = true;  // ascending balances
    if (b.balance < bounds.target) {
      missed += b.probability;
      missed_sum += b.probability * result;
    } else {
      reached += b.probability;
      reached_sum += b.probability * result;
    }
  }
  c.has_missed = missed > 0;
  c.has_reached = reached > 0;
  if (c.has_missed) c.mean_loss_when_missed = missed_sum / missed;
  if (c.has_reached) c.mean_gain_when_reached = reached_sum / reached;
  return c;
}

Solve solve_exact(const Setting& setting, uint64_t state_cap, Progress* progress, ExactFigures& out,
                  unsigned workers) {
  out = ExactFigures{};
  const std::optional<Rules> rules = rules_of(setting, nullptr);
  if (!rules) return amounts::solve_exact(setting, state_cap, progress, out);
  Chain chain(*rules, state_cap, progress, out, workers, nullptr);
  chain.refuse_by_first_group();
  return chain.run();
}

uint64_t fewest_states(const Setting& setting, uint64_t state_cap, Progress* progress) {
  const std::optional<Rules> rules = rules_of(setting, nullptr);
  if (!rules) return amounts::fewest_states(setting, state_cap, progress);
  ExactFigures out;
  Chain chain(*rules, state_cap, progress, out, 1, nullptr);
  return chain.fewest_states(state_cap);
}

Solve solve_from(const Setting& setting, const StateFigures& from, uint64_t state_cap,
                 Progress* progress, ExactFigures& out, unsigned workers, SharedGroups* shared) {
  out = ExactFigures{};
  const Amount balance = A::round2(A::figure(from.balance, from.balance_is_int));
  const Amount stake = A::round2(A::figure(from.stake, from.stake_is_int));
  const Amount high = A::round2(A::figure(from.high, from.high_is_int));
  const std::optional<Rules> rules = rules_of(setting, nullptr);
  const bool fits = rules && balance.den == 1 && stake.den == 1 && high.den == 1 &&
                    !std::signbit(balance.d) && !std::signbit(high.d) && stake.num > 0 &&
                    stake.num < kMostOffset && high.num - balance.num < kMostOffset &&
                    high.num - rules->floor < kMostOffset;
  if (!fits) return amounts::solve_from(setting, from, state_cap, progress, out);
  Chain chain(*rules, state_cap, progress, out, workers, shared);
  chain.start_at(balance.num, stake.num, high.num);
  return chain.run();
}

Solve solve_laid(const Setting& setting, double stake, bool stake_is_int, uint64_t state_cap,
                 Progress* progress, ExactFigures& out, unsigned workers) {
  out = ExactFigures{};
  const Amount limit = A::round2(A::figure(stake, stake_is_int));
  const std::optional<Rules> rules = rules_of(setting, &limit);
  if (!rules) {
    return amounts::solve_laid(setting, stake, stake_is_int, state_cap, progress, out);
  }
  Chain chain(*rules, state_cap, progress, out, workers, nullptr);
  return chain.run();
}

Solve solve_goals(const Setting& setting, const std::vector<double>& goals,
                  const std::vector<bool>& goals_are_ints, uint64_t state_cap, Progress* progress,
                  std::vector<GoalFigures>& cells, ExactFigures& out, unsigned workers,
                  SharedGroups* shared) {
  out = ExactFigures{};
  const std::optional<Rules> rules = rules_of(setting, nullptr);
  if (!rules) {
    return amounts::solve_goals(setting, goals, goals_are_ints, state_cap, progress, cells, out);
  }
  std::vector<Amount> figures;
  for (size_t i = 0; i < goals.size(); ++i) {
    figures.push_back(A::figure(goals[i], goals_are_ints[i]));
  }
  Chain chain(*rules, state_cap, progress, out, workers, shared);
  chain.also_goals(figures, cells);
  return chain.run();
}

}  // namespace vx::analysis
