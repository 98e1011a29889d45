#!/usr/bin/env bash
# Configures the build tree DIR with CMake and Ninja and builds the targets named (all when
# none are). The tree is configured afresh when it has no build.ninja or when what it is
# configured with has changed since: the options, the compilers (CC, CXX) and the compiler
# launchers (CMAKE_C_COMPILER_LAUNCHER, CMAKE_CXX_COMPILER_LAUNCHER). That is recorded in
# DIR/configured-with; a tree made before there was such a record is configured afresh once.
#
# Usage: scripts/build_tree.sh DIR [TARGET...] -- [CMAKE_OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: scripts/build_tree.sh DIR [TARGET...] -- [CMAKE_OPTION...]" >&2; exit 2; }
tree=$1
shift
targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=("$1"); shift; done
[ $# -gt 0 ] || { echo "build_tree.sh: no -- before the CMake options of $tree" >&2; exit 2; }
shift
options=(-G Ninja "$@")

wanted=$(
  printf 'CC=%s\nCXX=%s\n' "${CC:-}" "${CXX:-}"
  printf 'CMAKE_C_COMPILER_LAUNCHER=%s\nCMAKE_CXX_COMPILER_LAUNCHER=%s\n' \
    "${CMAKE_C_COMPILER_LAUNCHER:-}" "${CMAKE_CXX_COMPILER_LAUNCHER:-}"
  printf '%s\n' "${options[@]}"
)
record=$tree/configured-with
if [ ! -f "$tree/build.ninja" ] || [ ! -f "$record" ] || [ "$(cat "$record")" != "$wanted" ]; then
  if [ -f "$tree/build.ninja" ]; then echo "== $tree: configured afresh, its options have changed" >&2; fi
  rm -f "$record"
  cmake --fresh -S . -B "$tree" "${options[@]}" >&2
  printf '%s\n' "$wanted" >"$record"
fi
if ((${#targets[@]})); then
  cmake --build "$tree" --target "${targets[@]}" >&2
else
  cmake --build "$tree" >&2
fi
