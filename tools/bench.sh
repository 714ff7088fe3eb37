#!/usr/bin/env bash
# Sets everything up and prints the benchmarks: the estimate and the search in the
# module beside the model, the exact solve beside the host's estimate, and how
# soon each long call answers Ctrl-C.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup.sh"
cd "$root"
echo "bench: bench/bench_estimate_and_search.py $*"
"${VENV:-.venv}/bin/python" bench/bench_estimate_and_search.py "$@"
echo "bench: bench/bench_exact.py $*"
"${VENV:-.venv}/bin/python" bench/bench_exact.py "$@"
echo "bench: bench/interrupt_latency.py"
exec "${VENV:-.venv}/bin/python" bench/interrupt_latency.py
