#!/usr/bin/env bash
# The benchmarks, in a private Wine prefix (build/x86_64/bench), of the
# x86_64 build:
#
# start-up: update.exe and setup.exe against a bare program that shows the
# same dialog template and nothing else, built the same way
# (tools/bare_dialog.cpp): 3 x ROUNDS starts of each, alternating, timed
# from the process start until the dialog exists (startup_benchmark.exe);
# prints the medians and the median ratio to the bare program.
#
# copy: makes about 1 GiB of files under the install list's names and
# copies them four ways with copy_benchmark.exe: CopyFileA, a plain 64 KiB
# fread/fwrite loop, SetupEngine::CopyFileChecked and
# SetupEngine::CopyWithProgress (and, to tell where its time goes, the same
# copy without its thread and wait loop). Prints MB/s for each, the CPU
# time spent, the ratios and the targets; removes the files afterwards.
#
# update: the engine's whole update (the package list's SHA-256, the drafts,
# the journal and the renames) against CopyFileA copying the same files
# into the same folder: the sample update and a 1 GiB update, ROUNDS
# alternating rounds on a warm cache (update_benchmark.exe); prints the
# medians and the ratio.
#
#   bash scripts/benchmark.sh [ROUNDS] [startup|copy|update]
#
# Without the second argument all three run. Every copy way runs ROUNDS times
# (default 5) on a warm cache (the program reads the sources once before it
# copies), then ROUNDS times on a cold cache (the page cache dropped before
# each run: needs root; without it the cold pass is left out and the script
# says so). The report gives the median of the runs. The prefix is made the
# first time, in a minute or so; its Wine processes are ended and the files
# removed when the script ends, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/lib/demo.sh  # the prefix's preparation; common.sh, wine-env.sh
case ${1:-} in -h|--help) script_help "$0"; exit 0 ;; esac
rounds=${1:-5}
which=${2:-all}
usage="usage: bash scripts/benchmark.sh [ROUNDS] [startup|copy|update]"
case $rounds in '' | *[!0-9]* | 0) echo "$usage" >&2; exit 2 ;; esac
case $which in all | startup | copy | update) ;; *) echo "$usage" >&2; exit 2 ;; esac

dir=$root/build/x86_64/bench
exe=$root/build/x86_64/bin/copy_benchmark.exe
# The files live on the prefix's C: drive, which the Wine user owns.
data_win='C:\copybench'
data_unix=$dir/prefix/drive_c/copybench
startup_unix=$dir/prefix/drive_c/startbench
update_unix=$dir/prefix/drive_c/updbench

# The prefix's Wine processes are stopped at the end, and the files go.
cleanup() {
  demo_stop_prefixes
  rm -rf "$data_unix" "$startup_unix" "$update_unix"
}
script_on_exit cleanup

bash scripts/setup.sh
script_build benchmark
demo_prefix_start "$dir" "$root/build/x86_64/bin" benchmark null

