// get_ranges: the dozen bet and the rest of the played half of a range choice.
#include "common/calls.hpp"
#include "common/guard.hpp"
#include "strategy/entry_points.hpp"
#include "strategy/globals.hpp"

namespace vx {
namespace {

Ref number_list(long first, long last) {
  Ref list = VX_NEW(PyList_New(last - first + 1));
  for (long v = first; v <= last; ++v) {
    PyList_SET_ITEM(list.get(), v - first, VX_NEW(PyLong_FromLong(v)).release());  // steals
  }
  return list;
}

}  // namespace

PyObject* get_ranges(PyObject*, PyObject* option) noexcept {
  return guarded("Vantorix.get_ranges", [&] {
    if (option == Py_None) return Ref::borrow(Py_None);
    long big_first, big_last, small_first, small_last;
    if (equals(option, texts().low)) {
      big_first = 1, big_last = 12, small_first = 13, small_last = 18;
    } else if (equals(option, texts().high)) {
      big_first = 25, big_last = 36, small_first = 19, small_last = 24;
    } else {
      return Ref::borrow(Py_None);
    }
    Ref big = number_list(big_first, big_last);
    Ref small = number_list(small_first, small_last);
    return VX_NEW(PyTuple_Pack(2, big.get(), small.get()));
  });
}

}  // namespace vx
