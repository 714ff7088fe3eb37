// The result types of vantorix_analysis._exact, one table of fields each.
#include "analysis/results.hpp"

#include "analysis/core/host_figures.hpp"
#include "analysis/state.hpp"

#include <structseq.h>

#include <string>
#include <vector>

namespace vx::analysis {
namespace {

template <class Of>
struct Field {
  const char* name;
  const char* doc;
  Ref (*value)(const Of&);  // throws PyErrSet
};

Ref float_of(double d) { return VX_NEW(PyFloat_FromDouble(d)); }
Ref count_of(uint64_t n) { return VX_NEW(PyLong_FromUnsignedLongLong(n)); }

// Millions of pairs take a while: Ctrl-C is heard while they are made too.
Ref distribution_of(const std::vector<FinalBalance>& finals) {
  Ref pairs = VX_NEW(PyTuple_New(static_cast<Py_ssize_t>(finals.size())));
  for (size_t i = 0; i < finals.size(); ++i) {
    PyTuple_SET_ITEM(pairs.get(), static_cast<Py_ssize_t>(i),
                     pair_of(finals[i].balance, finals[i].probability).release());
    if (i % 65536 == 65535) VX_OK(PyErr_CheckSignals());
  }
  return pairs;
}

constexpr const char* kCeilingDoc =
    "L / (G + L): the chance of the goal no strategy can pass in a game at most fair";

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
       const PercentRange range = host_estimate_range(r.figures.p_goal);
       return pair_of(range.low, range.high);
     }},
    {"ceiling", kCeilingDoc, [](const ExactResultOf& r) { return float_of(r.ceiling); }},
};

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

template <class Of, size_t N>
void add_type(PyObject* module, const char* name, const char* doc, const Field<Of> (&fields)[N],
              PyTypeObject*& type) {
  if (!type) {
    std::vector<PyStructSequence_Field> described;
    for (const Field<Of>& f : fields) described.push_back({f.name, f.doc});
    described.push_back({nullptr, nullptr});
    const std::string full_name = std::string("vantorix_analysis.") + name;
    PyStructSequence_Desc desc = {full_name.c_str(), doc, described.data(), static_cast<int>(N)};
    type = PyStructSequence_NewType(&desc);
    if (!type) raise_set(VX_HERE);
  }
  VX_OK(PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type)));
}

template <class Of, size_t N>
Ref make(PyTypeObject* type, const Field<Of> (&fields)[N], const Of& of) {
  Ref result = VX_NEW(PyStructSequence_New(type));
  for (size_t i = 0; i < N; ++i) {
    PyStructSequence_SetItem(result.get(), static_cast<Py_ssize_t>(i),
                             fields[i].value(of).release());
  }
  return result;
}

}  // namespace

Ref pair_of(double a, double b) {
  Ref x = float_of(a), y = float_of(b);
  return VX_NEW(PyTuple_Pack(2, x.get(), y.get()));
}

void add_result_types(PyObject* module) {
  AnalysisState& s = g_analysis_frame.state;
  add_type(module, "ExactResult", "The exact figures of one setting.", kExactFields,
           s.exact_result);
  add_type(module, "SimulationResult", "A Monte Carlo estimate with its interval.",
           kSimulationFields, s.simulation_result);
  add_type(module, "FrontierRow", "The exact figures of one goal at one loss limit.",
           kFrontierFields, s.frontier_row);
}

Ref exact_result(const ExactResultOf& of) {
  return make(g_analysis_frame.state.exact_result, kExactFields, of);
}

Ref simulation_result(const SimulationResultOf& of) {
  return make(g_analysis_frame.state.simulation_result, kSimulationFields, of);
}

Ref frontier_row(const FrontierRowOf& of) {
  return make(g_analysis_frame.state.frontier_row, kFrontierFields, of);
}

}  // namespace vx::analysis
