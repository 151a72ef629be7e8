#!/bin/sh
# What the Windows build reports under Wine for a folder and for /dev/null
# linked as COM ports, where Wine gives it no other answer: the folder reads
# as held by another program, /dev/null as refusing the line settings.
#
#   wine-non-ports.sh WINE_RUN PROBE WINEPREFIX
set -eu

wine_run=$1
probe=$2
prefix=$3
folder=$(mktemp -d "${TMPDIR:-/tmp}/wine-non-port.XXXXXX")
trap 'rm -f "$prefix/dosdevices/com41" "$prefix/dosdevices/com42"; rmdir "$folder"' EXIT
ln -sfn "$folder" "$prefix/dosdevices/com41"
ln -sfn /dev/null "$prefix/dosdevices/com42"

check() {
  port=$1
  expected=$2
  set +e
  output=$("$wine_run" "$probe" --weigh "$port" --timeout 2000 2>&1)
  status=$?
  set -e
  if [ "$status" -ne 1 ] || ! printf '%s\n' "$output" | grep -q "$expected"; then
    printf '%s\n' "$output" >&2
    echo "wine-non-ports.sh: port $port: exit status $status, or no line matching: $expected" >&2
    exit 1
  fi
}

check 41 '^Last error: 3 Port 41: [^ ]* exists but could not be opened: another program holds it'
check 42 '^Last error: 4 Port 42: [^ ]* refused the line settings'
