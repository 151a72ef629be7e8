#!/bin/sh
# The demo behind `make demo`: the component as a host sees it.
set -eu
bin=${1:?usage: demo.sh BIN_DIR}
echo "== The component's members, as the host lists them"
"$bin/addin-host" "$bin/libCorvane.so"
