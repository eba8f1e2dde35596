#!/usr/bin/env bash
# Private Wine prefixes kept under the build folder and reused: the tests'
# and the demo's. Sourced by the test command, the CTest emulator
# (wine-run.sh), the demo and the screenshot script.
#
#   wine_prefix_ready DIR [GRAPHICS]
#                           make DIR/prefix once (emulated drives d: to j:),
#                           give it the graphics driver GRAPHICS (null, the
#                           default, or x11) and start its wineserver
#   wine_exec DIR CMD...    run CMD inside the prefix as the test user
#   wine_user_can_reach DIR let the test user reach DIR (as root)
#
# With WINE_DISPLAY set, Wine processes get it as DISPLAY (and
# WINE_XAUTHORITY as XAUTHORITY): what an x11 prefix needs.
#
# As root the Wine processes run as uid/gid 65534: Wine run by root writes
# read-only files anyway, so access faults could not be tested otherwise.

WINE_BIN=/usr/lib/wine/wine64
WINESERVER_BIN=/usr/lib/wine/wineserver

# Emulated drives: letter, Wine drive kind. Each is a link to an empty folder
# DIR/media/<letter>; tests put a disc in by filling the folder and writing
# its .windows-label.
WINE_DRIVES="d:cdrom e:cdrom f:cdrom g:hd h:floppy i:network j:ramdisk"

# A small fixed drive k: on a 16 MiB file system of its own: an install or
# an update there runs out of space for real. Every prefix links k: to the
# folder; the test command mounts the file system there (where root may)
# for as long as the tests run. Unmounted, k: is an ordinary folder: the
# tests that need a full drive are skipped where the run could not mount it
# (not root), and fail where it could (KIT_SMALL_DRIVE_MOUNTED, set by the
# test command as root). The folder lies in this
# checkout's build tree: another checkout's tests mount and unmount their own.
WINE_SMALL_DRIVE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/small-drive

wine_small_drive_folder() {
  mkdir -p "$WINE_SMALL_DRIVE"
  chmod 1777 "$WINE_SMALL_DRIVE" 2>/dev/null || true
}

wine_small_drive_mount() {
  wine_small_drive_folder
  if [ "$(id -u)" -eq 0 ] && ! mountpoint -q "$WINE_SMALL_DRIVE"; then
    mount -t tmpfs -o size=16m,mode=1777 kit-small-drive "$WINE_SMALL_DRIVE" 2>/dev/null ||
      echo "wine-env: cannot mount the small drive; the tests that need it will fail" >&2
  fi
}

wine_small_drive_unmount() {
  if mountpoint -q "$WINE_SMALL_DRIVE" 2>/dev/null; then
    umount "$WINE_SMALL_DRIVE" 2>/dev/null || umount -l "$WINE_SMALL_DRIVE" 2>/dev/null || true
  fi
}

wine_as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

# What a test program is told besides its prefix's drives: which programs it
# tests (KIT_PROGRAMS_DIR, KIT_PROGRAM_BITS), where the release and the
# planted DLLs of their architecture lie, and the Wine loader it was
# started with (KIT_WINE_LOADER), which starts a program under another
# Unix environment (code page, DLL load order), and whether the run was to
# have the small drive (KIT_SMALL_DRIVE_MOUNTED).
WINE_PASSED_ON="KIT_PROGRAMS_DIR KIT_PROGRAM_BITS KIT_RELEASE_DIST KIT_PLANTED_DIR KIT_WINE_LOADER KIT_EXPECTED_ACP KIT_SMALL_DRIVE_MOUNTED"

wine_env() {
  local dir=$1; shift
  local extra=() name
  [ -n "${WINE_DISPLAY:-}" ] && extra+=(DISPLAY="$WINE_DISPLAY")
  [ -n "${WINE_XAUTHORITY:-}" ] && extra+=(XAUTHORITY="$WINE_XAUTHORITY")
  for name in $WINE_PASSED_ON; do
    [ -n "${!name:-}" ] && extra+=("$name=${!name}")
  done
  # The ANSI code page comes from the locale: ja_JP gives 932, en_US 1252
  # (KIT_TEST_LANG, for a test that runs on another code page).
  local lang=${KIT_TEST_LANG:-ja_JP.UTF-8}
  wine_as_user env -i PATH=/usr/bin:/bin HOME="$dir/home" WINEPREFIX="$dir/prefix" \
    WINEDEBUG=-all LANG="$lang" LC_ALL="$lang" "${extra[@]}" \
    KIT_MEDIA_DIR="$dir/media" KIT_DRIVES="$WINE_DRIVES" "$@"
}

# Every folder from DIR up to / must be searchable by the user the Wine
# processes run as.
wine_user_can_reach() {
  [ "$(id -u)" -eq 0 ] || return 0
  local d
  d=$(cd "$1" && pwd)
  while [ "$d" != / ]; do
    [ -n "$(find "$d" -maxdepth 0 -perm -o=x)" ] || chmod o+x "$d"
    d=$(dirname "$d")
  done
}

