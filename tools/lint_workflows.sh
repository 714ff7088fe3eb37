#!/usr/bin/env bash
# Lints the GitHub Actions workflows (.github/workflows/*.yml) with actionlint, from
# requirements-dev.txt: they run only on GitHub, so this is their check here.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
venv="${VENV:-.venv}"
[ -x "$venv/bin/actionlint" ] || bash tools/setup.sh
shopt -s nullglob
workflows=(.github/workflows/*.yml)
if [ ${#workflows[@]} -eq 0 ]; then
  echo "workflows: none in .github/workflows" >&2
  exit 1
fi
echo "workflows: ${workflows[*]} against actionlint"
"$venv/bin/actionlint" "${workflows[@]}"
echo "workflows: clean"
