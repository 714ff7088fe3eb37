// Traceback entries and the Python errors of native failures, for every
// module's functions and loads.
#include "common/guard.hpp"

#include <new>

namespace vx {
namespace {

// Keeps the text after the last '/' or '\\': "src\\a/b.cpp" gives "b.cpp".
const char* base_name(const char* path) {
  const char* last = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  return last;
}

}  // namespace

void add_traceback_entry(const char* function_name, SourcePlace where) noexcept {
  // With no exception set, there is nothing to attach an entry to.
  if (!PyErr_Occurred()) return;
  _PyTraceback_Add(function_name, base_name(where.file), where.line);
}

void set_error_of_native_failure(const char* where) noexcept {
  try {
    // Rethrows the exception being handled so its type can be matched; outside a catch block this
    // terminates.
    throw;
  } catch (const PyErrSet&) {
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (...) {
    PyErr_Format(PyExc_SystemError, "unexpected native failure in %s", where);
  }
}

SourcePlace noticed_at(SourcePlace fallback) noexcept {
  try {
    throw;
  } catch (const PyErrSet& e) {
    return e.where;
  } catch (...) {
    // The SystemError then names this fallback's base name.
    set_error_of_native_failure(base_name(fallback.file));
    return fallback;
  }
}

}  // namespace vx
