// The one classifier from a Python number to a native figure, and the refusals
// of figures, each text written once for every module.
#pragma once

#include "common/ref.hpp"

#include <limits>

namespace vx {

// The largest finite float: as a limit, it refuses only the ints that no float
// can hold.
constexpr double kFloatRange = std::numeric_limits<double>::max();

struct NativeFigure {
  enum class Kind {
    native,      // an int or a float within the limit
    not_finite,  // a float that is NaN or infinite
    outside,     // an int or a finite float beyond the limit
    not_number,  // neither an int nor a float
  };
  Kind kind;
  double value;  // the number as a double (exact for ints within 2^53), ±inf
                 // for an int no float holds
  bool is_int;   // an int, a bool included
  bool plain;    // exactly an int or a float: neither a subclass nor a bool
};

// `v` as native arithmetic can take it, its magnitude bounded by `limit`. Throws
// PyErrSet only when the interpreter itself fails.
NativeFigure classify_figure(PyObject* v, double limit);

// How a value of the wrong type is shown: live play shows the value, the
// analysis its type.
enum class Shown { value, type };

// TypeError: "<name> must be an int or a float, got <repr>" (or "not <type>").
[[noreturn]] void refuse_not_int_or_float(const char* name, PyObject* value, Shown shown,
                                          SourcePlace where = VX_CALLER);

// The ValueErrors, raised as `value_error`: the strategy raises the built-in
// ValueError as it was at load.
[[noreturn]] void refuse_not_finite(PyObject* value_error, const char* name, PyObject* value,
                                    SourcePlace where = VX_CALLER);
[[noreturn]] void refuse_beyond_float(PyObject* value_error, const char* name,
                                      SourcePlace where = VX_CALLER);
[[noreturn]] void refuse_outside_exact_range(PyObject* value_error, const char* name,
                                             PyObject* value, SourcePlace where = VX_CALLER);
// Only the analysis refuses negative amounts: the host contract plays them.
[[noreturn]] void refuse_negative(PyObject* value_error, const char* name, PyObject* value,
                                  SourcePlace where = VX_CALLER);
[[noreturn]] void refuse_base_stake(PyObject* value_error, PyObject* base_unit,
                                    PyObject* base_stake, SourcePlace where = VX_CALLER);

}  // namespace vx
