#!/usr/bin/env bash
# Installs what the whole build needs on Debian 12 (only what is missing), then configures
# and builds everything into ./build. Safe to run again: it does nothing that is already done.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_packages.sh cmake ninja-build g++ pkg-config nlohmann-json3-dev libgtest-dev libgmock-dev \
  libbenchmark-dev qt6-base-dev xvfb xauth clang libclang-rt-14-dev ser2net

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
cmake --build build >&2
