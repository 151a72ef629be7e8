#!/bin/sh
# Prints the newest GNU C library symbol version that the given ELF files
# need, e.g. "2.34": the oldest glibc they run on.
#   glibc-needed.sh FILE...
set -eu
[ $# -gt 0 ] || { echo "usage: glibc-needed.sh FILE..." >&2; exit 2; }
for file in "$@"; do
  readelf --version-info --wide "$file" |
    sed -n 's/.*Name: GLIBC_\([0-9][0-9.]*\).*/\1/p'
done | sort -t. -k1,1n -k2,2n -k3,3n | tail -n 1 | grep .
