// chance_from() and replay(): the rest of a session from one of its states, and
// a played session's states told back from its balances with their chances.
#include "analysis/arguments.hpp"
#include "analysis/core/replay.hpp"
#include "analysis/entry_points.hpp"
#include "analysis/py_progress.hpp"
#include "analysis/results.hpp"
#include "analysis/solves.hpp"
#include "common/binder.hpp"
#include "common/calls.hpp"
#include "common/guard.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vx::analysis {
namespace {

// balance, high and stake are keywords the binding takes as optional and the
// function requires, with its own message.
constexpr Signature<Names> kChanceFrom = {
    "chance_from",
    Wording::python,
    4,
    9,
    {&Names::base_unit, &Names::initial_balance, &Names::goal, &Names::max_loss, &Names::balance,
     &Names::high, &Names::stake, &Names::mode, &Names::la_partage, &Names::max_half_bet,
     &Names::state_cap, &Names::progress, &Names::workers}};

// The 5 takes balances as the fifth positional parameter, after the four amounts. The 6 keywords
// follow "*", as in the doc. a[4] is balances, and a[5] through a[10] are the keywords.
constexpr Signature<Names> kReplay = {
    "replay",
    Wording::python,
    5,
    6,
    {&Names::base_unit, &Names::initial_balance, &Names::goal, &Names::max_loss, &Names::balances,
     &Names::mode, &Names::la_partage, &Names::max_half_bet, &Names::state_cap, &Names::progress,
     &Names::workers}};

// The balances as amounts, from any iterable, each named by its place.
std::vector<double> balances_of(PyObject* given) {
  // PySequence_Tuple accepts any iterable and reads it in a single pass, so a generator also
  // works. The tuple supplies the count used for reserve.
  Ref items = VX_NEW(PySequence_Tuple(given));
  const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
  // An empty list is refused because even a session that plays no spin has its starting balance.
  if (n == 0) VX_REFUSE(PyExc_ValueError, "balances must hold at least the starting balance");
  std::vector<double> out;
  out.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // Signals are checked once every 65536 balances, so Ctrl-C can stop the conversion of a very
    // long list.
    if (i % 65536 == 65535) VX_OK(PyErr_CheckSignals());
    // The place becomes the name in money()'s error, for example "balances[3]" for the fourth
    // item.
    const std::string shown = "balances[" + std::to_string(i) + "]";
    out.push_back(money(PyTuple_GET_ITEM(items.get(), i), shown.c_str()).value);
  }
  return out;
}

// This raises the ValueError for a list that replay_states rejected, and never returns. A wrong
// start and a spin after a stop each have their own message. Misfit::no_spin and Misfit::none fall
// through to the general message below.
[[noreturn]] void refuse_misfit(const Replayed& r, const std::vector<double>& balances,
                                double start) {
  switch (r.misfit) {
    case Misfit::start:
      VX_REFUSE(PyExc_ValueError,
                "balances[0] %R is not the starting balance %R: a played session's balances "
                "start there",
                VX_NEW(PyFloat_FromDouble(balances[0])).get(),
                VX_NEW(PyFloat_FromDouble(start)).get());
    case Misfit::stopped:
      VX_REFUSE(PyExc_ValueError,
                "balances[%zu] follows a balance at which the session stops (%s): a session "
                "plays no spin there",
                r.at, r.stop);
    case Misfit::no_spin:
    case Misfit::none:
      break;
  }
  // left joins each balance a spin could leave with its reason from r.hits. With one candidate it
  // reads "a (x)", with two "a (x) or b (y)", and with three "a (x), b (y) or c (z)". Each balance
  // is shown through repr, as Python shows floats.
  std::string left;
  for (size_t k = 0; k < r.next.size(); ++k) {
    Ref shown = VX_NEW(PyFloat_FromDouble(r.next[k]));
    Ref text = VX_NEW(PyObject_Repr(shown.get()));
    left += (k == 0                   ? ""
             : k + 1 == r.next.size() ? " or "
                                      : ", ") +
            std::string(PyUnicode_AsUTF8(text.get())) + " (" + r.hits[k] + ")";
  }
  // The last fitted state is the one that balances[r.at] failed to follow, so its balance and
  // stake appear in the message.
  const StateFigures& from = r.states.back();
  VX_REFUSE(PyExc_ValueError,
            "balances[%zu] %R does not follow %R with a stake of %R: a spin leaves %s", r.at,
            VX_NEW(PyFloat_FromDouble(balances[r.at])).get(),
            VX_NEW(PyFloat_FromDouble(from.balance)).get(),
            VX_NEW(PyFloat_FromDouble(from.stake)).get(), left.c_str());
}

}  // namespace

