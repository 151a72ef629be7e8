#!/bin/sh
# Tests a release package the way a person installing it meets it: unpacks
# it into an empty folder and uses only what it unpacked.
#
#   test-package.sh --archive FILE --checksum FILE --work DIR --cmake CMAKE
#                   --with-scales SCRIPT --check-exports SCRIPT
#                   --objdump OBJDUMP --library NAME --host NAME
#                   ( --packaged-sim NAME --glibc-needed SCRIPT
#                   | --windows --sim PATH --windres WINDRES --wine LOADER
#                     --wine-arch win32|win64 --pe-format FORMAT
#                     --arch-text TEXT )
#                   -- FILE...
#
# FILE... is what the package must hold, no more, no less, in one folder
# named after the archive. --checksum is the archive's checksum file, which
# INSTALL.txt's command must check beside the archive alone. The texts have
# the line ends of the package's system (CR LF for --windows), and every
# weighing example in them asks GetLastError too. The unpacked host (under
# a Wine prefix made afresh in DIR for --windows, of the package's own
# architecture) loads the unpacked library and weighs on a simulated scale
# on port 3 by INSTALL.txt's own command line: on Windows through the
# command prompt; on Linux with the unpacked simulator. Then INSTALL.txt's
# simulator example runs as written there, on a free TCP port: the
# unpacked scale-sim (under Wine for --windows) serves the scale, which
# the unpacked host weighs on by its address. On Linux the README's dialect
# table has a row for each Protocol the library's settings form offers.
# Every shipped binary must be stripped and link to its debug information.
# Linux: no binary needs the C++ runtime or libgcc_s, the library needs the
# C library and the loader only and exports the four entry points only, and
# the README's minimum glibc covers what the binaries need. Windows: every
# binary is of FORMAT (objdump's name, e.g. pei-x86-64), and its version
# resource carries the version the library reports and a description that
# ends with ", TEXT" (e.g. ", 64-bit (x64)").
set -eu

fail() {
  echo "test-package.sh: $*" >&2
  exit 1
}

# The lines after PROMPT ("$" or ">") and four spaces in the INSTALL.txt
# bullet that begins with TEXT, without the prompt.
example_lines() {
  tr -d '\r' < "$dir/INSTALL.txt" | sed -n "/^$1/,/^[^ ]/p" |
    sed -n "s/^    [$2] //p"
}

# await_address FILE ADDRESS PID [ERRORS]: waits until scale-sim (PID) has
# printed ADDRESS, the one it serves on, to FILE; fails when it ends first.
await_address() {
  tries=0
  until tr -d '\r' < "$1" | grep -qx "$2"; do
    if ! kill -0 "$3" 2>/dev/null; then
      [ -z "${4:-}" ] || cat "$4" >&2
      echo "test-package.sh: scale-sim ended before it served on $2" >&2
      exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ]; then
      echo "test-package.sh: scale-sim did not serve on $2" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# free_port [PORT]: PORT when nothing listens on it on 127.0.0.1, else
# another port nothing listens on (PORT 0, the default: any such): the
# one a simulator given PORT is served on, which is then stopped.
free_port() {
  : > "$work/free-port.out"
  "$port_sim" --tcp "${1:-0}" --silent > "$work/free-port.out" 2>&1 &
  pid=$!
  tries=0
  while ! grep -q '^127\.0\.0\.1:' "$work/free-port.out" &&
    kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 100 ]; do
    sleep 0.05
    tries=$((tries + 1))
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  found=$(sed -n 's/^127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/free-port.out")
  if [ -z "$found" ] && [ "${1:-0}" != 0 ]; then
    free_port 0
    return
  fi
  [ -n "$found" ] || fail "no free TCP port: $(cat "$work/free-port.out")"
  echo "$found"
}

