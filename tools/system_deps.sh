#!/usr/bin/env bash
# Debian packages the tests need: chromium and its driver for the page tests,
# mingw-w64 (posix threads flavour) for the Windows cross-build and its PE checks.
set -euo pipefail
missing=()
for pkg in chromium chromium-driver g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Installing ${missing[*]} needs root (apt-get)." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
echo "system packages: installing ${missing[*]} with apt-get ..."
log="$(mktemp "${TMPDIR:-/tmp}/vantorix-apt.XXXXXX")"
trap 'rm -f "$log"' EXIT
if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
    >"$log" 2>&1; then
  cat "$log" >&2
  echo "system packages: apt-get failed; its output is above." >&2
  exit 1
fi
