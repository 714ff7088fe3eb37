// Classifying a Python number for native arithmetic, and the refusal texts.
#include "common/figures.hpp"

#include <cmath>

namespace vx {

NativeFigure classify_figure(PyObject* v, double limit) {
  // Starts as not_number with value 0.0, so anything neither int nor float is returned unchanged
  // by the final else.
  NativeFigure f{NativeFigure::Kind::not_number, 0.0, false, false};
  if (PyLong_Check(v)) {
    f.is_int = true;
    // A bool passes PyLong_Check but not the exact check, so True counts as an int that is not
    // plain.
    f.plain = PyLong_CheckExact(v) != 0;
    int overflow = 0;
    // An int outside long long sets overflow to 1 or -1 and n to -1 with no error, so only a set
    // error means failure.
    const long long n = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (n == -1 && PyErr_Occurred()) raise_set(VX_HERE);
    f.value = static_cast<double>(n);
    if (overflow) {
      // The int is rounded to a double; one beyond a double's range raises OverflowError, which is
      // cleared and replaced by an infinity of its sign, so 10**400 is outside any finite limit.
      f.value = PyLong_AsDouble(v);
      if (f.value == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) raise_set(VX_HERE);
        PyErr_Clear();
        f.value = overflow > 0 ? HUGE_VAL : -HUGE_VAL;
      }
    }
  } else if (PyFloat_Check(v)) {
    f.plain = PyFloat_CheckExact(v) != 0;
    f.value = PyFloat_AS_DOUBLE(v);
    // NaN and infinities return before the limit test, so they are never native or outside.
    if (!std::isfinite(f.value)) {
      f.kind = NativeFigure::Kind::not_finite;
      return f;
    }
  } else {
    return f;
  }
  // A magnitude equal to the limit is still native: with limit 100, -100 is native and 100.5 is
  // outside.
  f.kind = std::fabs(f.value) <= limit ? NativeFigure::Kind::native : NativeFigure::Kind::outside;
  return f;
}

void refuse_not_int_or_float(const char* name, PyObject* value, Shown shown, SourcePlace where) {
  if (shown == Shown::value) {
    PyErr_Format(PyExc_TypeError, "%s must be an int or a float, got %R", name, value);
  } else {
    PyErr_Format(PyExc_TypeError, "%s must be an int or a float, not %.200s", name,
                 Py_TYPE(value)->tp_name);
  }
  raise_set(where);
}

void refuse_not_finite(PyObject* value_error, const char* name, PyObject* value,
                       SourcePlace where) {
  refuse(where, value_error, "%s must be a finite number, got %R", name, value);
}

void refuse_beyond_float(PyObject* value_error, const char* name, SourcePlace where) {
  refuse(where, value_error, "%s is an int beyond a float's range", name);
}

void refuse_outside_exact_range(PyObject* value_error, const char* name, PyObject* value,
                                SourcePlace where) {
  refuse(where, value_error,
         "%s %R is outside the range of the exact analysis (at most 2**36 in magnitude)", name,
         value);
}

void refuse_negative(PyObject* value_error, const char* name, PyObject* value, SourcePlace where) {
  refuse(where, value_error, "%s must not be negative, got %R", name, value);
}

void refuse_base_stake(PyObject* value_error, PyObject* base_unit, PyObject* base_stake,
                       SourcePlace where) {
  refuse(where, value_error,
         "base_unit %R gives a base stake round(3 * base_unit, 2) of %R; the base stake "
         "must be a positive amount",
         base_unit, base_stake);
}

}  // namespace vx
