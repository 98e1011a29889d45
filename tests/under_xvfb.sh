#!/usr/bin/env bash
# Runs a program on an X display of its own: Xvfb picks a free display number itself
# (-displayfd), so tests that run side by side never race for one. The screen is at 96 dots
# per inch, the reference that scale factors multiply, and large enough for a window at 2x.
set -euo pipefail
ready=$(mktemp)
Xvfb -displayfd 3 -dpi 96 -screen 0 1920x1200x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true; rm -f "$ready"' EXIT
for _ in $(seq 100); do
  [ -s "$ready" ] && break
  kill -0 $xvfb_pid 2>/dev/null || { echo "under_xvfb.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$ready" ] || { echo "under_xvfb.sh: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$ready")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
"$@"
