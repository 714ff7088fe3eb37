// The frame every module of the project loads through: two-phase load, one
// interpreter and one module object per process, a failed load rolled back, and
// the process state dropped when the interpreter that loaded it is finalized.
#pragma once

#include "common/ref.hpp"

#include <atomic>
#include <cstdint>

namespace vx {

// A METH_VARARGS | METH_KEYWORDS (or FASTCALL) function as the PyCFunction a
// PyMethodDef holds.
#define VX_METHOD(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(f))

// One per module, as a static object of the module's library.
struct ModuleFrame {
  // Fills the executed module: names, imports, functions. Throws PyErrSet.
  using Load = void (*)(PyObject* module);
  // Forgets the module's process state once its interpreter is finalized.
  // The objects are gone by then: only pointers are dropped, no C-API call.
  using Forget = void (*)() noexcept;

  struct Options {
    const char* name;
    Load load;
    Forget forget;
    const char* load_entry;  // traceback entry of a failed load; nullptr for none
    bool warn_version;       // warn when the running interpreter is not the built one
  };

  explicit ModuleFrame(const Options& options) noexcept;
  ModuleFrame(const ModuleFrame&) = delete;
  ModuleFrame& operator=(const ModuleFrame&) = delete;

  // What PyInit_<name> returns.
  PyObject* init() noexcept { return PyModuleDef_Init(&def); }

  PyModuleDef def;
  PyModuleDef_Slot slots[4];
  Options options;
  // The interpreter that first created the module, or -1. Atomic: interpreters
  // with their own GILs may import at the same moment.
  std::atomic<int64_t> interpreter;
  PyObject* module;  // strong once its execution has begun, null again if that fails
  // The frames to forget when the interpreter is finalized: a list through here.
  ModuleFrame* next_forgotten;
  bool listed;
};

// A text interned once and kept for the process (until the interpreter's end).
PyObject* intern(const char* text);  // throws PyErrSet

// A name of the interpreter's built-ins, borrowed; NameError when missing.
PyObject* builtin(PyObject* name);  // throws PyErrSet

// Binds each function of `defs` (ended by a null name) on the module, in order,
// with `module_name` as its __module__.
void bind_functions(PyObject* module, PyMethodDef* defs, PyObject* module_name);  // throws

}  // namespace vx
