// One session's stop rules and one settled spin, with the variants live play
// adds to the simulator's rules: the play mode, la partage and the table limit.
// Over the bet rules of bet_rules.hpp; no Python.h.
#pragma once

#include "bets/bet_rules.hpp"

#include <utility>

namespace vx {

// The four classes of a spin that the rules tell apart, on either layout.
enum class Spin { dozen, rest_of_half, zero, other_half };

// Of the 37 numbers: the dozen, the rest of the half, zero, the other half.
constexpr int kSpinWays[4] = {12, 6, 1, 18};

inline Hit hit_of(Spin spin) {
  switch (spin) {
    case Spin::dozen:
      return Hit::dozen;
    case Spin::rest_of_half:
      return Hit::rest_of_half;
    default:
      return Hit::miss;
  }
}

// The "low" layout of a roulette number.
inline Spin low_spin(long r) {
  if (r == 0) return Spin::zero;
  if (r >= 1 && r <= 18) return r <= 12 ? Spin::dozen : Spin::rest_of_half;
  return Spin::other_half;
}

// Which stop rule ended a session, in the order they are tested.
enum class Stop { none, loss_limit, goal, table_limit };

// The simulator's rules are the defaults.
struct Variant {
  bool recovery = true;      // the "Conservative" mode's recovery stake
  bool la_partage = false;   // a zero refunds half the half bet
  bool table_limit = false;  // a half bet above max_half_bet stops the session
};

template <class A>
struct SessionLimits {
  typename A::Value floor;         // initial_balance - max_loss
  typename A::Value target;        // initial_balance + goal
  typename A::Value max_half_bet;  // read only with Variant::table_limit
};

template <class A>
SessionLimits<A> session_limits(const typename A::Value& initial_balance,
                                const typename A::Value& goal, const typename A::Value& max_loss,
                                typename A::Value max_half_bet) {
  return {A::sub(initial_balance, max_loss), A::add(initial_balance, goal),
          std::move(max_half_bet)};
}

// The loss test: the next stake fits above the loss floor.
template <class A>
bool stake_fits(const typename A::Value& floor, const typename A::Value& balance,
                const typename A::Value& stake) {
  return A::ge(balance, A::add(floor, stake));
}

// The goal test: the balance is below initial_balance + goal.
template <class A>
bool below_goal(const typename A::Value& target, const typename A::Value& balance) {
  return A::lt(balance, target);
}

// The test before every spin: the next stake fits above the loss floor, the
// goal is not reached, the next half bet is within the table's limit.
template <class A>
Stop stop_rule(const BetRules<A>& rules, const Variant& variant, const SessionLimits<A>& limits,
               const typename A::Value& balance, const typename A::Value& stake) {
  if (!stake_fits<A>(limits.floor, balance, stake)) return Stop::loss_limit;
  if (!below_goal<A>(limits.target, balance)) return Stop::goal;
  if (variant.table_limit && !rules.half_bet_within(stake, limits.max_half_bet)) {
    return Stop::table_limit;
  }
  return Stop::none;
}

// One spin: the stake deducted, the spin settled, the next stake set and, on a
// zero at a la partage table, the refund. Returns true at a new high.
template <class A>
bool settle_spin(const BetRules<A>& rules, const Variant& variant, Spin spin,
                 typename A::Value& balance, typename A::Value& stake,
                 typename A::Value& last_balance) {
  const typename A::Value deducted = A::copy(stake);
  rules.deduct(balance, deducted);
  const Hit hit = hit_of(spin);
  rules.credit(balance, deducted, hit);
  const bool new_high = rules.progress(hit, balance, stake, last_balance, variant.recovery);
  if (variant.la_partage && spin == Spin::zero) {
    rules.credit_la_partage(balance, deducted);
  }
  return new_high;
}

}  // namespace vx
