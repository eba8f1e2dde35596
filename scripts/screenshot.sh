#!/usr/bin/env bash
# Takes the README's pictures of the kit's dialogs on a virtual X display
# (Xvfb), in a Wine virtual desktop drawn by the x11 driver, with the IPA
# fonts standing in for the Japanese faces; each cropped to its dialog.
#
#   bash scripts/screenshot.sh [--docs] [--cp1252] [--dpi 144] [update] [setup]
#
#   update  update-dialog.png: update.exe's dialog on the demo's sample
#           installation (scripts/demo.sh)
#   setup   options-dialog.png: setup.exe's install options dialog, and
#           setup-dialog-copying.png: the setup dialog while the copy runs,
#           from the sample disc of scripts/setup-demo.sh but with the
#           title's executable, the first file copied, 2 GiB large, to catch
#           the copy at
#   --docs  writes the pictures into docs/, the ones the README shows, in
#           place of build/screenshots/
#   --cp1252
#           the programs on code page 1252, as on most Windows outside
#           Japan (demo_driver --western), the pictures named *-cp1252.png
#   --dpi N the screen at N dots per inch (LogPixels; 96, 100 %, without
#           it; 144 is 150 %), the pictures named *-<N>dpi.png: the programs
#           declare themselves DPI aware, so Windows draws their dialogs at
#           that size instead of stretching them
#
# Without update or setup, all of them. Uses a prefix of its own
# (build/x86_64/screenshot), made the first time in a minute or so;
# demo_driver.exe shows each dialog, reports where it is and goes on once
# the picture is taken. Xvfb, the driver and the prefix's Wine processes
# are ended when the script ends, however it ends.
set -eEuo pipefail
trap 'echo "screenshot: failed: $BASH_COMMAND (line $LINENO)" >&2' ERR
cd "$(dirname "$0")/.."
root=$(pwd)

shots=()
pictures=build/screenshots
suffix=
dpi=96
while [ $# -gt 0 ]; do
  arg=$1
  shift
  case $arg in
    update|setup) shots+=("$arg") ;;
    --docs) pictures=docs ;;
    --cp1252) suffix=-cp1252 ;;
    --dpi)
      dpi=${1:-}
      shift || true
      case $dpi in '' | *[!0-9]*) echo "screenshot: --dpi needs a number (144)" >&2; exit 2 ;; esac
      ;;
    -h|--help) . scripts/lib/common.sh; script_help "$0"; exit 0 ;;
    *) echo "screenshot: unknown argument $arg (try --help)" >&2; exit 2 ;;
  esac
