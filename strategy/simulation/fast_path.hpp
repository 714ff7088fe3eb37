// The fast path of the simulator, the estimate and the search: taken only when
// it provably gives the generic path's results, and continuing the
// interpreter's own generator.
#pragma once

#include "bets/mt19937.hpp"
#include "common/ref.hpp"

namespace vx {

// base_unit, initial_balance, goal, max_loss as doubles, and which were ints.
struct FastPathFigures {
  double value[4];
  bool is_int[4];
};

// Remembers, at load, the bindings the fast path stands in for. Bindings that
// are not the interpreter's own (an attribute missing) just keep every call
// generic. Any other error (an interrupt, a MemoryError) fails the load, which
// keeps nothing captured and is made again at the next import.
void capture_fast_path_originals(PyObject* module);  // throws PyErrSet

// The four figures as doubles when all are plain ints or floats in the range
// where double arithmetic equals the interpreter's; false otherwise.
bool fast_path_figures(PyObject* const* figures, FastPathFigures& out);

// Whether `random` (with its randint chain on the default generator), math.ceil,
// ceil_to_precision and, when asked, Vantorix_Simulator are still the originals.
bool fast_path_bindings(PyObject* module, bool through_simulator);

// Takes the default generator's state, and gives it back (throw PyErrSet).
void load_generator(Mt19937& mt);
void store_generator(const Mt19937& mt);

// Plays `sessions` sessions natively; the number that reached the goal.
// The figures are the unrounded arguments, already checked playable.
long fast_path_sessions_reached(const FastPathFigures& figures, long sessions, Mt19937& mt);

}  // namespace vx
