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
# scripts/sample-title.sh. Safe to run again: every run resets them. The
# prefix (build/x86_64/demo) is made once, which takes a minute or so, and
# reused; its Wine processes are ended when the script ends, however it ends.
#
# scripts/setup-demo.sh and scripts/screenshot.sh source this file for the
# same prefix set-up.

. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
. "$(dirname "${BASH_SOURCE[0]}")/sample-title.sh"  # KIT_* from title/, SAMPLE_*
if [ -z "${KIT_TITLE:-}" ]; then
  echo "demo: the title profile could not be read (scripts/title.sh)" >&2
  return 1 2>/dev/null || exit 1
fi

DEMO_TITLE_KEY="HKLM\\$KIT_KEY"
DEMO_MAKER_WIN="C:\\Program Files\\$KIT_MAKER"
DEMO_INSTALL_WIN="$DEMO_MAKER_WIN\\$KIT_FOLDER"
DEMO_UPDATE_WIN='C:\Update'
# update.exe takes the replacements from the title's folder beside it.
DEMO_REPLACEMENTS_WIN="$DEMO_UPDATE_WIN\\$KIT_FOLDER"
# The drive the installation record says the title was installed from.
DEMO_DISC_LETTER=e

# The prefixes (their folders) this script has started Wine in; all are
# stopped when it ends.
DEMO_PREFIXES=()

demo_stop_prefixes() {
  local dir
  for dir in "${DEMO_PREFIXES[@]}"; do
    wine_server_stop "$dir"
  done
}

