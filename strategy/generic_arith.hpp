// The interpreter's generic number arithmetic, as one of the two arithmetics the
// bet rules run over. Values are owned references to the host's number objects,
// so ints stay ints, true division gives floats and round is the built-in one.
#pragma once

#include "common/calls.hpp"
#include "strategy/globals.hpp"

namespace vx {

class GenericArith {
 public:
  using Value = Ref;

  explicit GenericArith(PyObject* module) : module_(module) {}

  static Value copy(const Value& v) { return v.copy(); }

  static Value round2(const Value& x) { return round_to(x, numbers().two); }
  static Value round2_of_cents(const Value& x) { return round2(x); }
  static Value round10(const Value& x) { return round_to(x, numbers().ten); }
  static Value mul(const Value& a, const Value& b) {
    return VX_NEW(PyNumber_Multiply(a.get(), b.get()));
  }
  static Value div(const Value& a, const Value& b) {
    return VX_NEW(PyNumber_TrueDivide(a.get(), b.get()));
  }
  static Value add(const Value& a, const Value& b) {
    return VX_NEW(PyNumber_Add(a.get(), b.get()));
  }
  static Value sub(const Value& a, const Value& b) {
    return VX_NEW(PyNumber_Subtract(a.get(), b.get()));
  }
  static bool lt(const Value& a, const Value& b) { return compare(a.get(), b.get(), Py_LT); }
  static bool le(const Value& a, const Value& b) { return compare(a.get(), b.get(), Py_LE); }
  static bool gt(const Value& a, const Value& b) { return compare(a.get(), b.get(), Py_GT); }
  static bool ge(const Value& a, const Value& b) { return compare(a.get(), b.get(), Py_GE); }

  // Through the module's namespace, so a replaced ceil_to_precision is honoured.
  Value ceil_to_precision(const Value& value, const Value& precision) const {
    Ref f = global(module_, texts().ceil_to_precision);
    PyObject* args[] = {value.get(), precision.get()};
    return VX_NEW(PyObject_Vectorcall(f.get(), args, 2, nullptr));
  }

  // Whether x is a finite number: ints always, floats by their value, other
  // number types by x - x == 0 (false for their NaNs and infinities).
  static bool finite(const Value& x);

  static Value round_to(const Value& x, PyObject* digits) {
    PyObject* args[] = {x.get(), digits};
    return VX_NEW(PyObject_Vectorcall(builtins().round, args, 2, nullptr));
  }

 private:
  PyObject* module_;  // borrowed: the module outlives every call
};

inline bool GenericArith::finite(const Value& x) {
  if (PyLong_Check(x.get())) return true;
  if (PyFloat_Check(x.get())) return Py_IS_FINITE(PyFloat_AS_DOUBLE(x.get()));
  Value zero = sub(x, x);
  return equals(zero.get(), numbers().zero);
}

}  // namespace vx
