#!/bin/sh
# Identifies the scale on PORT with scale-probe, makes the SetParameter
# calls its "Set:" line names through addin-host, weighs once and checks
# the weight: the probe's words and the driver's parameters are one
# vocabulary.
#   identify-then-weigh.sh RUNNER PROBE ADDIN_HOST LIBRARY PORT WEIGHT \
#                          [PROBE_OPTION...]
# RUNNER runs the programs (the Windows build's wine-run), or is - for
# none.
set -eu
runner=$1 probe=$2 host=$3 library=$4 port=$5 weight=$6
shift 6

run() {
  if [ "$runner" != - ]; then "$runner" "$@"; else "$@"; fi
}

found=$(run "$probe" --identify "$port" "$@" | tr -d '\r')
echo "$found"
set_line=$(printf '%s\n' "$found" | sed -n 's/^Set: //p')
[ -n "$set_line" ] || { echo "no Set: line" >&2; exit 1; }
[ "$(printf '%s\n' "$set_line" | wc -l)" -eq 1 ] ||
  { echo "more than one Set: line" >&2; exit 1; }

# "Port 3, Speed 4800, ..., Protocol "ST,GS"": NAME VALUE pairs, the values
# as SetParameter takes them (numbers bare, texts in quotes).
calls=$(printf '%s\n' "$set_line" | sed 's/, \([A-Z][A-Za-z]* \)/\n\1/g' |
  sed 's/^\([A-Za-z]*\) \(.*\)$/SetParameter("\1", \2)/')
echo "$calls"
old_ifs=$IFS
IFS='
'
# shellcheck disable=SC2086 # one call per line
set -- $calls
IFS=$old_ifs
weighed=$(run "$host" "$library" "$@" 'GetWeight(0, ?)' 'GetLastError(?)' |
  tr -d '\r')
echo "$weighed"
printf '%s\n' "$weighed" |
  grep -qxF "GetWeight(0, ?) -> true, result BOOL true, [1] R8 $weight" ||
  { echo "the weight is not $weight" >&2; exit 1; }
for call in "$@"; do
  printf '%s\n' "$weighed" | grep -qxF "$call -> true, result BOOL true" ||
    { echo "refused: $call" >&2; exit 1; }
done
