// Calls from live play into the host and the module's namespace bindings. Every
// callee is looked up at the call, so a binding the host replaces takes effect
// at its next use; arguments are borrowed, results owned.
#pragma once

#include "common/calls.hpp"
#include "strategy/globals.hpp"

namespace vx {

// Each fails at its caller's place (`where`), for the traceback entry.

// owner.attr(*args), with owner a name of the module's namespace.
inline Ref call_global_attr(PyObject* module, PyObject* owner, PyObject* attr,
                            std::initializer_list<PyObject*> args, PyObject* kwnames = nullptr,
                            SourcePlace where = VX_CALLER) {
  Ref f = global_attr(module, owner, attr, where);
  return call(f.get(), args, kwnames, where);
}

// Spinwright.op(*args)
inline Ref call_host(PyObject* module, PyObject* op, std::initializer_list<PyObject*> args,
                     PyObject* kwnames = nullptr, SourcePlace where = VX_CALLER) {
  return call_global_attr(module, texts().Spinwright, op, args, kwnames, where);
}

// time.sleep(seconds) through the module's `time` binding.
inline void sleep_for(PyObject* module, PyObject* seconds, SourcePlace where = VX_CALLER) {
  call_global_attr(module, texts().time, texts().sleep, {seconds}, nullptr, where);
}

// time.time() through the module's `time` binding.
inline Ref now_seconds(PyObject* module, SourcePlace where = VX_CALLER) {
  return call_global_attr(module, texts().time, texts().time, {}, nullptr, where);
}

}  // namespace vx
