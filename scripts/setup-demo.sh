#!/usr/bin/env bash
# Installs the title (title/) with the real x86_64 setup.exe in a private
# Wine prefix, from a sample disc, and prints what the install left behind.
#
#   bash scripts/setup-demo.sh [--auto] [--folder]
#
# The sample source is an emulated CD-ROM e: with the title's volume label,
# holding the title's folder with the files of SAMPLE_DISC
# (scripts/lib/sample-title.sh), the title's executable first; --folder puts
# the same files in that folder beside a copy of setup.exe (C:\Setup)
# instead, the source setup.exe uses without a disc.
# With a reachable X display ($DISPLAY) setup.exe opens there and you press
# its buttons; without one the prefix uses the null graphics driver and
# demo_driver.exe presses them. --auto lets the driver press them on a
# display too.
#
# Safe to run again: every run takes the previous install away first. The
# prefix (build/x86_64/setup-demo) is made once, which takes a minute or so,
# and reused; its Wine processes are ended when the script ends, however it
# ends.
#
# The sample source and the report are in scripts/lib/setup-demo.sh, which
# scripts/screenshot.sh shares.

. "$(dirname "$0")/lib/setup-demo.sh" || exit 1

setup_main() {
  set -euo pipefail
  local auto=0 source=disc arg
  for arg in "$@"; do
    case $arg in
      --auto) auto=1 ;;
      --folder) source=folder ;;
      -h|--help) script_help "$0"; return 0 ;;
      *) echo "setup-demo: unknown argument $arg (try --help)" >&2; return 2 ;;
    esac
  done

  cd "$(dirname "$0")/.."
  local root
  root=$(pwd)
  script_on_exit demo_stop_prefixes
  bash scripts/setup.sh
  script_build setup-demo

  local bin=$root/build/x86_64/bin
  local dir=$root/build/x86_64/setup-demo
  demo_prefix_ready "$dir" "$bin" setup-demo
  local graphics=$DEMO_GRAPHICS
  echo "setup-demo: taking the previous install away, putting the sample source in place"
  setup_reset "$dir"
  setup_sample "$dir" "$bin/setup.exe" "$source" "${SAMPLE_DISC[@]}"
  # The disc's label and the fonts take effect with a fresh server.
  wine_server_stop "$dir"
  wine_server_start "$dir"

  if [ "$source" = disc ]; then
    echo "setup-demo: sample disc in $SETUP_DISC_LETTER: (an emulated CD-ROM) of the prefix $dir/prefix"
    wine_exec "$dir" "$WINE_BIN" cmd /c vol "$SETUP_DISC_LETTER:" 2>/dev/null | iconv -f CP932 -t UTF-8 |
      tr -d '\r' | sed '/^ *$/d; s/^ */  /'
  else
    echo "setup-demo: sample source beside $SETUP_PROGRAM_WIN in the prefix $dir/prefix"
  fi
  echo "  $SETUP_SOURCE_WIN:"
  find "$SETUP_SOURCE_UNIX" -type f -printf '%P %s\n' | LC_ALL=C sort |
    while read -r name size; do printf '    %-16s %10s\n' "$name" "$size"; done

  local wine_log=$dir/log/wine.log rc=0
  : >"$wine_log"
  if [ "$graphics" = x11 ] && [ "$auto" -eq 0 ]; then
    echo "setup-demo: $SETUP_PROGRAM_WIN is open on display $DISPLAY: press インストール, OK, はい, OK, then キャンセル"
    wine_exec "$dir" "$WINE_BIN" "$SETUP_PROGRAM_WIN" 2>>"$wine_log" || rc=$?
    echo "setup-demo: setup.exe ended with exit code $rc"
  else
    if [ "$graphics" = x11 ]; then
      echo "setup-demo: running $SETUP_PROGRAM_WIN on display $DISPLAY; demo_driver.exe presses its buttons"
    else
      echo "setup-demo: no display; running $SETUP_PROGRAM_WIN with the null graphics driver, demo_driver.exe presses its buttons"
    fi
    wine_exec "$dir" "$WINE_BIN" "$bin/demo_driver.exe" --setup "$SETUP_PROGRAM_WIN" \
      2>>"$wine_log" || rc=$?
  fi

  setup_report "$dir" || rc=1
  if [ "$rc" -ne 0 ]; then
    echo "setup-demo: the install did not do what it should; Wine's messages:" >&2
    cat "$wine_log" >&2
    return 1
  fi
}

setup_main "$@"
