// ceil_to_precision: a value rounded up to a whole multiple of a precision, then
// to ten decimals (which removes the binary noise of the product).
#include "common/binder.hpp"
#include "common/guard.hpp"
#include "strategy/entry_points.hpp"
#include "strategy/generic_arith.hpp"

namespace vx {
namespace {

const Signature<Texts> kSignature = {
    "ceil_to_precision", Wording::host, 2, 0, {&Texts::value, &Texts::precision}};

Ref ceil_to(PyObject* module, PyObject* value, PyObject* precision) {
  if (VX_OK(PyObject_RichCompareBool(precision, numbers().zero, Py_EQ))) {
    PyErr_SetObject(builtins().value_error, texts().precision_zero);
    raise_set(VX_HERE);
  }
  Ref q = VX_NEW(PyNumber_TrueDivide(value, precision));
  Ref ceil = global_attr(module, texts().math, texts().ceil);
  PyObject* args[] = {q.get()};
  Ref n = VX_NEW(PyObject_Vectorcall(ceil.get(), args, 1, nullptr));
  Ref m = VX_NEW(PyNumber_Multiply(n.get(), precision));
  return GenericArith::round10(m);
}

}  // namespace

PyObject* ceil_to_precision(PyObject* module, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("Vantorix.ceil_to_precision", [&] {
    PyObject* a[2];
    const KeywordsHeld held = bind(kSignature, texts(), args, kwargs, a);
    return ceil_to(module, a[0], a[1]);
  });
}

}  // namespace vx
