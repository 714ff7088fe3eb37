// The one boundary every entry point passes: C++ failures become a set Python
// error plus a traceback entry, and nothing thrown crosses into the interpreter.
#pragma once

#include "common/ref.hpp"

#include <new>

namespace vx {

// Adds a traceback entry to the set exception (kept behind this one function:
// the interpreter's helper for it is private and moves between versions).
void add_traceback_entry(const char* function_name, SourcePlace where) noexcept;

template <class Body>
PyObject* guarded(const char* function_name, Body&& body) noexcept {
  try {
    Ref result = body();
    return result.release();
  } catch (const PyErrSet& e) {
    add_traceback_entry(function_name, e.where);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    add_traceback_entry(function_name, SourcePlace{"<native>", 0});
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "unexpected native failure in the Vantorix module");
    add_traceback_entry(function_name, SourcePlace{"<native>", 0});
  }
  return nullptr;
}

}  // namespace vx
