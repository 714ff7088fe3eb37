// get_ranges: the dozen bet and the rest of the played half of a range choice.
#include "bets/roulette.hpp"
#include "common/calls.hpp"
#include "common/guard.hpp"
#include "strategy/entry_points.hpp"
#include "strategy/globals.hpp"

namespace vx {
namespace {

Ref number_list(NumberRange range) {
  Ref list = VX_NEW(PyList_New(range.count()));
  for (int v = range.first; v <= range.last; ++v) {
    PyList_SET_ITEM(list.get(), v - range.first, VX_NEW(PyLong_FromLong(v)).release());  // steals
  }
  return list;
}

}  // namespace

PyObject* get_ranges(PyObject*, PyObject* option) noexcept {
  return guarded("Vantorix.get_ranges", [&] {
    if (option == Py_None) return Ref::borrow(Py_None);
    const Half* half;
    if (equals(option, texts().low)) {
      half = &kLowHalf;
    } else if (equals(option, texts().high)) {
      half = &kHighHalf;
    } else {
      return Ref::borrow(Py_None);
    }
    Ref big = number_list(half->dozen);
    Ref small = number_list(half->rest);
    return VX_NEW(PyTuple_Pack(2, big.get(), small.get()));
  });
}

}  // namespace vx
