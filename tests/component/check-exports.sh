#!/bin/sh
# Checks the built component library's boundary: exactly the four entry
# points exported under their plain names, and (Windows) only system DLLs
# imported, so the DLL loads on a machine with no compiler runtime.
#   check-exports.sh LIBRARY OBJDUMP
set -eu
library=$1
objdump=$2
expected="DestroyObject GetClassNames GetClassObject SetPlatformCapabilities"

case "$library" in
*.dll)
  exports=$("$objdump" -p "$library" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
  imports=$("$objdump" -p "$library" | sed -n 's/^[[:space:]]*DLL Name: //p')
  for dll in $imports; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll) ;;
    *) echo "imports a non-system DLL: $dll" >&2; exit 1 ;;
    esac
  done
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
