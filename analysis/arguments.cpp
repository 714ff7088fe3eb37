// The analysis's arguments checked and named: a refusal names the parameter,
// as the caller wrote it, before any work.
#include "analysis/arguments.hpp"

#include "bets/native_arith.hpp"
#include "common/calls.hpp"

#include <climits>
#include <string>

namespace vx::analysis {
namespace {

// Only the "Conservative" mode plays the recovery stake, as live play does, and
// every other mode of the host's plays none: the analysis knows "Conservative"
// and "Aggressive" (kModes), so that a typo never turns the recovery stake off.
bool plays_recovery(PyObject* mode) {
  if (!PyUnicode_Check(mode)) {
    VX_REFUSE(PyExc_TypeError, "mode must be a str, not %.200s", Py_TYPE(mode)->tp_name);
  }
  for (const Mode& known : kModes) {
    if (PyUnicode_CompareWithASCIIString(mode, known.name) == 0) return known.recovery;
  }
  VX_REFUSE(PyExc_ValueError,
            "mode %R is not a mode the analysis knows: 'Conservative' plays the recovery "
            "stake, 'Aggressive' plays none (as every other mode does in live play)",
            mode);
}

}  // namespace

// A bool is no amount (nor a count): True would play as 1.
NativeFigure amount(PyObject* v, const char* name) {
  if (PyBool_Check(v)) refuse_not_int_or_float(name, v, Shown::type);
  const NativeFigure f = classify_figure(v, kNativeLimit);
  switch (f.kind) {
    case NativeFigure::Kind::native:
      break;
    case NativeFigure::Kind::not_number:
      refuse_not_int_or_float(name, v, Shown::type);
    case NativeFigure::Kind::not_finite:
      refuse_not_finite(PyExc_ValueError, name, v);
    case NativeFigure::Kind::outside:
      refuse_outside_exact_range(PyExc_ValueError, name, v);
  }
  return f;
}

// An amount of money: the analysis plays no negative balance, goal or limit.
NativeFigure money(PyObject* v, const char* name) {
  const NativeFigure f = amount(v, name);
  if (f.value < 0) refuse_negative(PyExc_ValueError, name, v);
  return f;
}

unsigned long long positive_count(PyObject* v, const char* name) {
  if (!PyLong_Check(v) || PyBool_Check(v)) {
    VX_REFUSE(PyExc_TypeError, "%s must be an int, not %.200s", name, Py_TYPE(v)->tp_name);
  }
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(v, &overflow);
  if (n == -1 && PyErr_Occurred()) raise_set(VX_HERE);
  if (overflow > 0) {
    VX_REFUSE(PyExc_ValueError, "%s %R is too large: at most %lld", name, v, LLONG_MAX);
  }
  if (overflow < 0 || n < 1) {
    VX_REFUSE(PyExc_ValueError, "%s must be a positive int, got %R", name, v);
  }
  return static_cast<unsigned long long>(n);
}

void set_unit(Setting& s, PyObject* base_unit) {
  const NativeFigure u = amount(base_unit, "base_unit");
  s.base_unit = u.value;
  s.base_unit_is_int = u.is_int;
  const double stake = base_stake(s);
  if (!(stake > 0)) {
    Ref shown = u.is_int ? VX_NEW(PyLong_FromDouble(stake)) : VX_NEW(PyFloat_FromDouble(stake));
    refuse_base_stake(PyExc_ValueError, base_unit, shown.get());
  }
}

Checked check(PyObject* initial_balance, PyObject* goal, PyObject* max_loss, const VariantArgs& v) {
  Checked c;
  Setting& s = c.setting;
  const NativeFigure ib = money(initial_balance, "initial_balance");
  const NativeFigure gl = money(goal, "goal");
  const NativeFigure ml = money(max_loss, "max_loss");
  s.initial_balance = ib.value;
  s.initial_balance_is_int = ib.is_int;
  s.goal = gl.value;
  s.goal_is_int = gl.is_int;
  s.max_loss = ml.value;
  s.max_loss_is_int = ml.is_int;
  if (v.mode) s.variant.recovery = plays_recovery(v.mode);
  if (v.la_partage) s.variant.la_partage = truth_of_flag(v.la_partage, "la_partage");
  if (v.max_half_bet && v.max_half_bet != Py_None) {
    const NativeFigure limit = money(v.max_half_bet, "max_half_bet");
    s.variant.table_limit = TableLimit::fixed;
    s.max_half_bet = limit.value;
    s.max_half_bet_is_int = limit.is_int;
  }
  if (v.state_cap) c.state_cap = positive_count(v.state_cap, "state_cap");
  c.workers = default_workers();
  if (v.workers && v.workers != Py_None) {
    const unsigned long long n = positive_count(v.workers, "workers");
    if (n > kMostWorkers) {
      VX_REFUSE(PyExc_ValueError, "workers %R is too many: at most %u", v.workers, kMostWorkers);
    }
    c.workers = static_cast<unsigned>(n);
  }
  if (v.progress && v.progress != Py_None) {
    if (!PyCallable_Check(v.progress)) {
      VX_REFUSE(PyExc_TypeError, "progress must be callable or None, not %.200s",
                Py_TYPE(v.progress)->tp_name);
    }
    c.progress = v.progress;
  }
  return c;
}

// `name` ("goals") holds at most kMostFrontierCells amounts, none negative, in
// ascending order, each above the last. It is read item by item, so that an
// endless iterable is refused at the cap.
Grid grid_of(PyObject* given, const char* name) {
  Ref iterator = Ref::steal(PyObject_GetIter(given));
  if (!iterator) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) raise_set(VX_HERE);
    PyErr_Clear();
    VX_REFUSE(PyExc_TypeError, "%s must be an iterable of amounts, not %.200s", name,
              Py_TYPE(given)->tp_name);
  }
  Ref items = VX_NEW(PyList_New(0));
  size_t count = 0;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    if (++count > kMostFrontierCells) {
      VX_REFUSE(PyExc_ValueError,
                "%s holds more than %zu amounts, the most cells a frontier computes at once", name,
                kMostFrontierCells);
    }
    append(items.get(), item.get());
  }
  if (PyErr_Occurred()) raise_set(VX_HERE);
  Grid g{VX_NEW(PyList_AsTuple(items.get())), {}};
  const Py_ssize_t n = PyTuple_GET_SIZE(g.items.get());
  if (n == 0) {
    VX_REFUSE(PyExc_ValueError, "%s must hold at least one amount", name);
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyTuple_GET_ITEM(g.items.get(), i);  // borrowed, the tuple holds it
    const std::string shown = std::string(name) + "[" + std::to_string(i) + "]";
    const NativeFigure f = money(item, shown.c_str());
    if (i > 0 && !(f.value > g.figures.values.back())) {
      VX_REFUSE(PyExc_ValueError,
                "%s must be in ascending order, each above the last: %s %R follows %R", name,
                shown.c_str(), item, PyTuple_GET_ITEM(g.items.get(), i - 1));
    }
    g.figures.values.push_back(f.value);
    g.figures.are_ints.push_back(f.is_int);
  }
  return g;
}

