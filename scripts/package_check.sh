#!/usr/bin/env bash
# Makes the Debian package from ./build (cpack; the build brought up to date first) and has
# lintian check it: an error fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_packages.sh lintian
scripts/setup.sh
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd build && cpack -B "$out" >&2)
deb=$(ls "$out"/quillmate_*_amd64.deb)
# As root lintian says so on every run; that line is not about the package.
status=0
report=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1) || status=$?
grep -v "running with root privileges" <<<"$report" >&2 || true
[ "$status" -eq 0 ] || { echo "lintian: $(basename "$deb") has errors" >&2; exit 1; }
echo "lintian: $(basename "$deb") has no errors" >&2
