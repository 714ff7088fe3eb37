// The frame every module of the project loads through: two-phase load, one
// interpreter and one module object per process, a failed load rolled back, and
// the module's state dropped when the interpreter that loaded it is finalized.
#pragma once

#include "common/ref.hpp"

#include <atomic>
#include <cstdint>

namespace vx {

// A METH_VARARGS | METH_KEYWORDS (or FASTCALL) function as the PyCFunction a
// PyMethodDef holds.
#define VX_METHOD(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(f))

// The names common/ itself looks up, interned at each load before the module's own.
struct CommonNames {
  PyObject* add_note = nullptr;
};

// A library holds one module, so one frame: a static ModuleFrameWith<State>.
struct ModuleFrame {
  // Fills the executed module: names, imports, functions. Throws PyErrSet.
  using Load = void (*)(PyObject* module);
  // Drops the module's state once its interpreter is finalized. The objects are
  // gone by then: only pointers are dropped, no C-API call.
  using ForgetState = void (*)(ModuleFrame& frame) noexcept;

  struct Options {
    const char* name;
    Load load;
    const char* load_entry;  // traceback entry of a failed load; nullptr for none
    bool warn_version;       // warn when the running interpreter is not the built one
  };

  ModuleFrame(const Options& options, ForgetState forget_state) noexcept;
  ModuleFrame(const ModuleFrame&) = delete;
  ModuleFrame& operator=(const ModuleFrame&) = delete;

  // What PyInit_<name> returns.
  PyObject* init() noexcept { return PyModuleDef_Init(&def); }

  PyModuleDef def;
  PyModuleDef_Slot slots[4];
  Options options;
  ForgetState forget_state;
  // The interpreter that first created the module, or -1. Atomic: interpreters
  // with their own GILs may import at the same moment.
  std::atomic<int64_t> interpreter;
  PyObject* module;  // strong once its execution has begun, null again if that fails
  CommonNames common_names;
};

// The frame with the module's own state: plain pointers made at load, kept for
// the interpreter that loaded the module (a failed load keeps what it made for
// the next attempt) and dropped, never released, when that interpreter is
// finalized. Every member of State starts empty.
template <class State>
struct ModuleFrameWith final : ModuleFrame {
  explicit ModuleFrameWith(const Options& o) noexcept : ModuleFrame(o, forget) {}

  State state;

 private:
  static void forget(ModuleFrame& frame) noexcept {
    static_cast<ModuleFrameWith&>(frame).state = State{};
  }
};

// The names common/ looks up, as the library's frame interned them.
const CommonNames& common_names() noexcept;

// Interns `text` into `name` unless an earlier load attempt already did; the
// text is then kept for as long as the interpreter.
void intern_once(PyObject*& name, const char* text);  // throws PyErrSet

// A name of the interpreter's built-ins, borrowed; NameError when missing.
PyObject* builtin(PyObject* name, SourcePlace where = VX_CALLER);  // throws PyErrSet

// Binds each function of `defs` (ended by a null name) on the module, in order,
// with `module_name` as its __module__.
void bind_functions(PyObject* module, PyMethodDef* defs, PyObject* module_name);  // throws

}  // namespace vx
