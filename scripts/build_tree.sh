#!/usr/bin/env bash
# Configures the build tree of a preset of CMakePresets.json (the tree is the folder of the
# preset's name; the preset holds its options) and builds the targets named (all when none
# are). The tree is configured afresh when it has no build.ninja or when what it was
# configured with has changed since: the presets (CMakeUserPresets.json too), the compilers
# (CC, CXX, for the presets that name none) or the compiler launchers
# (CMAKE_C_COMPILER_LAUNCHER, CMAKE_CXX_COMPILER_LAUNCHER). That is recorded in
# TREE/configured-with; a tree made before there was such a record is configured afresh once.
#
# Usage: scripts/build_tree.sh PRESET [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: scripts/build_tree.sh PRESET [TARGET...]" >&2; exit 2; }
tree=$1
shift
targets=("$@")
cmake --list-presets | grep -q "^  \"$tree\"" || { echo "build_tree.sh: CMakePresets.json has no preset $tree" >&2; exit 2; }

wanted=$(
  printf 'CC=%s\nCXX=%s\n' "${CC:-}" "${CXX:-}"
  printf 'CMAKE_C_COMPILER_LAUNCHER=%s\nCMAKE_CXX_COMPILER_LAUNCHER=%s\n' \
    "${CMAKE_C_COMPILER_LAUNCHER:-}" "${CMAKE_CXX_COMPILER_LAUNCHER:-}"
  sha256sum CMakePresets.json $(ls CMakeUserPresets.json 2>/dev/null)
)
record=$tree/configured-with
if [ ! -f "$tree/build.ninja" ] || [ ! -f "$record" ] || [ "$(cat "$record")" != "$wanted" ]; then
  if [ -f "$tree/build.ninja" ]; then echo "== $tree: configured afresh, its options have changed" >&2; fi
  rm -f "$record"
  cmake --fresh --preset "$tree" >&2
  printf '%s\n' "$wanted" >"$record"
fi
if ((${#targets[@]})); then
  cmake --build "$tree" --target "${targets[@]}" >&2
else
  cmake --build "$tree" >&2
fi
