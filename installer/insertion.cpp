// Anchored insertion: the file is read and written with the interpreter's own
// text files (default encoding, universal line ends), and rewritten through a
// temporary file so that a failed write never leaves it emptied or cut short.
#include "installer/insertion.hpp"

#include "common/binder.hpp"
#include "common/calls.hpp"
#include "common/guard.hpp"

namespace vx::installer {
namespace {

const Names& names() { return g_installer_frame.state.names; }

// Prints one report line: `format` with its %U filled by `value` as an f-string
// renders it.
void print_report(const char* format, PyObject* value) {
  Ref text = VX_NEW(PyObject_Format(value, nullptr));
  Ref line = VX_NEW(PyUnicode_FromFormat(format, text.get()));
  Ref print = Ref::borrow(builtin(names().print));
  VX_NEW(PyObject_CallOneArg(print.get(), line.get()));
}

// A clean-up after a failure: the failure in flight stays the one reported,
// since the report line names it.
constexpr IfStepFails kCleanUp = IfStepFails::keep_first;

Ref read_lines(PyObject* file_path) {
  Ref open = Ref::borrow(builtin(names().open));
  Ref file =
      VX_NEW(PyObject_CallFunctionObjArgs(open.get(), file_path, names().read_mode, nullptr));
  Ref lines = on_failure(
      kCleanUp, [&] { return call_method(file.get(), names().readlines); },
      [&](PyObject*) { call_method(file.get(), names().close); });
  call_method(file.get(), names().close);
  // A tuple: a line's own methods may run user code, which must not be able to empty it.
  return VX_NEW(PySequence_Tuple(lines.get()));
}

// The new content in one pass, or a null Ref when no line holds the anchor.
Ref insert_into(PyObject* lines, PyObject* code_to_add, PyObject* target_line, int copied) {
  const Py_ssize_t count = PyTuple_GET_SIZE(lines);
  Ref new_lines = VX_NEW(PyList_New(0));
  bool found = false;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* line = PyTuple_GET_ITEM(lines, i);  // borrowed; the tuple holds it
    VX_OK(PyList_Append(new_lines.get(), line));
    if (found || !VX_OK(PySequence_Contains(line, target_line))) continue;
    if (copied == 0) {
      Ref bare = call_method(line, names().rstrip, {names().line_feed});
      VX_OK(PyList_SetItem(new_lines.get(), PyList_GET_SIZE(new_lines.get()) - 1, bare.release()));
    } else if (i + copied < count) {
      // Copied only when all of them exist. The loop still appends them again
      // after the text: the host's markup relies on that second copy.
      for (Py_ssize_t k = 1; k <= copied; ++k) {
        VX_OK(PyList_Append(new_lines.get(), PyTuple_GET_ITEM(lines, i + k)));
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
  Ref open = Ref::borrow(builtin(names().open));
  Ref file = on_failure(
      kCleanUp,
      [&] {
        return VX_NEW(PyObject_CallFunctionObjArgs(open.get(), fd, names().write_mode, nullptr));
      },
      [&](PyObject*) { call_method(os, names().close, {fd}); });
  on_failure(
      kCleanUp, [&] { call_method(file.get(), names().writelines, {new_lines}); },
      [&](PyObject*) { call_method(file.get(), names().close); });
  call_method(file.get(), names().close);
}

// Writes new_lines as the whole content of file_path: into a temporary file in
// the same folder, which then replaces the file with the file's permission bits.
void rewrite(PyObject* file_path, PyObject* new_lines) {
  Ref os = VX_NEW(PyImport_Import(names().os));
  Ref os_path = VX_NEW(PyObject_GetAttr(os.get(), names().path));
  // Through a symbolic link the file it points to is edited, as a write in place would.
  Ref real = call_method(os_path.get(), names().realpath, {file_path});
  Ref target = call_method(os.get(), names().fsdecode, {real.get()});

  // Replacing needs only a writable folder; a file that could not be opened for
  // writing (read-only, say) must still be refused, with that error.
  Ref write_only = VX_NEW(PyObject_GetAttr(os.get(), names().o_wronly));
  Ref probe = call_method(os.get(), names().open, {file_path, write_only.get()});
  call_method(os.get(), names().close, {probe.get()});

  Ref status = call_method(os.get(), names().stat, {target.get()});
  Ref st_mode = VX_NEW(PyObject_GetAttr(status.get(), names().st_mode));
  Ref permission_mask = VX_NEW(PyLong_FromLong(07777));
  Ref permissions = VX_NEW(PyNumber_And(st_mode.get(), permission_mask.get()));

  Ref parts = call_method(os_path.get(), names().split, {target.get()});
  require_tuple(parts.get(), 2, "os.path.split");
  PyObject* folder = PyTuple_GET_ITEM(parts.get(), 0);  // borrowed
  Ref prefix = VX_NEW(PyUnicode_FromFormat(".%U.", PyTuple_GET_ITEM(parts.get(), 1)));
  Ref tempfile = VX_NEW(PyImport_Import(names().tempfile));
  Ref mkstemp = VX_NEW(PyObject_GetAttr(tempfile.get(), names().mkstemp));
  Ref no_args = VX_NEW(PyTuple_New(0));
  Ref options = VX_NEW(PyDict_New());
  VX_OK(PyDict_SetItem(options.get(), names().prefix, prefix.get()));
  VX_OK(PyDict_SetItem(options.get(), names().suffix, names().tmp));
  VX_OK(PyDict_SetItem(options.get(), names().dir, folder));
  Ref made = VX_NEW(PyObject_Call(mkstemp.get(), no_args.get(), options.get()));
  require_tuple(made.get(), 2, "tempfile.mkstemp");
  PyObject* fd = PyTuple_GET_ITEM(made.get(), 0);         // borrowed
  PyObject* temp_path = PyTuple_GET_ITEM(made.get(), 1);  // borrowed
  on_failure(
      kCleanUp,
      [&] {
        write_lines_to(os.get(), fd, new_lines);
        call_method(os.get(), names().chmod, {temp_path, permissions.get()});
        call_method(os.get(), names().replace, {temp_path, target.get()});
      },
      [&](PyObject*) { call_method(os.get(), names().unlink, {temp_path}); });
}

// Inside a catch block: an ordinary error becomes the report line and the call
// returns None. Anything else (an interrupt, a request to exit) goes on to the
// caller, and so does the error of a report that cannot be printed, chained to
// the one it reports.
Ref report_failure() {
  const SourcePlace failed_at = noticed_at(VX_HERE);
  if (!PyErr_ExceptionMatches(PyExc_Exception)) raise_set(failed_at);
  Ref error = Ref::steal(PyErr_GetRaisedException());
  try {
    print_report("An error occurred: %U", error.get());
  } catch (...) {
    if (ending_thread()) throw;
    const SourcePlace print_failed_at = noticed_at(VX_HERE);
    chain_to(error.release());
    raise_set(print_failed_at);
  }
  return Ref::borrow(Py_None);
}

// The three operations take the same parameters.
constexpr Signature<Names> insertion(const char* function) {
  return {function,
          Wording::python,
          3,
          0,
          {&Names::file_path, &Names::code_to_add, &Names::target_line}};
}

const Signature<Names> kAfterLine = insertion("add_code_after_line");
const Signature<Names> kAfterTwoLines = insertion("add_code_after_two_lines");
const Signature<Names> kAfterThreeLines = insertion("add_code_after_three_lines");

PyObject* bound_insertion(const char* entry, const Signature<Names>& signature, PyObject* args,
                          PyObject* kwargs, int copied) noexcept {
  return guarded(entry, [&] {
    PyObject* a[3];
    const KeywordsHeld held = bind(signature, names(), args, kwargs, a);
    return insert_after_anchor(a[0], a[1], a[2], copied, false);
  });
}

}  // namespace

void make_names() {
  Names& n = g_installer_frame.state.names;
#define VX_MAKE_NAME(member, text) intern_once(n.member, text);
  VX_NAMES(VX_MAKE_NAME)
#undef VX_MAKE_NAME
}

Ref insert_after_anchor(PyObject* file_path, PyObject* code_to_add, PyObject* target_line,
                        int copied, bool once) {
  try {
    // Only a path: open() would also take a number as a descriptor of this
    // process (0 is its input) and close it afterwards.
    Ref path = VX_NEW(PyOS_FSPath(file_path));
    Ref lines = read_lines(path.get());
    if (once && holds_text(lines.get(), code_to_add)) return Ref::borrow(Py_None);
    Ref new_lines = insert_into(lines.get(), code_to_add, target_line, copied);
    if (!new_lines) {
      print_report("Target line '%U' not found in file. Code not added.", target_line);
      return Ref::borrow(Py_None);
    }
    rewrite(path.get(), new_lines.get());
    return Ref::borrow(Py_None);
  } catch (...) {
    if (ending_thread()) throw;
    return report_failure();
  }
}

PyObject* add_code_after_line(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return bound_insertion("Add_strategy_Vantorix.add_code_after_line", kAfterLine, args, kwargs, 0);
}

PyObject* add_code_after_two_lines(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return bound_insertion("Add_strategy_Vantorix.add_code_after_two_lines", kAfterTwoLines, args,
                         kwargs, 1);
}

PyObject* add_code_after_three_lines(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return bound_insertion("Add_strategy_Vantorix.add_code_after_three_lines", kAfterThreeLines, args,
                         kwargs, 3);
}

}  // namespace vx::installer
