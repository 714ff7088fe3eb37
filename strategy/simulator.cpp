// Vantorix_Simulator: one whole session played offline with random spins.
#include "binding.hpp"
#include "boundary.hpp"
#include "entry_points.hpp"
#include "py_spins.hpp"
#include "session_loop.hpp"

namespace vx {
namespace {

// Plays one offline session. It binds four required figures, prepares a playable session with
// PyArith, and plays it with PySpins drawn through the module. It returns the yes or no text for
// whether the session reached the goal, and it has no fast path.
const Signature kSignature = {
    "Vantorix_Simulator",
    4,
    {&Texts::base_unit, &Texts::initial_balance, &Texts::goal, &Texts::max_loss},
};

bool simulate(PyObject* module, PyObject* base_unit, PyObject* initial_balance, PyObject* goal,
              PyObject* max_loss) {
  PyArith arith(module);
  // Unplayable figures are refused here, before any spin is drawn.
  PyPreparedSession session = playable_py_session(arith, base_unit, initial_balance, goal, max_loss);
  PySpins spins(module);
  return play_simulated_session(session.rules, session.figures, spins);
}

}  // namespace

PyObject* Vantorix_Simulator(PyObject* module, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("Vantorix.Vantorix_Simulator", [&] {
    PyObject* a[4];
    bind_all_required(kSignature, args, kwargs, a, VX_HERE);
    const bool reached = simulate(module, a[0], a[1], a[2], a[3]);
    return Ref::borrow(reached ? T().yes : T().no);
  });
}

}  // namespace vx
