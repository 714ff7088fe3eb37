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

inline Ref new_int(long v) { return VX_NEW(PyLong_FromLong(v)); }

// Adds `note` (a text) to the exception that is set, keeping the exception
// itself; a note that cannot be added is dropped.
void add_note(const char* note) noexcept;

// use(); an error raised there gets `note`, which names where the value that
// failed came from: the interpreter's own message ("list index out of range")
// does not say which host answer was unusable.
template <class Use>
decltype(auto) noted(const char* note, Use&& use) {
  try {
    return use();
  } catch (const PyErrSet&) {
    add_note(note);
    throw;
  }
}

// a, b = value, with the messages the host knows for a length other than two.
struct Pair {
  Ref first, second;
};
Pair unpack_pair(PyObject* value);  // throws PyErrSet

}  // namespace vx
