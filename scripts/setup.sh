#!/usr/bin/env bash
# Installs what the whole build needs on Debian 12 (only what is missing), then configures
# ./build and builds the targets named (everything when none are). Safe to run again: it
# does nothing that is already done.
# Usage: scripts/setup.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_packages.sh cmake ninja-build g++ pkg-config nlohmann-json3-dev libgtest-dev libgmock-dev \
  libbenchmark-dev qt6-base-dev xvfb xauth clang libclang-rt-14-dev ser2net libsystemd-dev

scripts/build_tree.sh build "$@"
