// Vantorix_Optimal_Base_Unit: the host's base unit with the best goal estimate.
#include "common/binder.hpp"
#include "common/calls.hpp"
#include "common/guard.hpp"
#include "strategy/entry_points.hpp"
#include "strategy/prepared_session.hpp"

namespace vx {
namespace {

// Finds the host's best base unit. It binds seven arguments, prints a waiting line, and asks the
// namespace's Spinwright.get_base_units for candidates, passing the first three arguments (casino,
// table, currency). Each candidate that passes passes_filter is scored by the namespace's
// Vantorix_Percentage, and every other candidate scores 0.0. It returns a tuple of the first
// candidate with the highest score and that score.
const Signature<Texts> kSignature = {
    "Vantorix_Optimal_Base_Unit",
    Wording::host,
    7,
    0,
    {&Texts::casino, &Texts::table, &Texts::currency, &Texts::initial_balance, &Texts::goal,
     &Texts::max_loss, &Texts::username},
};

// The candidate fits the session figures (unrounded) and can be played at all.
bool passes_filter(GenericArith& arith, PyObject* base_unit, PyObject* initial_balance,
                   PyObject* goal, PyObject* max_loss) {
  // A candidate above the goal, the initial balance or the max loss is refused before
  // prepare_session is tried, so only candidates that fit those figures are prepared.
  if (!compare(base_unit, goal, Py_LE) || !compare(base_unit, initial_balance, Py_LE) ||
      !compare(base_unit, max_loss, Py_LE)) {
    return false;
  }
  return prepare_session(arith, base_unit, initial_balance, goal, max_loss).unplayable ==
         Unplayable::none;
}

}  // namespace

PyObject* Vantorix_Optimal_Base_Unit(PyObject* module, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("Vantorix.Vantorix_Optimal_Base_Unit", [&] {
    PyObject* a[7];
    const KeywordsHeld held = bind(kSignature, texts(), args, kwargs, a);
    PyObject *initial_balance = a[3], *goal = a[4], *max_loss = a[5], *username = a[6];
    PyObject* line[] = {texts().wait_optimal};
    VX_NEW(PyObject_Vectorcall(builtin_print(), line, 1, nullptr));
    Ref percentages = VX_NEW(PyList_New(0));
    Ref get_base_units = global_attr(module, texts().Spinwright, texts().get_base_units);
    Ref base_units = VX_NEW(PyObject_Vectorcall(get_base_units.get(), a, 3, nullptr));
    Ref iterator = VX_NEW(PyObject_GetIter(base_units.get()));
    GenericArith arith(module);
    // PyIter_Next returns null both at the end and on an error, so the loop stops either way and
    // the check after it tells which one happened.
    while (Ref base_unit = Ref::steal(PyIter_Next(iterator.get()))) {
      Ref estimate;
      if (passes_filter(arith, base_unit.get(), initial_balance, goal, max_loss)) {
        Ref percentage = global(module, texts().Vantorix_Percentage);
        // The trailing Py_True fills already_checked, so Vantorix_Percentage does not print its
        // own waiting line for each candidate.
        PyObject* call[] = {base_unit.get(), initial_balance, goal, max_loss, username, Py_True};
        estimate = VX_NEW(PyObject_Vectorcall(percentage.get(), call, 6, nullptr));
      } else {
        // Scoring a refused candidate 0.0 keeps percentages aligned index for index with the
        // candidates, so the position of the maximum is also the candidate's position.
        estimate = Ref::borrow(numbers().zero_float);
      }
      VX_OK(PyList_Append(percentages.get(), estimate.get()));
    }
    if (PyErr_Occurred()) raise_set(VX_HERE);
    PyObject* max_args[] = {percentages.get()};
    // The built-in max keeps the first of equal maxima, and PySequence_Index finds the first equal
    // element. For example, scores [0.0, 42.5, 42.5] give index 1. With no candidates, max raises
    // on the empty list.
    Ref max_percentage = VX_NEW(PyObject_Vectorcall(builtins().max, max_args, 1, nullptr));
    const Py_ssize_t index = PySequence_Index(percentages.get(), max_percentage.get());
    if (index < 0) raise_set(VX_HERE);
    Ref position = VX_NEW(PyLong_FromSsize_t(index));
    // The winner is fetched by subscripting, so base_units has to support indexing as well as
    // iteration.
    Ref best = VX_NEW(PyObject_GetItem(base_units.get(), position.get()));
    return VX_NEW(PyTuple_Pack(2, best.get(), max_percentage.get()));
  });
}

}  // namespace vx
