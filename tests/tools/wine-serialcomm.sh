#!/bin/sh
# Under Wine, a COM port that the system's port list names and a port
# number range does not reach: Wine's HARDWARE\DEVICEMAP\SERIALCOMM holds
# only the ports its mount manager found (COM1 for /dev/ttyS0), so the test
# adds COM37, the simulated scale the CLI test put on that port, as a
# device driver would, and takes it away afterwards. scale-probe --list
# names it with its device name, and a scan without a range covers it.
#
#   wine-serialcomm.sh WINE_RUN PROBE JSON_FIELDS...
set -eu

wine_run=$1
probe=$2
shift 2
key='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
value='\Device\CorvaneSim37'
"$wine_run" reg add "$key" /v "$value" /t REG_SZ /d COM37 /f > /dev/null
trap '"$wine_run" reg delete "$key" /v "$value" /f > /dev/null 2>&1 || true' EXIT

run() {
  echo "\$ scale-probe $*"
  set +e
  "$wine_run" "$probe" "$@"
  echo "exit $?"
  set -e
}

run --list
echo "\$ scale-probe --list --json"
"$@" -- "$wine_run" "$probe" --list --json
run --scan
