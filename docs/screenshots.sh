#!/usr/bin/env bash
# Takes the README's screenshots of the window under Xvfb (mid-transfer and after a session),
# and the one after a session at a scale factor of 2, as a 200 % desktop shows the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
xvfb-run -a -s "-screen 0 800x600x24" build/app/qt/quillmate-screenshot docs
scaled=$(mktemp -d)
trap 'rm -rf "$scaled"' EXIT
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" build/app/qt/quillmate-screenshot "$scaled"
cp "$scaled/window-after-session.png" docs/window-after-session-scale-2.png
echo "docs/window-mid-transfer.png, docs/window-after-session.png and docs/window-after-session-scale-2.png written"
