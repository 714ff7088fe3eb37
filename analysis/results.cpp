// The result types of vantorix_analysis._exact, one table of fields each.
#include "analysis/results.hpp"

#include "analysis/core/host_figures.hpp"
#include "analysis/state.hpp"

#include <structseq.h>

#include <string>
#include <vector>

namespace vx::analysis {
namespace {

// A Field is one column of a result type. Its name and doc describe the struct sequence, and value
// builds the item from the C++ result. Its place in its table is the item's index in the tuple.
template <class Of>
struct Field {
  const char* name;
  const char* doc;
  Ref (*value)(const Of&);  // throws PyErrSet
};

// Both helpers wrap a number in a new Python object, and each has the checks of VX_NEW.
Ref float_of(double d) { return VX_NEW(PyFloat_FromDouble(d)); }
Ref count_of(uint64_t n) { return VX_NEW(PyLong_FromUnsignedLongLong(n)); }

// Millions of pairs take a while: Ctrl-C is heard while they are made too.
Ref distribution_of(const std::vector<FinalBalance>& finals) {
  // The result is a tuple of (balance, probability) pairs, one per final balance, built in the
  // order of finals.
  Ref pairs = VX_NEW(PyTuple_New(static_cast<Py_ssize_t>(finals.size())));
  for (size_t i = 0; i < finals.size(); ++i) {
    PyTuple_SET_ITEM(pairs.get(), static_cast<Py_ssize_t>(i),
                     pair_of(finals[i].balance, finals[i].probability).release());
    // Signals are checked once every 65536 pairs, so a very large distribution can still be
    // interrupted.
    if (i % 65536 == 65535) VX_OK(PyErr_CheckSignals());
  }
  return pairs;
}

// The same doc serves ExactResult and FrontierRow. For example, G = 100 and L = 50 give a ceiling
// of 50 / 150, about 0.333.
constexpr const char* kCeilingDoc =
    "L / (G + L): the chance of the goal no strategy can pass in a game at most fair";

// The table order is the tuple order of ExactResult. Most items are read from r.figures, the cost
// items from r.costs, and ceiling from r.ceiling.
const Field<ExactResultOf> kExactFields[] = {
    {"p_goal", "chance that the final balance reaches initial_balance + goal",
     [](const ExactResultOf& r) { return float_of(r.figures.p_goal); }},
    {"p_loss_limit", "chance that the loss test ended the session",
     [](const ExactResultOf& r) { return float_of(r.figures.p_loss_limit); }},
    {"p_table_limit", "chance that the table-limit test ended the session",
     [](const ExactResultOf& r) { return float_of(r.figures.p_table_limit); }},
    {"expected_final_balance", "expected balance at the end of the session",
     [](const ExactResultOf& r) { return float_of(r.figures.expected_final_balance); }},
    {"expected_spins", "expected number of spins played",
     [](const ExactResultOf& r) { return float_of(r.figures.expected_spins); }},
    {"expected_staked", "expected total of the stakes played",
     [](const ExactResultOf& r) { return float_of(r.figures.expected_staked); }},
    {"states", "reachable states (balance, high-water mark, stake), stopped ones included",
     [](const ExactResultOf& r) { return count_of(r.figures.states); }},
    {"final_balance_distribution", "(balance, probability) pairs in ascending balance",
     [](const ExactResultOf& r) { return distribution_of(r.figures.final_balances); }},
    {"host_estimate_range",
     "central 95% range, in percent, of the figure Vantorix_Percentage shows",
     [](const ExactResultOf& r) {
       // The range is worked out from p_goal here, each time a result is built. It is not read
       // from the figures.
       const PercentRange range = host_estimate_range(r.figures.p_goal);
       return pair_of(range.low, range.high);
     }},
    {"ceiling", kCeilingDoc, [](const ExactResultOf& r) { return float_of(r.ceiling); }},
    {"expected_result", "expected final balance less the start",
     [](const ExactResultOf& r) { return float_of(r.costs.expected_result); }},
    {"mean_loss_when_missed",
     "mean final balance less the start when the goal is missed (below 0: a loss); None when "
     "it never is",
     [](const ExactResultOf& r) {
       // This item is None whenever r.costs.has_missed is false. The same pattern, with
       // has_reached, gives mean_gain_when_reached below.
       return r.costs.has_missed ? float_of(r.costs.mean_loss_when_missed) : Ref::borrow(Py_None);
     }},
    {"mean_gain_when_reached",
     "mean final balance less the start when the goal is reached; None when it never is",
     [](const ExactResultOf& r) {
       return r.costs.has_reached ? float_of(r.costs.mean_gain_when_reached) : Ref::borrow(Py_None);
     }},
    {"worst_result", "lowest final balance less the start with a positive chance",
     [](const ExactResultOf& r) { return float_of(r.costs.worst_result); }},
    {"expected_rounding",
     "expected total that rounding payouts and refunds to cents adds over a session: "
     "expected_result = -edge * expected_staked + expected_rounding",
     [](const ExactResultOf& r) { return float_of(r.figures.expected_rounding); }},
};

// Each SimulationResult item is derived from two counts. For example, 412 goals in 1000 sessions
// give p_goal 0.412. low and high each call wilson_interval on the same counts.
const Field<SimulationResultOf> kSimulationFields[] = {
    {"p_goal", "share of the sessions that reached the goal",
     [](const SimulationResultOf& r) {
       return float_of(static_cast<double>(r.figures.reached_goal) /
                       static_cast<double>(r.figures.sessions));
     }},
    {"low", "lower end of the Wilson 95% interval",
     [](const SimulationResultOf& r) {
       return float_of(wilson_interval(r.figures.reached_goal, r.figures.sessions).low);
     }},
    {"high", "upper end of the Wilson 95% interval",
     [](const SimulationResultOf& r) {
       return float_of(wilson_interval(r.figures.reached_goal, r.figures.sessions).high);
     }},
    {"sessions", "sessions played",
     [](const SimulationResultOf& r) { return count_of(r.figures.sessions); }},
    {"reached_goal", "sessions that reached the goal",
     [](const SimulationResultOf& r) { return count_of(r.figures.reached_goal); }},
};

// goal and max_loss are the Python objects the caller gave, not converted values, so each row
// shows exactly what was passed.
const Field<FrontierRowOf> kFrontierFields[] = {
    {"goal", "the goal, as passed", [](const FrontierRowOf& r) { return Ref::borrow(r.goal); }},
    {"max_loss", "the loss limit, as passed",
     [](const FrontierRowOf& r) { return Ref::borrow(r.max_loss); }},
    {"p_goal", "chance that the final balance reaches initial_balance + goal",
     [](const FrontierRowOf& r) { return float_of(r.cell.figures.p_goal); }},
    {"p_loss_limit", "chance that the loss test ended the session",
     [](const FrontierRowOf& r) { return float_of(r.cell.figures.p_loss_limit); }},
    {"p_table_limit", "chance that the table-limit test ended the session",
     [](const FrontierRowOf& r) { return float_of(r.cell.figures.p_table_limit); }},
    {"expected_result", "expected final balance less the start",
     [](const FrontierRowOf& r) { return float_of(r.cell.expected_result); }},
    {"expected_spins", "expected number of spins played",
     [](const FrontierRowOf& r) { return float_of(r.cell.figures.expected_spins); }},
    {"expected_staked", "expected total of the stakes played",
     [](const FrontierRowOf& r) { return float_of(r.cell.figures.expected_staked); }},
    {"ceiling", kCeilingDoc, [](const FrontierRowOf& r) { return float_of(r.cell.ceiling); }},
};

// ExposureRow items are read directly from one Rung of the ladder.
const Field<Rung> kExposureRowFields[] = {
    {"stake", "the base stake times 2 ** k", [](const Rung& r) { return float_of(r.stake); }},
    {"half_bet", "round(2 * stake / 3, 2): the bet the table limit looks at",
     [](const Rung& r) { return float_of(r.half_bet); }},
    {"p_reach", "chance that a session lays a stake of at least this one",
     [](const Rung& r) { return float_of(r.p_reach); }},
};

// exposure_rows is declared ahead of its definition because kExposureFields refers to it, while
// its body needs make(), which is defined further down.
Ref exposure_rows(const Ladder& ladder);

// The rungs item is itself a tuple of ExposureRow, built by exposure_rows from l.rungs.
const Field<Ladder> kExposureFields[] = {
    {"rungs", "an ExposureRow for each doubling of the base stake up to the loss limit",
     [](const Ladder& l) { return exposure_rows(l); }},
    {"p_table_limit", "chance that the table-limit test ended the session",
     [](const Ladder& l) { return float_of(l.p_table_limit); }},
};

// Each ReplayRow combines one replayed state (spin, balance, high, stake) with the figures of its
// own solve (r.rest).
const Field<ReplayRowOf> kReplayFields[] = {
    {"spin", "spins settled before this state",
     [](const ReplayRowOf& r) { return count_of(r.spin); }},
    {"balance", "the balance", [](const ReplayRowOf& r) { return float_of(r.state.balance); }},
    {"high", "the high-water mark", [](const ReplayRowOf& r) { return float_of(r.state.high); }},
    {"stake", "the next stake", [](const ReplayRowOf& r) { return float_of(r.state.stake); }},
    {"p_goal", "chance of the goal from here",
     [](const ReplayRowOf& r) { return float_of(r.rest.p_goal); }},
    {"p_loss_limit", "chance that the loss test ends the session from here",
     [](const ReplayRowOf& r) { return float_of(r.rest.p_loss_limit); }},
    {"expected_final_balance", "expected balance at the end, from here",
     [](const ReplayRowOf& r) { return float_of(r.rest.expected_final_balance); }},
};

// Every UnitRow item is an object the caller has already built, None included. The row only
// borrows each one into its slot.
const Field<UnitRowOf> kUnitFields[] = {
    {"unit", "the base unit, as passed", [](const UnitRowOf& r) { return Ref::borrow(r.unit); }},
    {"p_goal", "exact chance of the goal; None past the state cap",
     [](const UnitRowOf& r) { return Ref::borrow(r.p_goal); }},
    {"host_pick_chance", "chance that the host's search picks this unit; None when unknown",
     [](const UnitRowOf& r) { return Ref::borrow(r.host_pick_chance); }},
    {"result", "the unit's ExactResult: what a session with it costs; None past the state cap",
     [](const UnitRowOf& r) { return Ref::borrow(r.result); }},
};

// Unlike the other tables, PlanRow's plan item is a new string made from a C string.
const Field<PlanRowOf> kPlanFields[] = {
    {"plan", "\"Vantorix\", \"bold play\" or \"flat bets\"",
     [](const PlanRowOf& r) { return VX_NEW(PyUnicode_FromString(r.plan)); }},
    {"p_goal", "chance that the final balance reaches initial_balance + goal",
     [](const PlanRowOf& r) { return float_of(r.p_goal); }},
    {"p_loss_limit", "chance that the plan could lay no stake above the loss floor",
     [](const PlanRowOf& r) { return float_of(r.p_loss_limit); }},
    {"expected_result", "expected final balance less the start",
     [](const PlanRowOf& r) { return float_of(r.expected_result); }},
    {"expected_spins", "expected number of spins played",
     [](const PlanRowOf& r) { return float_of(r.expected_spins); }},
    {"expected_staked", "expected total of the stakes played",
     [](const PlanRowOf& r) { return float_of(r.expected_staked); }},
};

// A type is described and created only while its state pointer is null. Later calls only add the
// existing type to the module. The field list ends with the {nullptr, nullptr} entry that
// PyStructSequence requires.
template <class Of, size_t N>
void add_type(PyObject* module, const char* name, const char* doc, const Field<Of> (&fields)[N],
              PyTypeObject*& type) {
  if (!type) {
    std::vector<PyStructSequence_Field> described;
    for (const Field<Of>& f : fields) described.push_back({f.name, f.doc});
    described.push_back({nullptr, nullptr});
    const std::string full_name = std::string("vantorix_analysis.") + name;
    // n_in_sequence is N, so every field of the table is part of the tuple and can be reached by
    // index as well as by name.
    PyStructSequence_Desc desc = {full_name.c_str(), doc, described.data(), static_cast<int>(N)};
    type = PyStructSequence_NewType(&desc);
    if (!type) raise_set(VX_HERE);
  }
  VX_OK(PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type)));
}

