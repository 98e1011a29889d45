#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the prefix WINEPREFIX names (the Windows
# build's own: build-win/wine-prefix unless set).
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build-win/wine-prefix}
exec /usr/lib/wine/wine64 "$@"
