#!/usr/bin/env bash
# Cross-builds every module of CMakeLists.txt for 64-bit Windows with mingw-w64 and
# packs them with the package's Python files into the wheel a Windows player
# installs: dist/vantorix-<version>-cp312-cp312-win_amd64.whl.
# It is built and checked here (tests/windows) but runs only on Windows.
# VANTORIX_STRICT=ON makes every warning an error, as on Linux in CI.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/system_deps.sh

# The build Python gives the headers; its environment gives cmake and ninja.
python="${VANTORIX_PYTHON:-${VENV:-.venv}/bin/python}"
if [ ! -x "$python" ]; then
  bash tools/setup.sh
fi
tools_bin="$(cd "$(dirname "$python")" && pwd)"
python="$tools_bin/$(basename "$python")"
cmake="$tools_bin/cmake"; [ -x "$cmake" ] || cmake="$(command -v cmake || true)"
ninja="$tools_bin/ninja"; [ -x "$ninja" ] || ninja="$(command -v ninja || true)"
if [ -z "$cmake" ] || [ -z "$ninja" ]; then
  echo "build_windows: no cmake or ninja beside $python nor on PATH (requirements-dev.txt has them)" >&2
  exit 1
fi

build_dir="${VANTORIX_WINDOWS_BUILD_DIR:-build/windows}"
# The cmake install, laid out as in the wheel; the wheel goes to $out.
modules="$build_dir/modules"
out="${VANTORIX_WINDOWS_DIST:-dist}"
mkdir -p "$build_dir"
log="$build_dir/last-step.log"

# step "what it does" command...: one line; the command's output only on failure.
step() {
  local what="$1"; shift
  printf 'build_windows: %s ...' "$what"
  if "$@" >"$log" 2>&1; then
    printf ' done\n'
  else
    local status=$?
    printf ' FAILED\n'
    cat "$log" >&2
    exit "$status"
  fi
}

step "configuring $build_dir for x86_64-w64-mingw32" \
  "$cmake" -S . -B "$build_dir" -G Ninja -DCMAKE_MAKE_PROGRAM="$ninja" \
  -DCMAKE_TOOLCHAIN_FILE="$root/tools/windows/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVANTORIX_WINDOWS_CROSS=ON -DPython_EXECUTABLE="$python" \
  -DVANTORIX_STRICT="${VANTORIX_STRICT:-OFF}"
step "compiling and linking" "$cmake" --build "$build_dir"
rm -rf "$modules"
step "installing into $modules" "$cmake" --install "$build_dir" --prefix "$modules" --strip
step "packing the wheel into $out" \
  "$python" tools/windows/pack_wheel.py --modules "$modules" --dest "$out"
wheel="$(tail -n 1 "$log")"
echo "build_windows: wrote $wheel (installs only on Windows), holding:"
"$python" -m zipfile -l "$wheel" | awk 'NR > 1 { print "  " $1 }'