// Item i is set from field i's value, in table order. PyStructSequence_SetItem steals the
// reference, hence release().
template <class Of, size_t N>
Ref make(PyTypeObject* type, const Field<Of> (&fields)[N], const Of& of) {
  Ref result = VX_NEW(PyStructSequence_New(type));
  for (size_t i = 0; i < N; ++i) {
    PyStructSequence_SetItem(result.get(), static_cast<Py_ssize_t>(i),
                             fields[i].value(of).release());
  }
  return result;
}

// This builds a tuple with one ExposureRow per rung, in the order of ladder.rungs, using the type
// kept in the state.
Ref exposure_rows(const Ladder& ladder) {
  Ref rows = VX_NEW(PyTuple_New(static_cast<Py_ssize_t>(ladder.rungs.size())));
  for (size_t i = 0; i < ladder.rungs.size(); ++i) {
    PyTuple_SET_ITEM(
        rows.get(), static_cast<Py_ssize_t>(i),
        make(g_analysis_frame.state.exposure_row, kExposureRowFields, ladder.rungs[i]).release());
  }
  return rows;
}

}  // namespace

// The pair is two new floats packed into a 2-tuple. PyTuple_Pack takes its own references, and x
// and y drop theirs when they go out of scope.
Ref pair_of(double a, double b) {
  Ref x = float_of(a), y = float_of(b);
  return VX_NEW(PyTuple_Pack(2, x.get(), y.get()));
}

