#!/usr/bin/env bash
# The one test command: installs what is missing, builds both architectures
# and runs every test under Wine in the build tree's private prefix.
# Extra arguments go to ctest. Nothing it starts keeps running: the
# prefix's Wine server is stopped and the small drive unmounted when it
# ends, whether the tests passed or not.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
started=$(date +%s)

bash scripts/setup.sh
bash scripts/build.sh

. scripts/lib/common.sh
. scripts/lib/wine-env.sh

# The tests' Wine processes run as an unprivileged user when started by root
# (so read-only files are really read-only); that user must be able to reach
# the build tree.
wine_user_can_reach "$root"

test_cleanup() {
  wine_server_stop "$root/build/x86_64/wine"
  wine_small_drive_unmount
}
script_on_exit test_cleanup

echo "test: preparing the Wine prefix"
wine_prefix_ready "$root/build/x86_64/wine"
wine_small_drive_mount
# With the rights to mount the small drive, a test that finds it missing
# fails: only a run that could not have made it skips those tests.
if [ "$(id -u)" -eq 0 ]; then
  export KIT_SMALL_DRIVE_MOUNTED=1
fi
status=0
ctest --preset x86_64 "$@" || status=$?
# How long the shipped programs' part took: the i686 programs under 32-bit
# Wine, with the release they come from.
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
     /^Test time =/ && (name ~ /_i686$/ || name == "release_script_tests") { total += $4; count++ }
     END { if (count) printf "test: the shipped i686 programs and their release: %d tests in %.0f s\n", count, total }' \
  build/x86_64/Testing/Temporary/LastTest.log 2>/dev/null || true
# The cases that did not run, with the reason each gave: a green run says
# what it did not try.
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
     /: Skipped$/ { getline reason }
     /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { skipped[++count] = name ": " $4 " (" reason ")" }
     END {
       if (count == 0) { print "test: every case ran"; exit }
       printf "test: %d case%s did not run:\n", count, count == 1 ? "" : "s"
       for (k = 1; k <= count; k++) print "  " skipped[k]
     }' build/x86_64/Testing/Temporary/LastTest.log 2>/dev/null || true
elapsed=$(( $(date +%s) - started ))
echo "test: finished in $((elapsed / 60)) min $((elapsed % 60)) s"
exit $status