done
[ "$dpi" = 96 ] || suffix=$suffix-${dpi}dpi
[ ${#shots[@]} -gt 0 ] || shots=(update setup)

. scripts/lib/setup-demo.sh  # and through it lib/demo.sh, common.sh, wine-env.sh; KIT_*, SAMPLE_*

bin=$root/build/x86_64/bin
dir=$root/build/x86_64/screenshot
xvfb_pid=
driver_pid=
cleanup() {
  if [ -n "$driver_pid" ]; then kill "$driver_pid" 2>/dev/null || true; fi
  demo_stop_prefixes
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  # The gigabytes the setup picture installed.
  if [ -d "$dir/prefix" ]; then
    rm -rf "$(demo_unix_path "$dir" "$SETUP_INSTALL_WIN")"
    rmdir "$(demo_unix_path "$dir" "$DEMO_MAKER_WIN")" 2>/dev/null || true
  fi
}
script_on_exit cleanup

bash scripts/setup.sh
script_build screenshot

# ImageMagick's own programs: another convert may come first in PATH.
IMPORT=/usr/bin/import
CONVERT=/usr/bin/convert

mkdir -p "$dir"

# The setup picture's source: the sample disc with the title's executable,
# the first file copied, large and sparse, so the copy takes some seconds
# and the bar moves while the status line names it. (The status line takes
# up the name of the file being copied only every so many turns of the
# copy's waiting loop, and under Wine a turn takes long enough that the
# first name stays for the whole copy.)
SHOT_SOURCE=("install:0 2147483648 zero")
for entry in "${SAMPLE_DISC[@]}"; do
  [ "${entry%% *}" = install:0 ] || SHOT_SOURCE+=("$entry")
done
SHOT_BIG_FILE=${KIT_INSTALL_LIST[0]}

# A free display number, and Xvfb on it.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
# A screen that holds the dialogs at 150 % too.
screen=800x600
[ "$dpi" -le 96 ] || screen=1200x900
echo "screenshot: starting Xvfb on :$display"
Xvfb ":$display" -screen 0 "${screen}x24" -nolisten tcp >"$dir/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -e "/tmp/.X11-unix/X$display" ]; then
  cat "$dir/xvfb.log" >&2
  echo "screenshot: Xvfb did not start" >&2
  exit 1
fi

demo_prefix_start "$dir" "$bin" screenshot x11
# From here on every Wine process needs the display: the first one starts
# the prefix's desktop process, which the later ones share.
export WINE_DISPLAY=:$display
demo_fonts "$dir"
# Xvfb has no window manager to draw captions and frames or to activate a
# window: Wine's virtual desktop, as large as the screen, does both.
wine_reg_add "$dir" 'HKCU\Software\Wine\Explorer' Desktop Default
wine_reg_add "$dir" 'HKCU\Software\Wine\Explorer\Desktops' Default "$screen"
# The screen's dots per inch, as Windows' display settings set them; the
# prefix is shared by every run, so 96 is written back too.
wine_reg_add "$dir" 'HKCU\Control Panel\Desktop' LogPixels "$dpi" REG_DWORD

# The driver tells where a dialog is with "driver: rect [NAME] X Y W H" and
# waits for the file SIGNAL before it goes on; the picture is taken between.
signals_win='C:\Shots'
signals=$(demo_unix_path "$dir" "$signals_win")
out=$dir/log/driver.out

start_driver() {
  rm -rf "$signals"
  wine_as_user mkdir -p "$signals"
  : >"$out"  # no line of an earlier run is taken for this one's
  local western=()
  [ -z "$suffix" ] || western=(--western "$WINE_BIN")
  wine_env "$dir" "$WINE_BIN" "$bin/demo_driver.exe" "${western[@]}" "$@" \
    >"$out" 2>"$dir/log/driver.err" </dev/null &
  driver_pid=$!
}

# take NAME SIGNAL OUTPUT [PAUSE]: crops the dialog the driver reports as
# NAME (empty: unnamed) to OUTPUT once it is drawn, then signals.
take() {
  local name=$1 signal=$2 output=$3 pause=${4:-1}
  local rect='' x y w h
  for _ in $(seq 1500); do  # the driver itself gives up after two minutes
    rect=$(sed -n "s/^driver: rect ${name:+$name }\([-0-9]\)/\1/p" "$out")
    [ -n "$rect" ] && break
    kill -0 "$driver_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$rect" ]; then
    cat "$out" "$dir/log/driver.err" >&2
    echo "screenshot: the dialog ${name:+$name }did not appear" >&2
    exit 1
  fi
  read -r x y w h <<<"$rect"
  sleep "$pause"  # let the dialog finish drawing

  mkdir -p "$(dirname "$output")"
  "$IMPORT" -display ":$display" -window root "$dir/screen.png"
  "$CONVERT" "$dir/screen.png" -crop "${w}x${h}+${x}+${y}" +repage -strip "$output"
  wine_as_user touch "$signal"
  # Wine draws the caption only inside its desktop: a black caption bar
  # means the dialog was shown outside it.
  local lit
  lit=$("$CONVERT" "$output" -format "%[fx:p{$((w / 2)),8}.intensity > 0.05]" info:)
  if [ "$lit" != 1 ]; then
    echo "screenshot: the dialog has no caption bar; see $dir/screen.png" >&2
    exit 1
  fi
  echo "screenshot: $output (${w}x${h})"
}

finish_driver() {
  wait "$driver_pid" || {
    driver_pid=
    cat "$out" >&2
    echo "screenshot: the driver failed" >&2
    exit 1
  }
  driver_pid=
  cat "$out"
}

for shot in "${shots[@]}"; do
  setup_reset "$dir"
  if [ "$shot" = update ]; then
    demo_sample "$dir" "$bin/update.exe"
  else
    setup_sample "$dir" "$bin/setup.exe" disc "${SHOT_SOURCE[@]}"
  fi
  # The desktop, the fonts and the disc's label take effect with a fresh
  # server.
  wine_server_stop "$dir"
  wine_server_start "$dir"

  if [ "$shot" = update ]; then
    start_driver --hold "$signals_win\\update.done" "$DEMO_UPDATE_WIN\\update.exe"
    echo "screenshot: update.exe's dialog"
    take '' "$signals/update.done" "$pictures/update-dialog$suffix.png"
  else
    start_driver --setup --shots "$signals_win" "$SHOT_BIG_FILE" "$SETUP_PROGRAM_WIN"
    echo "screenshot: setup.exe's options dialog, then its dialog while it copies $SHOT_BIG_FILE (2 GiB)"
    take options "$signals/options.done" "$pictures/options-dialog$suffix.png"
    # The copy runs on: no more waiting than for the screen to be read.
    take copying "$signals/copying.done" "$pictures/setup-dialog-copying$suffix.png" 0.2
  fi
  finish_driver
done
