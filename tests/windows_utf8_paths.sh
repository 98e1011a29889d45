#!/usr/bin/env bash
# quillmate-cli.exe under Wine, given a trace file named with letters no Western ANSI code
# page has: the program runs with UTF-8 as its code page, so the file is made under that name
# (without it the name arrives with "?" in their place and cannot be created).
# Usage: windows_utf8_paths.sh <quillmate-cli.exe> <wine-run.sh>
set -uo pipefail
cli=$1 wine=$2
export LC_ALL=C.UTF-8
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
name="Ωtrace-Жü.txt"
"$wine" "$cli" --port COM200 --trace "$name" >/dev/null 2>&1
status=$?
if [ -f "$name" ] && grep -q "port COM200" "$name"; then
  echo "ok: the trace was written as $name (exit $status: COM200 is absent)"
  exit 0
fi
echo "FAIL: no trace named $name (exit $status); made: $(ls -A)"
exit 1