# Runs CLEANUP when the script ends: at its end, when a step fails, and
# when it is interrupted or told to end (the signal ends the script, which
# then runs CLEANUP).
demo_on_exit() {
  trap "$1" EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# The comment block at the top of SCRIPT, for --help.
demo_help() {
  awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$1"
}

# Builds both architectures with scripts/build.sh, showing each step it
# takes (not the "Built target" line of every target that is up to date).
# WHO names the script in its messages.
demo_build() {
  local who=$1
  echo "$who: building both architectures (scripts/build.sh)"
  mkdir -p build
  if bash scripts/build.sh | sed -u '/ Built target /d'; [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "$who: the build failed" >&2
    return 1
  fi
}

# The Unix side of a path on the prefix's C: drive.
demo_unix_path() {
  local dir=$1 win=$2
  win=${win#[Cc]:}
  printf '%s/prefix/drive_c%s\n' "$dir" "${win//\\//}"
}

# The dialogs ask for "ＭＳ Ｐゴシック"; the IPA fonts from Debian stand in
# for it and for the other Japanese faces, so their texts are not boxes.
demo_fonts() {
  local dir=$1 key='HKCU\Software\Wine\Fonts\Replacements'
  wine_reg_add "$dir" "$key" 'ＭＳ Ｐゴシック' IPAPGothic
  wine_reg_add "$dir" "$key" 'ＭＳ ゴシック' IPAGothic
  wine_reg_add "$dir" "$key" 'MS UI Gothic' IPAPGothic
  wine_reg_add "$dir" "$key" 'MS Shell Dlg' IPAPGothic
}

# Resets the sample installation: the installation record, the installed
# files (SAMPLE_INSTALLED), and update.exe with its folder of replacements
# (SAMPLE_UPDATE).
demo_sample() {
  local dir=$1 program=$2
  local maker install updates
  maker=$(demo_unix_path "$dir" "$DEMO_MAKER_WIN")
  install=$(demo_unix_path "$dir" "$DEMO_INSTALL_WIN")
  updates=$(demo_unix_path "$dir" "$DEMO_UPDATE_WIN")
  rm -rf "$install" "$updates"
  sample_files "$install" "${SAMPLE_INSTALLED[@]}"
  sample_files "$(demo_unix_path "$dir" "$DEMO_REPLACEMENTS_WIN")" "${SAMPLE_UPDATE[@]}"
  cp "$program" "$updates/update.exe"
  if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$maker" "$updates"
  fi

  wine_env "$dir" "$WINE_BIN" reg delete "$DEMO_TITLE_KEY" /f >>"$dir/log/setup.log" 2>&1 </dev/null || true
  wine_reg_add "$dir" "$DEMO_TITLE_KEY" Dir "$DEMO_INSTALL_WIN"
  wine_reg_add "$dir" "$DEMO_TITLE_KEY" CD "$DEMO_DISC_LETTER:\\$KIT_FOLDER"
  wine_reg_add "$dir" "$DEMO_TITLE_KEY" InstType 2 REG_DWORD
}

# One line a file of the installation folder: its path in the folder, size,
# last-write time (seconds since the epoch).
demo_listing() {
  local folder
  folder=$(demo_unix_path "$1" "$DEMO_INSTALL_WIN")
  find "$folder" -type f -printf '%P %s %T@\n' | sed 's/\.[0-9]*$//' | LC_ALL=C sort
}

# The listing before and after, side by side. A file that changed must now
# hold its replacement's bytes.
demo_report() {
  local dir=$1 before=$2 after=$3
  local install updates
  install=$(demo_unix_path "$dir" "$DEMO_INSTALL_WIN")
  updates=$(demo_unix_path "$dir" "$DEMO_REPLACEMENTS_WIN")
  local -A old_size=() old_time=()
  local name size time faults=0
  while read -r name size time; do
    old_size[$name]=$size
    old_time[$name]=$time
  done <"$before"
  printf '  %-16s %10s %10s  %s\n' file 'old size' 'new size' 'last written'
  while read -r name size time; do
    local was=${old_size[$name]:--} what=unchanged
    if [ "$was" = - ]; then
      what=new
    elif [ "$was" != "$size" ] || [ "${old_time[$name]}" != "$time" ]; then
      what=replaced
    fi
    if [ "$what" != unchanged ] && ! cmp -s "$install/$name" "$updates/$name"; then
      what="$what, but not the replacement's bytes"
      faults=$((faults + 1))
    fi
    printf '  %-16s %10s %10s  %-19s  %s\n' "$name" "$was" "$size" \
      "$(date -d "@$time" '+%Y-%m-%d %H:%M:%S')" "$what"
  done <"$after"
  [ "$faults" -eq 0 ]
}

# True when the Wine user can open windows on $DISPLAY. Its cookie (if the
# display wants one) is copied to a file that user may read, COOKIE.
demo_display_usable() {
  local cookie=$1
  [ -n "${DISPLAY:-}" ] || return 1
  command -v xdpyinfo >/dev/null && command -v xauth >/dev/null || return 1
  rm -f "$cookie"
  : >"$cookie"
  chmod 600 "$cookie"
  [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$cookie"
  local source=${XAUTHORITY:-}
  if [ -z "$source" ] && [ -n "${SUDO_USER:-}" ]; then
    source=$(getent passwd "$SUDO_USER" | cut -d: -f6)/.Xauthority
  fi
  [ -n "$source" ] || source=${HOME:-/root}/.Xauthority
  if [ -r "$source" ]; then
    xauth -f "$source" nextract - "$DISPLAY" 2>/dev/null >"$cookie.new" || true
    wine_as_user xauth -q -f "$cookie" nmerge - <"$cookie.new" >/dev/null 2>&1 || true
    rm -f "$cookie.new"
  fi
  wine_as_user env -i DISPLAY="$DISPLAY" XAUTHORITY="$cookie" \
    timeout 10 xdpyinfo >/dev/null 2>&1 </dev/null
}

# Readies a demo's own prefix DIR for the programs in BIN: the x11 driver
# when a display is usable, else the null one (set in DEMO_GRAPHICS), a
# previous run's server ended, and the Japanese font replacements. WHO names
# the script in its messages. DIR joins DEMO_PREFIXES, to be stopped at the
# end.
demo_prefix_ready() {
  local dir=$1 bin=$2 who=$3
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$dir"
  wine_user_can_reach "$bin"

  DEMO_GRAPHICS=null
  if demo_display_usable "$dir/xauthority"; then
    DEMO_GRAPHICS=x11
  fi

  DEMO_PREFIXES+=("$dir")
  echo "$who: starting Wine in $dir/prefix (the first run makes the prefix: a minute or so)"
  # End whatever a previous run left in the prefix before resetting it.
  [ -d "$dir/prefix" ] && wine_server_stop "$dir"
  wine_prefix_ready "$dir" "$DEMO_GRAPHICS"
  # From here on, with x11, every Wine process needs the display: the first
  # one starts the prefix's desktop process, which the later ones share.
  if [ "$DEMO_GRAPHICS" = x11 ]; then
    export WINE_DISPLAY=$DISPLAY WINE_XAUTHORITY=$dir/xauthority
  fi
  demo_fonts "$dir"
}

demo_main() {
  set -euo pipefail
  local auto=0 arg
  for arg in "$@"; do
    case $arg in
      --auto) auto=1 ;;
      -h|--help) demo_help "$0"; return 0 ;;
      *) echo "demo: unknown argument $arg (try --help)" >&2; return 2 ;;
    esac
  done

  cd "$(dirname "${BASH_SOURCE[0]}")/.."
  local root
  root=$(pwd)
  demo_on_exit demo_stop_prefixes
  bash scripts/setup.sh
  demo_build demo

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

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  demo_main "$@"
fi
