// The Vantorix extension module: two-phase load with the one-interpreter rule,
// the import table and the function table.
#include "common/guard.hpp"
#include "strategy/entry_points.hpp"
#include "strategy/globals.hpp"
#include "strategy/simulation/fast_path.hpp"

#include <cstdio>
#include <cstring>

namespace vx {
namespace {

constexpr const char* kLoadEntry = "init Vantorix";

// Executed in this order; from_name set for a from-import.
struct ImportRow {
  PyObject* Texts::*module_name;
  PyObject* Texts::*from_name;
  PyObject* Texts::*bound_as;
};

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

#define VX_VARARGS(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(f))

PyMethodDef kFunctions[] = {
    {"read_data_from_file", read_data_from_file, METH_O, nullptr},
    {"process_data", process_data, METH_O, nullptr},
    {"ceil_to_precision", VX_VARARGS(ceil_to_precision), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"get_ranges", get_ranges, METH_O, nullptr},
    {"Vantorix_Strategy", VX_VARARGS(Vantorix_Strategy), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Vantorix_Simulator", VX_VARARGS(Vantorix_Simulator), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Vantorix_Percentage", VX_VARARGS(Vantorix_Percentage), METH_VARARGS | METH_KEYWORDS,
     nullptr},
    {"Vantorix_Optimal_Base_Unit", VX_VARARGS(Vantorix_Optimal_Base_Unit),
     METH_VARARGS | METH_KEYWORDS, nullptr},
};

// Copies an attribute of the import's ModuleSpec onto the module; a missing
// one is skipped.
void copy_spec_attr(PyObject* spec, const char* from, PyObject* module, const char* to,
                    bool skip_none) {
  PyObject* value = PyObject_GetAttrString(spec, from);
  if (!value) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) raise_set(VX_HERE);
    PyErr_Clear();
    return;
  }
  Ref owned = Ref::steal(value);
  if (skip_none && value == Py_None) return;
  VX_OK(PyObject_SetAttrString(module, to, value));
}

PyObject* create(PyObject* spec, PyModuleDef*) {
  const int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id < 0) return nullptr;
  if (!g_frame.interpreter_recorded) {
    g_frame.interpreter_recorded = true;
    g_frame.interpreter_id = id;
  } else if (g_frame.interpreter_id != id) {
    PyErr_SetString(PyExc_ImportError,
                    "Interpreter change detected - this module can only be loaded into one "
                    "interpreter per process.");
    return nullptr;
  }
  if (g_frame.module) return Py_NewRef(g_frame.module);
  try {
    Ref name = VX_NEW(PyObject_GetAttrString(spec, "name"));
    Ref module = VX_NEW(PyModule_NewObject(name.get()));
    copy_spec_attr(spec, "loader", module.get(), "__loader__", false);
    copy_spec_attr(spec, "origin", module.get(), "__file__", false);
    copy_spec_attr(spec, "parent", module.get(), "__package__", false);
    copy_spec_attr(spec, "submodule_search_locations", module.get(), "__path__", true);
    return module.release();
  } catch (const PyErrSet&) {
    return nullptr;
  }
}

// Warns (or fails, under an error filter) when the running interpreter is not
// the version the module was built for.
int check_version() {
  char built[16];
  std::snprintf(built, sizeof built, "%d.%d", PY_MAJOR_VERSION, PY_MINOR_VERSION);
  const char* running = Py_GetVersion();
  if (std::strncmp(built, running, 4) == 0) return 0;
  char leading[5] = {0};
  bool seen_dot = false;
  for (int i = 0; i < 4 && running[i]; ++i) {
    const char c = running[i];
    if (c >= '0' && c <= '9') {
      leading[i] = c;
    } else if (c == '.' && !seen_dot) {
      seen_dot = true;
      leading[i] = c;
    } else {
      break;
    }
  }
  return PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                          "compiletime version %s of module '%.100s' does not match runtime "
                          "version %s",
                          built, "Vantorix", leading);
}

void run_imports(PyObject* module) {
  PyObject* ns = PyModule_GetDict(module);  // borrowed
  for (const ImportRow& row : kImports) {
    PyObject* name = T().*row.module_name;
    Ref fromlist;
    if (row.from_name) fromlist = VX_NEW(PyTuple_Pack(1, T().*row.from_name));
    Ref imported =
        VX_NEW(PyImport_ImportModuleLevelObject(name, ns, nullptr, fromlist.get(), 0));
    if (row.from_name) {
      PyObject* from = T().*row.from_name;
      PyObject* got = PyObject_GetAttr(imported.get(), from);
      if (!got) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) raise_set(VX_HERE);
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError, "cannot import name %S", from);
        raise_set(VX_HERE);
      }
      imported = Ref::steal(got);
    }
    VX_OK(PyDict_SetItem(ns, T().*row.bound_as, imported.get()));
  }
}

void bind_functions(PyObject* module) {
  for (PyMethodDef& def : kFunctions) {
    Ref function = VX_NEW(PyCFunction_NewEx(&def, module, T().module_name));
    VX_OK(PyModule_AddObjectRef(module, def.ml_name, function.get()));
  }
}

int exec(PyObject* module) {
  if (g_frame.module) {
    if (g_frame.module == module) return 0;
    PyErr_SetString(PyExc_RuntimeError,
                    "Module 'Vantorix' has already been imported. Re-initialisation is not "
                    "supported.");
    return -1;
  }
  if (check_version() < 0) return -1;
  g_frame.module = Py_NewRef(module);
  try {
    make_constants();
    take_builtins();
    run_imports(module);
    bind_functions(module);
    capture_native_originals(module);
    return 0;
  } catch (const PyErrSet& e) {
    add_traceback_entry(kLoadEntry, e.where);
  } catch (...) {
    PyErr_NoMemory();
  }
  Py_CLEAR(g_frame.module);
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, kLoadEntry);
  return -1;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create)},
    {Py_mod_exec, reinterpret_cast<void*>(exec)},
    // Lets the create step itself refuse a second interpreter, with its own message.
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef kDefinition = {
    PyModuleDef_HEAD_INIT, "Vantorix", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace vx

PyMODINIT_FUNC PyInit_Vantorix(void) { return PyModuleDef_Init(&vx::kDefinition); }
