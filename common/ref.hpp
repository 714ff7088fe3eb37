// Owned references and error propagation over the CPython C API.
//
// Ownership rules, once for every module:
//  - Ref owns exactly one strong reference, or nothing. It is move-only.
//  - Ref::steal(p) takes over a reference the caller already owns (a "new
//    reference" result of the C API). Ref::borrow(p) adds a reference of its own
//    to a borrowed pointer. Every construction spells out which of the two it is.
//  - A plain PyObject* parameter is always borrowed.
//  - PyErrSet means "a Python exception is set"; it carries the place that
//    noticed the failure, for the traceback entry added at the boundary guard.
//    A helper that fails on its caller's behalf takes the caller's place as a
//    defaulted argument (VX_CALLER), so the entry names the caller's line.
//  - A Ref dropped on a thread with no thread state leaks its reference: only
//    a thread the interpreter is ending unwinds so (common/thread_exit.hpp),
//    and it must not touch an object without the GIL.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cassert>
#include <cstdarg>
#include <utility>

namespace vx {

struct SourcePlace {
  const char* file;  // as the compiler was given it; the traceback entry shows its base name
  int line;

  // The place of the call whose defaulted argument this is, as
  // std::source_location::current() is (GCC, Clang, MSVC 2019+). The builtins
  // must be defaults themselves: inside a larger expression they give this line.
  static constexpr SourcePlace caller(const char* file = __builtin_FILE(),
                                      int line = __builtin_LINE()) {
    return {file, line};
  }
};

#define VX_HERE (::vx::SourcePlace{__FILE__, __LINE__})
#define VX_CALLER (::vx::SourcePlace::caller())

// Thrown only while a Python exception is set.
struct PyErrSet {
  SourcePlace where;
};

class Ref {
 public:
  Ref() noexcept = default;
  static Ref steal(PyObject* p) noexcept { return Ref(p); }
  static Ref borrow(PyObject* p) noexcept {
    Py_XINCREF(p);
    return Ref(p);
  }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      drop(std::exchange(p_, std::exchange(other.p_, nullptr)));
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { drop(p_); }

  PyObject* get() const noexcept { return p_; }
  // Hands the reference to the caller (for a C-API "steals" argument or a result).
  PyObject* release() noexcept { return std::exchange(p_, nullptr); }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  Ref copy() const noexcept { return borrow(p_); }

 private:
  explicit Ref(PyObject* p) noexcept : p_(p) {}
  static void drop(PyObject* p) noexcept {
    if (p && _PyThreadState_UncheckedGet()) Py_DECREF(p);
  }
  PyObject* p_ = nullptr;
};

[[noreturn]] inline void raise_set(SourcePlace where) {
  assert(PyErr_Occurred() && "PyErrSet thrown with no Python error set");
  throw PyErrSet{where};
}

// A refusal in one statement: the error `type` with PyErr_Format's text, raised
// at `where`. VX_REFUSE(type, format, ...) raises it at its own line.
[[noreturn]] inline void refuse(SourcePlace where, PyObject* type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PyErr_FormatV(type, format, args);
  va_end(args);
  raise_set(where);
}

#define VX_REFUSE(...) ::vx::refuse(VX_HERE, __VA_ARGS__)

// A new-reference C-API result: null means an exception is set.
inline Ref checked(PyObject* p, SourcePlace where) {
  if (!p) raise_set(where);
  return Ref::steal(p);
}

// An int-returning C-API result: -1 means an exception is set.
inline int checked_status(int status, SourcePlace where) {
  if (status < 0) raise_set(where);
  return status;
}

#define VX_NEW(expr) ::vx::checked((expr), VX_HERE)
#define VX_OK(expr) ::vx::checked_status((expr), VX_HERE)

}  // namespace vx
