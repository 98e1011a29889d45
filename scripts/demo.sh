#!/usr/bin/env bash
# Installs only what the demo needs, builds only the command line and the simulated receiver
# (into ./build-demo) and re-flashes the built-in simulated receiver.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_packages.sh cmake ninja-build g++ pkg-config nlohmann-json3-dev libsystemd-dev
scripts/build_tree.sh build-demo quillmate-cli quillmate-sim
if [ ! -x build-demo/cli/quillmate-cli ]; then
  echo "demo: build-demo/cli/quillmate-cli was not built; see the build output above" >&2
  exit 1
fi
exec build-demo/cli/quillmate-cli --simulate "$@"
