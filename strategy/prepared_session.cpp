// Refusal of session figures that would never end or play negative stakes.
#include "strategy/prepared_session.hpp"

#include "common/figures.hpp"

namespace vx {

void raise_unplayable(Unplayable which, PyObject* base_unit, PyObject* base_stake, PyObject* goal,
                      PyObject* max_loss, SourcePlace where) {
  // The cases have no break, so control falls to the final SystemError after whichever refusal is
  // called; Unplayable::none reaches it too, so this function never returns.
  PyObject* error = builtins().value_error;
  switch (which) {
    case Unplayable::base_stake:
      refuse_base_stake(error, base_unit, base_stake, where);
    case Unplayable::goal:
      refuse_not_finite(error, "goal", goal, where);
    case Unplayable::max_loss:
      refuse_not_finite(error, "max_loss", max_loss, where);
    case Unplayable::none:
      break;
  }
  refuse(where, PyExc_SystemError, "playable figures refused");
}

PreparedSession prepare_session(GenericArith& arith, PyObject* base_unit, PyObject* initial_balance,
                                PyObject* goal, PyObject* max_loss) {
  // The figures are borrowed, not stolen, and rounded to cents before the check.
  auto figures = round_figures<GenericArith>(Ref::borrow(initial_balance), Ref::borrow(goal),
                                             Ref::borrow(max_loss));
  BetRules<GenericArith> rules(arith, generic_literals(), Ref::borrow(base_unit));
  // check_playable compares the rounded goal and max_loss against zero; the result stays in the
  // session, so the caller decides whether to refuse.
  const Unplayable which =
      rules.check_playable(Ref::borrow(numbers().zero), figures.goal, figures.max_loss);
  return {std::move(figures), std::move(rules), which};
}

PreparedSession playable_session(GenericArith& arith, PyObject* base_unit,
                                 PyObject* initial_balance, PyObject* goal, PyObject* max_loss) {
  // The unrounded goal and max_loss are passed on, so the ValueError names the caller's own
  // values; only the base stake comes from the rules.
  PreparedSession session = prepare_session(arith, base_unit, initial_balance, goal, max_loss);
  if (session.unplayable != Unplayable::none) {
    raise_unplayable(session.unplayable, base_unit, session.rules.base_stake().get(), goal,
                     max_loss, VX_HERE);
  }
  return session;
}

}  // namespace vx
