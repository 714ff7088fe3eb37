// Vantorix_Strategy: a live session played on a casino table through the host.
#include "binding.hpp"
#include "boundary.hpp"
#include "entry_points.hpp"

namespace vx {
namespace {

const Signature kSignature = {
    "Vantorix_Strategy",
    11,
    {&Texts::casino, &Texts::table, &Texts::currency, &Texts::base_unit, &Texts::initial_balance,
     &Texts::goal, &Texts::max_loss, &Texts::number, &Texts::to_addr, &Texts::version,
     &Texts::liveStats},
};

}  // namespace

PyObject* Vantorix_Strategy(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("Vantorix.Vantorix_Strategy", [&]() -> Ref {
    PyObject* a[11];
    bind_all_required(kSignature, args, kwargs, a, VX_HERE);
    PyErr_SetString(PyExc_NotImplementedError, "live play is not available yet");
    raise_set(VX_HERE);
  });
}

}  // namespace vx
