// A thread the interpreter ends under our frames. In 3.12 a daemon thread that
// takes the GIL back while the interpreter finalizes is ended by pthread_exit,
// which unwinds the thread's stack: a noexcept frame on the way aborts the
// process, and a destructor on the way touches objects without the GIL.
#pragma once

#include "common/ref.hpp"

#if defined(__GLIBC__)
#include <cxxabi.h>
#endif

namespace vx {

#if defined(__GLIBC__)
using ThreadExit = abi::__forced_unwind;
#else
// Elsewhere (Windows) the thread ends without unwinding: nothing is thrown.
struct ThreadExit {};
#endif

// A thread being ended waits here, holding nothing, until the process exits, as
// later interpreters do themselves. Where the GIL is taken back or Python code
// is called, catch ThreadExit and wait; a catch (...) further up passes it on
// (catch (const ThreadExit&) { throw; }) to the entry guard, which waits.
[[noreturn]] void wait_for_process_exit() noexcept;

// PyEval_RestoreThread(state); a thread ended there waits.
void take_gil_back(PyThreadState* state) noexcept;

}  // namespace vx
