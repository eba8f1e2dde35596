#!/usr/bin/env bash
# What every command of scripts/ does alike: its help text, its clean-up
# however it ends, and a build that shows each step it takes. Sourced.
#
#   script_help SCRIPT        the comment block at the top of SCRIPT (--help)
#   script_on_exit CLEANUP    runs CLEANUP when the script ends: at its end,
#                             when a step fails, when it is interrupted or
#                             told to end (the signal ends the script, which
#                             then runs CLEANUP)
#   script_build_steps [INDENT]
#                             a filter for a build's output: each step it
#                             takes, not the line of every target that is up
#                             to date
#   script_build WHO          builds both architectures (scripts/build.sh)
#                             through that filter; WHO names the script in
#                             its messages
#   KIT_PROGRAM_BUDGET        the most bytes update.exe and setup.exe may
#                             take; CMakeLists.txt reads it from here for
#                             the tests

KIT_PROGRAM_BUDGET=131072

script_help() {
  awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$1"
}

script_on_exit() {
  trap "$1" EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

script_build_steps() {
  local indent=${1:-}
  sed -u "/ Built target /d; s/^/$indent/"
}

script_build() {
  local who=$1
  echo "$who: building both architectures (scripts/build.sh)"
  mkdir -p build
  if bash scripts/build.sh | script_build_steps; [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "$who: the build failed" >&2
    return 1
  fi
}
