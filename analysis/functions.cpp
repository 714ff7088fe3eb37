// The functions of vantorix_analysis._exact: the figures checked and named, the
// solves run with progress and interrupts, and their results as struct
// sequences.
#include "analysis/functions.hpp"

#include "analysis/exact_chain.hpp"
#include "analysis/frontier.hpp"
#include "analysis/host_figures.hpp"
#include "analysis/py_progress.hpp"
#include "bets/native_arith.hpp"
#include "common/binder.hpp"
#include "common/calls.hpp"
#include "common/figures.hpp"
#include "common/guard.hpp"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx::analysis {

namespace {

// Within the native range doubles carry every amount of a session exactly. A
// bool is no amount (nor a count): True would play as 1.
NativeFigure amount(PyObject* v, const char* name) {
  // A bool passes the int checks, so it is refused before classify_figure could take True as 1.
  if (PyBool_Check(v)) refuse_not_int_or_float(name, v, Shown::type);
  // classify_figure sorts the value into one of four kinds against kNativeLimit, with is_int kept
  // for how results are shown.
  const NativeFigure f = classify_figure(v, kNativeLimit);
  // Only a native figure leaves the switch; each other kind is refused with its own message.
  switch (f.kind) {
    case NativeFigure::Kind::native:
      break;
    case NativeFigure::Kind::not_number:
      refuse_not_int_or_float(name, v, Shown::type);
    case NativeFigure::Kind::not_finite:
      refuse_not_finite(PyExc_ValueError, name, v);
    case NativeFigure::Kind::outside:
      refuse_outside_exact_range(PyExc_ValueError, name, v);
  }
  return f;
}

// An amount of money: the analysis plays no negative balance, goal or limit.
NativeFigure money(PyObject* v, const char* name) {
  const NativeFigure f = amount(v, name);
  // -0.0 is not below 0 and passes as zero.
  if (f.value < 0) refuse_negative(PyExc_ValueError, name, v);
  return f;
}

// A count must be a true int, not a bool, from 1 to LLONG_MAX.
unsigned long long positive_count(PyObject* v, const char* name) {
  if (!PyLong_Check(v) || PyBool_Check(v)) {
    VX_REFUSE(PyExc_TypeError, "%s must be an int, not %.200s", name, Py_TYPE(v)->tp_name);
  }
  int overflow = 0;
  // On a value outside long long this returns -1 with overflow at +1 or -1 and no error set; an
  // error is set only when the conversion itself fails.
  const long long n = PyLong_AsLongLongAndOverflow(v, &overflow);
  if (n == -1 && PyErr_Occurred()) raise_set(VX_HERE);
  if (overflow > 0) {
    VX_REFUSE(PyExc_ValueError, "%s %R is too large: at most %lld", name, v, LLONG_MAX);
  }
  // An int below LLONG_MIN is refused with 0 and the negatives as not positive.
  if (overflow < 0 || n < 1) {
    VX_REFUSE(PyExc_ValueError, "%s must be a positive int, got %R", name, v);
  }
  // n is at least 1 here, so the conversion keeps its value.
  return static_cast<unsigned long long>(n);
}

// The names interned by make_names in the module state, shared by every Signature's binding.
const Names& names() { return g_analysis_frame.state.names; }

// The four figures (the first a base unit, or the units to rank), then the
// keywords of the variant.
constexpr Signature<Names> figures_and_variant(const char* function, PyObject* Names::* first) {
  // Four positional figures and five keywords, nine names in all, so a[0] to a[3] are the figures
  // and a[4] to a[8] the VariantArgs in their field order.
  return {function,
          Wording::python,
          4,
          5,
          {first, &Names::initial_balance, &Names::goal, &Names::max_loss, &Names::mode,
           &Names::la_partage, &Names::max_half_bet, &Names::state_cap, &Names::progress}};
}

// exact and check_setting bind the same way, so check_setting checks exactly what exact would.
const Signature<Names> kExact = figures_and_variant("exact", &Names::base_unit);
const Signature<Names> kCheckSetting = figures_and_variant("check_setting", &Names::base_unit);
// rank's first slot holds an iterable of base units instead of one.
const Signature<Names> kRank = figures_and_variant("rank", &Names::units);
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
// One argument, the sequence of chances.
const Signature<Names> kPickChances = {
    "host_pick_chances", Wording::python, 1, 0, {&Names::p_goals}};

// The keywords every function takes after the four figures.
struct VariantArgs {
  // Each is null when its keyword was not passed; check then keeps the Setting's default for it.
  PyObject* mode = nullptr;
  PyObject* la_partage = nullptr;
  PyObject* max_half_bet = nullptr;
  PyObject* state_cap = nullptr;
  PyObject* progress = nullptr;
};

struct Checked {
  Setting setting;
  // The default holds until state_cap is passed.
  unsigned long long state_cap = kDefaultStateCap;
  PyObject* progress = nullptr;  // borrowed from the bound arguments; null for none
};

// Run after check, as it needs no other figure: base_stake reads only the base unit of s.
void set_unit(Setting& s, PyObject* base_unit) {
  const NativeFigure u = amount(base_unit, "base_unit");
  s.base_unit = u.value;
  s.base_unit_is_int = u.is_int;
  const double stake = base_stake(s);
  // The negation also refuses a NaN stake, which no comparison passes.
  if (!(stake > 0)) {
    // The stake is shown as an int when the base unit was passed as one, else as a float.
    Ref shown = u.is_int ? VX_NEW(PyLong_FromDouble(stake)) : VX_NEW(PyFloat_FromDouble(stake));
    refuse_base_stake(PyExc_ValueError, base_unit, shown.get());
  }
}

// Only the "Conservative" mode plays the recovery stake, as live play does, and
// every other mode of the host's plays none: the analysis knows "Conservative"
// and "Aggressive" (kModes), so that a typo never turns the recovery stake off.
bool plays_recovery(PyObject* mode) {
  if (!PyUnicode_Check(mode)) {
    VX_REFUSE(PyExc_TypeError, "mode must be a str, not %.200s", Py_TYPE(mode)->tp_name);
  }
  // An exact, case-sensitive match against each known name: "conservative" is refused below.
  for (const Mode& known : kModes) {
    if (PyUnicode_CompareWithASCIIString(mode, known.name) == 0) return known.recovery;
  }
  // An unknown mode is refused, never played as a default.
  VX_REFUSE(PyExc_ValueError,
            "mode %R is not a mode the analysis knows: 'Conservative' plays the recovery "
            "stake, 'Aggressive' plays none (as every other mode does in live play)",
            mode);
}

// The three amounts are checked first; each variant keyword changes the Setting only when passed,
// so a null leaves its default.
Checked check(PyObject* initial_balance, PyObject* goal, PyObject* max_loss, const VariantArgs& v) {
  Checked c;
  Setting& s = c.setting;
  const NativeFigure ib = money(initial_balance, "initial_balance");
  const NativeFigure gl = money(goal, "goal");
  const NativeFigure ml = money(max_loss, "max_loss");
  s.initial_balance = ib.value;
  s.initial_balance_is_int = ib.is_int;
  s.goal = gl.value;
  s.goal_is_int = gl.is_int;
  s.max_loss = ml.value;
  s.max_loss_is_int = ml.is_int;
  if (v.mode) s.variant.recovery = plays_recovery(v.mode);
  if (v.la_partage) {
    // Only True or False: 1 or 0 is refused.
    if (!PyBool_Check(v.la_partage)) {
      VX_REFUSE(PyExc_TypeError, "la_partage must be True or False, got %R", v.la_partage);
    }
    // True and False are singletons, so the identity test is enough.
    s.variant.la_partage = v.la_partage == Py_True;
  }
  // None counts as no keyword at all: no table limit.
  if (v.max_half_bet && v.max_half_bet != Py_None) {
    const NativeFigure limit = money(v.max_half_bet, "max_half_bet");
    s.variant.table_limit = TableLimit::fixed;
    s.max_half_bet = limit.value;
    s.max_half_bet_is_int = limit.is_int;
  }
  if (v.state_cap) c.state_cap = positive_count(v.state_cap, "state_cap");
  // None counts as no callback.
  if (v.progress && v.progress != Py_None) {
    if (!PyCallable_Check(v.progress)) {
      VX_REFUSE(PyExc_TypeError, "progress must be callable or None, not %.200s",
                Py_TYPE(v.progress)->tp_name);
    }
    // Kept borrowed: the bound arguments outlive the call that uses it.
    c.progress = v.progress;
  }
  return c;
}

// The work a solve does before its callback hears of it: about a twentieth of a
// second on a fast machine, so that quick solves stay silent.
constexpr uint64_t kQuietStates = 200000;
// 1,048,576 spins before simulate's callback first hears.
constexpr uint64_t kQuietSpins = 1u << 20;

Ref float_of(double d) { return VX_NEW(PyFloat_FromDouble(d)); }

Ref pair_of(double a, double b) {
  Ref x = float_of(a), y = float_of(b);
  return VX_NEW(PyTuple_Pack(2, x.get(), y.get()));
}

// PyStructSequence_SetItem takes over the reference, so Ref gives it up with release.
void set_field(PyObject* result, Py_ssize_t i, Ref value) {
  PyStructSequence_SetItem(result, i, value.release());
}

// The host's pick chances, heard Ctrl-C all the while.
std::vector<double> pick_chances(const std::vector<Candidate>& candidates) {
  // No callback and no quiet work: only an interrupt can stop the pick chances, and any status but
  // done leaves an error to raise.
  std::vector<double> chances;
  PyProgress progress(nullptr, 0);
  const Solve status =
      progress.released([&] { return host_pick_chances(candidates, &progress, chances); });
  if (status != Solve::done) raise_set(VX_HERE);
  return chances;
}

// The 32-bit words of |seed|, lowest first, as random.seed takes an int: the
// bytes of int.to_bytes, at the interpreter's own speed. |seed| is taken by
// int's own __abs__, as random.seed takes it, not by a subclass's.
std::vector<uint32_t> seed_key(PyObject* seed) {
  // int's own nb_absolute is called directly, so a subclass's __abs__ never runs.
  Ref magnitude = VX_NEW(PyLong_Type.tp_as_number->nb_absolute(seed));
  Ref bits = call_method(magnitude.get(), names().bit_length);
  const size_t bit_count = PyLong_AsSize_t(bits.get());
  if (bit_count == static_cast<size_t>(-1) && PyErr_Occurred()) raise_set(VX_HERE);
  // One word at the least, for seed 0 whose bit_length is 0; 2**32 has bit_length 33, giving (33 -
  // 1) / 32 + 1 = 2 words.
  const size_t words = bit_count == 0 ? 1 : (bit_count - 1) / 32 + 1;
  Ref length = VX_NEW(PyLong_FromSize_t(4 * words));
  // 4 x words bytes always hold bit_count bits, so to_bytes never overflows.
  Ref bytes = call_method(magnitude.get(), names().to_bytes, {length.get(), names().little});
  const auto* b = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(bytes.get()));
  std::vector<uint32_t> key(words);
  for (size_t i = 0; i < words; ++i, b += 4) {
    // Each four little-endian bytes become one word, lowest byte first.
    key[i] = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  return key;
}

// The exact figures of one setting, or none for a setting past the cap.
std::optional<ExactFigures> solve_within_cap(const Checked& c, PyObject* base_unit) {
  // The callback first hears after kQuietStates states; finish reports the total only on done.
  ExactFigures f;
  PyProgress progress(c.progress, kQuietStates);
  const Solve status =
      progress.released([&] { return solve_exact(c.setting, c.state_cap, &progress, f); });
  switch (status) {
    case Solve::done:
      progress.finish(f.states);
      return f;
    case Solve::stopped:
      raise_set(VX_HERE);
    case Solve::over_cap:
      // Past the cap is no error here: rank keeps going with the next unit, while solve turns it
      // into StateCapError.
      return std::nullopt;
    case Solve::no_convergence:
      // Leaves the switch for the refusal below, the one case no branch returns or raises from.
      break;
  }
  VX_REFUSE(PyExc_RuntimeError,
            "the exact solve of base_unit %R did not settle; use simulate() for this "
            "setting",
            base_unit);
}

// Raised as the module's own state_cap_error, with the place of the caller unless one is given.
[[noreturn]] void refuse_past_cap(PyObject* base_unit, unsigned long long state_cap,
                                  SourcePlace where = VX_CALLER) {
  refuse(where, g_analysis_frame.state.state_cap_error,
         "base_unit %R reaches more than %llu states (state_cap), too many to solve "
         "exactly here; use simulate() for a Monte Carlo estimate with its "
         "interval, or pass a larger state_cap",
         base_unit, state_cap);
}

// The exact figures of one setting; raises StateCapError for one past the cap.
ExactFigures solve(const Checked& c, PyObject* base_unit) {
  std::optional<ExactFigures> f = solve_within_cap(c, base_unit);
  if (!f) refuse_past_cap(base_unit, c.state_cap);
  return std::move(*f);
}

Ref exact_result(const ExactFigures& f, double ceiling) {
  // The fields go in the order of kExactFields, from 0 to 9.
  Ref result = VX_NEW(PyStructSequence_New(g_analysis_frame.state.exact_result));
  const PercentRange range = host_estimate_range(f.p_goal);
  Ref distribution = VX_NEW(PyTuple_New(static_cast<Py_ssize_t>(f.final_balances.size())));
  for (size_t i = 0; i < f.final_balances.size(); ++i) {
    const FinalBalance& b = f.final_balances[i];
    // PyTuple_SET_ITEM takes over the reference, hence the release.
    PyTuple_SET_ITEM(distribution.get(), static_cast<Py_ssize_t>(i),
                     pair_of(b.balance, b.probability).release());
    // Millions of pairs take a while: Ctrl-C is heard while they are made too.
    if (i % 65536 == 65535) VX_OK(PyErr_CheckSignals());
  }
  set_field(result.get(), 0, float_of(f.p_goal));
  set_field(result.get(), 1, float_of(f.p_loss_limit));
  set_field(result.get(), 2, float_of(f.p_table_limit));
  set_field(result.get(), 3, float_of(f.expected_final_balance));
  set_field(result.get(), 4, float_of(f.expected_spins));
  set_field(result.get(), 5, float_of(f.expected_staked));
  set_field(result.get(), 6, VX_NEW(PyLong_FromUnsignedLongLong(f.states)));
  set_field(result.get(), 7, std::move(distribution));
  set_field(result.get(), 8, pair_of(range.low, range.high));
  set_field(result.get(), 9, float_of(ceiling));
  return result;
}

}  // namespace

