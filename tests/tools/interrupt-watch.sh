#!/bin/sh
# Starts `PROBE --watch PORT` without a time limit, interrupts it as Ctrl+C
# would once it has opened the port and seen a reading, and checks that it
# ends with its summary and exit status 0.
#
#   interrupt-watch.sh PROBE PORT
set -eu

probe=$1
port=$2
log=$(mktemp "${TMPDIR:-/tmp}/interrupt-watch.XXXXXX")
trap 'rm -f "$log"' EXIT

"$probe" --watch "$port" > "$log" 2>&1 &
pid=$!
tries=0
until grep -q ' s  reading "' "$log"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    cat "$log" >&2
    echo "interrupt-watch.sh: the watch ended by itself" >&2
    exit 1
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ]; then
    kill "$pid"
    echo "interrupt-watch.sh: no reading within 30 s" >&2
    exit 1
  fi
  sleep 0.05
done
kill -INT "$pid"
set +e
wait "$pid"
status=$?
set -e
if [ "$status" -ne 0 ] || ! grep -q "^Summary: port $port, [0-9]* \"Corvane\" readings" "$log"; then
  cat "$log" >&2
  echo "interrupt-watch.sh: exit status $status, or no summary" >&2
  exit 1
fi
