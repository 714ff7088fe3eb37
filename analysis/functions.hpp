// The functions of vantorix_analysis._exact and the types of their results.
#pragma once

#include "common/module_frame.hpp"

#include <structseq.h>

namespace vx::analysis {

// The module's state, owned by its frame: its result types, made at load.
struct AnalysisState {
  PyTypeObject* exact_result = nullptr;
  PyTypeObject* simulation_result = nullptr;
};

extern ModuleFrameWith<AnalysisState> g_analysis_frame;  // analysis/module.cpp

extern PyStructSequence_Field kExactFields[];
extern PyStructSequence_Field kSimulationFields[];

// exact(base_unit, initial_balance, goal, max_loss, *, mode, la_partage,
//       max_half_bet, state_cap, progress)
PyObject* exact(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// rank(units, initial_balance, goal, max_loss, *, the same keywords)
PyObject* rank(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// simulate(base_unit, initial_balance, goal, max_loss, *, sessions, seed, mode,
//          la_partage, max_half_bet, progress)
PyObject* simulate(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// host_pick_chances(p_goals): None for a candidate the host's filter drops.
PyObject* pick_chances_entry(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// host_estimate_range(p_goal)
PyObject* estimate_range_entry(PyObject* module, PyObject* p_goal) noexcept;

}  // namespace vx::analysis
