#!/usr/bin/env bash
# Builds everything (installing what is missing) and re-flashes the simulated receiver.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ ! -x build/cli/quillmate-cli ]; then
  echo "demo: build/cli/quillmate-cli was not built; see the build output above" >&2
  exit 1
fi
exec build/cli/quillmate-cli --simulate "$@"
