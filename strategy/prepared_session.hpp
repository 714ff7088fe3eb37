// The figures a session starts from (rounded to cents) and the refusal of
// figures that cannot be played, shared by the simulator and the estimate.
#pragma once

#include "bets/session.hpp"
#include "strategy/generic_arith.hpp"

namespace vx {

inline Literals<GenericArith> generic_literals() {
  return {Ref::borrow(numbers().two), Ref::borrow(numbers().three), Ref::borrow(numbers().four),
          Ref::borrow(numbers().seven), Ref::borrow(numbers().half)};
}

// Raises ValueError naming the value that makes the session unplayable.
[[noreturn]] void raise_unplayable(Unplayable which, PyObject* base_unit, PyObject* base_stake,
                                   PyObject* goal, PyObject* max_loss, SourcePlace where);

// Rounds the figures, builds the bet rules and checks that they can be played.
// Arguments are borrowed.
struct PreparedSession {
  SessionFigures<GenericArith> figures;
  BetRules<GenericArith> rules;
  Unplayable unplayable;
};
PreparedSession prepare_session(GenericArith& arith, PyObject* base_unit, PyObject* initial_balance,
                                PyObject* goal, PyObject* max_loss);

// As above, and refuses unplayable figures with their ValueError.
PreparedSession playable_session(GenericArith& arith, PyObject* base_unit,
                                 PyObject* initial_balance, PyObject* goal, PyObject* max_loss);

}  // namespace vx
