#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test: the main build, the
# Debian package, the driver tier in a QEMU guest, then the tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the several-receivers
# end-to-end tests under ThreadSanitizer, the fuzz targets for a while, and the Windows
# build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Four at once on two cores: three of the longest tests are sessions at the line's real speed
# that mostly sleep, and the longer ones start first.
ctest --test-dir build --output-on-failure -j4

echo "== the Debian package, checked by lintian" >&2
scripts/package_check.sh

echo "== the real Linux USB serial drivers, in a QEMU guest" >&2
scripts/driver_tier.sh

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer" >&2
# -O1 with line tables only: what the sanitizers' reports need, in half the build time of -O2 -g.
if [ ! -f build-sanitize/build.ninja ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" -DCMAKE_C_FLAGS="-O1 -g1" \
    -DQUILLMATE_SANITIZE=ON -DQUILLMATE_BUILD_GUI=OFF -DQUILLMATE_BUILD_BENCH=OFF >&2
fi
cmake --build build-sanitize >&2
ctest --test-dir build-sanitize --output-on-failure -j2 -LE end_to_end

echo "== several sessions and a quit signal under ThreadSanitizer" >&2
scripts/thread_check.sh

# Each fuzz target runs 10 s here (scripts/fuzz.sh alone: 20 s), keeping the whole command
# within the CI budget now that it builds and tests the Windows programs too.
export FUZZ_SECONDS=${FUZZ_SECONDS:-10}
echo "== fuzz targets, ${FUZZ_SECONDS} s each" >&2
scripts/fuzz.sh

echo "== the Windows programs, cross-built with mingw-w64 and tested under Wine" >&2
scripts/windows.sh
