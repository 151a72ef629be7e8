#!/bin/sh
# Checks the built component library's boundary: exactly the four entry
# points exported under their plain names, and (Windows) only system DLLs
# imported, so the DLL loads on a machine with no compiler runtime. With
# FORMAT, also that the file is of that object format as OBJDUMP names it
# (pei-i386 for 32-bit Windows, pei-x86-64 for 64-bit Windows), so a tree
# never checks or ships a library built for the other one.
#   check-exports.sh LIBRARY OBJDUMP [FORMAT]
set -eu
library=$1
objdump=$2
format=${3:-}
expected="DestroyObject GetClassNames GetClassObject SetPlatformCapabilities"

if [ -n "$format" ]; then
  actual=$("$objdump" -f "$library" | sed -n 's/.*file format //p')
  if [ "$actual" != "$format" ]; then
    echo "file format: '$actual', expected: '$format'" >&2
    exit 1
  fi
  echo "file format: $actual"
fi

case "$library" in
*.dll)
  exports=$("$objdump" -p "$library" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
  imports=$("$objdump" -p "$library" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$imports" ] || { echo "no imports found" >&2; exit 1; }
  for dll in $imports; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll) ;;
    # Winsock, for scales on the network.
    ws2_32.dll) ;;
    *) echo "imports a non-system DLL: $dll" >&2; exit 1 ;;
    esac
  done
  echo "imports: $(echo "$imports" | tr '\n' ' ')"
  ;;
*)
  exports=$(nm -D --defined-only "$library" | awk '{print $3}' | sort |
    tr '\n' ' ')
  ;;
esac

if [ "$exports" != "$expected " ]; then
  echo "exports: '$exports', expected: '$expected '" >&2
  exit 1
fi
echo "exports: $exports"
