#!/usr/bin/env bash
# Sets everything up and runs the main job: the demo (demo/) against the stand-in host (host/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup.sh"
cd "$root"
echo "main job: demo/demo.py (live sessions on the stand-in table, then the estimate, the search and the exact analysis)"
exec "${VENV:-.venv}/bin/python" demo/demo.py "$@"
