// Constants made at load and the namespace lookups every function goes through.
#include "strategy/globals.hpp"

namespace vx {

Frame g_frame;

namespace {

PyObject* intern(const char* text) {
  PyObject* s = PyUnicode_InternFromString(text);
  if (!s) raise_set(VX_HERE);
  return s;
}

PyObject* make_int(long v) { return VX_NEW(PyLong_FromLong(v)).release(); }
PyObject* make_float(double v) { return VX_NEW(PyFloat_FromDouble(v)).release(); }

// Borrowed from the builtins mapping; NameError when missing.
PyObject* find_builtin(PyObject* name) {
  PyObject* builtins = PyEval_GetBuiltins();  // borrowed
  if (!builtins) raise_set(VX_HERE);
  PyObject* found = PyDict_GetItemWithError(builtins, name);  // borrowed
  if (!found) {
    if (!PyErr_Occurred()) PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    raise_set(VX_HERE);
  }
  return found;
}

}  // namespace

void make_constants() {
  if (g_frame.constants_made) return;
  Texts& t = g_frame.texts;
#define VX_MAKE_TEXT(member, text) \
  if (!t.member) t.member = intern(text);
  VX_TEXTS(VX_MAKE_TEXT)
#undef VX_MAKE_TEXT
  Numbers& n = g_frame.numbers;
  if (!n.i0) n.i0 = make_int(0);
  if (!n.i1) n.i1 = make_int(1);
  if (!n.i2) n.i2 = make_int(2);
  if (!n.i3) n.i3 = make_int(3);
  if (!n.i4) n.i4 = make_int(4);
  if (!n.i7) n.i7 = make_int(7);
  if (!n.i10) n.i10 = make_int(10);
  if (!n.i12) n.i12 = make_int(12);
  if (!n.i18) n.i18 = make_int(18);
  if (!n.i36) n.i36 = make_int(36);
  if (!n.f0) n.f0 = make_float(0.0);
  if (!n.f05) n.f05 = make_float(0.5);
  if (!n.i6) n.i6 = make_int(6);
  if (!n.i19) n.i19 = make_int(19);
  if (!n.f001) n.f001 = make_float(0.01);
  if (!n.f01) n.f01 = make_float(0.1);
  if (!n.kw_exist_ok) n.kw_exist_ok = VX_NEW(PyTuple_Pack(1, t.exist_ok)).release();
  if (!n.kw_from_addr) n.kw_from_addr = VX_NEW(PyTuple_Pack(1, t.from_addr)).release();
  g_frame.constants_made = true;
}

void take_builtins() {
  Builtins& b = g_frame.builtins;
  // Looked up afresh at every load attempt; the references are kept for the process.
  PyObject* open = find_builtin(T().open);
  PyObject* value_error = find_builtin(T().ValueError);
  PyObject* round = find_builtin(T().round);
  PyObject* range = find_builtin(T().range);
  PyObject* max = find_builtin(T().max);
  Py_XSETREF(b.open, Py_NewRef(open));
  Py_XSETREF(b.value_error, Py_NewRef(value_error));
  Py_XSETREF(b.round, Py_NewRef(round));
  Py_XSETREF(b.range, Py_NewRef(range));
  Py_XSETREF(b.max, Py_NewRef(max));
}

PyObject* builtin_print() {
  Builtins& b = g_frame.builtins;
  if (!b.print) b.print = Py_NewRef(find_builtin(T().print));
  return b.print;
}

Ref global(PyObject* module, PyObject* name) {
  PyObject* ns = PyModule_GetDict(module);  // borrowed
  PyObject* found = PyDict_GetItemWithError(ns, name);  // borrowed
  if (found) return Ref::borrow(found);
  if (PyErr_Occurred()) raise_set(VX_HERE);
  return Ref::borrow(find_builtin(name));
}

Ref global_attr(PyObject* module, PyObject* owner, PyObject* attr) {
  Ref holder = global(module, owner);
  return VX_NEW(PyObject_GetAttr(holder.get(), attr));
}

}  // namespace vx
