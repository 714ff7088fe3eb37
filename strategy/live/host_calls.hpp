// Calls from live play into the host and the module's namespace bindings. Every
// callee is looked up at the call, so a binding the host replaces takes effect
// at its next use; arguments are borrowed, results owned.
#pragma once

#include "common/calls.hpp"
#include "strategy/globals.hpp"

namespace vx {

// owner.attr(*args), with owner a name of the module's namespace.
inline Ref call_global_attr(PyObject* module, PyObject* owner, PyObject* attr,
                            std::initializer_list<PyObject*> args, PyObject* kwnames = nullptr) {
  Ref f = global_attr(module, owner, attr);
  return call(f.get(), args, kwnames);
}

// Spinwright.op(*args)
inline Ref call_host(PyObject* module, PyObject* op, std::initializer_list<PyObject*> args,
                     PyObject* kwnames = nullptr) {
  return call_global_attr(module, texts().Spinwright, op, args, kwnames);
}

// time.sleep(seconds) through the module's `time` binding.
inline void sleep_for(PyObject* module, PyObject* seconds) {
  call_global_attr(module, texts().time, texts().sleep, {seconds});
}

// time.time() through the module's `time` binding.
inline Ref now_seconds(PyObject* module) {
  return call_global_attr(module, texts().time, texts().time, {});
}

}  // namespace vx
