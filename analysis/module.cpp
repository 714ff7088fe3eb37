// The vantorix_analysis._exact extension module: its result types and its
// functions, loaded through the shared module frame.
#include "analysis/functions.hpp"
#include "common/module_frame.hpp"

namespace vx::analysis {
namespace {

PyMethodDef kFunctions[] = {
    {"exact", VX_METHOD(exact), METH_VARARGS | METH_KEYWORDS,
     "The exact figures of one setting, solved over every reachable state."},
    {"rank", VX_METHOD(rank), METH_VARARGS | METH_KEYWORDS,
     "The units the host's filter passes, best exact chance first, with the chance that the "
     "host's search picks each."},
    {"simulate", VX_METHOD(simulate), METH_VARARGS | METH_KEYWORDS,
     "A native Monte Carlo of the same rules on a generator of its own, with a Wilson 95% "
     "interval."},
    {"host_pick_chances", VX_METHOD(pick_chances_entry), METH_VARARGS | METH_KEYWORDS,
     "For exact chances in the host's order (None for a unit its filter drops), the chance "
     "that its search picks each."},
    {"host_estimate_range", estimate_range_entry, METH_O,
     "The central 95% range, in percent, of a 1000-session estimate of a chance."},
    {"frontier", VX_METHOD(frontier), METH_VARARGS | METH_KEYWORDS,
     "frontier(base_unit, initial_balance, goals, losses, *, mode='Conservative', "
     "la_partage=False, max_half_bet=None, state_cap=50000000, progress=None)\n--\n\n"
     "The exact figures of every goal of goals at every loss limit of losses, a FrontierRow "
     "each, loss limit by loss limit in ascending order, each with its goals in ascending "
     "order. One solve per loss limit gives every goal; state_cap bounds the states of all "
     "the solves together, and a grid that a count from below puts past it is refused before "
     "any solve."},
    {nullptr, nullptr, 0, nullptr},
};

PyStructSequence_Desc kExactDesc = {"vantorix_analysis.ExactResult",
                                    "The exact figures of one setting.", kExactFields,
                                    kExactFieldCount};
PyStructSequence_Desc kFrontierDesc = {"vantorix_analysis.FrontierRow",
                                       "The exact figures of one goal at one loss limit.",
                                       kFrontierFields, kFrontierFieldCount};
PyStructSequence_Desc kSimulationDesc = {"vantorix_analysis.SimulationResult",
                                         "A Monte Carlo estimate with its interval.",
                                         kSimulationFields, 5};

void add_type(PyObject* module, const char* name, PyStructSequence_Desc* desc,
              PyTypeObject*& type) {
  if (!type) {
    type = PyStructSequence_NewType(desc);
    if (!type) raise_set(VX_HERE);
  }
  VX_OK(PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type)));
}

void load(PyObject* module) {
  make_names();
  AnalysisState& s = g_analysis_frame.state;
  add_type(module, "ExactResult", &kExactDesc, s.exact_result);
  add_type(module, "SimulationResult", &kSimulationDesc, s.simulation_result);
  add_type(module, "FrontierRow", &kFrontierDesc, s.frontier_row);
  Ref module_name = VX_NEW(PyModule_GetNameObject(module));
  bind_functions(module, kFunctions, module_name.get());
}

}  // namespace

ModuleFrameWith<AnalysisState> g_analysis_frame({"vantorix_analysis._exact", load,
                                                 "init vantorix_analysis", false});

}  // namespace vx::analysis

PyMODINIT_FUNC PyInit__exact(void) { return vx::analysis::g_analysis_frame.init(); }
