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
#   probe-time.sh BIN_DIR [RUNS [WINDOWS_DIR]]
# BIN_DIR holds the native scale-sim, scale-probe and bench-probe-targets;
# with WINDOWS_DIR (a Windows build tree with its Wine prefix) the probe
# timed is that tree's scale-probe.exe under Wine, on the prefix's COM
# ports.
set -eu
bin=${1:?usage: probe-time.sh BIN_DIR [RUNS [WINDOWS_DIR]]}
runs=${2:-5}
windows=${3:-}
here=$(dirname "$0")
where=""
probe="$bin/scale-probe"
build="natively"
if [ -n "$windows" ]; then
  windows=$(cd "$windows" && pwd)
  where="--wine-prefix $windows/wineprefix"
  probe="$windows/wine-run $windows/bin/scale-probe.exe"
  build="under Wine"
fi

# The median of the seconds --identify --json reports on port 3.
identify_median() {
  # shellcheck disable=SC2086 # $where and $probe are words
  "$here/../tools/with-scales.sh" --sim "$bin/scale-sim" $where "$1" -- sh -c '
    i=0
    while [ "$i" -lt "$1" ]; do
      $2 --identify 3 --json | tr -d "\r" |
        sed -n "s/.*\"identified\":true,\"seconds\":\([0-9.]*\).*/\1/p"
      i=$((i + 1))
    done' sh "$runs" "$probe" | sort -n | awk '{ v[NR] = $1 }
      END { if (NR == 0) exit 1; print v[int((NR + 1) / 2)] }'
}

for speed in 1200 9600 19200 115200; do
  seconds=$(identify_median "3:sim:--keep-streaming:--speed:$speed")
  set -- $("$bin/bench-probe-targets" --identify "$speed" Corvane)
  awk -v b="$build" -v s="$speed" -v t="$seconds" -v target="$1" \
      -v frames="$2" -v earlier="$3" -v n="$4" 'BEGIN {
    printf "scale-probe --identify %s, a %s 8N1 scale: %.3f s, target %.3f s (2 x two frames %.3f s + %d earlier settings'"'"' windows %.3f s): %.2f of the target\n",
      b, s, t, target, frames, n, earlier, t / target }'
done

window=$("$bin/bench-probe-targets" --scan-window)
# shellcheck disable=SC2086 # $where and $probe are words
wall=$("$here/../tools/with-scales.sh" --sim "$bin/scale-sim" $where \
  3:silent 4:silent 5:silent 6:silent 7:silent 8:silent 9:silent 10:silent \
  -- sh -c '
    start=$(date +%s.%N)
    $1 --scan 3-10 > /dev/null || true
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" "BEGIN { print b - a }"' sh "$probe")
awk -v b="$build" -v w="$wall" -v l="$window" 'BEGIN {
  printf "scale-probe --scan %s of 8 silent ports: %.3f s wall time, %.2f x one listening window (%.3f s; one after another they would take %.3f s)\n",
    b, w, w / l, l, 8 * l }'
