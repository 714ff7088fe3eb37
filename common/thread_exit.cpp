// A thread ended while it waits for the GIL: it waits for the process's exit.
#include "common/thread_exit.hpp"

#include <chrono>
#include <thread>

namespace vx {

void wait_for_process_exit() noexcept {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void take_gil_back(PyThreadState* state) noexcept {
  try {
    PyEval_RestoreThread(state);
  } catch (...) {
    wait_for_process_exit();  // nothing else unwinds out of the interpreter
  }
}

}  // namespace vx
