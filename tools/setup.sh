#!/usr/bin/env bash
# Creates .venv with the host's Python (3.12), installs the tools and builds the modules.
# Run by the main-job, test and bench commands; safe to run again (it rebuilds incrementally).
# Prints one line per stage; pip's own output is kept in a log that is shown only if a stage fails.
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

log="$(mktemp "${TMPDIR:-/tmp}/vantorix-setup.XXXXXX")"
trap 'rm -f "$log"' EXIT

# stage "what it does" command...: one line up front; the command's output only on failure.
stage() {
  local what="$1"; shift
  local started=$SECONDS
  printf 'setup: %s ...' "$what"
  if "$@" >"$log" 2>&1; then
    printf ' done (%d s)\n' $((SECONDS - started))
  else
    local status=$?
    printf ' FAILED\n'
    cat "$log" >&2
    echo "setup: $what failed (exit $status); its output is above." >&2
    exit "$status"
  fi
}

# VENV and VANTORIX_BUILD_DIR let side-by-side builds (a sanitizer build, say) keep apart.
venv="${VENV:-.venv}"
build_dir="${VANTORIX_BUILD_DIR:-build/release}"
if [ ! -x "$venv/bin/python" ] ||
   ! "$venv/bin/python" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 12))' 2>/dev/null; then
  rm -rf "$venv"
  python="$(find_python312)"
  stage "creating $venv with $python" "$python" -m venv "$venv"
fi
stage "installing the tools of requirements-dev.txt into $venv" \
  "$venv/bin/python" -m pip install --disable-pip-version-check -r requirements-dev.txt
# Word splitting of VANTORIX_PIP_FLAGS is wanted: it holds whole pip options.
# shellcheck disable=SC2086
stage "building the modules with pip install . (build folder $build_dir)" \
  "$venv/bin/python" -m pip install --disable-pip-version-check --no-build-isolation \
  --config-settings=build-dir="$build_dir" ${VANTORIX_PIP_FLAGS:-} .
