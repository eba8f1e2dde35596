#!/usr/bin/env bash
# The setup demo's shared part: the sample disc or folder of the title,
# taking an earlier install away, and the report of what an install left.
# Sourced by scripts/setup-demo.sh and scripts/screenshot.sh.

. "$(dirname "${BASH_SOURCE[0]}")/demo.sh" || return 1  # its functions, and wine-env.sh's

SETUP_TITLE_KEY=$DEMO_TITLE_KEY
SETUP_INSTALL_WIN=$DEMO_INSTALL_WIN
# The program group: the maker's folder, in it the title's.
SETUP_GROUP_WIN="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$KIT_MAKER\\$KIT_TITLE"
SETUP_FOLDER_WIN='C:\Setup'
SETUP_DISC_LETTER=$DEMO_DISC_LETTER
SETUP_DISC_LABEL=${KIT_VOLUME_LABELS[0]}
# The group's shortcuts: the title's, then the two every title's group has.
SETUP_SHORTCUTS=("$KIT_TITLE.lnk" README.lnk 'アンインストール.lnk')

# The Unix side of the emulated disc's root.
setup_disc_unix() {
  printf '%s/media/%s\n' "$1" "$SETUP_DISC_LETTER"
}

# Takes away what an earlier run installed: the files, the installation
# record, the program group (and the maker's folders, once empty); and the
# earlier sources.
setup_reset() {
  local dir=$1
  local install group
  install=$(demo_unix_path "$dir" "$SETUP_INSTALL_WIN")
  group=$(demo_unix_path "$dir" "$SETUP_GROUP_WIN")
  rm -rf "$install" "$group" "$(demo_unix_path "$dir" "$SETUP_FOLDER_WIN")"
  rmdir "$(dirname "$install")" "$(dirname "$group")" 2>/dev/null || true
  wine_env "$dir" "$WINE_BIN" reg delete "$SETUP_TITLE_KEY" /f >>"$dir/log/setup.log" 2>&1 </dev/null || true
  local disc
  disc=$(setup_disc_unix "$dir")
  find "$disc" -mindepth 1 -delete
}

# Puts the sample source ENTRIES (as for sample_files) in place: on the
# disc (SOURCE=disc) or beside a copy of setup.exe (SOURCE=folder). Returns
# the Windows path of the setup.exe to run in SETUP_PROGRAM_WIN. The disc's
# label is read when the server starts: the caller restarts it.
setup_sample() {
  local dir=$1 program=$2 source=$3; shift 3
  local disc setup_unix
  disc=$(setup_disc_unix "$dir")
  setup_unix=$(demo_unix_path "$dir" "$SETUP_FOLDER_WIN")
  if [ "$source" = disc ]; then
    sample_files "$disc/$KIT_FOLDER" "$@"
    echo "$SETUP_DISC_LABEL" >"$disc/.windows-label"
    # Setup runs from the disc, as a player starts it.
    cp "$program" "$disc/setup.exe"
    SETUP_PROGRAM_WIN="$SETUP_DISC_LETTER:\\setup.exe"
    SETUP_SOURCE_UNIX=$disc/$KIT_FOLDER
    SETUP_SOURCE_WIN="$SETUP_DISC_LETTER:\\$KIT_FOLDER"
  else
    sample_files "$setup_unix/$KIT_FOLDER" "$@"
    cp "$program" "$setup_unix/setup.exe"
    SETUP_PROGRAM_WIN="$SETUP_FOLDER_WIN\\setup.exe"
    SETUP_SOURCE_UNIX=$setup_unix/$KIT_FOLDER
    SETUP_SOURCE_WIN="$SETUP_FOLDER_WIN\\$KIT_FOLDER"
  fi
  if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$disc"
    [ -d "$setup_unix" ] && chown -R 65534:65534 "$setup_unix"
  fi
  return 0
}

# What the install left: each file of the installation folder with its size
# and whether it holds its source's bytes, the installation record, the
# program group. False when a source file is missing from the installation
# or differs, or the record or a shortcut is missing.
setup_report() {
  local dir=$1 faults=0
  local install group name size same
  install=$(demo_unix_path "$dir" "$SETUP_INSTALL_WIN")
  group=$(demo_unix_path "$dir" "$SETUP_GROUP_WIN")

  echo "setup-demo: files in $SETUP_INSTALL_WIN"
  printf '  %-16s %10s  %s\n' file size "same as $SETUP_SOURCE_WIN"
  while read -r name; do
    [ -n "$name" ] || continue
    same=no
    if [ ! -f "$install/$name" ]; then
      printf '  %-16s %10s  %s\n' "$name" - 'missing'
      faults=$((faults + 1))
      continue
    fi
    size=$(stat -c %s "$install/$name")
    if cmp -s "$install/$name" "$SETUP_SOURCE_UNIX/$name"; then same=yes; else faults=$((faults + 1)); fi
    printf '  %-16s %10s  %s\n' "$name" "$size" "$same"
  done < <(find "$SETUP_SOURCE_UNIX" -type f -printf '%P\n' | LC_ALL=C sort)
  # Anything else in the folder did not come from the source.
  while read -r name; do
    [ -n "$name" ] || continue
    [ -e "$SETUP_SOURCE_UNIX/$name" ] && continue
    printf '  %-16s %10s  %s\n' "$name" "$(stat -c %s "$install/$name")" 'not on the source'
    faults=$((faults + 1))
  done < <([ -d "$install" ] && find "$install" -mindepth 1 \( ! -type d -o -empty \) -printf '%P\n' | LC_ALL=C sort)

  echo "setup-demo: installation record"
  # reg reports a missing key on its standard output: only its exit code
  # tells.
  local record
  if record=$(wine_exec "$dir" "$WINE_BIN" reg query "$SETUP_TITLE_KEY" 2>/dev/null); then
    printf '%s\n' "$record" | tr -d '\r' | sed '/^$/d; s/^/  /'
  else
    echo "  none"
    faults=$((faults + 1))
  fi

  echo "setup-demo: shortcuts in $SETUP_GROUP_WIN"
  local link
  for link in "${SETUP_SHORTCUTS[@]}"; do
    if [ -f "$group/$link" ]; then
      printf '  %-20s %6s bytes, to %s\n' "$link" "$(stat -c %s "$group/$link")" \
        "$(setup_link_target "$group/$link")"
    else
      printf '  %-20s missing\n' "$link"
      faults=$((faults + 1))
    fi
  done
  [ "$faults" -eq 0 ]
}

# The target a shortcut file names: the longest ASCII path of a drive in it,
# the local path of its link information (the item list before it holds
# the same path in pieces).
setup_link_target() {
  LC_ALL=C grep -a -o '[A-Za-z]:\\[ -~]*' "$1" |
    awk 'length > max { max = length; path = $0 } END { print path }'
}
