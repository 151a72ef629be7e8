#!/bin/sh
# scale-probe's times against the targets it is held to:
# - --identify on a scale at 1200, 9600, 19200 and 115200 8N1 (the default
#   dialect, streaming across opens), the median of RUNS runs of the time
#   it reports, beside its target: twice the wire time of two of the
#   dialect's longest frames, plus the first window of each setting tried
#   before (bench-probe-targets says how it is reckoned);
# - --scan of eight silent ports, the wall time of the whole run (the
#   program's start, and Wine's, included), against one listening window:
#   the ports are listened to at once.
#   probe-time.sh BIN_DIR [RUNS [WINDOWS_DIR]]   (see probe-runs.sh)
# BIN_DIR holds bench-probe-targets too.
set -eu
. "$(dirname "$0")/probe-runs.sh"

for speed in 1200 9600 19200 115200; do
  seconds=$(identify_median "sim:--keep-streaming:--speed:$speed")
  set -- $("$bin/bench-probe-targets" --identify "$speed" Corvane)
  awk -v b="$build" -v s="$speed" -v t="$seconds" -v target="$1" \
      -v frames="$2" -v earlier="$3" -v n="$4" 'BEGIN {
    printf "scale-probe --identify %s, a %s 8N1 scale: %.3f s, target %.3f s (2 x two frames %.3f s + %d earlier settings'"'"' windows %.3f s): %.2f of the target\n",
      b, s, t, target, frames, n, earlier, t / target }'
done

window=$("$bin/bench-probe-targets" --scan-window)
# shellcheck disable=SC2086 # $where and $probe are words
scan=$("$here/../tools/with-scales.sh" --sim "$bin/scale-sim" $where \
  3:silent 4:silent 5:silent 6:silent 7:silent 8:silent 9:silent 10:silent \
  -- sh -c '
    $1 --version > /dev/null
    start=$(date +%s.%N)
    $1 --scan 3-10 > /dev/null || true
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" "BEGIN { print b - a }"' sh "$probe")
# The program's start alone (Wine's included, its server already running,
# as it is for the scan).
start=$(date +%s.%N)
$probe --version > /dev/null
end=$(date +%s.%N)
awk -v b="$build" -v w="$scan" -v a="$start" -v e="$end" -v l="$window" 'BEGIN {
  printf "scale-probe --scan %s of 8 silent ports: %.3f s wall time, %.2f x one listening window (%.3f s; one after another they would take %.3f s); the program'"'"'s start alone takes %.3f s\n",
    b, w, w / l, l, 8 * l, e - a }'
