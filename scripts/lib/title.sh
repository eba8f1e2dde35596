#!/usr/bin/env bash
# The title profile for the scripts: builds tools/title_info.cpp for this
# machine from title/profile.cpp (again whenever the profile changed) and
# sets KIT_TITLE, KIT_MAKER, KIT_FOLDER, KIT_EXECUTABLE, KIT_KEY,
# KIT_INSTALL_LIST, KIT_UPDATE_LIST, ... in the calling shell.
#
#   . scripts/lib/title.sh      (from the repository's top folder)

title_load() {
  local top tool
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  tool=$top/build/host/title-info
  if [ ! -x "$tool" ] || [ "$top/title/profile.cpp" -nt "$tool" ] ||
     [ "$top/title/profile.h" -nt "$tool" ] || [ "$top/tools/title_info.cpp" -nt "$tool" ]; then
    mkdir -p "$top/build/host"
    g++ -std=c++17 -O1 -Wall -I"$top" -o "$tool" "$top/tools/title_info.cpp" "$top/title/profile.cpp" ||
      { echo "title: cannot build $tool" >&2; return 1; }
  fi
  local assignments
  assignments=$("$tool") || return 1
  eval "$assignments"
}

title_load