void make_names() {
  Names& n = g_analysis_frame.state.names;
// Each entry of VX_ANALYSIS_NAMES expands to one intern_once of its member with its text.
#define VX_MAKE_NAME(member, text) intern_once(n.member, text);
  VX_ANALYSIS_NAMES(VX_MAKE_NAME)
#undef VX_MAKE_NAME
}

// The nullptr pair ends the list, as PyStructSequence needs.
PyStructSequence_Field kExactFields[] = {
    {"p_goal", "chance that the final balance reaches initial_balance + goal"},
    {"p_loss_limit", "chance that the loss test ended the session"},
    {"p_table_limit", "chance that the table-limit test ended the session"},
    {"expected_final_balance", "expected balance at the end of the session"},
    {"expected_spins", "expected number of spins played"},
    {"expected_staked", "expected total of the stakes played"},
    {"states", "reachable states (balance, high-water mark, stake), stopped ones included"},
    {"final_balance_distribution", "(balance, probability) pairs in ascending balance"},
    {"host_estimate_range",
     "central 95% range, in percent, of the figure Vantorix_Percentage shows"},
    {"ceiling", "L / (G + L): the chance of the goal no strategy can pass in a game at most fair"},
    {nullptr, nullptr},
};
// The count leaves out the terminating pair.
extern const int kExactFieldCount = static_cast<int>(std::size(kExactFields)) - 1;

