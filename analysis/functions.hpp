// The functions of vantorix_analysis._exact and the types of their results.
#pragma once

#include "common/module_frame.hpp"

#include <structseq.h>

#include <cstddef>

namespace vx::analysis {

// The functions' parameter names, interned once at load. X(member, "text").
#define VX_ANALYSIS_NAMES(X)            \
  X(base_unit, "base_unit")             \
  X(units, "units")                     \
  X(initial_balance, "initial_balance") \
  X(goal, "goal")                       \
  X(max_loss, "max_loss")               \
  X(sessions, "sessions")               \
  X(seed, "seed")                       \
  X(bit_length, "bit_length")           \
  X(to_bytes, "to_bytes")               \
  X(little, "little")                   \
  X(mode, "mode")                       \
  X(la_partage, "la_partage")           \
  X(max_half_bet, "max_half_bet")       \
  X(state_cap, "state_cap")             \
  X(progress, "progress")               \
  X(p_goals, "p_goals")                 \
  X(goals, "goals")                     \
  X(losses, "losses")

struct Names {
#define VX_NAME_MEMBER(member, text) PyObject* member = nullptr;
  VX_ANALYSIS_NAMES(VX_NAME_MEMBER)
#undef VX_NAME_MEMBER
};

// The module's state, owned by its frame: its names and result types, made at load.
struct AnalysisState {
  Names names;
  PyTypeObject* exact_result = nullptr;
  PyTypeObject* simulation_result = nullptr;
  PyObject* state_cap_error = nullptr;  // StateCapError, a ValueError
  PyTypeObject* frontier_row = nullptr;
};

extern ModuleFrameWith<AnalysisState> g_analysis_frame;

// A group being solved takes at most about 350 bytes a state (its vectors at
// twice their size, the index at a quarter full): one group holding every state
// of this cap still fits in 24 GiB, with room for the interpreter. The module's
// DEFAULT_STATE_CAP.
constexpr unsigned long long kDefaultStateCap = 50000000ull;

// The play modes the analysis knows, as the module's MODES.
struct Mode {
  const char* name;
  bool recovery;  // plays the recovery stake
};
constexpr Mode kModes[] = {{"Conservative", true}, {"Aggressive", false}};

// The most cells (goals x loss limits) one frontier computes: each row holds
// nine figures, about 400 bytes, so its rows take about 100 MB at most.
// The module's MOST_FRONTIER_CELLS.
constexpr size_t kMostFrontierCells = 250000;  // analysis/module.cpp

// Interns the names; a load that failed halfway keeps what it made.
void make_names();  // throws PyErrSet

extern PyStructSequence_Field kExactFields[];
extern const int kExactFieldCount;
extern PyStructSequence_Field kSimulationFields[];
extern PyStructSequence_Field kFrontierFields[];
extern const int kFrontierFieldCount;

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
// check_setting(the arguments of exact()): refuses them as exact() would, with
// no solve.
PyObject* check_setting(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// check_grid(goals, losses): refuses them as frontier() would, with no solve.
PyObject* check_grid(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// frontier(base_unit, initial_balance, goals, losses, *, mode, la_partage,
//          max_half_bet, state_cap, progress)
PyObject* frontier(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;

}  // namespace vx::analysis
