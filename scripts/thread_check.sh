#!/usr/bin/env bash
# Builds quillmate-cli, quillmate-sim and their end-to-end tests with ThreadSanitizer (clang)
# into ./build-tsan and runs the tests where several sessions run on their own threads and a
# quit signal arrives mid-run. A data race ends the program at once, which fails the test.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: thread checks skipped" >&2
  exit 0
fi
scripts/build_tree.sh build-tsan quillmate-cli quillmate-sim quillmate_end_to_end_tests
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
build-tsan/tests/quillmate_end_to_end_tests --gtest_filter='QuillmateCli.SeveralReceivers*'
