// The module's state and the facts its functions share: the interned names, the
// result types, the default cap, the modes the analysis knows, and the most
// cells of a frontier.
#pragma once

#include "common/module_frame.hpp"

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
  X(losses, "losses")                   \
  X(balance, "balance")                 \
  X(high, "high")                       \
  X(stake, "stake")                     \
  X(balances, "balances")               \
  X(results, "results")                 \
  X(workers, "workers")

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
  PyTypeObject* frontier_row = nullptr;
  PyTypeObject* exposure = nullptr;
  PyTypeObject* exposure_row = nullptr;
  PyTypeObject* replay_row = nullptr;
  PyTypeObject* unit_row = nullptr;
  PyTypeObject* plan_row = nullptr;
  PyObject* state_cap_error = nullptr;  // StateCapError, a ValueError
  // threading.main_thread().ident, where the signal handlers run; 0 when it
  // could not be told (every thread then looks at signals).
  unsigned long main_thread = 0;
};

extern ModuleFrameWith<AnalysisState> g_analysis_frame;  // analysis/module.cpp

inline const Names& names() { return g_analysis_frame.state.names; }

// Interns the names; a load that failed halfway keeps what it made.
void make_names();  // throws PyErrSet

// A group being solved takes at most about 140 bytes a state (127 measured at
// 5 million states, its result included), and every group a worker holds counts
// toward the cap: a solve that holds every state of this cap at once still fits
// in 24 GiB, with room for the interpreter. (0.1, 5000, 500, 4500), 126,835,344
// states in groups of at most 26,688, solves within it. The module's
// DEFAULT_STATE_CAP; a macro too, for the docstrings' signatures.
#define VX_DEFAULT_STATE_CAP 150000000
constexpr unsigned long long kDefaultStateCap = VX_DEFAULT_STATE_CAP;

// The most threads one solve is given (workers=).
constexpr unsigned kMostWorkers = 1024;

// The play modes the analysis knows, as the module's MODES.
struct Mode {
  const char* name;
  bool recovery;  // plays the recovery stake
};
constexpr Mode kModes[] = {{"Conservative", true}, {"Aggressive", false}};

// The most cells (goals x loss limits) one frontier computes: each row holds
// nine figures, about 400 bytes, so its rows take about 100 MB at most.
// The module's MOST_FRONTIER_CELLS.
constexpr size_t kMostFrontierCells = 250000;

}  // namespace vx::analysis
