// The analysis's result types, each described by one table of fields: a field's
// name, its doc and how its value is made from the figures, in the order of the
// struct sequence.
#pragma once

#include "analysis/core/chain.hpp"
#include "analysis/core/exposure.hpp"
#include "analysis/core/frontier.hpp"
#include "analysis/core/monte_carlo.hpp"
#include "common/ref.hpp"

namespace vx::analysis {

// What each result is made from.
struct ExactResultOf {
  const ExactFigures& figures;
  double ceiling;
  CostFigures costs;
};
struct SimulationResultOf {
  const SimulatedFigures& figures;
};
struct FrontierRowOf {
  PyObject* goal;  // borrowed: the goal and the loss limit as passed
  PyObject* max_loss;
  const FrontierCell& cell;
};

struct ReplayRowOf {
  size_t spin;  // spins settled before this state
  const StateFigures& state;
  const ExactFigures& rest;  // of the rest of the session from it
};
struct PlanRowOf {
  const char* plan;
  double p_goal, p_loss_limit, expected_result, expected_spins, expected_staked;
};
struct UnitRowOf {
  PyObject* unit;  // borrowed, as passed
  PyObject* p_goal;
  PyObject* host_pick_chance;
  PyObject* result;  // an ExactResult, or None past the cap
};

// Makes the types and adds them to the module (ExactResult, SimulationResult,
// FrontierRow, Exposure, ExposureRow, ReplayRow, UnitRow, PlanRow); a load that failed
// halfway keeps what it made.
void add_result_types(PyObject* module);  // throws PyErrSet

// Each throws PyErrSet.
Ref exact_result(const ExactResultOf& of);
Ref simulation_result(const SimulationResultOf& of);
Ref frontier_row(const FrontierRowOf& of);
Ref exposure_result(const Ladder& ladder);
Ref replay_row(const ReplayRowOf& of);
Ref unit_row(const UnitRowOf& of);
Ref plan_row(const PlanRowOf& of);

// (a, b) as two floats.
Ref pair_of(double a, double b);

}  // namespace vx::analysis
