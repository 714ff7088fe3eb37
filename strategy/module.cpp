// The Vantorix extension module: the import table, the function table and the
// load, through the shared module frame.
#include "common/module_frame.hpp"
#include "strategy/entry_points.hpp"
#include "strategy/globals.hpp"
#include "strategy/simulation/fast_path.hpp"

namespace vx {
namespace {

// Executed in this order; from_name set for a from-import.
struct ImportRow {
  // Pointers to members of Texts rather than objects: each row is read against texts() when the
  // imports run, so the table can stay constexpr.
  PyObject* Texts::* module_name;
  PyObject* Texts::* from_name;
  PyObject* Texts::* bound_as;
};

// Only the datetime row is a from-import: it binds the datetime class taken from the datetime
// module, not the module itself.
constexpr ImportRow kImports[] = {
    {&Texts::Spinwright, nullptr, &Texts::Spinwright},
    {&Texts::time, nullptr, &Texts::time},
    {&Texts::datetime, &Texts::datetime, &Texts::datetime},
    {&Texts::os, nullptr, &Texts::os},
    {&Texts::json, nullptr, &Texts::json},
    {&Texts::Live_Graph, nullptr, &Texts::Live_Graph},
    {&Texts::math, nullptr, &Texts::math},
    {&Texts::random, nullptr, &Texts::random},
};

// The all-null last row ends the table, as the interpreter's method tables require.
PyMethodDef kFunctions[] = {
    {"read_data_from_file", read_data_from_file, METH_O, nullptr},
    {"process_data", process_data, METH_O, nullptr},
    {"ceil_to_precision", VX_METHOD(ceil_to_precision), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"get_ranges", get_ranges, METH_O, nullptr},
    {"Vantorix_Strategy", VX_METHOD(Vantorix_Strategy), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Vantorix_Simulator", VX_METHOD(Vantorix_Simulator), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Vantorix_Percentage", VX_METHOD(Vantorix_Percentage), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Vantorix_Optimal_Base_Unit", VX_METHOD(Vantorix_Optimal_Base_Unit),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The module's own dict is given as globals with level 0, so every name is imported absolutely.
void run_imports(PyObject* module) {
  PyObject* ns = PyModule_GetDict(module);  // borrowed
  for (const ImportRow& row : kImports) {
    PyObject* name = texts().*row.module_name;
    Ref fromlist;
    // fromlist is set only for a from-import; a plain import leaves it null.
    if (row.from_name) fromlist = VX_NEW(PyTuple_Pack(1, texts().*row.from_name));
    Ref imported = VX_NEW(PyImport_ImportModuleLevelObject(name, ns, nullptr, fromlist.get(), 0));
    if (row.from_name) {
      PyObject* from = texts().*row.from_name;
      PyObject* got = PyObject_GetAttr(imported.get(), from);
      // Only an AttributeError becomes the ImportError "cannot import name"; any other error from
      // the lookup propagates unchanged.
      if (!got) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) raise_set(VX_HERE);
        PyErr_Clear();
        VX_REFUSE(PyExc_ImportError, "cannot import name %S", from);
      }
      imported = Ref::steal(got);
    }
    // The result goes into the namespace under bound_as, replacing any earlier binding of that
    // name.
    VX_OK(PyDict_SetItem(ns, texts().*row.bound_as, imported.get()));
  }
}

// capture_fast_path_originals must run last: it looks up random, math, ceil_to_precision and
// Vantorix_Simulator in this namespace, and a missing one leaves the fast path uncaptured.
void load(PyObject* module) {
  make_constants();
  take_builtins();
  run_imports(module);
  bind_functions(module, kFunctions, texts().module_name);
  capture_fast_path_originals(module);
}

}  // namespace

ModuleFrameWith<StrategyState> g_vantorix_frame({"Vantorix", load, "init Vantorix", true});

}  // namespace vx

PyMODINIT_FUNC PyInit_Vantorix(void) { return vx::g_vantorix_frame.init(); }
