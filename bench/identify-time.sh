#!/bin/sh
# How long scale-probe --identify takes, as it reports it (from the open to
# the verdict), median of RUNS runs each: a 9600 8N1 scale, the first
# setting tried, against the wire time of two frames of the longest
# dialect; and the worst cases of the search: a scale at 1200 8N1 (the
# slowest listed speed, with the longest frames), one at 115200 8N1 (the
# last setting tried), and a silent port, where every setting is listened
# to in vain. The simulated scales keep streaming across opens.
#   identify-time.sh BIN_DIR [RUNS [WINDOWS_DIR]]
# BIN_DIR holds the native scale-sim and scale-probe; with WINDOWS_DIR (a
# Windows build tree with its Wine prefix) the probe timed is that tree's
# scale-probe.exe under Wine, on the prefix's COM ports.
set -eu
bin=${1:?usage: identify-time.sh BIN_DIR [RUNS [WINDOWS_DIR]]}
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

# Prints the median of the seconds --identify reports on port 3.
median() {
  # shellcheck disable=SC2086 # $where and $probe are words
  "$here/../tools/with-scales.sh" --sim "$bin/scale-sim" $where "$1" -- sh -c '
    i=0
    while [ "$i" -lt "$1" ]; do
      $2 --identify 3 | tr -d "\r" |
        sed -n "1s/.* in \([0-9.]*\) s.*/\1/p"
      i=$((i + 1))
    done' sh "$runs" "$probe" | sort -n | awk '{ v[NR] = $1 }
      END { if (NR == 0) exit 1; print v[int((NR + 1) / 2)] }'
}

first=$(median 3:sim:--keep-streaming)
slow=$(median 3:sim:--protocol:Print:--speed:1200:--keep-streaming)
last=$(median 3:sim:--keep-streaming:--speed:115200)
silent=$(median 3:silent)
# Two "Print" lines of 24 bytes at 9600 8N1: 48 bytes of 10 bits.
awk -v t="$first" -v b="$build" 'BEGIN { printf "scale-probe --identify %s, a 9600 8N1 scale: %.3f s, %.2f x two longest frames (0.050 s)\n", b, t, t / 0.05 }'
echo "scale-probe --identify $build, worst cases: a 1200 8N1 scale $slow s, a 115200 8N1 scale $last s, nothing heard at any setting $silent s (median of $runs)"
