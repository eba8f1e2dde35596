#!/usr/bin/env bash
# Installs everything the build, the demos, the release and the tests need,
# from Debian's packages, showing what it does. Run as root (or with sudo);
# safe to run again (a second run takes a second or two).
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix  # the two cross compilers
  g++                                                   # tools/title_info for the scripts
  wine64                                                # runs the x86_64 build
  locales                                               # ja_JP.UTF-8 -> ANSI code page 932
  googletest cmake make file
  xvfb xauth imagemagick x11-apps fonts-ipafont-gothic  # screenshots under a virtual display
  x11-utils                                             # xdpyinfo: is the demo's display reachable
  qemu-user-static libz-mingw-w64                       # the i686 programs' 32-bit Wine (wine32.sh)
  xorriso zip                                           # the release's disc image and zip file
  osslsigncode openssl                                  # the release's Authenticode signatures
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# scripts/lib/wine32.sh fetches Debian's 32-bit Wine into a private tree with
# apt-get download: apt must know the i386 packages. Nothing of i386 is
# installed on the machine.
i386_known=1
apt-cache show wine32:i386 >/dev/null 2>&1 || i386_known=0

# apt's own lines that tell how far it got, one a package.
apt_progress() {
  grep --line-buffered -E '^(Get:|Unpacking |Setting up )' | sed -u 's/^/  /' || true
}

if [ ${#missing[@]} -gt 0 ] || [ "$i386_known" -eq 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${missing[*]:-none}) or apt's i386 lists;" \
      "run this as root: sudo bash $0" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "setup: adding dpkg's i386 architecture (for apt-get download only)"
    dpkg --add-architecture i386
  fi
  echo "setup: updating apt's lists"
  apt-get update -q | apt_progress
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${#missing[@]} packages and what they need (a few minutes on a new machine):"
    echo "  ${missing[*]}"
    apt-get install -y -q --no-install-recommends "${missing[@]}" | apt_progress
  fi
fi

# ja_JP gives Wine's programs code page 932; en_US gives them 1252, where
# the tests run the programs once more as on a Western Windows.
for locale_name in ja_JP en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^$locale_name\.utf-\?8\$"; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "setup: the $locale_name.UTF-8 locale is missing; run this as root: sudo bash $0" >&2
      exit 1
    fi
    echo "setup: generating the $locale_name.UTF-8 locale"
    sed -i "s/^# *\($locale_name.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$locale_name.UTF-8 UTF-8" /etc/locale.gen || echo "$locale_name.UTF-8 UTF-8" >> /etc/locale.gen
    locale-gen >/dev/null
  fi
done
echo "setup: every package is in place"
