# What identify-time.sh and probe-time.sh share, sourced with their
# arguments BIN_DIR [RUNS [WINDOWS_DIR]]: BIN_DIR holds the native
# scale-sim and scale-probe; with WINDOWS_DIR (a Windows build tree with its
# Wine prefix) the probe timed is that tree's scale-probe.exe under Wine, on
# the prefix's COM ports. Sets bin, runs, here, where, probe and build, and
# defines identify_median.
bin=${1:?usage: BIN_DIR [RUNS [WINDOWS_DIR]]}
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

# identify_median SCALE [OPTION]: the median of the seconds --identify
# reports (from the open to the verdict) on port 3 with the scale SCALE
# (with-scales.sh's syntax) there, over RUNS runs; OPTION (--poll) is given
# to --identify too.
identify_median() {
  # shellcheck disable=SC2086 # $where and $probe are words
  "$here/../tools/with-scales.sh" --sim "$bin/scale-sim" $where "3:$1" -- sh -c '
    i=0
    while [ "$i" -lt "$1" ]; do
      $2 --identify 3 $3 | tr -d "\r" |
        sed -n "1s/.* in \([0-9.]*\) s.*/\1/p"
      i=$((i + 1))
    done' sh "$runs" "$probe" "${2:-}" | sort -n | awk '{ v[NR] = $1 }
      END { if (NR == 0) exit 1; print v[int((NR + 1) / 2)] }'
}
