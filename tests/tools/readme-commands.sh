#!/bin/sh
# Holds the commands the Markdown TEXTs (the READMEs, docs/) show to the
# programs they name: each `make TARGET` is a target of the Makefile; each
# addin-host, scale-probe and scale-sim command line uses only options that
# program's --help offers, and the members it calls are members the
# component lists; every other --option a text names is offered by one of
# the three programs; and every option addin-host's and scale-probe's
# --help offers is described in one of the TEXTs, so that the help and the
# texts say the same and neither needs a copy of the other (scale-sim, a
# test tool, is described by its --help alone).
#   readme-commands.sh MAKEFILE ADDIN_HOST SCALE_PROBE SCALE_SIM LIBRARY \
#                      TEXT...
set -eu
makefile=$1 addin_host=$2 scale_probe=$3 scale_sim=$4 library=$5
shift 5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
text=$library

fail() {
  echo "$text: $*" >&2
  failures=$((failures + 1))
}

options_of() {
  "$1" --help 2>&1 | grep -o -- '--[a-z][a-z-]*' | sort -u
}
options_of "$addin_host" >"$work/addin-host"
options_of "$scale_probe" >"$work/scale-probe"
options_of "$scale_sim" >"$work/scale-sim"
cat "$work/addin-host" "$work/scale-probe" "$work/scale-sim" |
  sort -u >"$work/any"
# The members as "NAME / LOCALNAME: ..." lines of the listing.
"$addin_host" "$library" | sed -n 's/^ *[0-9][0-9]* \([A-Za-z]*\) \/.*/\1/p' \
  >"$work/members"
[ -s "$work/members" ] || fail "addin-host listed no members"

check_text() {
  # The commands: each line of a code block, its continuation lines joined,
  # and each inline code span that starts with a program's name.
  awk '
    /^ *```/ { fenced = !fenced; next }
    fenced {
      line = held $0; held = ""
      if (line ~ /\\$/) { sub(/\\$/, " ", line); held = line; next }
      print line; next
    }
    {
      rest = $0
      while (match(rest, /`[^`]+`/)) {
        print substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
      }
    }' "$text" >"$work/commands"

  while IFS= read -r command; do
    command=${command%%#*}
    # Leading VAR=value assignments set the environment, not the program.
    set -f
    # shellcheck disable=SC2086
    set -- $command
    set +f
    while [ $# -gt 0 ] && case $1 in [A-Z_]*=*) true ;; *) false ;; esac; do
      shift
    done
    [ $# -gt 0 ] || continue
    program=${1##*/}
    program=${program%.exe}
    shift
    case $program in
      make)
        for target in "$@"; do
          case $target in *=* | -*) continue ;; esac
          grep -q "^$target:" "$makefile" ||
            fail "\`make $target\` is no target of the Makefile"
        done
        ;;
      addin-host | scale-probe | scale-sim)
        for word in "$@"; do
          case $word in
            --[a-z]*)
              grep -qx -- "$word" "$work/$program" ||
                fail "\`$program $word\`: $program offers no $word"
              ;;
          esac
        done
        if [ "$program" = addin-host ]; then
          # The calls follow the library: each starts with a member's name.
          after_library=false
          for word in "$@"; do
            if $after_library; then
              word=${word#[\'\"]}
              case $word in
                [A-Z]*)
                  member=$(printf '%s\n' "$word" | sed 's/[^A-Za-z].*//')
                  grep -qx "$member" "$work/members" ||
                    fail "\`addin-host ... $member\`: the component has no member $member"
                  ;;
              esac
            fi
            case $word in *.so | *.dll) after_library=true ;; esac
          done
        fi
        ;;
    esac
  done <"$work/commands"

  for option in $(grep -o -- '`--[a-z][a-z-]*' "$text" | tr -d '`' | sort -u); do
    grep -qx -- "$option" "$work/any" || fail "no program offers $option"
  done
  echo "$text: $(wc -l <"$work/commands") commands and code spans checked"
}

for text in "$@"; do
  check_text
done

cat "$@" >"$work/texts"
for program in addin-host scale-probe; do
  text=$program
  while IFS= read -r option; do
    grep -q -e "$option\([^a-z-]\|\$\)" "$work/texts" ||
      fail "--help offers $option, which no text describes"
  done <"$work/$program"
done
[ "$failures" -eq 0 ] || exit 1
