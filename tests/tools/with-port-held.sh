#!/bin/sh
# Runs a command while another process holds a serial port open: a
# scale-probe watching it.
#
#   with-port-held.sh PORT [RUNNER] PROBE -- COMMAND [ARGUMENT...]
#
# RUNNER (e.g. a Wine launcher) runs PROBE when given. The command starts
# once the watch reports that it has opened the port, and the watch is
# stopped when the command ends; the command's exit status is the script's.
set -eu

fail() {
  echo "with-port-held.sh: $*" >&2
  exit 2
}

[ $# -ge 3 ] || fail "usage: with-port-held.sh PORT [RUNNER] PROBE -- COMMAND"
port=$1
shift
holder=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  holder="$holder $1"
  shift
done
[ $# -gt 1 ] || fail "no command given (put it after --)"
shift

log=$(mktemp "${TMPDIR:-/tmp}/port-held.XXXXXX")
# shellcheck disable=SC2086
$holder --watch "$port" --seconds 60 > "$log" 2>&1 &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$log"
}
trap cleanup EXIT

tries=0
until grep -q '^Watching port' "$log"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    cat "$log" >&2
    fail "the watch of port $port ended before it held the port"
  fi
  tries=$((tries + 1))
  [ "$tries" -le 600 ] || fail "the watch of port $port did not start"
  sleep 0.05
done

set +e
"$@"
status=$?
set -e
exit "$status"
