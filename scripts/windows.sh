#!/usr/bin/env bash
# Cross-builds the Windows side with mingw-w64 into ./build-win (installing what is missing;
# the Linux peers of its tests come from ./build, brought up to date first),
# runs its tests under Wine, in a private Wine prefix inside build-win, and makes the
# hand-out: build-win/quillmate-0.2.0-win64.zip and the installer build-win/quillmate-0.2.0-win64.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_packages.sh cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest nlohmann-json3-dev nsis xvfb fonts-wine \
  librsvg2-bin icoutils

source scripts/wine-session.sh

# The serial port's and the end-to-end tests talk to peers from the Linux build.
scripts/setup.sh quillmate-sim quillmate_pty_echo
scripts/build_tree.sh build-win
ctest --test-dir build-win --output-on-failure -j2
(cd build-win && cpack >&2)
