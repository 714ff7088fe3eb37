// The settings record the host's page leaves for the next live session.
#include "boundary.hpp"
#include "entry_points.hpp"

namespace vx {

PyObject* read_data_from_file(PyObject*, PyObject*) noexcept {
  return guarded("Vantorix.read_data_from_file", []() -> Ref {
    PyErr_SetString(PyExc_NotImplementedError, "reading the settings file is not available yet");
    raise_set(VX_HERE);
  });
}

PyObject* process_data(PyObject*, PyObject*) noexcept {
  return guarded("Vantorix.process_data", []() -> Ref {
    PyErr_SetString(PyExc_NotImplementedError, "reading a settings record is not available yet");
    raise_set(VX_HERE);
  });
}

}  // namespace vx
