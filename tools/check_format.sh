#!/usr/bin/env bash
# Checks that the C++ follows .clang-format and the Python follows the ruff
# configuration in pyproject.toml; with --fix, rewrites the files instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
venv="${VENV:-.venv}"
[ -x "$venv/bin/ruff" ] && [ -x "$venv/bin/clang-format" ] || bash tools/setup.sh
mapfile -t cpp < <(git ls-files '*.cpp' '*.hpp' '*.c' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$venv/bin/clang-format" -i "${cpp[@]}"
  "$venv/bin/ruff" check --fix -q .
  "$venv/bin/ruff" format -q .
  exit 0
fi
echo "format: C++ against .clang-format, Python against ruff"
"$venv/bin/clang-format" --dry-run --Werror "${cpp[@]}"
"$venv/bin/ruff" check -q .
"$venv/bin/ruff" format --check -q .
echo "format: clean"
