#!/bin/sh
# Runs a command-line tool once and compares what it did with a file of
# expected output:
#
#   run_cli.sh EXPECTED ACTUAL BUILD_DIR -- COMMAND [ARGUMENT...]
#
# What it did is its stdout, then each stderr line as "stderr: LINE", then
# "exit CODE". The parts that differ from run to run and between the builds
# are masked first: the build folder reads <build>, a serial port's device
# (a link in the simulated scales' folder, /dev/ttySN or Wine's \\.\ComN)
# <port>, a simulated scale's TCP address (with-scales.sh's tcpN) <tcpN>,
# and a time in seconds or milliseconds with a fraction <t>. In
# EXPECTED, a line "..." stands for any lines (none included), a line
# "... without TEXT" for any lines none of which holds TEXT, "<n>" for a
# number and "<any>" for any text within a line; all else is literal.
# The masked output is kept in ACTUAL; on a mismatch the script shows how
# it differs from EXPECTED and fails.
set -u

[ $# -ge 5 ] && [ "$4" = "--" ] ||
  { echo "usage: run_cli.sh EXPECTED ACTUAL BUILD_DIR -- COMMAND..." >&2; exit 2; }
expected=$1
actual=$2
build=$3
shift 4

mkdir -p "$(dirname "$actual")"
err=$actual.stderr
"$@" > "$actual.stdout" 2> "$err"
code=$?
addresses=""
for name in ${CORVANE_TCP_SCALES:-}; do
  eval "addresses=\"\$addresses $name=\$CORVANE_SCALE_ADDRESS_$name\""
done
{
  cat "$actual.stdout"
  sed 's/^/stderr: /' "$err"
  echo "exit $code"
} | awk -v build="$build" -v ports="${CORVANE_PORTS_DIR:-}" \
    -v addresses="$addresses" '
  # Literal replacement of every occurrence of `from` (no regex in it).
  function replace(text, from, to,    at, out) {
    if (from == "") return text
    out = ""
    while ((at = index(text, from)) > 0) {
      out = out substr(text, 1, at - 1) to
      text = substr(text, at + length(from))
    }
    return out text
  }
  BEGIN { count = split(addresses, scales, " ") }
  {
    sub(/\r$/, "")  # Windows programs end lines with CR LF
    for (i = 1; i <= count; i++) {
      at = index(scales[i], "=")
      $0 = replace($0, substr(scales[i], at + 1),
                   "<" substr(scales[i], 1, at - 1) ">")
    }
    if (ports != "") $0 = replace($0, ports "/com", "<port:")
    $0 = replace($0, build, "<build>")
    gsub(/<port:[0-9]+/, "<port>")
    gsub(/\/dev\/ttyS[0-9]+/, "<port>")
    gsub(/\\\\\.\\(COM|Com)[0-9]+/, "<port>")
    # Times: at the start of a line, and after "in", "after", "every", "and".
    if (match($0, /^[0-9]+\.[0-9]+ m?s/)) {
      rest = substr($0, RLENGTH + 1)
      unit = substr($0, 1, RLENGTH)
      sub(/^[0-9.]+/, "", unit)
      $0 = "<t>" unit rest
    }
    out = ""
    while (match($0, /(in|after|every|and) [0-9]+\.[0-9]+ m?s/)) {
      piece = substr($0, RSTART, RLENGTH)
      sub(/[0-9]+\.[0-9]+/, "<t>", piece)
      out = out substr($0, 1, RSTART - 1) piece
      $0 = substr($0, RSTART + RLENGTH)
    }
    print out $0
  }' > "$actual"
rm -f "$actual.stdout" "$err"

if [ ! -f "$expected" ]; then
  echo "No expected output $expected; what the tool did is in $actual:"
  cat "$actual"
  exit 1
fi
if awk '
  # The expected line as an anchored pattern: all literal but the
  # placeholders.
  function pattern(line,    out, c, i) {
    out = ""
    for (i = 1; i <= length(line); i++) {
      if (substr(line, i, 3) == "<n>") {
        out = out "[0-9]+(\\.[0-9]+)?"
        i += 2
        continue
      }
      if (substr(line, i, 5) == "<any>") { out = out ".*"; i += 4; continue }
      c = substr(line, i, 1)
      out = out (index("\\^$.[]|()*+?{}/", c) ? "\\" c : c)
    }
    return "^" out "$"
  }
  # Whether expected lines from i on match the actual lines from j on.
  function matches(i, j,    k) {
    if (i > nexpected) return j > nactual
    if (i in without) {
      for (k = j; k <= nactual + 1; k++) {
        if (matches(i + 1, k)) return 1
        if (k <= nactual && without[i] != "" && index(got[k], without[i])) return 0
      }
      return 0
    }
    return j <= nactual && got[j] ~ want[i] && matches(i + 1, j + 1)
  }
  FNR == NR {
    ++nexpected
    if ($0 == "...") without[nexpected] = ""
    else if (substr($0, 1, 12) == "... without ") without[nexpected] = substr($0, 13)
    else want[nexpected] = pattern($0)
    next
  }
  { got[++nactual] = $0 }
  END { exit matches(1, 1) ? 0 : 1 }' "$expected" "$actual"; then
  exit 0
fi
echo "The output differs from $expected"
echo "(there \"...\" stands for any lines, <n> for a number, <any> for any text):"
diff -u "$expected" "$actual"
exit 1
