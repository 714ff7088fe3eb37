#!/usr/bin/env bash
# Sets everything up and prints the analysis benchmark (module beside the model).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup.sh"
cd "$root"
echo "bench: bench/bench_analysis.py $*"
exec "${VENV:-.venv}/bin/python" bench/bench_analysis.py "$@"
