// exposure(): how large a session's stakes grow at a setting.
#include "analysis/core/exposure.hpp"
#include "analysis/arguments.hpp"
#include "analysis/entry_points.hpp"
#include "analysis/py_progress.hpp"
#include "analysis/results.hpp"
#include "analysis/solves.hpp"
#include "common/binder.hpp"
#include "common/guard.hpp"

namespace vx::analysis {
namespace {

// Ten names in the order exposure reads them from a[], so a[0] is the base unit, a[1] to a[3] the
// figures check takes, and a[4] to a[9] the keywords of the variant, cap, progress and workers.
constexpr Signature<Names> kExposure = {
    "exposure",
    Wording::python,
    4,
    6,
    {&Names::base_unit, &Names::initial_balance, &Names::goal, &Names::max_loss, &Names::mode,
     &Names::la_partage, &Names::max_half_bet, &Names::state_cap, &Names::progress,
     &Names::workers}};

}  // namespace

PyObject* exposure(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("vantorix_analysis.exposure", [&] {
    PyObject* a[10];
    const KeywordsHeld held = bind(kExposure, names(), args, kwargs, a);
    Checked c = check(a[1], a[2], a[3], {a[4], a[5], a[6], a[7], a[8], a[9]});
    // The base unit is set apart from the other figures: set_unit refuses it when round(3 x
    // base_unit, 2) is not positive, e.g. 0.001 gives 0.003, rounded to 0.00.
    set_unit(c.setting, a[0]);
    Ladder ladder;
    PyProgress progress(c.progress, kQuietStates);
    const Solve status = progress.released(
        [&] { return exposure_ladder(c.setting, c.state_cap, &progress, ladder, c.workers); });
    settled(status, a[0], c.state_cap);
    // Reached only once settled has accepted the status; the ladder's state count is what the
    // callback hears last.
    progress.finish(ladder.states);
    return exposure_result(ladder);
  });
}

}  // namespace vx::analysis
