#!/usr/bin/env bash
# Builds ./build (scripts/setup.sh) and runs its whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The write hold's tests run a private system bus with a mock login manager, read with busctl.
scripts/install_packages.sh dbus python3-dbusmock systemd
# Four at once on two cores: three of the longest tests are sessions at the line's real speed
# that mostly sleep, and the longer ones start first.
ctest --test-dir build --output-on-failure -j4
