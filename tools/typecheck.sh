#!/usr/bin/env bash
# Checks the types of the package's Python (analysis/vantorix_analysis) with mypy,
# strict, as [tool.mypy] in pyproject.toml configures it; the native module is
# typed by the stub _exact.pyi beside it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
venv="${VENV:-.venv}"
[ -x "$venv/bin/mypy" ] || bash tools/setup.sh
echo "types: analysis/vantorix_analysis against mypy (strict)"
"$venv/bin/mypy"
