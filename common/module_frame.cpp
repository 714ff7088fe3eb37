// The shared module frame: create and exec of every module, and the reset after
// the interpreter is finalized, so that a host that restarts the interpreter in
// the same process loads the module afresh instead of reusing dead objects.
#include "common/module_frame.hpp"

#include "common/guard.hpp"

#include <cstdio>
#include <cstring>

namespace vx {
namespace {

constexpr const char* kInterpreterChange =
    "Interpreter change detected - this module can only be loaded into one interpreter per "
    "process.";

// The library's one frame. Exec may be handed a module object that is not ours
// (PyModule_ExecDef), whose definition tells nothing, so it is found here.
ModuleFrame* g_library_frame = nullptr;
// Only the recorded interpreter reaches exec, so this is never written concurrently.
bool g_at_exit_registered = false;

// Runs at the very end of Py_FinalizeEx, after the interpreter is gone.
void forget_at_exit() {
  ModuleFrame& f = *g_library_frame;
  f.forget_state(f);
  f.common_names = CommonNames{};
  f.module = nullptr;
  f.interpreter.store(-1);
  // The interpreter's list of exit functions is emptied as it runs them.
  g_at_exit_registered = false;
}

void register_forget_at_exit() {
  if (g_at_exit_registered) return;
  // Without it a restarted interpreter would be handed this one's objects.
  // Py_AtExit fails only when all of its places are taken.
  if (Py_AtExit(forget_at_exit) < 0) {
    VX_REFUSE(PyExc_ImportError, "no room left among the interpreter's exit functions");
  }
  g_at_exit_registered = true;
}

// Warns (or fails, under an error filter) when the running interpreter is not
// the version the module was built for.
int check_version(const char* module_name) {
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
                          built, module_name, leading);
}

PyObject* create(PyObject* spec, PyModuleDef*) noexcept {
  ModuleFrame& f = *g_library_frame;
  const int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id < 0) return nullptr;
  int64_t recorded = -1;
  if (!f.interpreter.compare_exchange_strong(recorded, id) && recorded != id) {
    PyErr_SetString(PyExc_ImportError, kInterpreterChange);
    return nullptr;
  }
  // A later import (also after sys.modules lost it) gets the same object back,
  // and its execution then does nothing. importlib sets the attributes from the ModuleSpec.
  if (f.module) return Py_NewRef(f.module);
  PyObject* name = PyObject_GetAttrString(spec, "name");
  if (!name) return nullptr;
  PyObject* module = PyModule_NewObject(name);
  Py_DECREF(name);
  return module;
}

int exec(PyObject* module) noexcept {
  ModuleFrame& f = *g_library_frame;
  const char* name = f.options.name;
  if (f.module) {
    if (f.module == module) return 0;
    PyErr_Format(PyExc_RuntimeError,
                 "Module '%s' has already been imported. Re-initialisation is not supported.",
                 name);
    return -1;
  }
  if (f.options.warn_version && check_version(name) < 0) return -1;
  f.module = Py_NewRef(module);
  try {
    // Before the load: what a failed load made is kept for the next attempt,
    // and still forgotten with the interpreter.
    register_forget_at_exit();
    intern_once(f.common_names.add_note, "add_note");
    f.options.load(module);
    return 0;
  } catch (const PyErrSet& e) {
    if (f.options.load_entry) add_traceback_entry(f.options.load_entry, e.where);
  } catch (...) {
    if (ending_thread()) wait_for_process_exit();
    set_error_of_native_failure(name);
  }
  // The next import starts again with a new module object.
  Py_CLEAR(f.module);
  if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_ImportError, f.options.load_entry ? f.options.load_entry : name);
  }
  return -1;
}

}  // namespace

ModuleFrame::ModuleFrame(const Options& o, ForgetState forget) noexcept
    : def{PyModuleDef_HEAD_INIT, o.name, nullptr, 0, nullptr, slots, nullptr, nullptr, nullptr},
      slots{
          {Py_mod_create, reinterpret_cast<void*>(create)},
          {Py_mod_exec, reinterpret_cast<void*>(exec)},
          // Lets create refuse a second interpreter with its own message; the
          // interpreter record is atomic and nothing else is touched before it.
          {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
          {0, nullptr},
      },
      options(o),
      forget_state(forget),
      interpreter(-1),
      module(nullptr) {
  g_library_frame = this;
}

const CommonNames& common_names() noexcept { return g_library_frame->common_names; }

void intern_once(PyObject*& name, const char* text) {
  if (!name) name = VX_NEW(PyUnicode_InternFromString(text)).release();
}

PyObject* builtin(PyObject* name, SourcePlace where) {
  PyObject* builtins = PyEval_GetBuiltins();  // borrowed
  if (!builtins) raise_set(where);
  PyObject* found = PyDict_GetItemWithError(builtins, name);  // borrowed
  if (!found) {
    if (!PyErr_Occurred()) PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    raise_set(where);
  }
  return found;
}

void bind_functions(PyObject* module, PyMethodDef* defs, PyObject* module_name) {
  for (PyMethodDef* def = defs; def->ml_name; ++def) {
    Ref function = VX_NEW(PyCFunction_NewEx(def, module, module_name));
    VX_OK(PyModule_AddObjectRef(module, def->ml_name, function.get()));
  }
}

}  // namespace vx
