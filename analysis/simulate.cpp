// simulate(): a Monte Carlo of the setting on a generator of its own.
#include "analysis/arguments.hpp"
#include "analysis/core/monte_carlo.hpp"
#include "analysis/entry_points.hpp"
#include "analysis/py_progress.hpp"
#include "analysis/results.hpp"
#include "analysis/solves.hpp"
#include "analysis/state.hpp"
#include "common/binder.hpp"
#include "common/calls.hpp"
#include "common/guard.hpp"

#include <utility>

namespace vx::analysis {
namespace {

// simulate's sessions and seed are keywords the binding takes as optional and
// the function requires, with its own message.
const Signature<Names> kSimulate = {
    "simulate",
    Wording::python,
    4,
    6,
    {&Names::base_unit, &Names::initial_balance, &Names::goal, &Names::max_loss, &Names::sessions,
     &Names::seed, &Names::mode, &Names::la_partage, &Names::max_half_bet, &Names::progress},
};

}  // namespace

// Binds the ten arguments in kSimulate's order, then checks them. It runs the sessions with the
// GIL released and returns a SimulationResult built from the figures they filled in.
PyObject* simulate(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.simulate", [&] {
    PyObject* a[10];
    const KeywordsHeld held = bind(kSimulate, names(), args, kwargs, a);
    PyObject *base_unit = a[0], *initial_balance = a[1], *goal = a[2], *max_loss = a[3];
    PyObject *sessions = a[4], *seed = a[5];
    // Slots 6 to 9 hold mode, la_partage, max_half_bet and progress, which is the order of
    // kSimulate's names; the two null slots are VariantArgs entries that simulate does not bind.
    const VariantArgs v = {a[6], a[7], a[8], nullptr, a[9], nullptr};
    // Checks sessions before seed, so when both are missing the TypeError names sessions.
    for (auto [given, name] : {std::pair{sessions, "sessions"}, std::pair{seed, "seed"}}) {
      if (!given) {
        VX_REFUSE(PyExc_TypeError, "simulate() missing required keyword argument '%s'", name);
      }
    }
    // check() comes first because set_unit writes the base unit into the setting that check()
    // returns.
    Checked c = check(initial_balance, goal, max_loss, v);
    set_unit(c.setting, base_unit);
    // Validates sessions before the seed's type, so a bad count is reported ahead of a seed that
    // is not an int.
    const unsigned long long count = positive_count(sessions, "sessions");
    if (!PyLong_Check(seed)) {
      VX_REFUSE(PyExc_TypeError, "seed must be an int, not %.200s", Py_TYPE(seed)->tp_name);
    }
    // The key's length is passed as an int next to its data.
    const std::vector<uint32_t> key = seed_key(seed);
    SimulatedFigures f;
    PyProgress progress(c.progress, kQuietSpins);
    // Any status other than done raises the Python error that is already set; progress.finish then
    // reports the spins only when every session has run.
    const Solve status = progress.released([&] {
      return simulate_sessions(c.setting, count, key.data(), static_cast<int>(key.size()),
                               &progress, f);
    });
    if (status != Solve::done) raise_set(VX_HERE);
    progress.finish(f.spins);
    return simulation_result({f});
  });
}

}  // namespace vx::analysis
