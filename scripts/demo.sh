#!/usr/bin/env bash
# The main command: installs what is missing, builds, makes a sample
# installation of the title (title/) in a private Wine prefix and runs the
# real x86_64 update.exe on it, then prints what changed in the installation.
#
#   bash scripts/demo.sh [--auto]
#
# With a reachable X display ($DISPLAY) update.exe opens there and you press
# its buttons; without one (CI, a server) the prefix uses the null graphics
# driver and demo_driver.exe presses them. --auto lets the driver press them
# on a display too.
#
# The installed copy and the update's replacements are the samples of
# scripts/lib/sample-title.sh. Safe to run again: every run resets them. The
# prefix (build/x86_64/demo) is made once, which takes a minute or so, and
# reused; its Wine processes are ended when the script ends, however it ends.
#
# The sample installation and the prefix's preparation are in
# scripts/lib/demo.sh, which the other demos share.

. "$(dirname "$0")/lib/demo.sh" || exit 1

demo_main() {
  set -euo pipefail
  local auto=0 arg
  for arg in "$@"; do
    case $arg in
      --auto) auto=1 ;;
      -h|--help) script_help "$0"; return 0 ;;
      *) echo "demo: unknown argument $arg (try --help)" >&2; return 2 ;;
    esac
  done

  cd "$(dirname "$0")/.."
  local root
  root=$(pwd)
  script_on_exit demo_stop_prefixes
  bash scripts/setup.sh
  script_build demo

  local bin=$root/build/x86_64/bin
  local dir=$root/build/x86_64/demo
  demo_prefix_ready "$dir" "$bin" demo
  local graphics=$DEMO_GRAPHICS
  echo "demo: putting the sample installation in place"
  demo_sample "$dir" "$bin/update.exe"

  echo "demo: sample installation of $KIT_TITLE in the prefix $dir/prefix"
  wine_exec "$dir" "$WINE_BIN" reg query "$DEMO_TITLE_KEY" | tr -d '\r' | sed '/^$/d; s/^/  /'
  echo "  installed files in $DEMO_INSTALL_WIN, replacements in $DEMO_REPLACEMENTS_WIN"

  # Wine's own messages (a drive it may not read, ...) go to a log.
  local before=$dir/log/before.txt after=$dir/log/after.txt wine_log=$dir/log/wine.log rc=0
  : >"$wine_log"
  demo_listing "$dir" >"$before"

  if [ "$graphics" = x11 ] && [ "$auto" -eq 0 ]; then
    echo "demo: update.exe is open on display $DISPLAY: press アップデート, then OK"
    wine_exec "$dir" "$WINE_BIN" "$DEMO_UPDATE_WIN\\update.exe" 2>>"$wine_log" || rc=$?
    echo "demo: update.exe ended with exit code $rc"
  else
    if [ "$graphics" = x11 ]; then
      echo "demo: running $DEMO_UPDATE_WIN\\update.exe on display $DISPLAY; demo_driver.exe presses its buttons"
    else
      echo "demo: no display; running $DEMO_UPDATE_WIN\\update.exe with the null graphics driver, demo_driver.exe presses its buttons"
    fi
    wine_exec "$dir" "$WINE_BIN" "$bin/demo_driver.exe" "$DEMO_UPDATE_WIN\\update.exe" \
      2>>"$wine_log" || rc=$?
  fi

  demo_listing "$dir" >"$after"
  echo "demo: what changed in $DEMO_INSTALL_WIN"
  demo_report "$dir" "$before" "$after" || rc=1

  if [ "$rc" -ne 0 ]; then
    echo "demo: the update did not do what it should; Wine's messages:" >&2
    cat "$wine_log" >&2
    return 1
  fi
}

demo_main "$@"
