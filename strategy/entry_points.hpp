// The eight functions the host calls, as the interpreter sees them. Each is
// defined in the file named for its concern and passes the boundary guard.
#pragma once

#include "common/ref.hpp"

namespace vx {

// One positional argument (METH_O).
PyObject* read_data_from_file(PyObject* module, PyObject* file_path) noexcept;
PyObject* process_data(PyObject* module, PyObject* data) noexcept;
PyObject* get_ranges(PyObject* module, PyObject* option) noexcept;

// All parameters required, by position or name (METH_VARARGS | METH_KEYWORDS).
PyObject* ceil_to_precision(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
PyObject* Vantorix_Strategy(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
PyObject* Vantorix_Simulator(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
PyObject* Vantorix_Percentage(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
PyObject* Vantorix_Optimal_Base_Unit(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;

}  // namespace vx
