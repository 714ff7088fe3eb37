// Traceback entries for errors leaving the module's functions and its load.
#include "common/guard.hpp"

namespace vx {

void add_traceback_entry(const char* function_name, SourcePlace where) noexcept {
  if (!PyErr_Occurred()) return;
  _PyTraceback_Add(function_name, where.file, where.line);
}

}  // namespace vx
