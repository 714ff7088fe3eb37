// host_pick_chances() and host_estimate_range(): the spread of the host's
// 1000-session figures around exact chances.
#include "analysis/arguments.hpp"
#include "analysis/entry_points.hpp"
#include "analysis/results.hpp"
#include "analysis/solves.hpp"
#include "analysis/state.hpp"
#include "common/binder.hpp"
#include "common/calls.hpp"
#include "common/guard.hpp"

namespace vx::analysis {
namespace {

// Binds the one argument, p_goals, under the name host_pick_chances.
const Signature<Names> kPickChances = {
    "host_pick_chances", Wording::python, 1, 0, {&Names::p_goals}};

}  // namespace

// Turns each entry into a Candidate (None gives one marked unsimulated with chance 0, any other
// entry must convert to a float in [0, 1]) and returns a list of floats from pick_chances(), one
// per candidate.
PyObject* pick_chances_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.host_pick_chances", [&] {
    PyObject* p_goals;
    const KeywordsHeld held = bind(kPickChances, names(), args, kwargs, &p_goals);
    // A tuple: a chance's __float__ is user code, which must not be able to empty it.
    Ref tuple = VX_NEW(PySequence_Tuple(p_goals));
    std::vector<Candidate> candidates;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(tuple.get()); ++i) {
      // Checks for signals once every 65536 entries (at i = 65535, 131071, ...), so a very long
      // sequence can still be interrupted.
      if (i % 65536 == 65535) VX_OK(PyErr_CheckSignals());
      PyObject* p = PyTuple_GET_ITEM(tuple.get(), i);  // borrowed, the tuple holds it
      if (p == Py_None) {
        candidates.push_back({false, 0.0});
        continue;
      }
      const double d = PyFloat_AsDouble(p);
      if (d == -1.0 && PyErr_Occurred()) raise_set(VX_HERE);
      // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
      if (!(d >= 0 && d <= 1)) {
        VX_REFUSE(PyExc_ValueError, "a chance must lie between 0 and 1, got %R", p);
      }
      candidates.push_back({true, d});
    }
    const std::vector<double> picks = pick_chances(candidates);
    Ref out = VX_NEW(PyList_New(static_cast<Py_ssize_t>(picks.size())));
    for (size_t i = 0; i < picks.size(); ++i) {
      // PyList_SET_ITEM steals the reference, so the new float is released to the list rather than
      // dropped by its Ref.
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i),
                      VX_NEW(PyFloat_FromDouble(picks[i])).release());
    }
    return out;
  });
}

PyObject* estimate_range_entry(PyObject*, PyObject* arg) noexcept {
  return guarded("vantorix_analysis.host_estimate_range", [&] {
    const double p = PyFloat_AsDouble(arg);
    if (p == -1.0 && PyErr_Occurred()) raise_set(VX_HERE);
    // NaN is refused here as well, by the same negated test.
    if (!(p >= 0 && p <= 1)) {
      VX_REFUSE(PyExc_ValueError, "p_goal must lie between 0 and 1, got %R", arg);
    }
    const PercentRange range = host_estimate_range(p);
    return pair_of(range.low, range.high);
  });
}

}  // namespace vx::analysis
