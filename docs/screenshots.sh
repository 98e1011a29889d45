#!/usr/bin/env bash
# Takes the README's screenshots of the window under Xvfb (mid-transfer and after a session).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
xvfb-run -a -s "-screen 0 800x600x24" build/app/qt/quillmate-screenshot docs
echo "docs/window-mid-transfer.png and docs/window-after-session.png written"
