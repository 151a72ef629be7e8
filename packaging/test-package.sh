#!/bin/sh
# Tests a release package the way a person installing it meets it: unpacks
# it into an empty folder and uses only what it unpacked.
#
#   test-package.sh --archive FILE --work DIR --cmake CMAKE
#                   --with-scales SCRIPT --check-exports SCRIPT
#                   --objdump OBJDUMP --library NAME --host NAME
#                   ( --packaged-sim NAME --glibc-needed SCRIPT
#                   | --windows --sim PATH --windres WINDRES )
#                   -- FILE...
#
# FILE... is what the package must hold, no more, no less, in one folder
# named after the archive. The unpacked host (under a Wine prefix made
# afresh in DIR for --windows) loads the unpacked library and weighs on a
# simulated scale on port 3; on Linux the scale is the unpacked simulator.
# Every shipped binary must be stripped and link to its debug information.
# Linux: no binary needs the C++ runtime or libgcc_s, the library needs the
# C library and the loader only and exports the four entry points only, and
# the README's minimum glibc covers what the binaries need. Windows: each
# binary's version resource carries the version the library reports.
set -eu

fail() {
  echo "test-package.sh: $*" >&2
  exit 1
}

windows=no
packaged_sim=""
sim=""
glibc_needed=""
windres=""
while [ $# -gt 0 ]; do
  case $1 in
    --windows) windows=yes; shift ;;
    --archive) archive=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --cmake) cmake=$2; shift 2 ;;
    --with-scales) with_scales=$2; shift 2 ;;
    --check-exports) check_exports=$2; shift 2 ;;
    --objdump) objdump=$2; shift 2 ;;
    --library) library=$2; shift 2 ;;
    --host) host=$2; shift 2 ;;
    --packaged-sim) packaged_sim=$2; shift 2 ;;
    --glibc-needed) glibc_needed=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --windres) windres=$2; shift 2 ;;
    --) shift; break ;;
    *) fail "unknown option $1" ;;
  esac
done
[ $# -gt 0 ] || fail "no expected files given"
[ -f "$archive" ] || fail "no package at $archive"

name=$(basename "$archive")
name=${name%.zip}
name=${name%.tar.gz}
version=${name#corvane-}
version=${version%%-*}

rm -rf "$work"
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && "$cmake" -E tar xf "$archive")
dir=$work/unpacked/$name

echo "== $name holds"
expected=$( (echo "$name"; for file in "$@"; do echo "$name/$file"; done) |
  sort)
actual=$(cd "$work/unpacked" && find . -mindepth 1 | sed 's|^\./||' | sort)
echo "$actual"
[ "$actual" = "$expected" ] ||
  fail "the package holds other files than these: $expected"

# The binaries: every shipped file but the texts.
binaries=""
for file in "$@"; do
  case $file in
    *.md | *.txt) ;;
    *) binaries="$binaries $file" ;;
  esac
done

echo "== stripped, each linked to its debug information"
for file in $binaries; do
  sections=$("$objdump" -h "$dir/$file")
  if echo "$sections" | grep -q '[[:space:]]\.debug_'; then
    fail "$file still carries debug information"
  fi
  echo "$sections" | grep -q '[[:space:]]\.gnu_debuglink[[:space:]]' ||
    fail "$file names no debug file"
  echo "$file: stripped"
done

echo "== the library's boundary"
sh "$check_exports" "$dir/$library" "$objdump"

if [ "$windows" = no ]; then
  echo "== what the binaries need from the system"
  for file in $binaries; do
    needed=$(readelf --dynamic --wide "$dir/$file" |
      sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')
    echo "$file needs: $needed"
    for lib in $needed; do
      case $lib in
        libstdc++* | libgcc_s*) fail "$file needs the shared runtime $lib" ;;
      esac
      if [ "$file" = "$library" ]; then
        case $lib in
          libc.so.* | ld-linux*) ;;
          *) fail "$file needs $lib beyond the C library and the loader" ;;
        esac
      fi
    done
    if readelf --version-info --wide "$dir/$file" |
      grep -Eq 'Name: (GLIBCXX|CXXABI|GCC)_'; then
      fail "$file needs symbol versions of the C++ runtime or libgcc"
    fi
  done

  # shellcheck disable=SC2086
  newest=$(cd "$dir" && sh "$glibc_needed" $binaries)
  stated=$(sed -n 's/.*needs glibc \([0-9][0-9.]*\) or newer.*/\1/p' \
    "$dir/README.md" | head -n 1)
  echo "newest glibc needed: $newest; the README states $stated"
  [ -n "$stated" ] || fail "the README states no minimum glibc"
  lowest=$(printf '%s\n%s\n' "$newest" "$stated" |
    sort -t. -k1,1n -k2,2n -k3,3n | head -n 1)
  [ "$lowest" = "$newest" ] ||
    fail "the binaries need glibc $newest, the README states $stated"