PyStructSequence_Field kSimulationFields[] = {
    {"p_goal", "share of the sessions that reached the goal"},
    {"low", "lower end of the Wilson 95% interval"},
    {"high", "upper end of the Wilson 95% interval"},
    {"sessions", "sessions played"},
    {"reached_goal", "sessions that reached the goal"},
    {nullptr, nullptr},
};

PyObject* exact(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.exact", [&] {
    PyObject* a[9];
    const KeywordsHeld held = bind(kExact, names(), args, kwargs, a);
    PyObject *base_unit = a[0], *initial_balance = a[1], *goal = a[2], *max_loss = a[3];
    Checked c = check(initial_balance, goal, max_loss, {a[4], a[5], a[6], a[7], a[8]});
    set_unit(c.setting, base_unit);
    // The ceiling is computed from the same checked setting as the solve.
    return exact_result(solve(c, base_unit), ceiling(c.setting));
  });
}

PyObject* rank(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.rank", [&] {
    PyObject* a[9];
    const KeywordsHeld held = bind(kRank, names(), args, kwargs, a);
    PyObject *units = a[0], *initial_balance = a[1], *goal = a[2], *max_loss = a[3];
    // Checked once for all units and copied for each one below.
    const Checked c = check(initial_balance, goal, max_loss, {a[4], a[5], a[6], a[7], a[8]});
    // A tuple: the comparisons run user code, which must not be able to empty it.
    Ref tuple = VX_NEW(PySequence_Tuple(units));
    const Py_ssize_t n = PyTuple_GET_SIZE(tuple.get());
    if (n == 0) {
      VX_REFUSE(PyExc_ValueError, "units must hold at least one base unit");
    }
    std::vector<Candidate> candidates;
    std::vector<size_t> past_cap;
    for (Py_ssize_t i = 0; i < n; ++i) {
      // Checked once every 65,536 units.
      if (i % 65536 == 65535) VX_OK(PyErr_CheckSignals());
      PyObject* unit = PyTuple_GET_ITEM(tuple.get(), i);  // borrowed, the tuple holds it
      // The host's filter, on the figures as passed.
      const bool fits = compare(unit, goal, Py_LE) && compare(unit, initial_balance, Py_LE) &&
                        compare(unit, max_loss, Py_LE);
      // Each unit plays the shared checked figures with its own base unit.
      Checked one = c;
      // Converted before the filter, so a bool or non-number unit is refused even when it fails
      // the filter.
      const NativeFigure u = amount(unit, "base unit");
      one.setting.base_unit = u.value;
      one.setting.base_unit_is_int = u.is_int;
      // A filtered-out unit, or one whose base stake rounds to 0, stays a candidate, unsimulated
      // with chance 0, so indices match the tuple.
      if (!fits || !(base_stake(one.setting) > 0)) {
        candidates.push_back({false, 0.0});
        continue;
      }
      const std::optional<ExactFigures> f = solve_within_cap(one, unit);
      // Indices are pushed in ascending order, which the binary_search below relies on.
      if (!f) past_cap.push_back(static_cast<size_t>(i));
      // A unit past the cap counts as simulated, with chance 0 in its place.
      candidates.push_back({true, f ? f->p_goal : 0.0});
    }
    // Each pick chance depends on every candidate's chance: one unknown leaves
    // them all unknown.
    const std::vector<double> picks =
        past_cap.empty() ? pick_chances(candidates) : std::vector<double>();
    std::vector<size_t> order;
    for (size_t i = 0; i < candidates.size(); ++i) {
      // Only simulated units that were solved are ranked; filtered-out units get no row at all.
      if (candidates[i].simulated && !std::binary_search(past_cap.begin(), past_cap.end(), i)) {
        order.push_back(i);
      }
    }
    // Descending by chance of the goal; stable_sort keeps equal chances in the order the units
    // were passed.
    std::stable_sort(order.begin(), order.end(), [&](size_t left, size_t right) {
      return candidates[left].p_goal > candidates[right].p_goal;
    });
    Ref ranking = VX_NEW(PyList_New(0));
    // Each row is (unit, chance of the goal, pick chance), the unit taken from the tuple that
    // holds it.
    auto add_row = [&](size_t i, Ref p, Ref pick) {
      Ref row = VX_NEW(PyTuple_Pack(3, PyTuple_GET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i)),
                                    p.get(), pick.get()));
      append(ranking.get(), row.get());
    };
    for (size_t i : order) {
      add_row(i, float_of(candidates[i].p_goal),
              picks.empty() ? Ref::borrow(Py_None) : float_of(picks[i]));
    }
    // Units past the cap come last, in the order passed, with None for both figures.
    for (size_t i : past_cap) add_row(i, Ref::borrow(Py_None), Ref::borrow(Py_None));
    return ranking;
  });
}