// This registers all eight result types under fixed names. The type pointers kept in the state are
// what exact_result and the other builders below use.
void add_result_types(PyObject* module) {
  AnalysisState& s = g_analysis_frame.state;
  add_type(module, "ExactResult", "The exact figures of one setting.", kExactFields,
           s.exact_result);
  add_type(module, "SimulationResult", "A Monte Carlo estimate with its interval.",
           kSimulationFields, s.simulation_result);
  add_type(module, "FrontierRow", "The exact figures of one goal at one loss limit.",
           kFrontierFields, s.frontier_row);
  add_type(module, "ExposureRow", "A stake of the exposure ladder and the chance of laying it.",
           kExposureRowFields, s.exposure_row);
  add_type(module, "Exposure", "How large a session's stakes grow.", kExposureFields, s.exposure);
  add_type(module, "ReplayRow", "A state of a played session and its chances from there.",
           kReplayFields, s.replay_row);
  add_type(module, "UnitRow", "A base unit of rank(..., results=True) and what it costs.",
           kUnitFields, s.unit_row);
  add_type(module, "PlanRow", "A plan's exact figures at a setting.", kPlanFields, s.plan_row);
}

// Each builder below pairs one type from the state with its field table.
Ref exact_result(const ExactResultOf& of) {
  return make(g_analysis_frame.state.exact_result, kExactFields, of);
}

Ref simulation_result(const SimulationResultOf& of) {
  return make(g_analysis_frame.state.simulation_result, kSimulationFields, of);
}

Ref frontier_row(const FrontierRowOf& of) {
  return make(g_analysis_frame.state.frontier_row, kFrontierFields, of);
}

Ref exposure_result(const Ladder& ladder) {
  return make(g_analysis_frame.state.exposure, kExposureFields, ladder);
}

Ref replay_row(const ReplayRowOf& of) {
  return make(g_analysis_frame.state.replay_row, kReplayFields, of);
}

Ref unit_row(const UnitRowOf& of) { return make(g_analysis_frame.state.unit_row, kUnitFields, of); }

Ref plan_row(const PlanRowOf& of) { return make(g_analysis_frame.state.plan_row, kPlanFields, of); }

}  // namespace vx::analysis
