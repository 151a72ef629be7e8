#!/bin/sh
# The confirmed weighing's time and cost, dialect by dialect, on simulated
# scales that keep streaming across opens (each at its scales' usual line:
# 9600 8N1, Massa-K 57600 8N1; the simulator's default reading):
# bench-get-weight through the loaded component, and natively beside it,
# in the same run on the same scale, bench-raw-confirm, a raw termios
# reader doing the same confirmation. Each program weighs
# BENCH_RUNS times in BENCH_ROUNDS turns, one after the other, so that
# both share what the machine is doing; each call opens the port at
# another point of the stream (bench/confirm_bench.h says how, and which
# floor that gives).
#   confirm-time.sh [--tcp] BIN_DIR [WINDOWS_DIR] [DIALECT...]
# BIN_DIR holds the native scale-sim, bench-get-weight and
# bench-raw-confirm; with WINDOWS_DIR (a Windows build tree with its Wine
# prefix) the component timed is that tree's, bench-get-weight.exe under
# Wine, alone. No DIALECT: every one (bench-get-weight --list); a "-" in a
# DIALECT may stand for a space (Shtrih-POS2).
# With --tcp the scale is the native scale-sim --tcp, on 127.0.0.1, the
# weighings go by the Address, and the raw reader is a socket one; under
# Wine too, that tree's bench-raw-confirm.exe beside its component.
# Natively it prints two tables: the medians, against the wire time of two
# frames (a polled dialect: of its exchanges, two, or one whose reply
# carries a checksum) and the floor, and against each other; then the CPU
# time (getrusage, user + system, over the runs) and the system calls
# (strace -c -f: the difference between a run of BENCH_STRACE_RUNS weighings and
# one of BENCH_STRACE_FEW, so that starting the program does not count)
# per weighing. The programs' own pause before each call (a
# clock_nanosleep) is left out of the system calls; it is in both
# programs' CPU time alike. Defaults: BENCH_RUNS 200, BENCH_ROUNDS 8,
# BENCH_STRACE_FEW 20, BENCH_STRACE_RUNS 80.
set -eu
tcp=no
if [ "${1:-}" = --tcp ]; then
  tcp=yes
  shift
