// One session over an arithmetic A, for the simulator, the exact chain and live
// play: its figures rounded to cents, its limits, the stop test before every
// spin and the settle step of a spin. No Python.h.
#pragma once

#include "bets/bet_rules.hpp"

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

// Which stop test ended a session, in the order they are made.
enum class Stop { none, loss_limit, goal, table_limit };

// How a session learns the table's limit on the half bet: it has none (the
// simulator), a fixed one, or asks the host before every spin (live play).
enum class TableLimit { none, fixed, asked };

// The simulator's rules are the defaults.
struct Variant {
  bool recovery = true;     // the "Conservative" mode's recovery stake
  bool la_partage = false;  // a zero refunds half the half bet
  TableLimit table_limit = TableLimit::none;
};

// Where a session stands between two spins.
template <class A>
struct SessionState {
  typename A::Value balance, stake, high;  // high: the high-water mark
};

template <class A>
class Session {
 public:
  using V = typename A::Value;

  // `rules` must outlive the session. `max_half_bet` is read only with a fixed
  // table limit.
  Session(const BetRules<A>& rules, const SessionFigures<A>& figures, Variant variant,
          V max_half_bet = V{})
      : rules_(rules),
        start_(A::copy(figures.initial_balance)),
        floor_(A::sub(figures.initial_balance, figures.max_loss)),
        target_(A::add(figures.initial_balance, figures.goal)),
        max_half_bet_(std::move(max_half_bet)),
        variant_(variant) {}

  const BetRules<A>& rules() const { return rules_; }
  const Variant& variant() const { return variant_; }
  const V& start() const { return start_; }
  const V& floor() const { return floor_; }    // initial_balance - max_loss
  const V& target() const { return target_; }  // initial_balance + goal

  SessionState<A> first_state() const {
    return {A::copy(start_), A::copy(rules_.base_stake()), A::copy(start_)};
  }

  // The test before every spin: the next stake fits above the loss floor, the
  // goal is not reached, the next half bet is within the table's limit.
  // `within_asked(stake)` is the host's answer, asked only when the first two
  // hold and only with TableLimit::asked.
  template <class Ask>
  Stop stop(const SessionState<A>& s, Ask&& within_asked) const {
    if (!A::ge(s.balance, A::add(floor_, s.stake))) return Stop::loss_limit;
    if (!A::lt(s.balance, target_)) return Stop::goal;
    switch (variant_.table_limit) {
      case TableLimit::none:
        break;
      case TableLimit::fixed:
        if (!rules_.half_bet_within(s.stake, max_half_bet_)) return Stop::table_limit;
        break;
      case TableLimit::asked:
        if (!within_asked(s.stake)) return Stop::table_limit;
        break;
    }
    return Stop::none;
  }

  Stop stop(const SessionState<A>& s) const {
    return stop(s, [](const V&) { return true; });
  }

  bool reached_goal(const SessionState<A>& s) const { return A::ge(s.balance, target_); }

  // One spin: the stake deducted, `draw()` (the spin, between deduct and
  // credit), the win credited, the next stake set; then `refunded(new_high)`
  // says whether the la partage refund follows. Returns true at a new high.
  template <class Draw, class Refund>
  bool settle(SessionState<A>& s, Draw&& draw, Refund&& refunded) const {
    const V deducted = A::copy(s.stake);
    rules_.deduct(s.balance, deducted);
    const Hit hit = draw();
    rules_.credit(s.balance, deducted, hit);
    const bool new_high = rules_.progress(hit, s.balance, s.stake, s.high, variant_.recovery);
    if (refunded(new_high)) rules_.credit_la_partage(s.balance, deducted);
    return new_high;
  }

  // A spin known before it is played, with the refund the variant gives.
  bool settle(SessionState<A>& s, Hit hit) const {
    return settle_drawn(s, [hit] { return hit; });
  }

  // A spin drawn by `draw()` once the stake is deducted (a deduction that fails
  // draws nothing), with the refund the variant gives.
  template <class Draw>
  bool settle_drawn(SessionState<A>& s, Draw&& draw) const {
    Hit hit = Hit::miss;
    return settle(
        s, [&] { return hit = draw(); },
        [this, &hit](bool) { return variant_.la_partage && hit == Hit::zero; });
  }

 private:
  const BetRules<A>& rules_;
  V start_, floor_, target_, max_half_bet_;
  Variant variant_;
};

// Plays a session to its end with the hits of `draws.next()`; the stop that
// ended it, with `s` at the final balance.
template <class A, class Draws>
Stop play_session(const Session<A>& session, SessionState<A>& s, Draws& draws) {
  for (;;) {
    const Stop stop = session.stop(s);
    if (stop != Stop::none) return stop;
    session.settle_drawn(s, [&draws] { return draws.next(); });
  }
}

}  // namespace vx
