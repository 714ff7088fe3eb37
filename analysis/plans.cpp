// plans(): the strategy beside bold play and flat bets on the same table.
#include "analysis/core/plans.hpp"
#include "analysis/arguments.hpp"
#include "analysis/entry_points.hpp"
#include "analysis/py_progress.hpp"
#include "analysis/results.hpp"
#include "analysis/solves.hpp"
#include "common/binder.hpp"
#include "common/calls.hpp"
#include "common/guard.hpp"

namespace vx::analysis {
namespace {

// The 4 and the 6 match the doc's four leading parameters and the six that follow "*". bind()
// fills a[] in the order of this list, so a[0] is base_unit and a[9] is workers.
constexpr Signature<Names> kPlans = {
    "plans",
    Wording::python,
    4,
    6,
    {&Names::base_unit, &Names::initial_balance, &Names::goal, &Names::max_loss, &Names::mode,
     &Names::la_partage, &Names::max_half_bet, &Names::state_cap, &Names::progress,
     &Names::workers}};

}  // namespace

PyObject* plans(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.plans", [&] {
    PyObject* a[10];
    const KeywordsHeld held = bind(kPlans, names(), args, kwargs, a);
    // check() validates the three amounts and the six keywords. base_unit is applied separately by
    // set_unit, and a[0] is handed again to settled() below.
    Checked c = check(a[1], a[2], a[3], {a[4], a[5], a[6], a[7], a[8], a[9]});
    set_unit(c.setting, a[0]);
    const double start = bounds_of(c.setting).start;
    ExactFigures strategy;
    PlanFigures bold, flat;
    PyProgress progress(c.progress, kQuietStates);
    // The three parts are the strategy, bold play and flat bets, in that order. Each start_part
    // call receives the number of states finished before it as the base for its fraction.
    PartsProgress parts(&progress, 3);
    // All three solves run in a single release of the GIL. The first solve that does not finish
    // returns its status, so the later solves never run, and settled() then turns that status into
    // the Python error.
    Solve status = progress.released([&] {
      Solve s = solve_exact(c.setting, c.state_cap, &parts, strategy, c.workers);
      if (s != Solve::done) return s;
      parts.start_part(1, strategy.states);
      s = solve_plan(Plan::bold_play, c.setting, c.state_cap, &parts, bold);
      if (s != Solve::done) return s;
      parts.start_part(2, strategy.states + bold.states);
      return solve_plan(Plan::flat_bets, c.setting, c.state_cap, &parts, flat);
    });
    settled(status, a[0], c.state_cap);
    // finish() is reached only after settled() has passed, that is, only when all three solves ran
    // to their end. It reports the states of the three solves together.
    progress.finish(strategy.states + bold.states + flat.states);
    Ref rows = VX_NEW(PyList_New(0));
    // Each row's expected_result is its expected final balance less the same start. For example, a
    // start of 100 and an expected final balance of 97.3 give -2.7, so the three rows compare on
    // one scale.
    append(rows.get(), plan_row({"Vantorix", strategy.p_goal, strategy.p_loss_limit,
                                 strategy.expected_final_balance - start, strategy.expected_spins,
                                 strategy.expected_staked})
                           .get());
    for (auto [name, f] : {std::pair{"bold play", &bold}, std::pair{"flat bets", &flat}}) {
      append(rows.get(),
             plan_row({name, f->p_goal, f->p_loss_limit, f->expected_final_balance - start,
                       f->expected_spins, f->expected_staked})
                 .get());
    }
    return rows;
  });
}

}  // namespace vx::analysis
