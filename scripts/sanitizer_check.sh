#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer (g++) into
# ./build-sanitize and runs its tests there, all but the end-to-end ones (not built there). A
# report ends the program that made it, which fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
# -O1 with line tables only: what the sanitizers' reports need, in half the build time of -O2 -g.
scripts/build_tree.sh build-sanitize
ctest --test-dir build-sanitize --output-on-failure -j2
