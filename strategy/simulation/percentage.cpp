// Vantorix_Percentage: the share of 1000 simulated sessions that reach the goal.
#include "common/binder.hpp"
#include "common/guard.hpp"
#include "strategy/entry_points.hpp"
#include "strategy/prepared_session.hpp"
#include "strategy/simulation/fast_path.hpp"

namespace vx {
namespace {

constexpr long kRepetition = 1000;

const Signature<Texts> kSignature = {
    "Vantorix_Percentage",
    Wording::host,
    6,
    0,
    {&Texts::base_unit, &Texts::initial_balance, &Texts::goal, &Texts::max_loss, &Texts::username,
     &Texts::already_checked},
};

// Each session goes through the namespace's Vantorix_Simulator, unless the
// fast path gives the same sessions and draws.
long count_reached(PyObject* module, PyObject* const* figures) {
  FastPathFigures fast;
  if (fast_path_figures(figures, fast) && fast_path_bindings(module, true)) {
    return fast_path_sessions_reached(fast, kRepetition);
  }
  long count = 0;
  for (long i = 0; i < kRepetition; ++i) {
    VX_OK(PyErr_CheckSignals());
    Ref simulator = global(module, texts().Vantorix_Simulator);
    Ref verdict = VX_NEW(PyObject_Vectorcall(simulator.get(), figures, 4, nullptr));
    if (equals(verdict.get(), texts().yes)) ++count;
  }
  return count;
}

}  // namespace

PyObject* Vantorix_Percentage(PyObject* module, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("Vantorix.Vantorix_Percentage", [&] {
    PyObject* a[6];
    const KeywordsHeld held = bind(kSignature, texts(), args, kwargs, a);
    GenericArith arith(module);
    playable_session(arith, a[0], a[1], a[2], a[3]);  // refuses unplayable figures
    if (!VX_OK(PyObject_IsTrue(a[5]))) {
      PyObject* line[] = {texts().wait_probability};
      VX_NEW(PyObject_Vectorcall(builtin_print(), line, 1, nullptr));
    }
    const long count = count_reached(module, a);
    // count * 100 / 1000 is an exact int true division: the double quotient is
    // the interpreter's.
    Ref share = VX_NEW(
        PyFloat_FromDouble(static_cast<double>(count * 100) / static_cast<double>(kRepetition)));
    return GenericArith::round2(share);
  });
}

}  // namespace vx