windows=no
packaged_sim=""
sim=""
glibc_needed=""
windres=""
wine=""
wine_arch=""
pe_format=""
arch_text=""
while [ $# -gt 0 ]; do
  case $1 in
    --windows) windows=yes; shift ;;
    --archive) archive=$2; shift 2 ;;
    --checksum) checksum=$2; shift 2 ;;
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
    --wine) wine=$2; shift 2 ;;
    --wine-arch) wine_arch=$2; shift 2 ;;
    --pe-format) pe_format=$2; shift 2 ;;
    --arch-text) arch_text=$2; shift 2 ;;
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
# The prompt of INSTALL.txt's command lines for this system, and the
# simulator that finds free TCP ports here.
if [ "$windows" = yes ]; then
  prompt='>'
  port_sim=$sim
else
  prompt='$'
  port_sim=$dir/$packaged_sim
fi

echo "== $name holds"
expected=$( (echo "$name"; for file in "$@"; do echo "$name/$file"; done) |
  sort)
actual=$(cd "$work/unpacked" && find . -mindepth 1 | sed 's|^\./||' | sort)
echo "$actual"
[ "$actual" = "$expected" ] ||
  fail "the package holds other files than these: $expected"

echo "== $(basename "$checksum") checks the package beside it, by INSTALL's command"
[ -f "$checksum" ] || fail "no checksum file at $checksum"
cat "$checksum"
grep -Eqx "[0-9a-f]{64}  $(basename "$archive")" "$checksum" ||
  fail "$(basename "$checksum") is not one sha256sum line for the package"
check=$(tr -d '\r' < "$dir/INSTALL.txt" | sed -n 's/^    \$ \(sha256sum .*\)$/\1/p')
[ -n "$check" ] || fail "INSTALL.txt gives no sha256sum command"
mkdir "$work/download"
cp "$archive" "$checksum" "$work/download/"
told=$(cd "$work/download" && sh -c "$check") ||
  fail "INSTALL's '$check' fails beside the package: $told"
echo "$told"
[ "$told" = "$(basename "$archive"): OK" ] ||
  fail "INSTALL's '$check' does not say the package is OK"

echo "== the texts' line ends"
cr=$(printf '\r')
for text in "$@"; do
  case $text in *.md | *.txt) ;; *) continue ;; esac
  lines=$(wc -l < "$dir/$text")
  crlf=$(grep -c "$cr\$" "$dir/$text" || true)
  crs=$(tr -cd '\r' < "$dir/$text" | wc -c)
  if [ "$windows" = yes ]; then
    [ "$crlf" -eq "$lines" ] && [ "$crs" -eq "$lines" ] ||
      fail "$text: $crlf of $lines lines end with CR LF"
    echo "$text: CR LF"
  else
    [ "$crs" -eq 0 ] || fail "$text: $crs CRs in a Linux text"
    echo "$text: LF"
  fi
done

echo "== every weighing example asks GetLastError too"
for text in README.md INSTALL.txt; do
  if grep -n 'GetWeight(' "$dir/$text" | grep -v 'GetLastError(?)'; then
    fail "$text: a weighing example without GetLastError(?)"
  fi
  grep -q 'GetWeight(' "$dir/$text" || fail "$text: no weighing example"
done

echo "== the README speaks of the unpacked files, not of the source tree"
if grep -nE '(^|[^a-z])make (test|dist|demo|bench|fuzz)|build/' \
  "$dir/README.md"; then
  fail "README.md names the source tree's make targets or build/ paths"
fi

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
sh "$check_exports" "$dir/$library" "$objdump" $pe_format

if [ "$windows" = yes ]; then
  echo "== each binary built for $pe_format"
  for file in $binaries; do
    format=$("$objdump" -f "$dir/$file" | sed -n 's/.*file format //p')
    echo "$file: $format"
    [ "$format" = "$pe_format" ] || fail "$file is $format, not $pe_format"
  done
