// The functions of vantorix_analysis._exact, which the module's table binds.
#pragma once

#include "common/ref.hpp"

namespace vx::analysis {

// exact(base_unit, initial_balance, goal, max_loss, *, mode, la_partage,
//       max_half_bet, state_cap, progress)
PyObject* exact(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// check_setting(the arguments of exact()): refuses them as exact() would, with
// no solve.
PyObject* check_setting(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// rank(units, initial_balance, goal, max_loss, *, the same keywords, results)
PyObject* rank(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// simulate(base_unit, initial_balance, goal, max_loss, *, sessions, seed, mode,
//          la_partage, max_half_bet, progress)
PyObject* simulate(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// host_pick_chances(p_goals): None for a candidate the host's filter drops.
PyObject* pick_chances_entry(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// host_estimate_range(p_goal)
PyObject* estimate_range_entry(PyObject* module, PyObject* p_goal) noexcept;
// frontier(base_unit, initial_balance, goals, losses, *, mode, la_partage,
//          max_half_bet, state_cap, progress)
PyObject* frontier(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// check_grid(goals, losses): refuses them as frontier() would, with no solve.
PyObject* check_grid(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// exposure(base_unit, initial_balance, goal, max_loss, *, the variant's keywords)
PyObject* exposure(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// plans(base_unit, initial_balance, goal, max_loss, *, the variant's keywords)
PyObject* plans(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// chance_from(base_unit, initial_balance, goal, max_loss, *, balance, high, stake,
//             the variant's keywords)
PyObject* chance_from(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
// replay(base_unit, initial_balance, goal, max_loss, balances, *, the variant's keywords)
PyObject* replay(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;

}  // namespace vx::analysis
