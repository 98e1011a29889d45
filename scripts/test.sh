#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test, one stage after another,
# each a script that builds what it needs: the main build and its tests, the Debian package,
# the driver tier in a QEMU guest, the tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the several-receivers end-to-end tests under ThreadSanitizer,
# the fuzz targets for a while, and the Windows build's tests under Wine. At the end (or at
# the stage that failed) it prints the time each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."

times=()
print_times() {
  echo "== time per stage" >&2
  printf '%s\n' "${times[@]}" "$(printf '%6d s  all' "$SECONDS")" >&2
}
trap print_times EXIT
# stage TITLE COMMAND...
stage() {
  local title=$1 started=$SECONDS status=0
  shift
  echo "== $title" >&2
  "$@" || status=$?
  times+=("$(printf '%6d s  %s%s' $((SECONDS - started)) "$title" "$( ((status == 0)) || echo ": FAILED")")")
  return "$status"
}

stage "set-up and the main build" scripts/setup.sh
stage "the test suite" scripts/linux_tests.sh
stage "the Debian package, checked by lintian" scripts/package_check.sh
stage "the real Linux USB serial drivers, in a QEMU guest" scripts/driver_tier.sh
stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer" scripts/sanitizer_check.sh
stage "several sessions and a quit signal under ThreadSanitizer" scripts/thread_check.sh
# Each fuzz target runs 10 s here (scripts/fuzz.sh alone: 20 s), keeping the whole command
# within the CI budget now that it builds and tests the Windows programs too.
export FUZZ_SECONDS=${FUZZ_SECONDS:-10}
stage "fuzz targets, ${FUZZ_SECONDS} s each" scripts/fuzz.sh
stage "the Windows programs, cross-built with mingw-w64 and tested under Wine" scripts/windows.sh
