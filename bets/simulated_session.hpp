// One simulated session over an arithmetic A and a spin source: the loop the
// simulator plays, always on the "low" layout. No Python.h.
#pragma once

#include "bets/bet_rules.hpp"
#include "bets/session_rules.hpp"

#include <utility>

namespace vx {

template <class A>
struct SessionFigures {
  typename A::Value initial_balance, goal, max_loss;  // each rounded to cents
};

// Rounded in the order a session does it: starting balance, loss limit, goal.
template <class A>
SessionFigures<A> round_figures(const typename A::Value& initial_balance,
                                const typename A::Value& goal, const typename A::Value& max_loss) {
  auto ib = A::round2(initial_balance);
  auto ml = A::round2(max_loss);
  auto gl = A::round2(goal);
  return {std::move(ib), std::move(gl), std::move(ml)};
}

// The "low" layout: dozen 1 to 12, rest of the half 13 to 18.
inline Hit low_hit(long r) {
  if (r >= 1 && r <= 18) return r <= 12 ? Hit::dozen : Hit::rest_of_half;
  return Hit::miss;
}

// Plays until the next stake would pass the loss floor or the goal is reached;
// true when the balance reached the goal. `spins.next()` gives the Hit of a draw.
template <class A, class Spins>
bool play_simulated_session(const BetRules<A>& rules, const SessionFigures<A>& f, Spins& spins) {
  using V = typename A::Value;
  const V floor = A::sub(f.initial_balance, f.max_loss);
  const V target = A::add(f.initial_balance, f.goal);
  V balance = A::copy(f.initial_balance);
  V last_balance = A::copy(f.initial_balance);
  V stake = A::copy(rules.base_stake());
  while (stake_fits<A>(floor, balance, stake) && below_goal<A>(target, balance)) {
    rules.deduct(balance, stake);
    const Hit hit = spins.next();
    rules.credit(balance, stake, hit);
    rules.progress(hit, balance, stake, last_balance, true);
  }
  return A::ge(balance, target);
}

}  // namespace vx