// Every cell is a row of nine figures: the grid is refused before any solve
// when its rows would not fit in memory beside their solves.
void refuse_too_many_cells(const Grid& goals, const Grid& losses) {
  const size_t width = goals.figures.values.size(), height = losses.figures.values.size();
  if (width * height <= kMostFrontierCells) return;
  VX_REFUSE(PyExc_ValueError,
            "the frontier of %zu goals by %zu loss limits has %zu cells, more than the %zu it "
            "computes at once: with %zu goals at most %zu loss limits fit",
            width, height, width * height, kMostFrontierCells, width, kMostFrontierCells / width);
}

PyObject* item_of(const Grid& g, size_t i) {
  return PyTuple_GET_ITEM(g.items.get(), static_cast<Py_ssize_t>(i));
}

bool truth_of_flag(PyObject* v, const char* name) {
  if (!PyBool_Check(v)) VX_REFUSE(PyExc_TypeError, "%s must be True or False, got %R", name, v);
  return v == Py_True;
}

StateFigures state_of(const Setting& setting, PyObject* balance, PyObject* high, PyObject* stake) {
  const NativeFigure b = money(balance, "balance");
  const NativeFigure h = money(high, "high");
  const NativeFigure s = amount(stake, "stake");
  // A session keeps its stake in cents: one that rounds to no cent lays nothing.
  if (!(s.value >= 0.005)) {
    VX_REFUSE(PyExc_ValueError, "stake must be at least a cent, got %R", stake);
  }
  if (b.value > h.value) {
    VX_REFUSE(PyExc_ValueError,
              "balance %R is above the high %R: a session's high is its highest balance so far",
              balance, high);
  }
  const Bounds bounds = bounds_of(setting);
  if (h.value < bounds.start) {
    VX_REFUSE(PyExc_ValueError,
              "high %R is below the start %R: a session's high starts at its initial balance", high,
              VX_NEW(PyFloat_FromDouble(bounds.start)).get());
  }
  return {b.value, h.value, s.value, b.is_int, h.is_int, s.is_int};
}

// The 32-bit words of |seed|, lowest first, as random.seed takes an int: the
// bytes of int.to_bytes, at the interpreter's own speed. |seed| is taken by
// int's own __abs__, as random.seed takes it, not by a subclass's.
std::vector<uint32_t> seed_key(PyObject* seed) {
  Ref magnitude = VX_NEW(PyLong_Type.tp_as_number->nb_absolute(seed));
  Ref bits = call_method(magnitude.get(), names().bit_length);
  const size_t bit_count = PyLong_AsSize_t(bits.get());
  if (bit_count == static_cast<size_t>(-1) && PyErr_Occurred()) raise_set(VX_HERE);
  const size_t words = bit_count == 0 ? 1 : (bit_count - 1) / 32 + 1;
  Ref length = VX_NEW(PyLong_FromSize_t(4 * words));
  Ref bytes = call_method(magnitude.get(), names().to_bytes, {length.get(), names().little});
  const auto* b = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(bytes.get()));
  std::vector<uint32_t> key(words);
  for (size_t i = 0; i < words; ++i, b += 4) {
    key[i] = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  return key;
}

}  // namespace vx::analysis