bench() { wine_exec "$dir" "$WINE_BIN" "$exe" "$@"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

if [ "$which" = all ] || [ "$which" = update ]; then
  echo "update benchmark: $(nproc) cores, $("$WINE_BIN" --version), $rounds round(s); load average $(load)"
  wine_as_user mkdir -p "$update_unix"
  wine_as_user cp build/x86_64/bin/update_benchmark.exe "$update_unix/"
  wine_exec "$dir" "$WINE_BIN" 'C:\updbench\update_benchmark.exe' "$rounds" 2>/dev/null
  rm -rf "$update_unix"
  [ "$which" = update ] && exit 0
fi

if [ "$which" = all ] || [ "$which" = startup ]; then
  # Each program in a folder of its own on C:, as a player's would be.
  echo "start-up benchmark: $(nproc) cores, $("$WINE_BIN" --version), $((3 * rounds)) start(s) of each; load average $(load)"
  for program in bare_update_dialog bare_setup_dialog update setup; do
    wine_as_user mkdir -p "$startup_unix/$program"
    wine_as_user cp "build/x86_64/bin/$program.exe" "$startup_unix/$program/"
  done
  update_starts=("C:\\startbench\\bare_update_dialog\\bare_update_dialog.exe"
                 "C:\\startbench\\update\\update.exe")
  setup_starts=("C:\\startbench\\bare_update_dialog\\bare_update_dialog.exe"
                "C:\\startbench\\bare_setup_dialog\\bare_setup_dialog.exe"
                "C:\\startbench\\setup\\setup.exe")
  startup_rounds() {
    local state=$1
    echo "update.exe against the bare update layout, $state:"
    wine_exec "$dir" "$WINE_BIN" "$root/build/x86_64/bin/startup_benchmark.exe" "$((3 * rounds))" "${update_starts[@]}" 2>/dev/null
    echo "setup.exe against the bare update layout, and the bare setup layout (its own template, the progress bar's common controls), $state:"
    wine_exec "$dir" "$WINE_BIN" "$root/build/x86_64/bin/startup_benchmark.exe" "$((3 * rounds))" "${setup_starts[@]}" 2>/dev/null
  }
  # Both ways a player meets the programs: before the first install (the
  # disc is looked for), and with the title installed (the record names
  # the source), as update.exe is always started.
  key="HKLM\\$KIT_KEY"
  wine_env "$dir" "$WINE_BIN" reg delete "$key" /f >/dev/null 2>&1 </dev/null || true
  startup_rounds "the title not installed"
  wine_reg_add "$dir" "$key" Dir 'C:\startbench\installed'
  wine_reg_add "$dir" "$key" CD "e:\\$KIT_FOLDER"
  wine_reg_add "$dir" "$key" InstType 2 REG_DWORD
  startup_rounds "the title installed"
  wine_env "$dir" "$WINE_BIN" reg delete "$key" /f >/dev/null 2>&1 </dev/null || true
  rm -rf "$startup_unix"
  [ "$which" = startup ] && exit 0
fi

# The host process id of this prefix's wineserver (started by
# wine_prefix_ready), so the program can add its CPU time; empty if not found.
server_pid() {
  local pid
  for pid in $(pgrep -x 'wineserver(64)?' || true); do
    if grep -qzxF "WINEPREFIX=$dir/prefix" "/proc/$pid/environ" 2>/dev/null; then
      echo "$pid"
      return
    fi
  done
}

drop_cache() {
  sync
  { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null
}

echo "copy benchmark: $(nproc) cores, $("$WINE_BIN" --version), $rounds round(s); load average $(load)"
echo "a line a run: pass, way, MB/s, seconds, cpu (seconds) of the calling thread, the process, the wineserver, all else"
echo "benchmark: writing the files to copy (about 1 GiB)"
bench prepare "$data_win"
sync
server=$(server_pid)
[ -n "$server" ] || echo "wineserver of $dir/prefix not found: its CPU time is left out"

for ((r = 1; r <= rounds; r++)); do
  for way in 1 2 3 4 5; do
    sync
    bench run "$data_win" "$way" warm $server
  done
done

if drop_cache; then
  for ((r = 1; r <= rounds; r++)); do
    for way in 1 2 3 4 5; do
      drop_cache
      bench run "$data_win" "$way" cold $server
    done
  done
else
  echo "cold pass left out: the page cache could not be dropped here (/proc/sys/vm/drop_caches not writable)"
fi

bench report "$data_win"
echo "load average at the end: $(load)"

# The programs' own size, the other figure a release watches: the shipped
# i686 ones (within KIT_PROGRAM_BUDGET each) and the x86_64 ones the tests
# run.
echo "program sizes (bytes; the budget is $KIT_PROGRAM_BUDGET each):"
for arch in i686 x86_64; do
  for program in update setup; do
    printf '  %-7s %-11s %8s\n' "$arch" "$program.exe" "$(stat -c %s "build/$arch/bin/$program.exe")"
  done
done
