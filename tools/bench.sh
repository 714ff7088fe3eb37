#!/usr/bin/env bash
# Sets everything up and prints the benchmarks: the estimate and the search in the
# module beside the model, the module's spins beside their floor loop and the
# generator's hand-over per call (each way of the fast path), the exact solve
# beside the host's estimate, how soon a setting past the state cap is refused,
# the frontier and the series beside the naive way, what a setting costs beside
# one solve, the exact chain beside the Amount chain it replaced (its workers,
# memory, direct check and frontier), a solve in a thread beside a busy main
# thread, the advisor's server from a request to its figures, and how soon
# each long call answers Ctrl-C. A benchmark that misses its target says so and
# the others still run.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup.sh" || exit
cd "$root"
status=0
for script in bench_estimate_and_search.py bench_spin.py bench_exact.py bench_state_cap.py bench_decisions.py bench_costs.py bench_chain.py bench_threads.py; do
  echo "bench: bench/$script $*"
  "${VENV:-.venv}/bin/python" "bench/$script" "$@" || status=1
done
echo "bench: bench/bench_advisor.py"
"${VENV:-.venv}/bin/python" bench/bench_advisor.py || status=1
echo "bench: bench/interrupt_latency.py"
"${VENV:-.venv}/bin/python" bench/interrupt_latency.py || status=1
exit "$status"
