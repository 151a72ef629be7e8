#!/bin/sh
# The demo behind `make demo`: a host loads the component, sets the port,
# weighs, takes a tare and weighs again, then takes the reading itself as
# the tare (Calibrate with 0), on a simulated scale that shows 12.345 kg on
# serial port 3; then GetLastError explains a weight of 0 on a
# port without a scale, and scale-probe finds the scale and traces a
# weighing.
set -eu
bin=${1:?usage: demo.sh BIN_DIR}

ports=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$ports"
}
trap cleanup EXIT INT TERM

echo "== The component's members, as the host lists them"
"$bin/addin-host" "$bin/libCorvane.so"
echo

"$bin/scale-sim" --link "$ports/com3" --frame ww0012.345kg >/dev/null &
sim_pid=$!
tries=0
until [ -e "$ports/com3" ]; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "scale-sim did not start" >&2; exit 1; }
  sleep 0.05
done

echo "== Weighing on a simulated scale (12.345 kg) on port 3"
echo "   (port 3 is $ports/com3 -> $(readlink "$ports/com3"))"
echo "   Calibrate(0, 2.5) sets a tare of 2.5 kg, which GetWeight takes off;"
echo "   DeviceTest reads the scale without it. Calibrate(0, 0.0) takes the"
echo "   current reading, 12.345, as the tare, so the last GetWeight reads 0."
CORVANE_PORTS_DIR=$ports "$bin/addin-host" "$bin/libCorvane.so" \
  'SetParameter("Port", 3)' \
  'GetWeight(0, ?)' \
  'Calibrate(0, 2.5)' \
  'GetWeight(0, ?)' \
  'DeviceTest(?, ?)' \
  'Calibrate(0, 0.0)' \
  'GetWeight(0, ?)'
echo

echo "== When the weight is 0, GetLastError says why (port 99 has no scale)"
CORVANE_PORTS_DIR=$ports "$bin/addin-host" "$bin/libCorvane.so" \
  'SetParameter("Port", 99)' \
  'SetParameter("Timeout", 2000)' \
  'GetWeight(0, ?)' \
  'GetLastError(?)'
echo

echo "== scale-probe finds the scale and traces one weighing"
CORVANE_PORTS_DIR=$ports "$bin/scale-probe" --scan 2-4
CORVANE_PORTS_DIR=$ports "$bin/scale-probe" --weigh 3
