#!/usr/bin/env bash
# The demos' shared part: the sample installation of the title (title/)
# in a private Wine prefix, the prefix's preparation (graphics driver,
# fonts, a previous run's server ended) and the report of what an update
# changed. Sourced by scripts/demo.sh, and through scripts/lib/setup-demo.sh
# by scripts/setup-demo.sh and scripts/screenshot.sh.

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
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

# Starts Wine in a script's own prefix DIR for the programs in BIN, with
# the graphics driver GRAPHICS (null or x11), after ending whatever a
# previous run left running there. WHO names the script in its messages.
# DIR joins DEMO_PREFIXES, to be stopped at the end (demo_stop_prefixes).
demo_prefix_start() {
  local dir=$1 bin=$2 who=$3 graphics=$4
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown 65534:65534 "$dir"; fi
  wine_user_can_reach "$bin"
  DEMO_PREFIXES+=("$dir")
  echo "$who: starting Wine in $dir/prefix (the first run makes the prefix: a minute or so)"
  if [ -d "$dir/prefix" ]; then wine_server_stop "$dir"; fi
  wine_prefix_ready "$dir" "$graphics"
}

# Readies a demo's own prefix DIR for the programs in BIN: the x11 driver
# when a display is usable, else the null one (set in DEMO_GRAPHICS), and
# the Japanese font replacements. WHO names the script in its messages.
demo_prefix_ready() {
  local dir=$1 bin=$2 who=$3
  DEMO_GRAPHICS=null
  mkdir -p "$dir"
  if demo_display_usable "$dir/xauthority"; then
    DEMO_GRAPHICS=x11
  fi
  demo_prefix_start "$dir" "$bin" "$who" "$DEMO_GRAPHICS"
  # From here on, with x11, every Wine process needs the display: the first
  # one starts the prefix's desktop process, which the later ones share.
  if [ "$DEMO_GRAPHICS" = x11 ]; then
    export WINE_DISPLAY=$DISPLAY WINE_XAUTHORITY=$dir/xauthority
  fi
  demo_fonts "$dir"
}
