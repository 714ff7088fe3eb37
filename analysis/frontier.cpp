// frontier() and check_grid(): every goal at every loss limit, and its grids'
// check alone.
#include "analysis/arguments.hpp"
#include "analysis/entry_points.hpp"
#include "analysis/py_progress.hpp"
#include "analysis/results.hpp"
#include "analysis/solves.hpp"
#include "analysis/state.hpp"
#include "common/binder.hpp"
#include "common/calls.hpp"
#include "common/guard.hpp"

#include <vector>

namespace vx::analysis {
namespace {

// Goals and losses take the slots the single goal and loss limit take elsewhere, so a[2] and a[3]
// are the two grids and a[4] to a[9] the variant, cap, progress and workers.
const Signature<Names> kFrontier = {
    "frontier",
    Wording::python,
    4,
    6,
    {&Names::base_unit, &Names::initial_balance, &Names::goals, &Names::losses, &Names::mode,
     &Names::la_partage, &Names::max_half_bet, &Names::state_cap, &Names::progress,
     &Names::workers}};
// Both grids as the only arguments, with no keywords of a variant.
const Signature<Names> kCheckGrid = {
    "check_grid", Wording::python, 2, 0, {&Names::goals, &Names::losses}};

// Pointing to the grid's first loss limits that fit, or to a smaller largest
// goal. A count from below (`solved` false) knows only that the loss limits
// past `losses_fit` cannot fit; solves know which do.
[[noreturn]] void refuse_grid(const Grid& goals, const Grid& losses, unsigned long long cap,
                              size_t losses_fit, bool solved) {
  // The last goal is the largest, since grid_of keeps each grid strictly ascending.
  PyObject* largest_goal = item_of(goals, goals.figures.values.size() - 1);
  // Not even the first, smallest loss limit fits at the largest goal.
  if (losses_fit == 0) {
    PyErr_Format(PyExc_ValueError,
                 "the frontier's solves reach more than %llu states (state_cap): the loss limit "
                 "%R alone reaches more at the goal %R; pass a smaller largest goal or loss "
                 "limit, or a larger state_cap",
                 cap, item_of(losses, 0), largest_goal);
  } else if (solved) {
    PyErr_Format(PyExc_ValueError,
                 "the frontier's solves reach more than %llu states (state_cap) in all; at the "
                 "goal %R the loss limits up to %R fit: pass fewer or smaller loss limits or "
                 "goals, or a larger state_cap",
                 cap, largest_goal, item_of(losses, losses_fit - 1));
  } else {
    PyErr_Format(PyExc_ValueError,
                 "the frontier's solves reach more than %llu states (state_cap) in all; at the "
                 "goal %R at most the loss limits up to %R can fit, by a count from below: pass "
                 "fewer or smaller loss limits or goals, or a larger state_cap",
                 cap, largest_goal, item_of(losses, losses_fit - 1));
  }
  // PyErr_Format only sets the error; raise_set then raises it, so no path returns.
  raise_set(VX_HERE);
}

}  // namespace

PyObject* check_grid(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.check_grid", [&] {
    PyObject* a[2];
    const KeywordsHeld held = bind(kCheckGrid, names(), args, kwargs, a);
    // check_grid runs just the grid checks that frontier runs before any solve, and returns None
    // when they pass.
    const Grid goals = grid_of(a[0], "goals");
    const Grid losses = grid_of(a[1], "losses");
    refuse_too_many_cells(goals, losses);
    return Ref::borrow(Py_None);
  });
}

PyObject* frontier(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.frontier", [&] {
    PyObject* a[10];
    const KeywordsHeld held = bind(kFrontier, names(), args, kwargs, a);
    PyObject *base_unit = a[0], *initial_balance = a[1];
    const Grid goals = grid_of(a[2], "goals");
    const Grid losses = grid_of(a[3], "losses");
    refuse_too_many_cells(goals, losses);
    // The setting is built at the largest goal and the first loss limit; every grid item has
    // already passed the checks of money in grid_of.
    Checked c = check(initial_balance, item_of(goals, goals.figures.values.size() - 1),
                      item_of(losses, 0), {a[4], a[5], a[6], a[7], a[8], a[9]});
    set_unit(c.setting, base_unit);
    PyProgress progress(c.progress, kQuietStates);
    // A count from below runs first, in about the time of one group, so a grid sure to pass the
    // cap is refused before the full solve.
    const FrontierCount count = progress.released([&] {
      return fewest_frontier_states(c.setting, goals.figures, losses.figures, c.state_cap,
                                    &progress);
    });
    // The error that stopped the count is already set; raise_set raises it.
    if (count.stopped) raise_set(VX_HERE);
    // fewest is a lower bound: above the cap means the solves would surely pass it, so only the
    // loss limits past losses_fit are known not to fit.
    if (count.fewest > c.state_cap) {
      refuse_grid(goals, losses, c.state_cap, count.losses_fit, false);
    }
    std::vector<FrontierCell> cells;
    const FrontierSolve solved = progress.released([&] {
      return solve_frontier(c.setting, goals.figures, losses.figures, c.state_cap, &progress, cells,
                            c.workers);
    });
    // Every case but done raises, so none falls through to the next.
    switch (solved.status) {
      case Solve::done:
        break;
      case Solve::stopped:
        raise_set(VX_HERE);
      case Solve::over_cap:
        refuse_grid(goals, losses, c.state_cap, solved.losses_solved, true);
      case Solve::no_convergence:
        // losses_solved indexes the loss limit whose solve did not settle.
        VX_REFUSE(PyExc_RuntimeError,
                  "the exact solve of the loss limit %R did not settle; use simulate() for "
                  "this setting",
                  item_of(losses, solved.losses_solved));
    }
    progress.finish(solved.states);
    // Cells run goal by goal within each loss limit: with 3 goals, cell 7 is goal 7 % 3 = 1 at
    // loss limit 7 / 3 = 2.
    const size_t width = goals.figures.values.size();
    Ref rows = VX_NEW(PyList_New(0));
    for (size_t i = 0; i < cells.size(); ++i) {
      append(rows.get(),
             frontier_row({item_of(goals, i % width), item_of(losses, i / width), cells[i]}).get());
    }
    return rows;
  });
}

}  // namespace vx::analysis
