// Binding of call arguments for the functions whose parameters are all required
// and may be passed by position or by name, with the interpreter's own messages.
#pragma once

#include "strategy/globals.hpp"

namespace vx {

constexpr Py_ssize_t kMaxParams = 11;

struct Signature {
  const char* name;
  Py_ssize_t count;
  PyObject* Texts::* params[kMaxParams];  // interned parameter names, in order
};

// Fills out[0..count) with borrowed arguments, or raises the binding's TypeError.
// `where` is the place of the function's definition, for the traceback entry.
void bind_all_required(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out,
                       SourcePlace where);

}  // namespace vx