fi
bin=${1:?usage: confirm-time.sh [--tcp] BIN_DIR [WINDOWS_DIR] [DIALECT...]}
shift
windows=""
if [ $# -gt 0 ] && [ -x "$1/wine-run" ]; then
  windows=$(cd "$1" && pwd)
  shift
fi
runs=${BENCH_RUNS:-200}
rounds=${BENCH_ROUNDS:-8}
strace_few=${BENCH_STRACE_FEW:-20}
strace_runs=${BENCH_STRACE_RUNS:-80}
here=$(cd "$(dirname "$0")" && pwd)
with_scales=$here/../tools/with-scales.sh
if [ $# -eq 0 ]; then
  dialects=$("$bin/bench-get-weight" --list)
else
  dialects=$(printf '%s\n' "$@")
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/confirm-time.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

per_round=$(( (runs + rounds - 1) / rounds ))
runs=$((per_round * rounds))

# The median of the numbers in file $1, one a line.
median() {
  sort -n "$1" | awk '{ v[NR] = $1 }
    END { if (NR == 0) { print "nan"; exit }
          if (NR % 2) print v[(NR + 1) / 2];
          else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The line of the report that prints the floor: its milliseconds, from
# the program's own words ("(32.81 ms)").
floor_of() { sed -n 's/.*\/ floor, .*(\([0-9.]*\) ms) = .*/\1/p' "$1" | head -n 1; }
# The wire time a weighing is measured against ("/ two frames on the
# wire (..., 27.08 ms)", "/ one exchange on the wire (...)").
wire_of() {
  sed -n 's/.*\/ [a-z]* [a-z]* on the wire (.*, \([0-9.]*\) ms) = .*/\1/p' "$1" |
    head -n 1
}
# The CPU time per weighing of the component ($1) and of the raw reader
# ($2), from the reports of their rounds: each one's mean over the rounds,
# the ratio of the means, and the standard error of that ratio as the
# rounds' own ratios scatter (their standard deviation over the square
# root of their number).
cpu_of() {
  for file in "$1" "$2"; do
    sed -n 's/.*CPU per weighing \([0-9.]*\) ms.*/\1/p' "$file" | tr '\n' ' '
    echo
  done | awk '
    NR == 1 { n = split($0, lib, " ") }
    NR == 2 { split($0, raw, " ") }
    END {
      for (i = 1; i <= n; i++) { sl += lib[i]; sr += raw[i] }
      if (n == 0 || sr == 0) { print "nan nan nan nan"; exit }
      ratio = sl / sr
      for (i = 1; i <= n; i++) {
        d = lib[i] / raw[i] - ratio
        ss += d * d
      }
      se = n > 1 ? sqrt(ss / (n - 1) / n) : 0
      printf "%.3f %.3f %.3f %.3f\n", sl / n, sr / n, ratio, se
    }'
}
failed_of() {
  sed -n 's/.* weighings, \([0-9]*\) failed.*/\1/p' "$1" |
    awk '{ s += $1 } END { print s + 0 }'
}

# System calls per weighing from strace -c output files $1 (a run of
# BENCH_STRACE_FEW weighings) and $2 (BENCH_STRACE_RUNS): all but the
# pause, and of them the waits and reads (poll; read, or a socket's
# recvfrom).
calls_of() {
  awk -v n="$((strace_runs - strace_few))" '
    FNR == 1 { file++ }
    $NF ~ /^[a-z_0-9]+$/ && $NF != "syscall" && $NF != "total" {
      c[file, $NF] += $4
    }
    END {
      for (key in c) {
        split(key, part, SUBSEP)
        name = part[2]
        d = (part[1] == 2 ? 1 : -1) * c[key]
        if (name != "clock_nanosleep") all += d
        if (name == "poll" || name == "read" || name == "recvfrom") reads += d
      }
      printf "%.1f %.1f\n", all / n, reads / n
    }' "$1" "$2"
}

if [ -n "$windows" ] && [ "$tcp" = no ]; then
  where="--wine-prefix $windows/wineprefix"
  build="Windows 64-bit under 64-bit Wine"
  if grep -q '^WINEARCH=win32' "$windows/wine-run"; then
    build="Windows 32-bit under Wine"
  fi
  echo "Confirmed weighing, $build: $runs weighings each, each dialect at its line, a simulated scale that keeps streaming"
  echo "The median weighing, against the wire time of two frames (polled: of the"
  echo "exchanges, requests and replies, two or one with a checksum) and against the"
  echo "floor (bench/confirm_bench.h)"
  printf '%-16s %9s %9s   %8s %6s %6s\n' dialect wire floor median /wire \
    /floor
  echo "$dialects" | while IFS= read -r dialect; do
    [ -n "$dialect" ] || continue
    scenario=$("$bin/bench-get-weight" --scenario "$dialect")
    name=$("$bin/bench-get-weight" --name "$dialect")
    rm -f "$work/times" "$work/out"
    # shellcheck disable=SC2086 # $where is words
    "$with_scales" --sim "$bin/scale-sim" $where "3:$scenario" -- \
      "$windows/wine-run" "$windows/bin/bench-get-weight.exe" --port 3 \
      --runs "$runs" --dialect "$dialect" --times "$work/times" \
      > "$work/out" 2>&1 || true
    tr -d '\r' < "$work/out" > "$work/report"
    if [ ! -s "$work/times" ]; then
      cat "$work/report" >&2
      echo "confirm-time.sh: $name under Wine gave no times" >&2
      exit 1
    fi
    m=$(median "$work/times")
    wire=$(wire_of "$work/report")
    floor=$(floor_of "$work/report")
    failed=$(failed_of "$work/report")
    awk -v d="$name" -v m="$m" -v t="$wire" -v f="$floor" -v x="$failed" 'BEGIN {
      printf "%-16s %6.2f ms %6.2f ms   %5.2f ms %6.3f %6.3f%s\n", d, t, f, m,
        m / t, m / f, (x > 0) ? "  (" x " failed)" : "" }'
  done
  exit 0
fi

# The programs timed: natively this tree's, or under Wine the Windows
# tree's (over TCP only); the scale on port 3, or on a TCP port.
runner=""
programs=$bin
suffix=""
build=natively
have_strace=no
if [ -n "$windows" ]; then
  runner=$windows/wine-run
  programs=$windows/bin
  suffix=.exe
  build="Windows 64-bit under 64-bit Wine"
  if grep -q '^WINEARCH=win32' "$windows/wine-run"; then
    build="Windows 32-bit under Wine"
  fi
elif command -v strace > /dev/null 2>&1; then
  have_strace=yes
fi
scale=3
target="--port 3"
over=""
if [ "$tcp" = yes ]; then
  scale=tcp1
  target="--address @tcp1@"
  over=" over TCP"
fi

echo "Confirmed weighing$over, $build: $runs weighings each way in $rounds rounds, each dialect at its line, a simulated scale that keeps streaming"
echo "$dialects" | while IFS= read -r dialect; do
  [ -n "$dialect" ] || continue
  scenario=$("$bin/bench-get-weight" --scenario "$dialect")
  name=$("$bin/bench-get-weight" --name "$dialect")
  dir=$work/$(echo "$dialect" | tr -c 'A-Za-z0-9\n' '_')
  mkdir -p "$dir"
  # The inner script gets the target's words as its last arguments, where
  # with-scales.sh has put the scale's address in for @tcp1@.
  # shellcheck disable=SC2016,SC2086 # the inner script's own variables
  RUNNER=$runner "$with_scales" --sim "$bin/scale-sim" "$scale:$scenario" \
    -- sh -c '
    bin=$1 suffix=$2 dialect=$3 dir=$4 rounds=$5 per_round=$6 few=$7 many=$8
    strace=$9
    shift 9
    round=0
    while [ "$round" -lt "$rounds" ]; do
      first=$((round * per_round))
      $RUNNER "$bin/bench-get-weight$suffix" "$@" --runs "$per_round" \
        --dialect "$dialect" --first-call "$first" --times "$dir/lib.times" \
        >> "$dir/lib.out" 2>&1 || true
      $RUNNER "$bin/bench-raw-confirm$suffix" "$@" --runs "$per_round" \
        --dialect "$dialect" --first-call "$first" --times "$dir/raw.times" \
        >> "$dir/raw.out" 2>&1 || true
      round=$((round + 1))
    done
    if [ "$strace" = yes ]; then
      for n in "$few" "$many"; do
        strace -f -c -o "$dir/lib.$n.strace" "$bin/bench-get-weight" \
          "$@" --runs "$n" --dialect "$dialect" > /dev/null 2>&1 || true
        strace -f -c -o "$dir/raw.$n.strace" "$bin/bench-raw-confirm" \
          "$@" --runs "$n" --dialect "$dialect" > /dev/null 2>&1 || true
      done
    fi' sh "$programs" "$suffix" "$dialect" "$dir" "$rounds" "$per_round" \
    "$strace_few" "$strace_runs" "$have_strace" $target
  for side in lib raw; do
    if [ ! -s "$dir/$side.times" ]; then
      cat "$dir/$side.out" >&2 || true
      echo "confirm-time.sh: $name ($side) gave no times" >&2
      exit 1
    fi
  done
  {
    printf '%s\t%s\t%s\t%s\t%s\t' "$name" "$(wire_of "$dir/lib.out")" \
      "$(floor_of "$dir/lib.out")" "$(median "$dir/lib.times")" \
      "$(median "$dir/raw.times")"
    printf '%s\t%s\t%s\t' "$(cpu_of "$dir/lib.out" "$dir/raw.out")" \
      "$(failed_of "$dir/lib.out")" "$(failed_of "$dir/raw.out")"
    if [ "$have_strace" = yes ]; then
      printf '%s\t%s\n' \
        "$(calls_of "$dir/lib.$strace_few.strace" "$dir/lib.$strace_runs.strace")" \
        "$(calls_of "$dir/raw.$strace_few.strace" "$dir/raw.$strace_runs.strace")"
    else
      printf '%s\t%s\n' "- -" "- -"
    fi
  } >> "$work/rows"
done

echo
echo "Time: the median weighing, against the wire time of two frames (polled: of the"
echo "exchanges, requests and replies, two or one with a checksum) and against the"
echo "floor (bench/confirm_bench.h), and the component's against the raw reader's"
printf '%-16s %9s %9s   %-22s   %-22s %9s\n' "" "" "" "component" \
  "raw reader" "component"
printf '%-16s %9s %9s   %8s %6s %6s   %8s %6s %6s %9s\n' dialect wire floor \
  median /wire /floor median /wire /floor "/ raw"
awk -F '\t' '{
  printf "%-16s %6.2f ms %6.2f ms   %5.2f ms %6.3f %6.3f   %5.2f ms %6.3f %6.3f %9.3f%s\n",
    $1, $2, $3, $4, $4 / $2, $4 / $3, $5, $5 / $2, $5 / $3, $4 / $5,
    ($7 + $8 > 0) ? "  (failed: " $7 " component, " $8 " raw)" : ""
}' "$work/rows"
# Under Wine the process's CPU time leaves out the Wine server's, and
# strace would count Wine's own calls.
[ -z "$windows" ] || exit 0
echo
echo "Cost per weighing: CPU time (user + system, getrusage over the runs; the"
echo "ratio of the means, +- the standard error from the rounds) and system calls"
echo "(strace -c -f; poll and read, or recvfrom, among them)"
[ "$have_strace" = yes ] ||
  echo "(strace not found: no system calls counted; tools/install-deps.sh bench installs it)"
printf '%-16s %-32s   %-34s\n' "" "CPU time" "system calls"
printf '%-16s %8s %8s %14s   %-15s %-15s %6s\n' dialect component raw \
  "component/raw" "component" "raw" "ratio"
awk -F '\t' '{
  split($6, c, " "); split($9, l, " "); split($10, r, " ")
  printf "%-16s %5.3f ms %5.3f ms %7.3f +-%.3f   %5s (%4s)    %5s (%4s)    %6s\n",
    $1, c[1], c[2], c[3], c[4], l[1], l[2], r[1], r[2],
    (r[1] > 0) ? sprintf("%.3f", l[1] / r[1]) : "-"
}' "$work/rows"
