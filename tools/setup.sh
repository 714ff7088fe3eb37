#!/usr/bin/env bash
# Creates .venv with the host's Python (3.12), installs the tools and builds both modules.
# Sourced by the main-job and test commands; safe to run again (it rebuilds incrementally).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

find_python312() {
  local candidate
  for candidate in "${PYTHON312:-}" "$(command -v python3.12 || true)" \
      "$(pyenv root 2>/dev/null || echo "$HOME/.pyenv")"/versions/3.12*/bin/python3.12 \
      /usr/bin/python3.12 /usr/local/bin/python3.12; do
    if [ -n "$candidate" ] && [ -x "$candidate" ] &&
       "$candidate" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 12))' 2>/dev/null; then
      echo "$candidate"; return 0
    fi
  done
  echo "No Python 3.12 found: set PYTHON312 to its interpreter." >&2
  return 1
}

# VENV and VANTORIX_BUILD_DIR let side-by-side builds (a sanitizer build, say) keep apart.
venv="${VENV:-.venv}"
build_dir="${VANTORIX_BUILD_DIR:-build/release}"
if [ ! -x "$venv/bin/python" ] ||
   ! "$venv/bin/python" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 12))' 2>/dev/null; then
  rm -rf "$venv"
  "$(find_python312)" -m venv "$venv"
fi
"$venv/bin/python" -m pip install -q --disable-pip-version-check -r requirements-dev.txt
"$venv/bin/python" -m pip install -q --disable-pip-version-check --no-build-isolation \
  --config-settings=build-dir="$build_dir" ${VANTORIX_PIP_FLAGS:-} .