PyObject* simulate(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.simulate", [&] {
    PyObject* a[10];
    const KeywordsHeld held = bind(kSimulate, names(), args, kwargs, a);
    PyObject *base_unit = a[0], *initial_balance = a[1], *goal = a[2], *max_loss = a[3];
    PyObject *sessions = a[4], *seed = a[5];
    // The state_cap slot stays null: simulate takes no cap, so check keeps the default.
    const VariantArgs v = {a[6], a[7], a[8], nullptr, a[9]};
    for (auto [given, name] : {std::pair{sessions, "sessions"}, std::pair{seed, "seed"}}) {
      if (!given) {
        VX_REFUSE(PyExc_TypeError, "simulate() missing required keyword argument '%s'", name);
      }
    }
    Checked c = check(initial_balance, goal, max_loss, v);
    set_unit(c.setting, base_unit);
    // At least 1 session, so the share below never divides by 0 sessions asked.
    const unsigned long long count = positive_count(sessions, "sessions");
    // A bool passes PyLong_Check and seeds as its int.
    if (!PyLong_Check(seed)) {
      VX_REFUSE(PyExc_TypeError, "seed must be an int, not %.200s", Py_TYPE(seed)->tp_name);
    }
    const std::vector<uint32_t> key = seed_key(seed);
    SimulatedFigures f;
    PyProgress progress(c.progress, kQuietSpins);
    const Solve status = progress.released([&] {
      return simulate_sessions(c.setting, count, key.data(), static_cast<int>(key.size()),
                               &progress, f);
    });
    if (status != Solve::done) raise_set(VX_HERE);
    progress.finish(f.spins);
    // The Wilson 95% interval of the sessions that reached the goal out of those played.
    const Interval interval = wilson_interval(f.reached_goal, f.sessions);
    Ref result = VX_NEW(PyStructSequence_New(g_analysis_frame.state.simulation_result));
    // The share is reached_goal over sessions played, e.g. 412 of 1000 gives 0.412.
    set_field(result.get(), 0,
              float_of(static_cast<double>(f.reached_goal) / static_cast<double>(f.sessions)));
    set_field(result.get(), 1, float_of(interval.low));
    set_field(result.get(), 2, float_of(interval.high));
    set_field(result.get(), 3, VX_NEW(PyLong_FromUnsignedLongLong(f.sessions)));
    set_field(result.get(), 4, VX_NEW(PyLong_FromUnsignedLongLong(f.reached_goal)));
    return result;
  });
}