PyObject* chance_from(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.chance_from", [&] {
    PyObject* a[13];
    const KeywordsHeld held = bind(kChanceFrom, names(), args, kwargs, a);
    // The binder treats these three as optional. A missing one is refused here with a TypeError
    // worded like Python's own message for a missing keyword-only argument.
    for (auto [given, name] :
         {std::pair{a[4], "balance"}, std::pair{a[5], "high"}, std::pair{a[6], "stake"}}) {
      if (!given) {
        VX_REFUSE(PyExc_TypeError, "chance_from() missing required keyword argument '%s'", name);
      }
    }
    Checked c = check(a[1], a[2], a[3], {a[7], a[8], a[9], a[10], a[11], a[12]});
    set_unit(c.setting, a[0]);
    // state_of builds the starting state from the three given values. The doc says the values are
    // rounded to cents and that impossible states are refused by name.
    const StateFigures from = state_of(c.setting, a[4], a[5], a[6]);
    ExactFigures f;
    PyProgress progress(c.progress, kQuietStates);
    const Solve status = progress.released(
        [&] { return solve_from(c.setting, from, c.state_cap, &progress, f, c.workers); });
    settled(status, a[0], c.state_cap);
    progress.finish(f.states);
    const Bounds b = bounds_of(c.setting);
    // From a balance b, no strategy passes (b - floor) / (target - floor).
    const double room = b.target - b.floor;
    // The ceiling is clamped to the range 0 to 1, and is 1.0 when the target is not above the
    // floor. For example, floor 50, target 150 and balance 100 give 50 / 100 = 0.5.
    const double ceiling_here =
        room > 0 ? std::min(1.0, std::max(0.0, (from.balance - b.floor) / room)) : 1.0;
    return exact_result({f, ceiling_here, costs_of(f, b)});
  });
}

PyObject* replay(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.replay", [&] {
    PyObject* a[11];
    const KeywordsHeld held = bind(kReplay, names(), args, kwargs, a);
    Checked c = check(a[1], a[2], a[3], {a[5], a[6], a[7], a[8], a[9], a[10]});
    set_unit(c.setting, a[0]);
    const std::vector<double> balances = balances_of(a[4]);
    const Replayed played = replay_states(c.setting, balances);
    if (played.misfit != Misfit::none) {
      refuse_misfit(played, balances, bounds_of(c.setting).start);
    }
    // There is one ExactFigures per replayed state, and it is filled by that state's own solve.
    std::vector<ExactFigures> rests(played.states.size());
    PyProgress progress(c.progress, kQuietStates);
    // Each state is one part, so the fraction reported runs over the whole list of states.
    PartsProgress parts(&progress, played.states.size());
    uint64_t states = 0;
    // The rows share every group but their first: one setting, one floor.
    const std::shared_ptr<SharedGroups> shared = make_shared_groups();
    // Each state is solved in its own release of the GIL. A row that fails stops at settled(), so
    // the later rows are never solved.
    for (size_t i = 0; i < played.states.size(); ++i) {
      // states is the running total of the rows solved before row i, and it serves as that part's
      // base.
      parts.start_part(i, states);
      const Solve status = progress.released([&] {
        return solve_from(c.setting, played.states[i], c.state_cap, &parts, rests[i], c.workers,
                          shared.get());
      });
      settled(status, a[0], c.state_cap);
      states += rests[i].states;
    }
    progress.finish(states);
    Ref rows = VX_NEW(PyList_New(0));
    for (size_t i = 0; i < played.states.size(); ++i) {
      append(rows.get(), replay_row({i, played.states[i], rests[i]}).get());
    }
    return rows;
  });
}

}  // namespace vx::analysis
