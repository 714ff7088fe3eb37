#!/usr/bin/env bash
# Sets everything up and runs the whole test suite (arguments go to pytest).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/system_deps.sh"
bash "$root/tools/setup.sh"
cd "$root"
echo "tests: running pytest ${*:-(the whole suite)}"
exec "${VENV:-.venv}/bin/python" -m pytest -q "$@"
