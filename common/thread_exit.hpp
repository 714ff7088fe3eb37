// A thread the interpreter ends under our frames. In 3.12 a daemon thread that
// takes the GIL back while the interpreter finalizes is ended by pthread_exit,
// which unwinds the thread's stack with no C++ exception: a noexcept frame on
// the way aborts the process, a catch (...) that ends aborts it too, and a
// destructor on the way touches objects without the GIL.
#pragma once

#include "common/ref.hpp"

#include <exception>

namespace vx {

// Inside a catch (...) block: whether it caught the unwind of a thread being
// ended (no C++ exception is current). A catch (...) on the way up passes it
// on (if (ending_thread()) throw;) to the entry guard, which waits.
inline bool ending_thread() noexcept { return !std::current_exception(); }

// A thread being ended waits here, holding nothing, until the process exits, as
// later interpreters do themselves.
[[noreturn]] void wait_for_process_exit() noexcept;

// PyEval_RestoreThread(state); a thread ended there waits.
void take_gil_back(PyThreadState* state) noexcept;

}  // namespace vx
