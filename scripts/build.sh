#!/usr/bin/env bash
# Configures and builds both architectures: i686 (the shipped 32-bit
# programs, build/i686/bin/update.exe and setup.exe) and x86_64 (the build
# the tests run under Wine). Each step of the build is shown as it goes.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
for arch in i686 x86_64; do
  if [ ! -f "build/$arch/CMakeCache.txt" ]; then
    echo "build: configuring $arch"
    cmake --preset "$arch" >/dev/null
  fi
  echo "build: $arch"
  cmake --build --preset "$arch" -j "$jobs" | sed -u "s/^/  $arch /"
done