fi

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
  WINEARCH=$wine_arch
  WINEDEBUG=-all
  WINEDLLOVERRIDES='mscoree,mshtml='
  export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
  trap 'wineserver -k 2>/dev/null || true' EXIT
  "$wine" wineboot --init
  wineserver --wait
  if [ "$wine_arch" = win64 ]; then
    [ -d "$WINEPREFIX/drive_c/windows/syswow64" ] ||
      fail "the fresh prefix is not a 64-bit one"
  fi
  [ ! -e "$WINEPREFIX/drive_c/windows/system32/$library" ] ||
    fail "the fresh prefix has a $library of its own"
  # INSTALL.txt's command ("    > COMMAND") for a scale on COM3, run by
  # the command prompt in the unpacked folder as a person types it, quotes
  # and all. (@echo off keeps the prompt's own echo of it out of the
  # output.)
  { echo '@echo off'; example_lines '- Check it without the platform' '>'; } \
    > "$work/install-example.bat"
  cat "$work/install-example.bat"
  grep -q "^$host $library " "$work/install-example.bat" ||
    fail "INSTALL.txt gives no command that runs $host $library"
  output=$(sh "$with_scales" --sim "$sim" --wine-prefix "$WINEPREFIX" \
    3:stream:ww0012.345kg -- \
    sh -c 'cd "$2" && exec "$1" cmd.exe /c "..\\..\\install-example.bat"' \
    sh "$wine" "$dir")
  output=$(echo "$output" | tr -d '\r')
else
  # INSTALL.txt's command ("    $ ./addin-host ..."), run by the shell in
  # the unpacked folder as a person types it.
  sed -n "s|^    \\$ \\(\\./$host \\./$library .*\\)\$|\\1|p" "$dir/INSTALL.txt" \
    > "$work/install-check.sh"
  cat "$work/install-check.sh"
  [ -s "$work/install-check.sh" ] ||
    fail "INSTALL.txt gives no command that runs ./$host ./$library"
  output=$(sh "$with_scales" --sim "$dir/$packaged_sim" \
    --ports-dir "$work/ports" 3:stream:ww0012.345kg -- \
    env -i PATH=/usr/bin:/bin CORVANE_PORTS_DIR="$work/ports" \
    sh -c 'cd "$1" && exec sh "$2"' sh "$dir" "$work/install-check.sh")
fi
echo "$output"
echo "$output" | grep -qx 'SetParameter("Port", 3) -> true, result BOOL true' ||
  fail "SetParameter did not take the port"
echo "$output" |
  grep -qx 'GetWeight(0, ?) -> true, result BOOL true, \[1\] R8 12\.345' ||
  fail "the weight read is not 12.345"
echo "$output" |
  grep -qx 'GetLastError(?) -> true, result I8 0, \[0\] PWSTR ""' ||
  fail "GetLastError does not record a weight read"
reported=$(echo "$output" |
  sed -n 's/^GetVersion -> true, result PWSTR "\(.*\)"$/\1/p')
[ "$reported" = "$version" ] ||
  fail "GetVersion returns '$reported', the package is named for $version"

# INSTALL.txt's simulator example: scale-sim --tcp PORT, then a weighing on
# 127.0.0.1:PORT. Its lines run as written, but for the port: the test
# takes one that nothing listens on now, so that it never meets another
# program on the one INSTALL names. Like a person who reads the address
# scale-sim prints before typing the next line, the test waits for it.
echo "== INSTALL.txt's simulator example, as written there (on a free port)"
example_lines '- Try it on the simulated scale' "$prompt" > "$work/sim-example.txt"
cat "$work/sim-example.txt"
for word in scale-sim addin-host Address GetLastError; do
  grep -q "$word" "$work/sim-example.txt" ||
    fail "INSTALL's simulator example has no $word"
done
documented=$(sed -n 's/.*scale-sim[.a-z]* --tcp \([0-9][0-9]*\).*/\1/p' \
  "$work/sim-example.txt" | head -n 1)
[ -n "$documented" ] || fail "INSTALL's simulator example starts no scale-sim --tcp"
grep -q "127\.0\.0\.1:$documented" "$work/sim-example.txt" ||
  fail "INSTALL's simulator example weighs on no 127.0.0.1:$documented"
port=$(free_port)
echo "port $documented taken as $port"
sed "s/\([^0-9]\)$documented\([^0-9]\|\$\)/\1$port\2/g" \
  "$work/sim-example.txt" > "$work/sim-example.port"