PyObject* pick_chances_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.host_pick_chances", [&] {
    PyObject* p_goals;
    const KeywordsHeld held = bind(kPickChances, names(), args, kwargs, &p_goals);
    // A tuple: a chance's __float__ is user code, which must not be able to empty it.
    Ref tuple = VX_NEW(PySequence_Tuple(p_goals));
    std::vector<Candidate> candidates;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(tuple.get()); ++i) {
      if (i % 65536 == 65535) VX_OK(PyErr_CheckSignals());
      PyObject* p = PyTuple_GET_ITEM(tuple.get(), i);  // borrowed, the tuple holds it
      // None marks a candidate without a chance, as rank gives one that was filtered out.
      if (p == Py_None) {
        candidates.push_back({false, 0.0});
        continue;
      }
      // A non-float's __float__ runs here, which is why the items were first copied into a tuple.
      const double d = PyFloat_AsDouble(p);
      if (d == -1.0 && PyErr_Occurred()) raise_set(VX_HERE);
      // The negated test also refuses NaN.
      if (!(d >= 0 && d <= 1)) {
        VX_REFUSE(PyExc_ValueError, "a chance must lie between 0 and 1, got %R", p);
      }
      candidates.push_back({true, d});
    }
    const std::vector<double> picks = pick_chances(candidates);
    // The list is sized up front and each slot filled once; PyList_SET_ITEM takes over the
    // reference.
    Ref out = VX_NEW(PyList_New(static_cast<Py_ssize_t>(picks.size())));
    for (size_t i = 0; i < picks.size(); ++i) {
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), float_of(picks[i]).release());
    }
    return out;
  });
}

