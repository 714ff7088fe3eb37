// Anchored insertion: the file is read and written with the interpreter's own
// text files (default encoding, universal line ends), and rewritten through a
// temporary file so that a failed write never leaves it emptied or cut short.
#include "installer/insertion.hpp"

#include <new>

namespace vx::installer {
namespace {

// Looked up at each call, as a name in the interpreter's built-ins.
Ref builtin(const char* name) {
  PyObject* found = PyDict_GetItemString(PyEval_GetBuiltins(), name);  // borrowed
  if (!found) {
    PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
    raise_set(VX_HERE);
  }
  return Ref::borrow(found);
}

// Prints one report line: `format` with its %U filled by `value` as an f-string
// renders it.
void print_report(const char* format, PyObject* value) {
  Ref text = VX_NEW(PyObject_Format(value, nullptr));
  Ref line = VX_NEW(PyUnicode_FromFormat(format, text.get()));
  Ref print = builtin("print");
  VX_NEW(PyObject_CallOneArg(print.get(), line.get()));
}

// Calls object.method() or object.method(arg) on a failure path: the failure in
// flight stays the one reported, and one of the call itself is dropped.
void clean_up_after_failure(PyObject* object, const char* method, PyObject* arg) noexcept {
  PyObject* pending = PyErr_GetRaisedException();
  PyObject* done = arg ? PyObject_CallMethod(object, method, "O", arg)
                       : PyObject_CallMethod(object, method, nullptr);
  if (done) {
    Py_DECREF(done);
  } else {
    PyErr_Clear();
  }
  PyErr_SetRaisedException(pending);
}

void close_file(PyObject* file) { VX_NEW(PyObject_CallMethod(file, "close", nullptr)); }

Ref read_lines(PyObject* file_path) {
  Ref open = builtin("open");
  Ref file = VX_NEW(PyObject_CallFunction(open.get(), "Os", file_path, "r"));
  PyObject* lines = PyObject_CallMethod(file.get(), "readlines", nullptr);
  if (!lines) {
    clean_up_after_failure(file.get(), "close", nullptr);
    raise_set(VX_HERE);
  }
  Ref owned = Ref::steal(lines);
  close_file(file.get());
  return VX_NEW(PySequence_List(owned.get()));
}

// The new content in one pass, or a null Ref when no line holds the anchor.
Ref insert_into(PyObject* lines, PyObject* code_to_add, PyObject* target_line, int copied) {
  const Py_ssize_t count = PyList_GET_SIZE(lines);
  Ref new_lines = VX_NEW(PyList_New(0));
  bool found = false;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* line = PyList_GET_ITEM(lines, i);  // borrowed; the list is ours alone
    VX_OK(PyList_Append(new_lines.get(), line));
    if (found || !VX_OK(PySequence_Contains(line, target_line))) continue;
    if (copied == 0) {
      Ref bare = VX_NEW(PyObject_CallMethod(line, "rstrip", "s", "\n"));
      VX_OK(PyList_SetItem(new_lines.get(), PyList_GET_SIZE(new_lines.get()) - 1,
                           bare.release()));
    } else if (i + copied < count) {
      // Copied only when all of them exist. The loop still appends them again
      // after the text: the host's markup relies on that second copy.
      for (Py_ssize_t k = 1; k <= copied; ++k) {
        VX_OK(PyList_Append(new_lines.get(), PyList_GET_ITEM(lines, i + k)));
      }
    }
    VX_OK(PyList_Append(new_lines.get(), code_to_add));
    found = true;
  }
  if (!found) return Ref();
  return new_lines;
}

bool holds_text(PyObject* lines, PyObject* text) {
  Ref empty = VX_NEW(PyUnicode_FromStringAndSize(nullptr, 0));
  Ref content = VX_NEW(PyUnicode_Join(empty.get(), lines));
  return VX_OK(PySequence_Contains(content.get(), text)) == 1;
}

void write_lines_to(PyObject* os, PyObject* fd, PyObject* new_lines) {
  Ref open = builtin("open");
  PyObject* opened = PyObject_CallFunction(open.get(), "Os", fd, "w");
  if (!opened) {
    clean_up_after_failure(os, "close", fd);
    raise_set(VX_HERE);
  }
  Ref file = Ref::steal(opened);
  PyObject* written = PyObject_CallMethod(file.get(), "writelines", "O", new_lines);
  if (!written) {
    clean_up_after_failure(file.get(), "close", nullptr);
    raise_set(VX_HERE);
  }
  Py_DECREF(written);
  close_file(file.get());
}

// Writes new_lines as the whole content of file_path: into a temporary file in
// the same folder, which then replaces the file with the file's permission bits.
void rewrite(PyObject* file_path, PyObject* new_lines) {
  Ref os = VX_NEW(PyImport_ImportModule("os"));
  Ref os_path = VX_NEW(PyObject_GetAttrString(os.get(), "path"));
  // Through a symbolic link the file it points to is edited, as a write in place would.
  Ref real = VX_NEW(PyObject_CallMethod(os_path.get(), "realpath", "O", file_path));
  Ref target = VX_NEW(PyObject_CallMethod(os.get(), "fsdecode", "O", real.get()));

  // Replacing needs only a writable folder; a file that could not be opened for
  // writing (read-only, say) must still be refused, with that error.
  Ref write_only = VX_NEW(PyObject_GetAttrString(os.get(), "O_WRONLY"));
  Ref probe = VX_NEW(PyObject_CallMethod(os.get(), "open", "OO", file_path, write_only.get()));
  VX_NEW(PyObject_CallMethod(os.get(), "close", "O", probe.get()));

  Ref status = VX_NEW(PyObject_CallMethod(os.get(), "stat", "O", target.get()));
  Ref st_mode = VX_NEW(PyObject_GetAttrString(status.get(), "st_mode"));
  Ref permission_mask = VX_NEW(PyLong_FromLong(07777));
  Ref permissions = VX_NEW(PyNumber_And(st_mode.get(), permission_mask.get()));

  Ref parts = VX_NEW(PyObject_CallMethod(os_path.get(), "split", "O", target.get()));
  PyObject* folder = PyTuple_GET_ITEM(parts.get(), 0);  // borrowed
  Ref prefix = VX_NEW(PyUnicode_FromFormat(".%U.", PyTuple_GET_ITEM(parts.get(), 1)));
  Ref tempfile = VX_NEW(PyImport_ImportModule("tempfile"));
  Ref mkstemp = VX_NEW(PyObject_GetAttrString(tempfile.get(), "mkstemp"));
  Ref no_args = VX_NEW(PyTuple_New(0));
  Ref options = VX_NEW(Py_BuildValue("{s:O,s:s,s:O}", "prefix", prefix.get(), "suffix", ".tmp",
                                     "dir", folder));
  Ref made = VX_NEW(PyObject_Call(mkstemp.get(), no_args.get(), options.get()));
  PyObject* fd = PyTuple_GET_ITEM(made.get(), 0);         // borrowed
  PyObject* temp_path = PyTuple_GET_ITEM(made.get(), 1);  // borrowed
  try {
    write_lines_to(os.get(), fd, new_lines);
    VX_NEW(PyObject_CallMethod(os.get(), "chmod", "OO", temp_path, permissions.get()));
    VX_NEW(PyObject_CallMethod(os.get(), "replace", "OO", temp_path, target.get()));
  } catch (const PyErrSet&) {
    clean_up_after_failure(os.get(), "unlink", temp_path);
    throw;
  }
}

// An ordinary error becomes the report line and the call returns None; anything
// else (an interrupt, a request to exit) goes on to the caller.
PyObject* report_failure() noexcept {
  if (!PyErr_ExceptionMatches(PyExc_Exception)) return nullptr;
  Ref error = Ref::steal(PyErr_GetRaisedException());
  try {
    print_report("An error occurred: %U", error.get());
    Py_RETURN_NONE;
  } catch (const PyErrSet&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

PyObject* bound_insertion(PyObject* args, PyObject* kwargs, const char* format,
                          int copied) noexcept {
  static const char* const kParameters[] = {"file_path", "code_to_add", "target_line", nullptr};
  PyObject* file_path;
  PyObject* code_to_add;
  PyObject* target_line;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(kParameters),
                                   &file_path, &code_to_add, &target_line)) {
    return nullptr;
  }
  return insert_after_anchor(file_path, code_to_add, target_line, copied, false);
}

}  // namespace

PyObject* insert_after_anchor(PyObject* file_path, PyObject* code_to_add, PyObject* target_line,
                              int copied, bool once) noexcept {
  try {
    Ref lines = read_lines(file_path);
    if (once && holds_text(lines.get(), code_to_add)) Py_RETURN_NONE;
    Ref new_lines = insert_into(lines.get(), code_to_add, target_line, copied);
    if (!new_lines) {
      print_report("Target line '%U' not found in file. Code not added.", target_line);
      Py_RETURN_NONE;
    }
    rewrite(file_path, new_lines.get());
    Py_RETURN_NONE;
  } catch (const PyErrSet&) {
    return report_failure();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return report_failure();
  }
}

PyObject* add_code_after_line(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return bound_insertion(args, kwargs, "OOO:add_code_after_line", 0);
}

PyObject* add_code_after_two_lines(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return bound_insertion(args, kwargs, "OOO:add_code_after_two_lines", 1);
}

PyObject* add_code_after_three_lines(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return bound_insertion(args, kwargs, "OOO:add_code_after_three_lines", 3);
}

}  // namespace vx::installer
