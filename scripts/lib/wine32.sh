#!/usr/bin/env bash
# 32-bit Wine for the i686 programs on a machine whose kernel runs no 32-bit
# Linux code: Debian's wine32:i386 with its i386 libraries, unpacked into a
# private tree (never installed) and run by qemu. It shares the
# prefixes, the 64-bit wineserver and the test user of wine-env.sh: source
# that first.
#
#   wine32_ready ROOT        make the tree under ROOT once (apt-get download,
#                            about 130 MiB) and set WINE32_WINE64, the
#                            64-bit loader to start programs with, and
#                            WINE32_WINE, the 32-bit one (under qemu)
#   wine32_prefix_ready DIR  give the prefix of wine_prefix_ready DIR its
#                            32-bit half (syswow64, the registry's 32-bit
#                            view), once
#   wine32_exec DIR PROGRAM.exe ARGS...
#                            like wine_exec, for a 32-bit or a 64-bit
#                            program; a 64-bit one started so (a test, a
#                            driver) can start 32-bit programs itself with
#                            CreateProcess and get their exit codes
#   wine32_reg_add DIR KEY NAME TYPE DATA
#                            a value in the 32-bit registry view (under
#                            Wow6432Node), where a 32-bit program reads KEY
#
# How the two halves meet: Wine's 64-bit loader starts a 32-bit program by
# executing "wine" from its own folder. System-wide that folder has no
# "wine" (no wine32 installed), so the tree has a copy of the 64-bit loader
# beside a "wine" that runs the tree's 32-bit loader under qemu. The new
# process inherits the connection to the prefix's wineserver; a 32-bit
# process starting a 64-bit one (wineboot) finds "wine64" the same way.
# Started from /usr/lib/wine/wine64, a 32-bit program would instead run in
# Wine 8's experimental in-process WoW64 mode: it starts fast but handled
# the ANSI texts of windows as UTF-8 here, no use for code page 932.
#
# qemu: bookworm's qemu 7.2 takes about a minute to start each Wine process
# (Wine reserves its address space in many small steps, and that qemu scans
# its page table on each); qemu 10 of bookworm-backports takes half a
# second. The tree takes qemu-i386 out of that qemu-user package (fetched
# with a private apt list, nothing installed) and falls back to the
# installed qemu-user-static when it cannot.
#
# Needs (scripts/setup.sh): dpkg's i386 architecture in apt's lists,
# qemu-user-static (the fallback), libz-mingw-w64.

WINE32_QEMU_FALLBACK=/usr/bin/qemu-i386-static
WINE32_LAYOUT=4  # bump when the tree's layout changes: a tree is made anew

# The packages of wine32:i386 and all it needs, one "name:i386=version" a
# line, resolved against an empty package database: the tree holds every
# i386 library. libgcc_s is no package dependency, but glibc loads it when
# a thread ends (pthread_exit unwinds with it) and aborts without it. Packages of other architectures (arch "all" data) come from
# the host, where wine64 needs the same ones.
wine32_closure() {
  local version=$1 empty
  empty=$(mktemp)
  if ! apt-get -q -s -o Dir::State::status="$empty" -o APT::Install-Recommends=false \
      install "wine32:i386=$version" "libwine:i386=$version" libgcc-s1:i386 >"$empty.out" 2>&1; then
    cat "$empty.out" >&2
    rm -f "$empty" "$empty.out"
    return 1
  fi
  sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*\[i386\])\( \[.*\]\)\{0,1\}$/\1=\2/p' "$empty.out"
  rm -f "$empty" "$empty.out"
}

