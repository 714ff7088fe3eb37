// The analysis's result types, each described by one table of fields: a field's
// name, its doc and how its value is made from the figures, in the order of the
// struct sequence.
#pragma once

#include "analysis/core/chain.hpp"
#include "analysis/core/frontier.hpp"
#include "analysis/core/monte_carlo.hpp"
#include "common/ref.hpp"

namespace vx::analysis {

// What each result is made from.
struct ExactResultOf {
  const ExactFigures& figures;
  double ceiling;
};
struct SimulationResultOf {
  const SimulatedFigures& figures;
};
struct FrontierRowOf {
  PyObject* goal;  // borrowed: the goal and the loss limit as passed
  PyObject* max_loss;
  const FrontierCell& cell;
};

// Makes the three types and adds them to the module (ExactResult,
// SimulationResult, FrontierRow); a load that failed halfway keeps what it made.
void add_result_types(PyObject* module);  // throws PyErrSet

Ref exact_result(const ExactResultOf& of);  // throws PyErrSet
Ref simulation_result(const SimulationResultOf& of);
Ref frontier_row(const FrontierRowOf& of);

// (a, b) as two floats.
Ref pair_of(double a, double b);

}  // namespace vx::analysis
