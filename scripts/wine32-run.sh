#!/usr/bin/env bash
# Runs one Windows program of the tests in their prefix with the prefix's
# 32-bit half: an x86_64 test program started so can start the i686
# programs under test itself. The 32-bit Wine tree is made once per build
# tree (KIT_WINE32_ROOT), the prefix's 32-bit half once per prefix
# (KIT_WINE_DIR); the time it takes is printed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/wine-env.sh"
. "$here/lib/wine32.sh"
dir=${KIT_WINE_DIR:?KIT_WINE_DIR names the folder of the tests prefix}
started=$(date +%s)
wine_prefix_ready "$dir" >/dev/null
wine32_ready "${KIT_WINE32_ROOT:?KIT_WINE32_ROOT names the 32-bit Wine tree}" || exit 1
wine32_prefix_ready "$dir" || exit 1
exe=$1; shift
# With the slow qemu (no backports reachable) a suite that starts its
# programs dozens of times would take half an hour: then only the cases
# KIT_WINE32_SLOW_FILTER names run.
if wine32_slow && [ -n "${KIT_WINE32_SLOW_FILTER:-}" ]; then
  echo "wine32-run: the slow qemu: only $KIT_WINE32_SLOW_FILTER of $(basename "$exe")"
  set -- "--gtest_filter=$KIT_WINE32_SLOW_FILTER" "$@"
fi
# A test that starts a program under another Unix environment finds its
# process by name. The 64-bit loader given a 32-bit program first maps it as
# its own (its process bears the program's name), then becomes start.exe and
# starts the program as a second process: a test that looks at the wrong
# moment follows start.exe, which never shows a window. The 32-bit loader
# starts the program as the one process that bears its name.
export KIT_WINE_LOADER=$WINE32_WINE
wine32_exec "$dir" "$exe" "$@"
status=$?
echo "wine32-run: $(basename "$exe") with the 32-bit programs took $(( $(date +%s) - started )) s"
exit $status
