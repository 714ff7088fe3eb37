// exact(), check_setting() and rank(): one setting's exact figures, its check
// alone, and the host's units ranked by theirs.
#include "analysis/arguments.hpp"
#include "analysis/entry_points.hpp"
#include "analysis/results.hpp"
#include "analysis/solves.hpp"
#include "analysis/state.hpp"
#include "common/binder.hpp"
#include "common/calls.hpp"
#include "common/guard.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace vx::analysis {
namespace {

// The four figures (the first a base unit, or the units to rank), then the
// keywords of the variant.
constexpr Signature<Names> figures_and_variant(const char* function, PyObject* Names::* first) {
  // The ten names fill a[0] to a[9] in this order. The counts 4 and 6 match the four figures and
  // the six keywords after them.
  return {function,
          Wording::python,
          4,
          6,
          {first, &Names::initial_balance, &Names::goal, &Names::max_loss, &Names::mode,
           &Names::la_partage, &Names::max_half_bet, &Names::state_cap, &Names::progress,
           &Names::workers}};
}

// exact and check_setting bind the same arguments and differ only in the name they carry.
const Signature<Names> kExact = figures_and_variant("exact", &Names::base_unit);
const Signature<Names> kCheckSetting = figures_and_variant("check_setting", &Names::base_unit);
// rank's results keyword comes after the variant's.
constexpr Signature<Names> kRank = {
    "rank",
    Wording::python,
    4,
    7,
    {&Names::units, &Names::initial_balance, &Names::goal, &Names::max_loss, &Names::mode,
     &Names::la_partage, &Names::max_half_bet, &Names::state_cap, &Names::progress, &Names::results,
     &Names::workers}};

}  // namespace

// The figures and keywords are checked first, then the base unit is added to the setting. After
// the solve, the result is built from the figures, the setting's ceiling and the costs against its
// bounds. held keeps the bound keywords alive for the whole call.
PyObject* exact(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.exact", [&] {
    PyObject* a[10];
    const KeywordsHeld held = bind(kExact, names(), args, kwargs, a);
    PyObject *base_unit = a[0], *initial_balance = a[1], *goal = a[2], *max_loss = a[3];
    Checked c = check(initial_balance, goal, max_loss, {a[4], a[5], a[6], a[7], a[8], a[9]});
    set_unit(c.setting, base_unit);
    const ExactFigures f = solve(c, base_unit);
    return exact_result({f, ceiling(c.setting), costs_of(f, bounds_of(c.setting))});
  });
}

// This runs the same bind, check and set_unit as exact, so it refuses exactly what they refuse.
// When nothing is refused it returns None without solving.
PyObject* check_setting(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.check_setting", [&] {
    PyObject* a[10];
    const KeywordsHeld held = bind(kCheckSetting, names(), args, kwargs, a);
    Checked c = check(a[1], a[2], a[3], {a[4], a[5], a[6], a[7], a[8], a[9]});
    set_unit(c.setting, a[0]);
    return Ref::borrow(Py_None);
  });
}

PyObject* rank(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.rank", [&] {
    PyObject* a[11];
    const KeywordsHeld held = bind(kRank, names(), args, kwargs, a);
    PyObject *units = a[0], *initial_balance = a[1], *goal = a[2], *max_loss = a[3];
    // a[9] is the results keyword here, so a[10], the workers keyword, takes its place in the
    // variant's list.
    const Checked c = check(initial_balance, goal, max_loss, {a[4], a[5], a[6], a[7], a[8], a[10]});
    // An absent results keyword counts as false.
    const bool with_results = a[9] && truth_of_flag(a[9], "results");
    // A tuple: the comparisons run user code, which must not be able to empty it.
    Ref tuple = VX_NEW(PySequence_Tuple(units));
    const Py_ssize_t n = PyTuple_GET_SIZE(tuple.get());
    if (n == 0) {
      VX_REFUSE(PyExc_ValueError, "units must hold at least one base unit");
    }
    std::vector<Candidate> candidates;
    std::vector<size_t> past_cap;
    std::vector<Ref> results(static_cast<size_t>(n));  // with_results: each unit's ExactResult
    for (Py_ssize_t i = 0; i < n; ++i) {
      // Signals are checked every 65536 units, so a long list can be interrupted. A raised error
      // leaves through VX_OK.
      if (i % 65536 == 65535) VX_OK(PyErr_CheckSignals());
      PyObject* unit = PyTuple_GET_ITEM(tuple.get(), i);  // borrowed, the tuple holds it
      // The host's filter, on the figures as passed.
      const bool fits = compare(unit, goal, Py_LE) && compare(unit, initial_balance, Py_LE) &&
                        compare(unit, max_loss, Py_LE);
      // Each unit works on its own copy of the checked setting, so one unit's base unit never
      // carries over to the next.
      Checked one = c;
      const NativeFigure u = amount(unit, "base unit");
      one.setting.base_unit = u.value;
      one.setting.base_unit_is_int = u.is_int;
      // A unit the filter drops, or whose base stake rounds to zero or less, is kept as an
      // unsimulated candidate. For example, 3 × 0.001 rounds to 0.00. Keeping it holds each
      // candidate at its tuple index, which the pick chances and add_row rely on.
      if (!fits || !(base_stake(one.setting) > 0)) {
        candidates.push_back({false, 0.0});
        continue;
      }
      // With no figures, the unit goes on past_cap. Since i only grows, past_cap stays ascending,
      // which the binary_search below needs.
      const std::optional<ExactFigures> f = solve_within_cap(one, unit);
      if (!f) past_cap.push_back(static_cast<size_t>(i));
      candidates.push_back({true, f ? f->p_goal : 0.0});
      if (f && with_results) {
        results[static_cast<size_t>(i)] =
            exact_result({*f, ceiling(one.setting), costs_of(*f, bounds_of(one.setting))});
      }
    }
    // Each pick chance depends on every candidate's chance: one unknown leaves
    // them all unknown.
    const std::vector<double> picks =
        past_cap.empty() ? pick_chances(candidates) : std::vector<double>();
    // Only solved units are ranked here. Units the filter dropped get no row at all.
    std::vector<size_t> order;
    for (size_t i = 0; i < candidates.size(); ++i) {
      if (candidates[i].simulated && !std::binary_search(past_cap.begin(), past_cap.end(), i)) {
        order.push_back(i);
      }
    }
    // The sort is descending by p_goal, and being stable it keeps tuple order among equal chances.
    std::stable_sort(order.begin(), order.end(), [&](size_t left, size_t right) {
      return candidates[left].p_goal > candidates[right].p_goal;
    });
    Ref ranking = VX_NEW(PyList_New(0));
    // A row is (unit, p, pick), or with results a unit_row whose fourth field is None when the
    // unit has no result.
    auto add_row = [&](size_t i, Ref p, Ref pick) {
      PyObject* unit = PyTuple_GET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i));
      Ref row = with_results
                    ? unit_row({unit, p.get(), pick.get(), results[i] ? results[i].get() : Py_None})
                    : VX_NEW(PyTuple_Pack(3, unit, p.get(), pick.get()));
      append(ranking.get(), row.get());
    };
    for (size_t i : order) {
      add_row(i, VX_NEW(PyFloat_FromDouble(candidates[i].p_goal)),
              picks.empty() ? Ref::borrow(Py_None) : VX_NEW(PyFloat_FromDouble(picks[i])));
    }
    // Units past the cap come last, in tuple order, with None for both the chance and the pick.
    for (size_t i : past_cap) add_row(i, Ref::borrow(Py_None), Ref::borrow(Py_None));
    return ranking;
  });
}

}  // namespace vx::analysis
