#!/usr/bin/env bash
# Cross-builds every module of CMakeLists.txt for 64-bit Windows with mingw-w64 and
# installs them under dist/windows as a wheel would lay them out:
# <module>.cp312-win_amd64.pyd, a package's submodule in its package's folder.
# They are built and checked here (tests/windows) but run only on Windows.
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
cmake="$tools_bin/cmake"; [ -x "$cmake" ] || cmake="$(command -v cmake)"
ninja="$tools_bin/ninja"; [ -x "$ninja" ] || ninja="$(command -v ninja)"

build_dir="${VANTORIX_WINDOWS_BUILD_DIR:-build/windows}"
out="${VANTORIX_WINDOWS_DIST:-dist/windows}"

echo "build_windows: configuring $build_dir for x86_64-w64-mingw32"
"$cmake" -S . -B "$build_dir" -G Ninja -DCMAKE_MAKE_PROGRAM="$ninja" \
  -DCMAKE_TOOLCHAIN_FILE="$root/tools/windows/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVANTORIX_WINDOWS_CROSS=ON \
  -DPython_EXECUTABLE="$python" >"$build_dir.configure.log" 2>&1 ||
  { cat "$build_dir.configure.log" >&2; exit 1; }
echo "build_windows: building"
"$cmake" --build "$build_dir"
rm -rf "$out"
"$cmake" --install "$build_dir" --prefix "$out" --strip >/dev/null
echo "build_windows: wrote"
find "$out" -name '*.pyd' | sort | sed 's/^/  /'
