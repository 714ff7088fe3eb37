// Vantorix_Simulator: one whole session played offline with random spins.
#include "common/binder.hpp"
#include "common/guard.hpp"
#include "strategy/entry_points.hpp"
#include "strategy/prepared_session.hpp"
#include "strategy/simulation/fast_path.hpp"
#include "strategy/simulation/generic_spins.hpp"

namespace vx {
namespace {

// Plays one offline session. It binds four figures, refuses unplayable ones through
// playable_session, and returns the yes or no text for whether the goal was reached. When the
// figures and bindings allow it, the fast path plays that single session natively. Otherwise
// GenericSpins draws through the module's random binding and the generic Session loop plays the
// session.
const Signature<Texts> kSignature = {
    "Vantorix_Simulator",
    Wording::host,
    4,
    0,
    {&Texts::base_unit, &Texts::initial_balance, &Texts::goal, &Texts::max_loss},
};

bool simulate(PyObject* module, PyObject* const* figures) {
  GenericArith arith(module);
  // The playability check runs before the fast path is tried, so unplayable figures are refused on
  // both ways.
  PreparedSession prepared =
      playable_session(arith, figures[0], figures[1], figures[2], figures[3]);
  FastPathFigures fast;
  // Passing false leaves Vantorix_Simulator's own binding unchecked, unlike the repeated estimate.
  if (fast_path_figures(figures, fast) && fast_path_bindings(module, false)) {
    return fast_path_sessions_reached(fast, 1) == 1;
  }
  GenericSpins spins(module);
  const Session<GenericArith> session(prepared.rules, prepared.figures, Variant{});
  SessionState<GenericArith> state = session.first_state();
  play_session(session, state, spins);
  return session.reached_goal(state);
}

}  // namespace

PyObject* Vantorix_Simulator(PyObject* module, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("Vantorix.Vantorix_Simulator", [&] {
    PyObject* a[4];
    const KeywordsHeld held = bind(kSignature, texts(), args, kwargs, a);
    const bool reached = simulate(module, a);
    return Ref::borrow(reached ? texts().yes : texts().no);
  });
}

}  // namespace vx