served="127.0.0.1:$port"
if [ "$windows" = yes ]; then
  # The first line starts scale-sim.exe in a window of its own, which a
  # test has no use for: scale-sim.exe runs under Wine with its words, and
  # the rest of the lines in the command prompt.
  start_line=$(sed -n 1p "$work/sim-example.port")
  case $start_line in
    'start "'*'" scale-sim.exe '*) ;;
    *) fail "INSTALL's simulator example does not start scale-sim.exe first" ;;
  esac
  sim_words=${start_line#*scale-sim.exe }
  { echo '@echo off'; sed 1d "$work/sim-example.port"; } > "$work/sim-example.bat"
  : > "$work/sim.out"
  # shellcheck disable=SC2086 # the line's words
  (cd "$dir" && exec "$wine" scale-sim.exe $sim_words) \
    > "$work/sim.out" 2> "$work/sim.err" &
  sim_pid=$!
  await_address "$work/sim.out" "$served" "$sim_pid" "$work/sim.err"
  set +e
  (cd "$dir" && exec "$wine" cmd.exe /c "..\\..\\sim-example.bat") \
    > "$work/sim-example.out" 2>&1
  set -e
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  tr -d '\r' < "$work/sim-example.out" > "$work/sim-example.log"
else
  # In a session of their own, so that whatever they leave running can be
  # stopped afterwards; the wait goes after the line that starts scale-sim.
  awk -v wait="await_address \"\$out\" $served \$!" \
    '{ print } /scale-sim --tcp/ { print wait }' "$work/sim-example.port" \
    > "$work/sim-example.lines"
  { sed -n '/^await_address()/,/^}/p' "$0"; cat "$work/sim-example.lines"; } \
    > "$work/sim-example.sh"
  set +e
  setsid sh -c 'cd "$1" &&
    exec env -i PATH=/usr/bin:/bin out="$3" timeout 60 sh -eu "$2" > "$3" 2>&1' \
    sh "$dir" "$work/sim-example.sh" "$work/sim-example.log" &
  session=$!
  wait "$session"
  status=$?
  set -e
  kill -- "-$session" 2>/dev/null || true
  [ "$status" = 0 ] || {
    cat "$work/sim-example.log"
    fail "INSTALL's simulator example failed ($status)"
  }
  grep -qx 'Net weight: 12\.345' "$work/sim-example.log" ||
    fail "INSTALL's scale-probe --weigh read no 12.345"
  # The example's last line stops scale-sim: the port is free again.
  tries=0
  until [ "$(free_port "$port")" = "$port" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 20 ] || fail "INSTALL's example left scale-sim running"
    sleep 0.1
  done
fi
cat "$work/sim-example.log"
grep -qx 'GetWeight(0, ?) -> true, result BOOL true, \[1\] R8 12\.345' \
  "$work/sim-example.log" || fail "INSTALL's simulator example weighed no 12.345"
grep -qx 'GetLastError(?) -> true, result I8 0, \[0\] PWSTR ""' \
  "$work/sim-example.log" || fail "INSTALL's simulator example records no weight"

if [ "$windows" = no ]; then
  echo "== the README's dialect table: a row for each Protocol offered"
  offered=$(cd "$dir" && "./$host" "./$library" 'GetParameters(?)' |
    sed -n 's/.*Parameter Name=\\"Protocol\\"//p' | sed 's|</ChoiceList>.*||' |
    grep -o 'Item Value=\\"[^"\\]*' | sed 's/^Item Value=\\"//')
  [ -n "$offered" ] || fail "the settings form offers no Protocol"
  rows=$(sed -n '/^| `Protocol` |/,/^[^|]/p' "$dir/README.md" | sed 1d |
    sed -n 's/^| `\([^`]*\)`[^|]*|\( [^|]*[^ |] |\)\{3\}$/\1/p')
  echo "offered: $(echo "$offered" | tr '\n' ';')"
  echo "in the README: $(echo "$rows" | tr '\n' ';')"
  [ "$(echo "$offered" | sort)" = "$(echo "$rows" | sort)" ] ||
    fail "the README's dialect rows (name and three filled cells) are not the Protocols offered"
fi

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
    case $(value FileDescription) in
      ?*", $arch_text") ;;
      *) fail "$file: the description does not end with ', $arch_text'" ;;
    esac
  done
fi
echo "package $name: all checks passed"
