#!/usr/bin/env bash
# Builds both modules with AddressSanitizer and UndefinedBehaviorSanitizer into
# their own environment (.venv-asan) and runs the whole test suite against them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
export VENV=.venv-asan VANTORIX_BUILD_DIR=build/asan
export VANTORIX_PIP_FLAGS="--config-settings=cmake.define.VANTORIX_SANITIZE=ON"
bash tools/system_deps.sh
bash tools/setup.sh
# ASan must come first; libstdc++ is preloaded too, or ASan cannot find the
# real __cxa_throw for the modules' C++ exceptions (python itself is C).
preload="$(${CXX:-g++} -print-file-name=libasan.so) $(${CXX:-g++} -print-file-name=libstdc++.so)"
# The interpreter is not instrumented: its allocator is switched to malloc so
# that ASan sees every object, and leak reports are left to the leak tests
# (the interpreter keeps memory to the end by design).
LD_PRELOAD="$preload" PYTHONMALLOC=malloc \
  ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  VANTORIX_SANITIZED=1 \
  "$VENV/bin/python" -m pytest -q -p no:cacheprovider "$@"
