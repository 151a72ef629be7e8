#!/bin/sh
# Runs a command while simulated scales (scale-sim) sit on numbered serial
# ports, then stops them.
#
#   with-scales.sh [--sim PATH] [--ports-dir DIR | --wine-prefix DIR]
#                  [--tcp-sim PATH [--tcp-runner PATH]]
#                  SCALE... -- COMMAND [ARGUMENT...]
#
# SCALE is PORT:SCENARIO, one simulated scale on serial port PORT, or
# tcpN:SCENARIO (tcp1, tcp2, ...), one on a TCP port of 127.0.0.1 that the
# system picks (scale-sim --tcp 0), as a device server in front of its line
# would serve it. SCENARIO is one of:
#   PORT:stream[:FRAME]           FRAME (default ww0012.345kg) and a line
#                                 feed, over and over
#   PORT:live[:FRAME]             the same stream, running across opens as
#                                 a real scale's does: what is sent while
#                                 no program has the port open is lost
#   PORT:silent                   the line is open, nothing is sent
#   PORT:garbage[:SEED]           random bytes that never form a frame tag
#   PORT:stop:N[:FRAME]           the stream falls silent after N bytes
#   PORT:close:N[:FRAME]          after N bytes the line falls silent and
#                                 closes: the device vanishes mid-read
#   PORT:split:SIZE:GAP[:FRAME]   the stream in writes of SIZE bytes, GAP ms
#                                 of quiet between them
#   PORT:sim:OPTION[:OPTION...]   any scale-sim options, one per field
# A FRAME may hold the escapes \r \n \t \\ \xHH (\x3a for ":"). Every time a
# program opens a port, its scenario starts again from the beginning (but
# see live, and scale-sim's --keep-streaming). For other dialects, phases
# and line settings give scale-sim's options, e.g.
#   3:sim:--protocol:ST,GS:--weight:1.234:--unsettled-ms:500
#   4:sim:--protocol:SICS:--speed:4800:--format:7E1
#   5:sim:--protocol:XK3190-reversed   (no spaces in a SCALE: - for a space)
#
# Where the ports appear:
#   --ports-dir DIR     as DIR/comN, for the driver's POSIX build, which looks
#                       there when CORVANE_PORTS_DIR names DIR (default: a
#                       new temporary folder, removed afterwards)
#   --wine-prefix DIR   as DIR/dosdevices/comN, Wine's ComN, for the Windows
#                       build run under that prefix; the prefix must exist
# The simulator is PATH, else $CORVANE_SCALE_SIM, else scale-sim on PATH.
# The TCP scales are served by the --sim one too, or by the --tcp-sim one,
# run by the --tcp-runner program where one is given (a Windows build
# tree's wine-run, for its scale-sim.exe).
#
# COMMAND runs with these in its environment:
#   CORVANE_PORTS_DIR       the ports folder (not with --wine-prefix)
#   CORVANE_SCALE_PORTS     the ports, e.g. "3 12"
#   CORVANE_SCALE_<PORT>    that port's scenario, e.g. CORVANE_SCALE_3=stream
#   CORVANE_SCALE_DEVICE_<PORT>  the pseudo-terminal behind it
#   CORVANE_TCP_SCALES      the TCP scales, e.g. "tcp1 tcp2"
#   CORVANE_SCALE_<tcpN>    that scale's scenario
#   CORVANE_SCALE_ADDRESS_<tcpN>  its address, e.g. 127.0.0.1:40123
# each @tcpN@ in its words replaced by that scale's address, and its exit
# status is the script's.
#
# Example:
#   tools/with-scales.sh --sim build/b-linux/bin/scale-sim \
#       3:stream:ww0012.345kg 4:silent -- build/b-linux/bin/bench-read-weight
#   tools/with-scales.sh --sim build/linux/bin/scale-sim tcp1:sim:--protocol:SICS \
#       -- build/linux/bin/scale-probe --weigh @tcp1@ --protocol SICS
set -eu

usage() {
  sed -n '2,/^set -eu/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
}

fail() {
  echo "with-scales.sh: $*" >&2
  exit 2
}

sim=${CORVANE_SCALE_SIM:-}
tcp_sim=""
tcp_runner=""
ports_dir=""
wine_prefix=""
scales=""
while [ $# -gt 0 ]; do
  case $1 in
    --sim) [ $# -ge 2 ] || fail "--sim needs a path"; sim=$2; shift 2 ;;
    --tcp-sim) [ $# -ge 2 ] || fail "--tcp-sim needs a path"
               tcp_sim=$2; shift 2 ;;
    --tcp-runner) [ $# -ge 2 ] || fail "--tcp-runner needs a path"
                  tcp_runner=$2; shift 2 ;;
    --ports-dir) [ $# -ge 2 ] || fail "--ports-dir needs a folder"
                 ports_dir=$2; shift 2 ;;
    --wine-prefix) [ $# -ge 2 ] || fail "--wine-prefix needs a folder"
                   wine_prefix=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    --) shift; break ;;
    -*) fail "unknown option $1" ;;
    *) scales="$scales $1"; shift ;;
  esac
