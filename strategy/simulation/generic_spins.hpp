// Spins drawn through the module's `random` binding, looked up at every draw so
// that a replaced generator or randint is honoured.
#pragma once

#include "bets/bet_rules.hpp"
#include "strategy/globals.hpp"

namespace vx {

class GenericSpins {
 public:
  explicit GenericSpins(PyObject* module) : module_(module) {}

  Hit next() {
    // A randint of native code runs no bytecode, so nothing else would hear Ctrl-C.
    if (++unchecked_ % 64 == 0) VX_OK(PyErr_CheckSignals());
    Ref randint = global_attr(module_, texts().random, texts().randint);
    PyObject* args[] = {numbers().zero, numbers().last_number};
    Ref r = VX_NEW(PyObject_Vectorcall(randint.get(), args, 2, nullptr));
    return classify(r.get());
  }

 private:
  // In the low half, then in its dozen, with the interpreter's comparisons for a
  // draw that is not a plain int.
  static Hit classify(PyObject* r) {
    if (PyLong_CheckExact(r)) {
      int overflow = 0;
      const long v = PyLong_AsLongAndOverflow(r, &overflow);
      if (v == -1 && PyErr_Occurred()) raise_set(VX_HERE);
      return overflow ? Hit::miss : low_hit(v);
    }
    auto between = [r](PyObject* lo, PyObject* hi) {
      return VX_OK(PyObject_RichCompareBool(lo, r, Py_LE)) &&
             VX_OK(PyObject_RichCompareBool(r, hi, Py_LE));
    };
    if (!between(numbers().one, numbers().low_last)) return Hit::miss;
    return between(numbers().one, numbers().low_dozen_last) ? Hit::dozen : Hit::rest_of_half;
  }

  PyObject* module_;  // borrowed
  unsigned unchecked_ = 0;
};

}  // namespace vx
