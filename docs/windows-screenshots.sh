#!/usr/bin/env bash
# Takes the README's pictures of the native Windows window under Wine on a private display,
# mid-transfer at Windows' 100, 150 and 200 % (96, 144 and 192 DPI) and after a session at 100
# and 150 %, after building the Windows programs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_packages.sh python3
[ -f build-win/build.ninja ] || bash scripts/windows.sh >/dev/null
cmake --build build-win --target quillmate-win32-screenshot >/dev/null
source scripts/wine-session.sh
shots=$(mktemp -d)
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; kill $xvfb_pid 2>/dev/null || true; rm -rf "$shots"' EXIT
for dpi in 96 144 192; do
  scripts/wine-at-dpi.sh "$dpi" /usr/lib/wine/wine64 build-win/app/win32/quillmate-win32-screenshot.exe "Z:$shots"
done
written=()
for shot in window-win32-mid-transfer-{96,144,192}dpi window-win32-after-session-{96,144}dpi; do
  python3 docs/bmp_to_png.py "$shots/$shot.bmp" "docs/$shot.png"
  written+=("docs/$shot.png")
done
echo "written: ${written[*]}"
