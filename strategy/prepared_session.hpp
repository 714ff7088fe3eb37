// The figures a session starts from (rounded to cents) and the refusal of
// figures that cannot be played, shared by the simulator and the estimate.
#pragma once

#include "strategy/generic_arith.hpp"
#include "bets/simulated_session.hpp"

namespace vx {

inline Literals<PyArith> py_literals() {
  return {Ref::borrow(N().i2), Ref::borrow(N().i3), Ref::borrow(N().i4), Ref::borrow(N().i7),
          Ref::borrow(N().f05)};
}

// Raises ValueError naming the value that makes the session unplayable.
[[noreturn]] void raise_unplayable(Unplayable which, PyObject* base_unit, PyObject* base_stake,
                                   PyObject* goal, PyObject* max_loss, SourcePlace where);

// Rounds the figures, builds the bet rules and checks that they can be played.
// Arguments are borrowed.
struct PyPreparedSession {
  SessionFigures<PyArith> figures;
  BetRules<PyArith> rules;
  Unplayable unplayable;
};
PyPreparedSession prepare_py_session(PyArith& arith, PyObject* base_unit,
                                     PyObject* initial_balance, PyObject* goal,
                                     PyObject* max_loss);

// As above, and refuses unplayable figures with their ValueError.
PyPreparedSession playable_py_session(PyArith& arith, PyObject* base_unit,
                                      PyObject* initial_balance, PyObject* goal,
                                      PyObject* max_loss);

}  // namespace vx