# Runs CMD with its output in a file, never a pipe: Wine's helper processes
# inherit the descriptors and would keep a reader waiting for ever.
wine_exec() {
  local dir=$1; shift
  local out err
  out=$(mktemp "$dir/log/out.XXXXXX")
  err=$(mktemp "$dir/log/err.XXXXXX")
  chmod 666 "$out" "$err"
  wine_env "$dir" "$@" >"$out" 2>"$err" </dev/null
  local rc=$?
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
  return $rc
}

wine_reg_add() {
  local dir=$1 key=$2 name=$3 value=$4 type=${5:-REG_SZ}
  wine_env "$dir" "$WINE_BIN" reg add "$key" /v "$name" /t "$type" /d "$value" /f >>"$dir/log/setup.log" 2>&1 </dev/null
}

wine_server_start() {
  # A server that outlives its programs: later Wine processes connect to it
  # instead of each starting (and waiting for) one of their own. The
  # scripts stop it when they end; should one not get to, it leaves on its
  # own a minute after its last program.
  wine_env "$1" "$WINESERVER_BIN" -p60 >>"$1/log/setup.log" 2>&1 </dev/null || true  # already running
}

wine_server_stop() {
  wine_env "$1" "$WINESERVER_BIN" -k >/dev/null 2>&1 </dev/null || true
  wine_env "$1" "$WINESERVER_BIN" -w >/dev/null 2>&1 </dev/null || true
}

# Switches the prefix between the null graphics driver (no X server needed)
# and Wine's own choice, x11. The driver is read when the server and its
# services start, so a change begins again with a fresh server.
wine_graphics() {
  local dir=$1 graphics=$2 current=null
  [ -f "$dir/prefix/.kit-graphics" ] && current=$(cat "$dir/prefix/.kit-graphics")
  [ "$current" = "$graphics" ] && return 0
  case $graphics in
    null) wine_reg_add "$dir" 'HKCU\Software\Wine\Drivers' Graphics null ;;
    x11)
      wine_env "$dir" "$WINE_BIN" reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f \
        >>"$dir/log/setup.log" 2>&1 </dev/null || true ;;
    *) echo "wine-env: unknown graphics driver $graphics" >&2; return 1 ;;
  esac
  wine_server_stop "$dir"
  wine_env "$dir" sh -c 'echo "$1" >"$2"' - "$graphics" "$dir/prefix/.kit-graphics"
}

wine_prefix_ready() {
  local dir=$1 graphics=${2:-null}
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  wine_small_drive_folder
  if [ ! -f "$dir/prefix/.kit-ready-3" ]; then
    echo "wine-env: making the Wine prefix in $dir/prefix"
    [ -d "$dir/prefix" ] && wine_server_stop "$dir"
    rm -rf "$dir/prefix" "$dir/media" "$dir/home" "$dir/log"
    mkdir -p "$dir/home" "$dir/log" "$dir/media"
    [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$dir" "$dir/home" "$dir/log" "$dir/media"
    wine_env "$dir" "$WINE_BIN" wineboot --init >>"$dir/log/setup.log" 2>&1 </dev/null
    wine_reg_add "$dir" 'HKCU\Software\Wine\Drivers' Graphics null
    local entry letter kind
    for entry in $WINE_DRIVES; do
      letter=${entry%%:*}; kind=${entry#*:}
      wine_as_user mkdir -p "$dir/media/$letter"
      wine_as_user ln -sfn "$dir/media/$letter" "$dir/prefix/dosdevices/$letter:"
      wine_reg_add "$dir" 'HKLM\Software\Wine\Drives' "$letter:" "$kind"
    done
    wine_reg_add "$dir" 'HKLM\Software\Wine\Drives' k: hd
    # No debugger: a program that crashes ends at once with the exception's
    # code instead of waiting in winedbg's crash dialog, which nobody can
    # see with the null driver (and a test would hang, then pass).
    wine_reg_add "$dir" 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' Debugger ''
    wine_reg_add "$dir" 'HKCU\Software\Wine\WineDbg' ShowCrashDialog 0 REG_DWORD
    # No menu builder: it turns every new shortcut into a desktop menu entry
    # in a process of its own, which still holds the program group's files
    # while a test removes them.
    wine_reg_add "$dir" 'HKCU\Software\Wine\DllOverrides' winemenubuilder.exe ''
    # The graphics driver and the drive kinds are read when the server and
    # its services start, so begin again with a fresh server.
    wine_server_stop "$dir"
    wine_env "$dir" touch "$dir/prefix/.kit-ready-3"
  fi
  # Linked at every start: the checkout may have moved since the prefix was made.
  wine_as_user ln -sfn "$WINE_SMALL_DRIVE" "$dir/prefix/dosdevices/k:"
  wine_graphics "$dir" "$graphics"
  wine_server_start "$dir"
}
