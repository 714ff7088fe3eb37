#!/usr/bin/env bash
# Sets everything up and runs the main job: the demo against the stand-in host.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup.sh"
cd "$root"
echo "main job: host/demo.py (live sessions on the stand-in table, then the analysis)"
exec "${VENV:-.venv}/bin/python" host/demo.py "$@"
