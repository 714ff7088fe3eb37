// The session of a setting in native arithmetic.
#include "analysis/core/setting.hpp"

namespace vx::analysis {

// The rules are built first and the session refers to them. NativeSession declares arith, rules
// and session in that order, so each exists before it is used. The start, goal and loss limit are
// rounded together by round_figures.
NativeSession::NativeSession(const Setting& s)
    : rules(arith, native_literals(), A::figure(s.base_unit, s.base_unit_is_int)),
      session(rules,
              round_figures<A>(A::figure(s.initial_balance, s.initial_balance_is_int),
                               A::figure(s.goal, s.goal_is_int),
                               A::figure(s.max_loss, s.max_loss_is_int)),
              s.variant, A::figure(s.max_half_bet, s.max_half_bet_is_int)) {}

// A whole session is built only to read its start, floor and target in cents.
Bounds bounds_of(const Setting& setting) {
  const NativeSession r(setting);
  return {r.session.start().d, r.session.floor().d, r.session.target().d};
}

// Only the rules are built, on a local arith, and no session.
double base_stake(const Setting& setting) {
  NativeArith arith;
  const BetRules<NativeArith> rules(
      arith, native_literals(), NativeArith::figure(setting.base_unit, setting.base_unit_is_int));
  return rules.base_stake().d;
}

}  // namespace vx::analysis
