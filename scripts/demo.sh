#!/usr/bin/env bash
# Builds everything (installing what is missing) and re-flashes the simulated receiver.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ -x build/cli/quillmate-cli ]; then
  exec build/cli/quillmate-cli --simulate "$@"
fi
echo "quillmate $(grep -m1 -o 'VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f2): the command-line program is not built yet"
