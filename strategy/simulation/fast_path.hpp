// The fast path of the simulator, the estimate and the search: taken only when
// it provably gives the generic path's results, and continuing the
// interpreter's own generator.
//
// VANTORIX_FAST_PATH, read at load, holds words separated by commas that take
// a slower way, for the tests and the benchmark; the results, the draws and
// the generator's state are the same on every way:
//   scalar    the portable generator kernels even where AVX2 runs
//   getstate  the generator handed over through its getstate and setstate
//   previous  the fast path as it was: Amount arithmetic, the scalar
//             generator, and getstate and setstate
#pragma once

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

// Plays `sessions` sessions natively on the default generator, taken at the
// start and given back at the end (and around each signal check); the number
// that reached the goal. The figures are the unrounded arguments, already
// checked playable. Throws PyErrSet.
long fast_path_sessions_reached(const FastPathFigures& figures, long sessions);

}  // namespace vx
