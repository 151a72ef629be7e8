#!/bin/sh
# What Protocol "Auto" costs, on simulated scales that keep streaming
# across opens: a Corvane scale at 9600 8N1 (the first setting tried), an
# ST,GS one at 4800, a Toledo one at 2400 and a polled SICS one at 19200.
# For each, the first weighing with "Auto" (which identifies) against the
# time scale-probe --identify reports on the same scale (the median of
# RUNS runs of --identify, BENCH_AUTO_RUNS (default 20) of each weighing),
# and later weighings (which weigh with what was found) against weighings
# with the settings given (bench-auto-weight says how).
#   auto-time.sh BIN_DIR [RUNS [WINDOWS_DIR]]   (see probe-runs.sh)
# BIN_DIR holds bench-auto-weight too; with WINDOWS_DIR the component and
# the probe timed are that tree's, under Wine.
set -eu
. "$(dirname "$0")/probe-runs.sh"

weigher="$bin/bench-auto-weight"
if [ -n "$windows" ]; then
  weigher="$windows/wine-run $windows/bin/bench-auto-weight.exe"
fi
echo "Protocol \"Auto\" $build, each scale keeping on streaming across opens:"
for scale in Corvane:9600 ST,GS:4800 Toledo:2400 SICS:19200; do
  protocol=${scale%%:*}
  speed=${scale#*:}
  poll=""
  [ "$protocol" != SICS ] || poll="--poll"
  scenario="sim:--protocol:$protocol:--speed:$speed:--keep-streaming"
  identify=$(identify_median "$scenario" "$poll")
  # shellcheck disable=SC2086 # $where and $weigher are words
  report=$("$here/../tools/with-scales.sh" --sim "$bin/scale-sim" $where \
    "3:$scenario" -- $weigher --port 3 --runs "${BENCH_AUTO_RUNS:-20}" \
    --protocol "$protocol" \
    --speed "$speed" | tr -d '\r')
  echo "$report"
  case $report in
    *"first weighing"*) ;;
    *) echo "auto-time.sh: bench-auto-weight gave no figures" >&2; exit 1 ;;
  esac
  echo "$report" | sed -n 's/.*first weighing \([0-9.]*\) ms, its identification \([0-9.]*\) ms.*/\1 \2/p' |
    awk -v i="$identify" -v p="$poll" '{
      printf "  --identify%s %.3f s: the first weighing %.2f of it, its identification %.2f\n",
        (p == "" ? "" : " " p), i, $1 / 1000 / i, $2 / 1000 / i }'
done