# qemu finds the tree's files by putting ROOT/sysroot before a path, but the
# kernel follows symbolic links itself: an absolute link inside the tree
# would lead out of it. Those whose target is in the tree become relative.
wine32_relative_links() {
  local sysroot=$1 link target
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    case $target in /*) ;; *) continue ;; esac
    [ -e "$sysroot$target" ] || [ -L "$sysroot$target" ] || continue
    ln -sfn "$(realpath -m -s --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
  done < <(find "$sysroot" -type l -print0)
}

# Debian's libwine postinst does this for the installed Wine: zlib1.dll
# from libz-mingw-w64, marked as a Wine builtin so that Wine loads it from
# its dll folder (user32 needs it).
wine32_zlib() {
  local in=/usr/i686-w64-mingw32/lib/zlib1.dll out=$1/zlib1.dll
  if [ ! -f "$in" ]; then
    echo "wine32: $in is missing (libz-mingw-w64); run scripts/setup.sh" >&2
    return 1
  fi
  { head -c 64 "$in"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$in"; } >"$out"
}

# qemu-i386 from the backports of this Debian release, into ROOT/qemu-i386,
# through a private apt list beside it. The mirror is the one apt already
# uses for the release.
wine32_fetch_qemu() {
  local root=$1 apt=$1/apt release mirror
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
    awk -v r="$release" '$2 == r { print $1; exit }')
  [ -n "$release" ] && [ -n "$mirror" ] || return 1
  rm -rf "$apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/x"
  echo "deb ${mirror%/} $release-backports main" >"$apt/sources.list"
  local opts=(-q -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update >"$apt/log" 2>&1 &&
    (cd "$apt" && apt-get "${opts[@]}" download "qemu-user/$release-backports") >>"$apt/log" 2>&1 &&
    dpkg -x "$apt"/qemu-user_*.deb "$apt/x" &&
    [ -f "$apt/x/usr/bin/qemu-i386" ] && file -L "$apt/x/usr/bin/qemu-i386" | grep -q 'static' &&
    cp "$apt/x/usr/bin/qemu-i386" "$root/qemu-i386" || return 1
  rm -rf "$apt"
}

wine32_make_tree() {
  local root=$1 version=$2
  local debs=$root/debs sysroot=$root/sysroot
  rm -rf "$sysroot" "$root/.kit-wine32-ready"
  mkdir -p "$debs" "$sysroot"

  local packages=() entry file
  mapfile -t packages < <(wine32_closure "$version")
  if [ ${#packages[@]} -eq 0 ]; then
    echo "wine32: apt knows no wine32:i386 $version; run scripts/setup.sh" >&2
    return 1
  fi
  # Fetch only what an earlier, interrupted run has not fetched.
  local missing=()
  for entry in "${packages[@]}"; do
    file="${entry%%:*}_${entry#*=}_i386.deb"
    [ -s "$debs/${file//:/%3a}" ] || missing+=("$entry")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "wine32: downloading ${#missing[@]} of ${#packages[@]} i386 packages"
    (cd "$debs" && apt-get download -q -o APT::Sandbox::User=root "${missing[@]}") \
      >"$root/download.log" 2>&1 || {
      cat "$root/download.log" >&2
      return 1
    }
  fi
  echo "wine32: unpacking ${#packages[@]} packages"
  for entry in "${packages[@]}"; do
    file="${entry%%:*}_${entry#*=}_i386.deb"
    dpkg -x "$debs/${file//:/%3a}" "$sysroot" || return 1
  done
  wine32_relative_links "$sysroot" || return 1

  # The i386 dynamic loader reads etc/ld.so.cache of the tree (through
  # qemu); build it from the tree's own ld.so.conf.d.
  echo 'include /etc/ld.so.conf.d/*.conf' >"$sysroot/etc/ld.so.conf"
  ldconfig -r "$sysroot" || return 1
  wine32_zlib "$sysroot/usr/lib/i386-linux-gnu/wine/i386-windows" || return 1

  local qemu=$root/qemu-i386
  rm -f "$qemu"
  echo "wine32: fetching qemu-i386 (qemu-user of the release's backports)"
  if ! wine32_fetch_qemu "$root"; then
    echo "wine32: no qemu-user from the backports (see $root/apt/log); using" \
      "$WINE32_QEMU_FALLBACK, whose process starts take about a minute" >&2
    qemu=$WINE32_QEMU_FALLBACK
    [ -x "$qemu" ] || { echo "wine32: $qemu is missing; run scripts/setup.sh" >&2; return 1; }
  fi

  local bin=$sysroot/usr/lib/wine
  mv "$bin/wine" "$bin/wine.i386" || return 1
  # WINELOADERNOEXEC: the loader would otherwise execute itself again (for
  # the preloader), which the kernel cannot do for 32-bit code. -0 keeps
  # argv[0] the name Wine derives the other loader's name from.
  cat >"$bin/wine" <<EOF
#!/bin/sh
# Wine's 32-bit loader under user-mode emulation (made by scripts/lib/wine32.sh).
WINELOADERNOEXEC=1 exec "$qemu" -L "$sysroot" -0 "\$0" "$bin/wine.i386" "\$@"
EOF
  chmod 755 "$bin/wine"
  # A copy, not a link: Wine takes its folder from the resolved executable.
  # It finds its ntdll.so relative to itself, hence the link to the host's
  # 64-bit Wine libraries.
  cp /usr/lib/wine/wine64 "$bin/wine64" || return 1
  mkdir -p "$sysroot/usr/lib/x86_64-linux-gnu"
  ln -sfn /usr/lib/x86_64-linux-gnu/wine "$sysroot/usr/lib/x86_64-linux-gnu/wine" || return 1

  rm -rf "$debs"  # about 130 MiB, not needed once unpacked
  echo "$version $WINE32_LAYOUT $root" >"$root/.kit-wine32-ready"
}

wine32_ready() {
  local root=$1
  mkdir -p "$root"
  root=$(cd "$root" && pwd)
  local version
  version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null) || true
  if [ -z "$version" ]; then
    echo "wine32: wine64 is not installed; run scripts/setup.sh" >&2
    return 1
  fi
  WINE32_ROOT=$root
  WINE32_WINE64=$root/sysroot/usr/lib/wine/wine64
  WINE32_WINE=$root/sysroot/usr/lib/wine/wine
  # The 32-bit half must speak the wineserver protocol of the installed
  # 64-bit one, so the tree is made for that very version, and again after
  # wine64 changes.
  [ "$(cat "$root/.kit-wine32-ready" 2>/dev/null)" = "$version $WINE32_LAYOUT $root" ] && return 0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "wine32: needs dpkg's i386 architecture in apt's lists; run scripts/setup.sh" >&2
    return 1
  fi
  (
    # One maker at a time (tests may start in parallel); the others wait.
    flock 9
    [ "$(cat "$root/.kit-wine32-ready" 2>/dev/null)" = "$version $WINE32_LAYOUT $root" ] && exit 0
    echo "wine32: making the 32-bit Wine $version tree in $root"
    wine32_make_tree "$root" "$version"
  ) 9>"$root/.lock" || return 1
  wine_user_can_reach "$root"
}

# syswow64 gets a link to each of the tree's 32-bit builtin DLLs, where a
# prefix made by a full 32-and-64-bit Wine has copies: Wine's 32-bit side
# loads kernel32.dll and the rest only from there. Then wineboot, started
# by the 64-bit loader of the tree, runs its 32-bit half: the registry's
# 32-bit view (Wow6432Node: COM classes such as the shell link, the 32-bit
# program folders).
wine32_prefix_ready() {
  local dir=$1
  dir=$(cd "$dir" && pwd)
  : "${WINE32_ROOT:?wine32: call wine32_ready first}"
  if [ ! -d "$dir/prefix/drive_c/windows" ]; then
    echo "wine32: $dir/prefix is not made yet; call wine_prefix_ready first" >&2
    return 1
  fi
  local mark="$WINE32_ROOT $WINE32_LAYOUT"
  [ "$(cat "$dir/prefix/.kit-wine32-ready" 2>/dev/null)" = "$mark" ] && return 0
  echo "wine32: giving $dir/prefix its 32-bit half"
  local dlls=$WINE32_ROOT/sysroot/usr/lib/i386-linux-gnu/wine/i386-windows
  local wow=$dir/prefix/drive_c/windows/syswow64
  wine_as_user mkdir -p "$wow" || return 1
  wine_as_user find "$wow" -maxdepth 1 -type l -delete || return 1
  wine_as_user ln -s "$dlls"/* "$wow"/ || return 1
  wine_env "$dir" "$WINE32_WINE64" wineboot --update >>"$dir/log/setup.log" 2>&1 </dev/null || return 1
  wine_env "$dir" sh -c 'echo "$1" >"$2"' - "$mark" "$dir/prefix/.kit-wine32-ready"
}

# True when the tree had to fall back to the release's own qemu, whose
# process starts take about a minute each.
wine32_slow() {
  : "${WINE32_ROOT:?wine32: call wine32_ready first}"
  grep -qF "$WINE32_QEMU_FALLBACK" "$WINE32_ROOT/sysroot/usr/lib/wine/wine" 2>/dev/null
}

# Like wine_exec: output to files, never a pipe. The tree's 64-bit loader
# runs a 64-bit PROGRAM itself and hands a 32-bit one to qemu.
wine32_exec() {
  local dir=$1; shift
  : "${WINE32_WINE64:?wine32: call wine32_ready first}"
  wine_exec "$dir" "$WINE32_WINE64" "$@"
}

# TYPE as reg.exe takes it: REG_SZ, REG_DWORD, ... The 64-bit reg.exe writes
# the 32-bit view as well, without a 32-bit process start.
wine32_reg_add() {
  local dir=$1 key=$2 name=$3 type=$4 data=$5
  wine_env "$dir" "$WINE_BIN" reg add "$key" /v "$name" /t "$type" /d "$data" /f /reg:32 \
    >>"$dir/log/setup.log" 2>&1 </dev/null
}
