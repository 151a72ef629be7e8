#!/bin/sh
# Installs what the builds need, when it is missing.
#   install-deps.sh linux   - the native build (cmake, g++, GoogleTest,
#                             valgrind for the library's unload test,
#                             locale sources for a decimal-comma test,
#                             python3 whose json module reads the tools'
#                             --json output in the CLI tests)
#   install-deps.sh all     - also the 32-bit and 64-bit Windows cross-builds
#                             and Wine for both
#   install-deps.sh bench   - all that, and strace, with which make bench
#                             counts the system calls of a weighing
#   install-deps.sh fuzz    - the native build and clang with its libFuzzer
#                             and sanitizer runtimes (make fuzz)
# As root it installs the missing packages; otherwise it prints the one
# command that would, and fails.
set -eu

want=${1:-all}
packages=""
need_i386=no

have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
add() { packages="$packages $1"; }

if [ "$want" = bench ]; then
  have_cmd strace || add strace
  want=all
fi
have_cmd cmake || add cmake
have_cmd g++ || add g++
have_cmd make || add make
[ -f /usr/src/googletest/CMakeLists.txt ] || add googletest
have_cmd valgrind || add valgrind
have_cmd python3 || add python3
# The sources a test builds a locale with a decimal comma from.
[ -f /usr/share/i18n/locales/ru_RU ] && have_cmd localedef || add locales
# A fuzz target links only when clang has libFuzzer's runtime and the
# sanitizers' (Debian's libclang-rt-dev, which clang merely recommends).
links_fuzzer() {
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null >/dev/null 2>&1
}
if [ "$want" = fuzz ]; then
  have_cmd clang++ || add clang
  if ! have_cmd clang++ || ! links_fuzzer; then
    add libclang-rt-dev
  fi
fi
if [ "$want" = all ]; then
  have_cmd i686-w64-mingw32-g++-posix || add g++-mingw-w64-i686-posix
  have_cmd x86_64-w64-mingw32-g++-posix || add g++-mingw-w64-x86-64-posix
  have_cmd wine || add wine
  # The 64-bit loader: on Debian 12 /usr/lib/wine/wine64, package wine64.
  have_pkg wine64 || add wine64
  if ! have_pkg wine32:i386; then
    add wine32:i386
    dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 || need_i386=yes
  fi
fi

[ -n "$packages" ] || exit 0

command="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y$packages"
[ "$need_i386" = yes ] && command="dpkg --add-architecture i386 && $command"

if [ "$(id -u)" != 0 ]; then
  echo "Missing packages:$packages. Install them with:" >&2
  echo "  sudo sh -c '$command'" >&2
  exit 1
fi
echo "Installing:$packages"
sh -c "$command"
