#!/usr/bin/env bash
# Builds ./build (scripts/setup.sh) and runs its whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Four at once on two cores: three of the longest tests are sessions at the line's real speed
# that mostly sleep, and the longer ones start first.
ctest --test-dir build --output-on-failure -j4