PyObject* estimate_range_entry(PyObject*, PyObject* arg) noexcept {
  return guarded("vantorix_analysis.host_estimate_range", [&] {
    const double p = PyFloat_AsDouble(arg);
    if (p == -1.0 && PyErr_Occurred()) raise_set(VX_HERE);
    // NaN is refused as well, since neither comparison passes it.
    if (!(p >= 0 && p <= 1)) {
      VX_REFUSE(PyExc_ValueError, "p_goal must lie between 0 and 1, got %R", arg);
    }
    const PercentRange range = host_estimate_range(p);
    return pair_of(range.low, range.high);
  });
}

// The checks of exact without the solve: None means the setting is playable.
PyObject* check_setting(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.check_setting", [&] {
    PyObject* a[9];
    const KeywordsHeld held = bind(kCheckSetting, names(), args, kwargs, a);
    Checked c = check(a[1], a[2], a[3], {a[4], a[5], a[6], a[7], a[8]});
    set_unit(c.setting, a[0]);
    return Ref::borrow(Py_None);
  });
}

namespace {

// Nine names: a[2] and a[3] are the grids, a[4] to a[8] the VariantArgs in field order.
const Signature<Names> kFrontier = {
    "frontier",
    Wording::python,
    4,
    5,
    {&Names::base_unit, &Names::initial_balance, &Names::goals, &Names::losses, &Names::mode,
     &Names::la_partage, &Names::max_half_bet, &Names::state_cap, &Names::progress}};

const Signature<Names> kCheckGrid = {
    "check_grid", Wording::python, 2, 0, {&Names::goals, &Names::losses}};

// A grid as passed: its items, kept for the rows, and their figures.
struct Grid {
  // A tuple, so later __repr__ or callback code cannot change the items the rows hand back.
  Ref items;  // a tuple: user code (a __repr__, a callback) must not be able to empty it
  Figures figures;
};

// `name` ("goals") holds at most kMostFrontierCells amounts, none negative, in
// ascending order, each above the last. It is read item by item, so that an
// endless iterable is refused at the cap.
Grid grid_of(PyObject* given, const char* name) {
  // Steals the result even when null; the null case is handled just below.
  Ref iterator = Ref::steal(PyObject_GetIter(given));
  if (!iterator) {
    // Only a TypeError, meaning not iterable, is replaced by this message; any other error from
    // iter() is raised as it is.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) raise_set(VX_HERE);
    PyErr_Clear();
    VX_REFUSE(PyExc_TypeError, "%s must be an iterable of amounts, not %.200s", name,
              Py_TYPE(given)->tp_name);
  }
  Ref items = VX_NEW(PyList_New(0));
  size_t count = 0;
  // PyIter_Next gives null both at the end and on an error; the check after the loop tells the two
  // apart.
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    // Counted before appending, so an endless iterable stops at item kMostFrontierCells + 1.
    if (++count > kMostFrontierCells) {
      VX_REFUSE(PyExc_ValueError,
                "%s holds more than %zu amounts, the most cells a frontier computes at once", name,
                kMostFrontierCells);
    }
    append(items.get(), item.get());
  }
  if (PyErr_Occurred()) raise_set(VX_HERE);
  Grid g{VX_NEW(PyList_AsTuple(items.get())), {}};
  const Py_ssize_t n = PyTuple_GET_SIZE(g.items.get());
  if (n == 0) {
    VX_REFUSE(PyExc_ValueError, "%s must hold at least one amount", name);
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyTuple_GET_ITEM(g.items.get(), i);  // borrowed, the tuple holds it
    // Messages name the item by its place, e.g. "goals[2]".
    const std::string shown = std::string(name) + "[" + std::to_string(i) + "]";
    const NativeFigure f = money(item, shown.c_str());
    // Strictly ascending: 10 after 10 is refused as much as 5 after 10.
    if (i > 0 && !(f.value > g.figures.values.back())) {
      VX_REFUSE(PyExc_ValueError,
                "%s must be in ascending order, each above the last: %s %R follows %R", name,
                shown.c_str(), item, PyTuple_GET_ITEM(g.items.get(), i - 1));
    }
    g.figures.values.push_back(f.value);
    g.figures.are_ints.push_back(f.is_int);
  }
  return g;
}