fi

echo "== weighing with the unpacked files"
if [ "$windows" = yes ]; then
  WINEPREFIX=$work/wineprefix
  WINEARCH=win32
  WINEDEBUG=-all
  WINEDLLOVERRIDES='mscoree,mshtml='
  export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
  trap 'wineserver -k 2>/dev/null || true' EXIT
  wineboot --init
  wineserver --wait
  [ ! -e "$WINEPREFIX/drive_c/windows/system32/$library" ] ||
    fail "the fresh prefix has a $library of its own"
  output=$(sh "$with_scales" --sim "$sim" --wine-prefix "$WINEPREFIX" \
    3:stream:ww0012.345kg -- \
    sh -c 'cd "$1" && shift && exec wine "$@"' sh "$dir" "$host" "$library" \
    GetVersion 'SetParameter("Port", 3)' 'GetWeight(0, ?)')
  output=$(echo "$output" | tr -d '\r')
else
  output=$(sh "$with_scales" --sim "$dir/$packaged_sim" \
    --ports-dir "$work/ports" 3:stream:ww0012.345kg -- \
    env -i PATH=/usr/bin:/bin CORVANE_PORTS_DIR="$work/ports" \
    sh -c 'cd "$1" && shift && exec "./$@"' sh "$dir" "$host" "./$library" \
    GetVersion 'SetParameter("Port", 3)' 'GetWeight(0, ?)')
fi
echo "$output"
echo "$output" | grep -qx 'SetParameter("Port", 3) -> true, result BOOL true' ||
  fail "SetParameter did not take the port"
echo "$output" |
  grep -qx 'GetWeight(0, ?) -> true, result BOOL true, \[1\] R8 12\.345' ||
  fail "the weight read is not 12.345"
reported=$(echo "$output" |
  sed -n 's/^GetVersion -> true, result PWSTR "\(.*\)"$/\1/p')
[ "$reported" = "$version" ] ||
  fail "GetVersion returns '$reported', the package is named for $version"

if [ "$windows" = yes ]; then
  echo "== version resources"
  # value NAME: that string of the version resource in $resource.
  value() {
    echo "$resource" | sed -n "s/^ *VALUE \"$1\", \"\\(.*\\)\"\$/\\1/p"
  }
  for file in $binaries; do
    resource=$("$windres" --input-format=coff --output-format=rc \
      -i "$dir/$file" | tr -d '\r')
    # One VERSIONINFO: the numbers, then the strings; "a, b, c, d" in
    # windres's rendering.
    numbers=$(echo "$resource" |
      sed -n 's/^ *FILEVERSION \([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\)$/\1.\2.\3.\4/p')
    product_numbers=$(echo "$resource" |
      sed -n 's/^ *PRODUCTVERSION \([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\)$/\1.\2.\3.\4/p')
    echo "$file: FILEVERSION $numbers, PRODUCTVERSION $product_numbers," \
      "FileVersion $(value FileVersion), ProductVersion" \
      "$(value ProductVersion), ProductName $(value ProductName)," \
      "OriginalFilename $(value OriginalFilename)," \
      "FileDescription $(value FileDescription)"
    for number in "$numbers" "$product_numbers"; do
      [ "$number" = "$reported.0" ] ||
        fail "$file: version number $number, not $reported.0"
    done
    for text in "$(value FileVersion)" "$(value ProductVersion)"; do
      [ "$text" = "$reported" ] ||
        fail "$file: version text '$text', not $reported"
    done
    [ "$(value ProductName)" = Corvane ] || fail "$file: wrong product name"
    [ "$(value OriginalFilename)" = "$file" ] ||
      fail "$file: resource names another file"
    [ -n "$(value FileDescription)" ] || fail "$file: no description"
  done
fi
echo "package $name: all checks passed"
