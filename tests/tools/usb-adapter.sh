#!/bin/sh
# A simulated scale on a USB serial adapter, as Linux shows one: in a
# private mount namespace, a /dev of the test's own with /dev/ttyUSB0 (a
# link to the simulator's pseudo-terminal, where udev would make a node)
# and its /dev/serial/by-id name, and a sysfs of its own with the adapter's
# USB device above the tty. scale-probe runs there as a technician would:
# --list, --list --json, --scan and --weigh by the device's path, with the
# adapter unreached by any port number and then linked as port 7. Nothing
# outside the namespace sees the device, so no other test's scan opens it.
#
#   usb-adapter.sh SCALE_SIM SCALE_PROBE JSON_FIELDS...
#   usb-adapter.sh --check COMMAND...
#
# Needs root and mount namespaces (unshare): --check runs COMMAND (the
# first form, through the CLI runner) where they are, else exits 77,
# skipped.
set -eu

# usb-adapter.sh --check COMMAND...: COMMAND where this can run, else 77.
if [ "${1:-}" = "--check" ]; then
  shift
  if [ "$(id -u)" != 0 ] ||
     ! unshare --mount --propagation private true 2>/dev/null; then
    echo "usb-adapter.sh: skipped: needs root and mount namespaces (unshare)"
    exit 77
  fi
  exec "$@"
fi
if [ "${1:-}" != "--inside" ]; then
  exec unshare --mount --propagation private sh "$0" --inside "$@"
fi
shift
sim=$1
probe=$2
shift 2
# The rest: the JSON field printer's command.

work=$(mktemp -d "${TMPDIR:-/tmp}/usb-adapter.XXXXXX")
sim_pid=""
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
  [ -z "$sim_pid" ] || wait "$sim_pid" 2>/dev/null || true
  umount /sys /dev/pts /dev "$work/pts" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$sim" --keep-streaming --link "$work/pty" > /dev/null 2> "$work/sim.err" &
sim_pid=$!
tries=0
until [ -L "$work/pty" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 200 ] || { cat "$work/sim.err" >&2; exit 2; }
  sleep 0.05
done
pts=$(readlink "$work/pty")

# /dev: the pseudo-terminals as they are, and nothing else but what a USB
# adapter brings.
mkdir "$work/pts"
mount --bind /dev/pts "$work/pts"
mount -t tmpfs -o mode=755 corvane-dev /dev
mkdir /dev/pts
mount --bind "$work/pts" /dev/pts
mknod -m 666 /dev/null c 1 3
ln -s "${pts#/dev/}" /dev/ttyUSB0
by_id=usb-Corvane_Simulated_Scale_CS0001-if00-port0
mkdir -p /dev/serial/by-id
ln -s ../../ttyUSB0 "/dev/serial/by-id/$by_id"

# sysfs: the tty under the adapter's port, under its interface, under the
# USB device.
mount -t tmpfs corvane-sys /sys
usb=/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2
mkdir -p "$usb/1-2:1.0/ttyUSB0/tty/ttyUSB0" /sys/class/tty \
  /sys/bus/usb-serial/drivers/ftdi_sio
printf '0403\n' > "$usb/idVendor"
printf '6001\n' > "$usb/idProduct"
printf 'Corvane\n' > "$usb/manufacturer"
printf 'Simulated "Scale" USB\n' > "$usb/product"
printf 'CS0001\n' > "$usb/serial"
ln -s ../../../ttyUSB0 "$usb/1-2:1.0/ttyUSB0/tty/ttyUSB0/device"
ln -s /sys/bus/usb-serial/drivers/ftdi_sio "$usb/1-2:1.0/ttyUSB0/driver"
ln -s "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0" \
  /sys/class/tty/ttyUSB0

run() {
  echo "\$ scale-probe $*"
  set +e
  "$probe" "$@"
  echo "exit $?"
  set -e
}

ports=$work/ports
mkdir "$ports"
CORVANE_PORTS_DIR=$ports
export CORVANE_PORTS_DIR
run --list
echo "\$ scale-probe --list --json"
"$@" -- "$probe" --list --json
run --scan
run --weigh /dev/ttyUSB0

echo "# linked as port 7"
ln -s "/dev/serial/by-id/$by_id" "$ports/com7"
run --list
run --scan
run --weigh "/dev/serial/by-id/$by_id"
run --identify /dev/ttyUSB0
