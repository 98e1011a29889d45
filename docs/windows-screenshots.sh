#!/usr/bin/env bash
# Takes the README's pictures of the native Windows window under Wine on a private display
# (mid-transfer and after a session), after building the Windows programs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_packages.sh python3
[ -f build-win/build.ninja ] || bash scripts/windows.sh >/dev/null
cmake --build build-win --target quillmate-win32-screenshot >/dev/null
source scripts/wine-session.sh
shots=$(mktemp -d)
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; kill $xvfb_pid 2>/dev/null || true; rm -rf "$shots"' EXIT
/usr/lib/wine/wine64 build-win/app/win32/quillmate-win32-screenshot.exe "Z:$shots"
for shot in window-win32-mid-transfer window-win32-after-session; do
  python3 docs/bmp_to_png.py "$shots/$shot.bmp" "docs/$shot.png"
done
echo "docs/window-win32-mid-transfer.png and docs/window-win32-after-session.png written"
