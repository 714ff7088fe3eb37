// The installer's three anchored insertion operations: put a text into a text file
// right after the first line that holds an anchor.
#pragma once

#include "common/module_frame.hpp"

namespace vx::installer {

// Every name a call looks up or binds, interned once. A name made afresh at each call
// would also take a new slot of the interpreter's attribute cache (keyed by the
// name's address) and keep it, so thousands of calls would fill that cache.
#define VX_NAMES(X)             \
  X(open, "open")               \
  X(print, "print")             \
  X(readlines, "readlines")     \
  X(close, "close")             \
  X(rstrip, "rstrip")           \
  X(writelines, "writelines")   \
  X(os, "os")                   \
  X(path, "path")               \
  X(realpath, "realpath")       \
  X(fsdecode, "fsdecode")       \
  X(o_wronly, "O_WRONLY")       \
  X(stat, "stat")               \
  X(st_mode, "st_mode")         \
  X(split, "split")             \
  X(chmod, "chmod")             \
  X(replace, "replace")         \
  X(unlink, "unlink")           \
  X(tempfile, "tempfile")       \
  X(mkstemp, "mkstemp")         \
  X(prefix, "prefix")           \
  X(suffix, "suffix")           \
  X(dir, "dir")                 \
  X(tmp, ".tmp")                \
  X(read_mode, "r")             \
  X(write_mode, "w")            \
  X(line_feed, "\n")            \
  X(file_path, "file_path")     \
  X(code_to_add, "code_to_add") \
  X(target_line, "target_line")

struct Names {
#define VX_NAME_MEMBER(member, text) PyObject* member = nullptr;
  VX_NAMES(VX_NAME_MEMBER)
#undef VX_NAME_MEMBER
};

// The installer's state, owned by its frame.
struct InstallerState {
  Names names;
};

extern ModuleFrameWith<InstallerState> g_installer_frame;  // installer/module.cpp

// Interns the names the insertions look up; once, before the first insertion.
void make_names();  // throws PyErrSet

// One insertion into file_path. `copied` is how many lines after the anchor line
// go in front of the text: 0 (the text then takes the place of the anchor line's
// line end), 1 or 3. With `once`, a file that already holds the text is left as it
// is. Ordinary errors are printed and absorbed: returns None. Throws PyErrSet only
// for what must reach the caller (an interrupt, an exit, a failed print of the
// report).
Ref insert_after_anchor(PyObject* file_path, PyObject* code_to_add, PyObject* target_line,
                        int copied, bool once);

// The module functions, bound as METH_VARARGS | METH_KEYWORDS; each passes the
// boundary guard.
PyObject* add_code_after_line(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
PyObject* add_code_after_two_lines(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;
PyObject* add_code_after_three_lines(PyObject* module, PyObject* args, PyObject* kwargs) noexcept;

}  // namespace vx::installer