// Every cell is a row of nine figures: the grid is refused before any solve
// when its rows would not fit in memory beside their solves.
void refuse_too_many_cells(const Grid& goals, const Grid& losses) {
  const size_t width = goals.figures.values.size(), height = losses.figures.values.size();
  // Each grid holds at most kMostFrontierCells items, but the product is the count of rows: e.g.
  // 10 goals by 10 losses makes 100 cells.
  if (width * height <= kMostFrontierCells) return;
  VX_REFUSE(PyExc_ValueError,
            "the frontier of %zu goals by %zu loss limits has %zu cells, more than the %zu it "
            "computes at once: with %zu goals at most %zu loss limits fit",
            width, height, width * height, kMostFrontierCells, width, kMostFrontierCells / width);
}

// A borrowed reference; the grid's tuple keeps it alive.
PyObject* item_of(const Grid& g, size_t i) {
  return PyTuple_GET_ITEM(g.items.get(), static_cast<Py_ssize_t>(i));
}

// Pointing to the grid's first loss limits that fit, or to a smaller largest
// goal. A count from below (`solved` false) knows only that the loss limits
// past `losses_fit` cannot fit; solves know which do.
[[noreturn]] void refuse_grid(const Grid& goals, const Grid& losses, unsigned long long cap,
                              size_t losses_fit, bool solved) {
  PyObject* largest_goal = item_of(goals, goals.figures.values.size() - 1);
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
  raise_set(VX_HERE);
}

