#!/bin/sh
# How long scale-probe --identify takes, as it reports it (from the open to
# the verdict), median of RUNS runs each: a 9600 8N1 scale, the first
# setting tried, against the wire time of two frames of the longest
# dialect; and the worst cases of the search: a scale at 1200 8N1 (the
# slowest listed speed, with the longest frames), one at 115200 8N1 (the
# last setting tried), and a silent port, where every setting is listened
# to in vain. The simulated scales keep streaming across opens.
#   identify-time.sh BIN_DIR [RUNS [WINDOWS_DIR]]   (see probe-runs.sh)
set -eu
. "$(dirname "$0")/probe-runs.sh"

first=$(identify_median sim:--keep-streaming)
slow=$(identify_median sim:--protocol:Print:--speed:1200:--keep-streaming)
last=$(identify_median sim:--keep-streaming:--speed:115200)
silent=$(identify_median silent)
# Two "Print" lines of 24 bytes at 9600 8N1: 48 bytes of 10 bits.
awk -v t="$first" -v b="$build" 'BEGIN { printf "scale-probe --identify %s, a 9600 8N1 scale: %.3f s, %.2f x two longest frames (0.050 s)\n", b, t, t / 0.05 }'
echo "scale-probe --identify $build, worst cases: a 1200 8N1 scale $slow s, a 115200 8N1 scale $last s, nothing heard at any setting $silent s (median of $runs)"
