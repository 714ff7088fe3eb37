// Constants made at load and the namespace lookups every function goes through.
#include "strategy/globals.hpp"

namespace vx {
namespace {

PyObject* make_int(long v) { return VX_NEW(PyLong_FromLong(v)).release(); }
PyObject* make_float(double v) { return VX_NEW(PyFloat_FromDouble(v)).release(); }
PyObject* make_keyword(PyObject* name) { return VX_NEW(PyTuple_Pack(1, name)).release(); }

}  // namespace

void make_constants() {
  StrategyState& s = strategy_state();
  if (s.constants_made) return;
  // A load that failed halfway keeps what it made; the next one fills the rest.
  Texts& t = s.texts;
#define VX_MAKE_TEXT(member, text) intern_once(t.member, text);
  VX_TEXTS(VX_MAKE_TEXT)
#undef VX_MAKE_TEXT
  Numbers& n = s.numbers;
  const struct {
    PyObject** slot;
    long value;
  } ints[] = {{&n.zero, 0},
              {&n.one, 1},
              {&n.two, 2},
              {&n.three, 3},
              {&n.four, 4},
              {&n.six, 6},
              {&n.seven, 7},
              {&n.ten, 10},
              {&n.low_dozen_last, kLowHalf.dozen.last},
              {&n.low_last, kLowHalf.numbers.last},
              {&n.high_first, kHighHalf.numbers.first},
              {&n.last_number, kLastNumber}};
  for (const auto& i : ints) {
    if (!*i.slot) *i.slot = make_int(i.value);
  }
  const struct {
    PyObject** slot;
    double value;
  } floats[] = {{&n.zero_float, 0.0}, {&n.half, 0.5}, {&n.cent, 0.01}, {&n.tenth, 0.1}};
  for (const auto& f : floats) {
    if (!*f.slot) *f.slot = make_float(f.value);
  }
  KeywordNames& k = s.keyword_names;
  if (!k.exist_ok) k.exist_ok = make_keyword(t.exist_ok);
  if (!k.from_addr) k.from_addr = make_keyword(t.from_addr);
  s.constants_made = true;
}

void take_builtins() {
  Builtins& b = strategy_state().builtins;
  // Looked up afresh at every load attempt; the references are kept for the
  // process. Each is held at once: a later look-up may run a key's __eq__.
  Ref open = Ref::borrow(builtin(texts().open));
  Ref value_error = Ref::borrow(builtin(texts().ValueError));
  Ref round = Ref::borrow(builtin(texts().round));
  Ref range = Ref::borrow(builtin(texts().range));
  Ref max = Ref::borrow(builtin(texts().max));
  Py_XSETREF(b.open, open.release());
  Py_XSETREF(b.value_error, value_error.release());
  Py_XSETREF(b.round, round.release());
  Py_XSETREF(b.range, range.release());
  Py_XSETREF(b.max, max.release());
}

PyObject* builtin_print() {
  Builtins& b = strategy_state().builtins;
  if (!b.print) b.print = Py_NewRef(builtin(texts().print));
  return b.print;
}

Ref global(PyObject* module, PyObject* name, SourcePlace where) {
  PyObject* ns = PyModule_GetDict(module);              // borrowed
  PyObject* found = PyDict_GetItemWithError(ns, name);  // borrowed
  if (found) return Ref::borrow(found);
  if (PyErr_Occurred()) raise_set(where);
  return Ref::borrow(builtin(name, where));
}

Ref global_attr(PyObject* module, PyObject* owner, PyObject* attr, SourcePlace where) {
  Ref holder = global(module, owner, where);
  return checked(PyObject_GetAttr(holder.get(), attr), where);
}

}  // namespace vx
