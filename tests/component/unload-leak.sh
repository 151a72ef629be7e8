#!/bin/sh
# Runs LOAD_CYCLES on LIBRARY COUNT times under valgrind and fails when any
# memory is definitely lost: each cycle loads and unloads the library.
# Exits 77 (the test is skipped) when valgrind is not installed.
#
#   unload-leak.sh LOAD_CYCLES LIBRARY COUNT
set -eu

if ! command -v valgrind > /dev/null 2>&1; then
  echo "unload-leak.sh: valgrind is not installed (apt-get install valgrind); skipped"
  exit 77
fi
log=$(mktemp "${TMPDIR:-/tmp}/unload-leak.XXXXXX")
trap 'rm -f "$log"' EXIT
set +e
valgrind --quiet --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --error-exitcode=99 \
  --log-file="$log" "$1" "$2" "$3"
status=$?
set -e
cat "$log"
if [ "$status" -ne 0 ]; then
  echo "unload-leak.sh: exit status $status: memory lost over $3 load cycles" >&2
  exit 1
fi
