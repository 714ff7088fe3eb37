// The strategy's bet model, written once for the simulator and live play: spin
// settlement, stake progression and the check that a session can be played.
// It runs over an arithmetic A (the interpreter's generic numbers or native
// doubles) and keeps the order of every operation, which decides the cents.
// A::round2_of_cents(x) is round(x, 2) of an x that already is a cents amount
// (a result of round(., 2), or twice one): the native arithmetic may skip it.
#pragma once

#include "bets/roulette.hpp"

#include <utility>

namespace vx {

// Which of the session's figures cannot be played; none when all can.
enum class Unplayable { none, base_stake, goal, max_loss };

template <class A>
struct Literals {
  typename A::Value two, three, four, seven, half;
};

template <class A>
class BetRules {
 public:
  using V = typename A::Value;

  BetRules(A& arith, Literals<A> k, const V& base_unit)
      : arith_(arith),
        literals_(std::move(k)),
        three_units_(A::mul(literals_.three, base_unit)),
        base_stake_(A::round2(three_units_)) {}

  // round(3 x base_unit, 2)
  const V& base_stake() const { return base_stake_; }

  // B <- round(B - round(S, 2), 2)
  void deduct(V& balance, const V& stake) const {
    balance = A::round2(A::sub(balance, A::round2_of_cents(stake)));
  }

  // What a winning hit brings back before it is rounded to cents: 7 x S / 3
  // when both bets win, 4 x S / 3 when the half bet alone does.
  V unrounded_back(const V& stake, Hit hit) const {
    const V& factor = hit == Hit::dozen ? literals_.seven : literals_.four;
    return A::div(A::mul(factor, stake), literals_.three);
  }

  // Both bets win: round(7 x S / 3, 2); the half bet alone: round(4 x S / 3, 2).
  void credit(V& balance, const V& stake, Hit hit) const {
    if (!wins(hit)) return;
    V back = A::round2(unrounded_back(stake, hit));
    balance = A::round2(A::add(balance, back));
  }

  // The next stake after a settled spin, and the high-water mark `high` (the
  // highest balance a win has reached). Returns true at a new high.
  // `recovery` enables the recovery stake (always in simulation, in live play
  // only in the "Conservative" mode).
  bool progress(Hit hit, const V& balance, V& stake, V& high, bool recovery) const {
    if (!wins(hit)) {
      stake = A::round2_of_cents(A::mul(literals_.two, stake));  // twice a cents amount
      return false;
    }
    V high_cents = A::round2_of_cents(high);
    if (A::ge(balance, high_cents)) {
      high = A::round2_of_cents(balance);
      stake = A::copy(base_stake_);
      return true;
    }
    if (!recovery) return false;
    // What one more win of the half bet at this stake would bring back.
    V half_win = A::mul(literals_.two, A::div(A::mul(literals_.two, stake), literals_.three));
    if (A::gt(A::round2(A::add(balance, half_win)), high_cents)) {
      V difference = A::round2(A::sub(high, balance));
      difference = arith_.ceil_to_precision(difference, three_units_);
      stake = A::round2(difference);
    }
    return false;
  }

  // The la partage refund on zero before it is rounded: half of the half bet.
  V unrounded_refund(const V& stake) const {
    return A::mul(literals_.half, A::div(A::mul(literals_.two, stake), literals_.three));
  }

  // The la partage refund on zero: round(0.5 x (2 x S / 3), 2).
  V la_partage_refund(const V& stake) const { return A::round2(unrounded_refund(stake)); }

  // The refund is credited and the balance kept in cents, like every
  // other settlement step.
  void credit_la_partage(V& balance, const V& stake) const {
    balance = A::round2(A::add(balance, la_partage_refund(stake)));
  }

  // The two parts laid on the table: round(2 x S / 3, 2) on the half,
  // round(S / 3, 2) on the dozen.
  V half_bet(const V& stake) const {
    return A::round2(A::div(A::mul(literals_.two, stake), literals_.three));
  }
  V dozen_bet(const V& stake) const { return A::round2(A::div(stake, literals_.three)); }

  // The table-limit stop rule: the next half bet within the limit.
  bool half_bet_within(const V& stake, const V& limit) const {
    return A::le(half_bet(stake), limit);
  }

  // A session can be played only with a positive base stake and finite limits;
  // otherwise it may never end or would play negative stakes.
  Unplayable check_playable(const V& zero, const V& goal, const V& max_loss) const {
    if (!A::gt(base_stake_, zero)) return Unplayable::base_stake;
    if (!A::finite(goal)) return Unplayable::goal;
    if (!A::finite(max_loss)) return Unplayable::max_loss;
    return Unplayable::none;
  }

 private:
  A& arith_;
  Literals<A> literals_;
  V three_units_;  // 3 x base_unit, unrounded: the precision of the recovery stake
  V base_stake_;
};

}  // namespace vx
