// The install run: what executing the installer module does to the host's page.
#pragma once

#include "common/ref.hpp"

namespace vx::installer {

// Binds the snippets and the page's file paths on the module, then makes the four
// insertions. Throws PyErrSet only for a failure outside the insertions (no
// `__file__`, a failed look-up of `sys._MEIPASS`) or what an insertion lets through.
void install_run(PyObject* module);

}  // namespace vx::installer
