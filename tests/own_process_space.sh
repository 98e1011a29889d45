#!/bin/sh
# Runs a test program in a process space of its own: a PID namespace whose /proc shows only the
# program and what it starts, so a watch (or any run that looks for quillmate-sim's receivers)
# takes only the simulators its own test started, and tests of that kind can run side by side.
# Every program there sees itself as PID 1, so file names made from the PID would meet: each
# run gets its own temporary folder. When the program ends, or the run is killed, everything it
# left in the namespace ends with it.
#
# Usage: own_process_space.sh PROGRAM [ARGUMENTS...]
set -u
folder=$(mktemp -d "${TMPDIR:-/tmp}/quillmate-test.XXXXXX") || exit 1
status=0
# Root keeps its powers over the machine's terminals (the exclusive open lets it reopen a
# port); anyone else becomes root of a user namespace, which may make the others.
as_root=""
[ "$(id -u)" -eq 0 ] || as_root="--user --map-root-user"
# shellcheck disable=SC2086
TMPDIR=$folder TEST_TMPDIR=$folder \
  unshare $as_root --pid --fork --kill-child --mount-proc -- "$@" || status=$?
rm -rf "$folder"
exit "$status"
