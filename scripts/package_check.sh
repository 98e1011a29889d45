#!/usr/bin/env bash
# Makes the Debian package from ./build (cpack; the build brought up to date first) and has
# lintian check it (an error fails) and appstreamcli its AppStream entry (validate: an error or
# a warning fails; compose: an error).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_packages.sh lintian appstream appstream-compose systemd
scripts/setup.sh
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd build && cpack -B "$out" >&2)
deb=$(ls "$out"/quillmate_*_amd64.deb)
# As root lintian says so on every run; that line is not about the package.
status=0
report=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1) || status=$?
grep -v "running with root privileges" <<<"$report" >&2 || true
[ "$status" -eq 0 ] || { echo "lintian: $(basename "$deb") has errors" >&2; exit 1; }
echo "lintian: $(basename "$deb") has no errors" >&2
dpkg-deb -x "$deb" "$out/root"
# The station's service as the package installs it, checked by systemd against the package's
# own files (its ExecStart= program, its man page) with the host's units beside them.
unit=usr/lib/systemd/system/quillmate-station.service
[ -f "$out/root/$unit" ] || { echo "the package has no $unit" >&2; exit 1; }
mkdir -p "$out/units" && cp -a "$out/root/." "$out/units/"
cp -an /usr/lib/systemd/system/. "$out/units/usr/lib/systemd/system/"
man=--man=yes
command -v man >/dev/null || man=--man=no
MANPATH="$out/units/usr/share/man" systemd-analyze --root="$out/units" "$man" verify "/$unit" >&2 ||
  { echo "systemd-analyze verify: $unit does not verify" >&2; exit 1; }
echo "systemd-analyze: $unit verifies" >&2
# The window's AppStream entry, as the package installs it. --no-net: its screenshots are
# fetched by software centres from the project's home, not by this check.
metainfo=("$out"/root/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" >&2 || { echo "appstreamcli: ${metainfo[*]##*/} is not valid" >&2; exit 1; }
# And as a distribution's catalogue takes it: its desktop entry and icon found in the package.
appstreamcli compose --no-net --origin=quillmate --result-root="$out/catalogue" "$out/root" >&2 ||
  { echo "appstreamcli compose: the package's AppStream entry does not compose" >&2; exit 1; }
