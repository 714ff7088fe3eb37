// The installer's three anchored insertion operations: put a text into a text file
// right after the first line that holds an anchor.
#pragma once

#include "common/ref.hpp"

namespace vx::installer {

// Interns the names the insertions look up; once, before the first insertion.
void make_names();  // throws PyErrSet

// Drops the interned names once the interpreter is finalized.
void forget_names() noexcept;

// One insertion into file_path. `copied` is how many lines after the anchor line
// go in front of the text: 0 (the text then takes the place of the anchor line's
// line end), 1 or 3. With `once`, a file that already holds the text is left as it
// is. Ordinary errors are printed and absorbed: returns None, or null with an
// exception set only for what must reach the caller (an interrupt, an exit, a
// failed print of the report).
PyObject* insert_after_anchor(PyObject* file_path, PyObject* code_to_add, PyObject* target_line,
                              int copied, bool once) noexcept;

// The module functions, bound as METH_VARARGS | METH_KEYWORDS.
PyObject* add_code_after_line(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
PyObject* add_code_after_two_lines(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
PyObject* add_code_after_three_lines(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;

}  // namespace vx::installer
