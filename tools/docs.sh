#!/usr/bin/env bash
# Builds the HTML documentation (docs/, Markdown through MyST) into build/docs with
# Sphinx, every warning an error. autodoc reads the installed package, so the
# modules are built first (tools/setup.sh, incremental); arguments go to sphinx-build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
venv="${VENV:-.venv}"
bash tools/setup.sh
echo "docs: docs/ into build/docs with Sphinx, warnings as errors"
"$venv/bin/sphinx-build" -W --keep-going -b html docs build/docs "$@"
echo "docs: build/docs/index.html"