done
[ $# -gt 0 ] || fail "no command given (put it after --)"
[ -n "$scales" ] || fail "no scale given"

if [ -z "$sim" ]; then
  sim=$(command -v scale-sim 2>/dev/null || true)
fi
[ -n "$sim" ] && [ -x "$sim" ] || fail "scale-sim not found; give --sim PATH"
[ -n "$tcp_sim" ] || tcp_sim=$sim
[ -z "$tcp_runner" ] || [ -x "$tcp_runner" ] ||
  fail "--tcp-runner $tcp_runner is no program"

work=$(mktemp -d "${TMPDIR:-/tmp}/with-scales.XXXXXX")
pids=""
made_ports_dir=no
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  pids=""
  [ "$made_ports_dir" = yes ] && rm -rf "$ports_dir"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

if [ -n "$wine_prefix" ]; then
  [ -z "$ports_dir" ] || fail "give --ports-dir or --wine-prefix, not both"
  dir=$wine_prefix/dosdevices
  [ -d "$dir" ] || fail "$dir does not exist: create the prefix first"
else
  if [ -z "$ports_dir" ]; then
    ports_dir=$(mktemp -d "${TMPDIR:-/tmp}/corvane-ports.XXXXXX")
    made_ports_dir=yes
  fi
  mkdir -p "$ports_dir"
  dir=$ports_dir
  CORVANE_PORTS_DIR=$ports_dir
  export CORVANE_PORTS_DIR
fi

# Starts one scale; sets `pid`.
start_scale() {
  entry=$1
  port=${entry%%:*}
  scenario=stream
  [ "$port" = "$entry" ] || scenario=${entry#*:}
  case $port in
    tcp[0-9]*) case ${port#tcp} in *[!0-9]*) fail "bad port in $entry" ;; esac ;;
    ''|*[!0-9]*) fail "bad port in $entry" ;;
  esac
  link=$dir/com$port
  [ ! -e "$work/port$port" ] || fail "port $port given twice"
  : > "$work/port$port"

  set -f
  old_ifs=$IFS
  IFS=:
  # shellcheck disable=SC2086
  set -- $scenario
  IFS=$old_ifs
  set +f
  kind=$1
  shift
  case $kind in
    stream) [ $# -le 1 ] || fail "bad scenario $entry"
            [ $# -eq 0 ] || set -- --frame "$1" ;;
    live) [ $# -le 1 ] || fail "bad scenario $entry"
          set -- --keep-streaming ${1:+--frame "$1"} ;;
    silent) [ $# -eq 0 ] || fail "bad scenario $entry"
            set -- --silent ;;
    garbage) [ $# -le 1 ] || fail "bad scenario $entry"
             set -- --garbage ${1:+--seed "$1"} ;;
    stop|close)
      [ $# -ge 1 ] && [ $# -le 2 ] || fail "bad scenario $entry"
      count=$1
      shift
      option=--stop-after
      [ "$kind" = stop ] || option=--close-after
      set -- "$option" "$count" ${1:+--frame "$1"} ;;
    split)
      [ $# -ge 2 ] && [ $# -le 3 ] || fail "bad scenario $entry"
      size=$1
      gap=$2
      shift 2
      set -- --chunk "$size" --gap "$gap" ${1:+--frame "$1"} ;;
    sim) ;;
    *) fail "unknown scenario $kind in $entry" ;;
  esac

  out=$work/sim$port.out
  case $port in
    tcp*)
      # shellcheck disable=SC2086 # no runner: no word
      $tcp_runner "$tcp_sim" "$@" --tcp 0 > "$out" 2> "$work/sim$port.err" & ;;
    *)
      rm -f "$link"
      "$sim" "$@" --link "$link" > "$out" 2> "$work/sim$port.err" & ;;
  esac
  pid=$!
  pids="$pids $pid"
  # Ready once the link is made, or the address it listens on printed.
  tries=0
  until case $port in tcp*) [ -s "$out" ] ;; *) [ -L "$link" ] ;; esac; do
    if ! kill -0 "$pid" 2>/dev/null; then
      cat "$work/sim$port.err" >&2
      fail "scale-sim for $entry did not start"
    fi
    tries=$((tries + 1))
    # Wine may first take a few seconds to start.
    [ "$tries" -le 600 ] || fail "scale-sim for $entry did not get ready"
    sleep 0.05
  done

  eval "CORVANE_SCALE_$port=\$scenario"
  export "CORVANE_SCALE_$port"
  case $port in
    tcp*)
      CORVANE_TCP_SCALES="${CORVANE_TCP_SCALES:+$CORVANE_TCP_SCALES }$port"
      address=$(head -n 1 "$out" | tr -d '\r')
      eval "CORVANE_SCALE_ADDRESS_$port=\$address"
      export "CORVANE_SCALE_ADDRESS_$port" ;;
    *)
      CORVANE_SCALE_PORTS="${CORVANE_SCALE_PORTS:+$CORVANE_SCALE_PORTS }$port"
      eval "CORVANE_SCALE_DEVICE_$port=\$(readlink \"\$link\")"
      export "CORVANE_SCALE_DEVICE_$port" ;;
  esac
}

CORVANE_SCALE_PORTS=""
CORVANE_TCP_SCALES=""
for entry in $scales; do
  start_scale "$entry"
done
export CORVANE_SCALE_PORTS CORVANE_TCP_SCALES

# Each @tcpN@ in the command's words becomes that scale's address.
for word in "$@"; do
  shift
  for name in $CORVANE_TCP_SCALES; do
    eval "address=\$CORVANE_SCALE_ADDRESS_$name"
    while :; do
      case $word in
        *"@$name@"*) word=${word%%"@$name@"*}$address${word#*"@$name@"} ;;
        *) break ;;
      esac
    done
  done
  set -- "$@" "$word"
done

set +e
"$@"
status=$?
set -e
exit "$status"
