#!/usr/bin/env bash
# Sets everything up and prints the analysis benchmarks: the module beside the
# model, and the exact solve beside the host's estimate.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup.sh"
cd "$root"
echo "bench: bench/bench_analysis.py $*"
"${VENV:-.venv}/bin/python" bench/bench_analysis.py "$@"
echo "bench: bench/bench_exact.py $*"
exec "${VENV:-.venv}/bin/python" bench/bench_exact.py "$@"