Ref frontier_row(const Grid& goals, const Grid& losses, size_t loss, size_t goal,
                 const FrontierCell& cell) {
  Ref row = VX_NEW(PyStructSequence_New(g_analysis_frame.state.frontier_row));
  const GoalFigures& f = cell.figures;
  // The goal and loss limit as passed, borrowed from their grids for SetItem to take.
  set_field(row.get(), 0, Ref::borrow(item_of(goals, goal)));
  set_field(row.get(), 1, Ref::borrow(item_of(losses, loss)));
  set_field(row.get(), 2, float_of(f.p_goal));
  set_field(row.get(), 3, float_of(f.p_loss_limit));
  set_field(row.get(), 4, float_of(f.p_table_limit));
  // The expected result comes from the cell, not from GoalFigures.
  set_field(row.get(), 5, float_of(cell.expected_result));
  set_field(row.get(), 6, float_of(f.expected_spins));
  set_field(row.get(), 7, float_of(f.expected_staked));
  set_field(row.get(), 8, float_of(cell.ceiling));
  return row;
}

}  // namespace

PyStructSequence_Field kFrontierFields[] = {
    {"goal", "the goal, as passed"},
    {"max_loss", "the loss limit, as passed"},
    {"p_goal", "chance that the final balance reaches initial_balance + goal"},
    {"p_loss_limit", "chance that the loss test ended the session"},
    {"p_table_limit", "chance that the table-limit test ended the session"},
    {"expected_result", "expected final balance less the start"},
    {"expected_spins", "expected number of spins played"},
    {"expected_staked", "expected total of the stakes played"},
    {"ceiling", "L / (G + L): the chance of the goal no strategy can pass in a game at most fair"},
    {nullptr, nullptr},
};
// The count leaves out the terminating pair.
extern const int kFrontierFieldCount = static_cast<int>(std::size(kFrontierFields)) - 1;

PyObject* check_grid(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.check_grid", [&] {
    PyObject* a[2];
    const KeywordsHeld held = bind(kCheckGrid, names(), args, kwargs, a);
    const Grid goals = grid_of(a[0], "goals");
    const Grid losses = grid_of(a[1], "losses");
    refuse_too_many_cells(goals, losses);
    return Ref::borrow(Py_None);
  });
}

PyObject* frontier(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.frontier", [&] {
    PyObject* a[9];
    const KeywordsHeld held = bind(kFrontier, names(), args, kwargs, a);
    PyObject *base_unit = a[0], *initial_balance = a[1];
    const Grid goals = grid_of(a[2], "goals");
    const Grid losses = grid_of(a[3], "losses");
    refuse_too_many_cells(goals, losses);
    Checked c = check(initial_balance, item_of(goals, goals.figures.values.size() - 1),
                      item_of(losses, 0), {a[4], a[5], a[6], a[7], a[8]});
    set_unit(c.setting, base_unit);
    PyProgress progress(c.progress, kQuietStates);
    const FrontierCount count = progress.released([&] {
      return fewest_frontier_states(c.setting, goals.figures, losses.figures, c.state_cap,
                                    &progress);
    });
    // The error that stopped the count is already set.
    if (count.stopped) raise_set(VX_HERE);
    // A lower bound past the cap means the full solve would pass it too.
    if (count.fewest > c.state_cap) {
      refuse_grid(goals, losses, c.state_cap, count.losses_fit, false);
    }
    std::vector<FrontierCell> cells;
    const FrontierSolve solved = progress.released([&] {
      return solve_frontier(c.setting, goals.figures, losses.figures, c.state_cap, &progress,
                            cells);
    });
    // Each case but done raises; none falls through.
    switch (solved.status) {
      case Solve::done:
        break;
      case Solve::stopped:
        raise_set(VX_HERE);
      case Solve::over_cap:
        refuse_grid(goals, losses, c.state_cap, solved.losses_solved, true);
      case Solve::no_convergence:
        VX_REFUSE(PyExc_RuntimeError,
                  "the exact solve of the loss limit %R did not settle; use simulate() for "
                  "this setting",
                  item_of(losses, solved.losses_solved));
    }
    progress.finish(solved.states);
    const size_t width = goals.figures.values.size();
    Ref rows = VX_NEW(PyList_New(0));
    for (size_t i = 0; i < cells.size(); ++i) {
      // With width goals per loss limit, cell i is loss limit i / width at goal i % width: with 4
      // goals, cell 9 is loss 2, goal 1.
      append(rows.get(), frontier_row(goals, losses, i / width, i % width, cells[i]).get());
    }
    return rows;
  });
}

}  // namespace vx::analysis
