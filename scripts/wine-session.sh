# Sourced by scripts/windows.sh and docs/windows-screenshots.sh: a private Wine prefix in
# build-win/wine-prefix, with a display of its own, the window fonts and a virtual desktop,
# and one long-lived Wine process. Everything it starts stops when the sourcing script exits.
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build-win/wine-prefix"
mkdir -p build-win

# A wineserver started without a display never opens windows, so the display comes first,
# and a wineserver left from an earlier run goes.
/usr/lib/wine/wineserver -k 2>/dev/null || true
display_number=90
while [ -e "/tmp/.X${display_number}-lock" ] || [ -e "/tmp/.X11-unix/X${display_number}" ]; do
  display_number=$((display_number + 1))
done
Xvfb ":$display_number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display_number}" ] && break; sleep 0.1; done
export DISPLAY=":$display_number"
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; kill $xvfb_pid 2>/dev/null || true' EXIT

if [ ! -f "$WINEPREFIX/.quillmate-ready" ]; then
  echo "== preparing a Wine prefix (once, about 20 s)" >&2
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  # One virtual desktop for every window: captions drawn, no wait for a window manager.
  /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  touch "$WINEPREFIX/.quillmate-ready"
fi
# "MS Sans Serif", Tahoma and the caption glyphs come from Wine's own fonts (fonts-wine).
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -u /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# ctest waits for every pipe a test left open: Wine's services, started by the first Wine
# process, would inherit ctest's. One long-lived Wine process, started here apart from
# ctest's pipes, keeps them (and the wineserver) running for the whole run.
setsid /usr/lib/wine/wine64 cmd /c "ping -n 3600 127.0.0.1 >nul" </dev/null >/dev/null 2>&1 &
