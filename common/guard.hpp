// The one boundary every entry point passes: C++ failures become a set Python
// error plus a traceback entry, and nothing thrown crosses into the interpreter.
#pragma once

#include "common/ref.hpp"
#include "common/thread_exit.hpp"

namespace vx {

// Adds a traceback entry to the set exception (kept behind this one function:
// the interpreter's helper for it is private and moves between versions).
void add_traceback_entry(const char* function_name, SourcePlace where) noexcept;

// Inside a catch block: the Python error for the exception being handled.
// PyErrSet has one set already; std::bad_alloc is a MemoryError; anything
// else is a SystemError naming `where`.
void set_error_of_native_failure(const char* where) noexcept;

// Inside a catch block: the place that noticed the failure, with its Python
// error set as above: a PyErrSet's own place, `fallback` for anything else.
SourcePlace noticed_at(SourcePlace fallback) noexcept;

template <class Body>
PyObject* guarded(const char* function_name, Body&& body) noexcept {
  try {
    Ref result = body();
    return result.release();
  } catch (const PyErrSet& e) {
    add_traceback_entry(function_name, e.where);
  } catch (...) {
    if (ending_thread()) wait_for_process_exit();
    set_error_of_native_failure(function_name);
    add_traceback_entry(function_name, SourcePlace{"<native>", 0});
  }
  return nullptr;
}

}  // namespace vx
