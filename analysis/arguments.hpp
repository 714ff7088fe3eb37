// The analysis's arguments as native figures, each refused by its name: amounts,
// counts, the variant's keywords, a grid of amounts, and a seed.
#pragma once

#include "analysis/core/frontier.hpp"
#include "analysis/state.hpp"
#include "common/figures.hpp"

#include <cstdint>
#include <vector>

namespace vx::analysis {

// Within the native range doubles carry every amount of a session exactly.
NativeFigure amount(PyObject* v, const char* name);
// An amount of money: the analysis plays no negative balance, goal or limit.
NativeFigure money(PyObject* v, const char* name);
unsigned long long positive_count(PyObject* v, const char* name);

// The keywords every function takes after the four figures; each borrowed, null
// when not given.
struct VariantArgs {
  PyObject* mode = nullptr;
  PyObject* la_partage = nullptr;
  PyObject* max_half_bet = nullptr;
  PyObject* state_cap = nullptr;
  PyObject* progress = nullptr;
  PyObject* workers = nullptr;
};

struct Checked {
  Setting setting;
  unsigned long long state_cap = kDefaultStateCap;
  PyObject* progress = nullptr;  // borrowed from the bound arguments; null for none
  unsigned workers = 1;          // the threads a solve may use
};

// The start, goal, loss limit and variant; the base unit comes with set_unit.
Checked check(PyObject* initial_balance, PyObject* goal, PyObject* max_loss, const VariantArgs& v);
// The base unit, refused unless its base stake is positive.
void set_unit(Setting& s, PyObject* base_unit);

// A grid as passed: its items, kept for the rows, and their figures.
struct Grid {
  Ref items;  // a tuple: user code (a __repr__, a callback) must not be able to empty it
  Figures figures;
};

// `name` ("goals") holds at most kMostFrontierCells amounts, none negative, in
// ascending order, each above the last.
Grid grid_of(PyObject* given, const char* name);
// Refuses a grid whose rows would not fit in memory beside their solves.
void refuse_too_many_cells(const Grid& goals, const Grid& losses);
// The i-th item of a grid, borrowed from it.
PyObject* item_of(const Grid& g, size_t i);

// A keyword that is True or False, refused by name otherwise.
bool truth_of_flag(PyObject* v, const char* name);

// A state of a session: balance, high and stake as money, the stake positive,
// the balance at most the high, the high at least the setting's start (a high
// is never below it). Named as the keywords are.
StateFigures state_of(const Setting& setting, PyObject* balance, PyObject* high, PyObject* stake);

// The 32-bit words of |seed|, lowest first, as random.seed takes an int.
std::vector<uint32_t> seed_key(PyObject* seed);

}  // namespace vx::analysis
