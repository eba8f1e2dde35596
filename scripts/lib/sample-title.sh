#!/usr/bin/env bash
# The sample title the demos and the release script use: an installed copy,
# the replacements of an update and the files of a disc, each file named by
# its place in the title's lists (scripts/lib/title.sh) and filled with one
# byte, so that a copy can be told from what it replaced.
#
#   sample_name PLACE              the name of install:N or update:N
#   sample_files FOLDER ENTRY...  makes the files of the entries in FOLDER
#
# An entry is "PLACE SIZE FILL [DAY TIME]": the file's size in bytes, the
# byte it is filled with ("zero": a sparse file of zeros, made at once
# whatever its size) and its last-write time, when given.

. "$(dirname "${BASH_SOURCE[0]}")/title.sh"

# The installed copy the update demo starts from.
SAMPLE_INSTALLED=(
  "install:0  1228800 o 2005-04-01 12:00"
  "install:1  3145728 o 2005-04-01 12:00"
  "install:2  2097152 o 2005-04-01 12:00"
  "install:10    4096 o 2005-04-01 12:00"
  "install:21 1048576 o 2005-06-15 09:30"
  "install:26   65536 o 2005-06-15 09:30"
)
# The update: replacements for four installed files (one of them in both
# lists) and two files of the update list that are not installed yet.
SAMPLE_UPDATE=(
  "install:0  1245184 n 2005-09-30 18:00"
  "install:1  3407872 n 2005-09-30 18:05"
  "install:2  2162688 n 2005-09-30 18:10"
  "update:0   1310720 n 2005-09-30 18:15"
  "update:1    524288 n 2005-09-30 18:20"
  "update:6    131072 n 2005-09-30 18:25"
)
# The disc: the files of a small install (entries 0 to 11), the large
# archive first among them.
SAMPLE_DISC=(
  "install:0  3145728 E"
  "install:1 33554432 P"
  "install:2  4194304 T"
  "install:3  2097152 F"
  "install:4  1048576 S"
  "install:5  6291456 M"
  "install:6  2097152 B"
  "install:7   196608 o"
  "install:8   262144 v"
  "install:9    65536 f"
  "install:10      50 R"
  "install:11   65536 U"
)

sample_name() {
  local list=${1%%:*} index=${1#*:}
  case $list in
    install) printf '%s\n' "${KIT_INSTALL_LIST[$index]}" ;;
    update) printf '%s\n' "${KIT_UPDATE_LIST[$index]}" ;;
    *) echo "sample: no list $list" >&2; return 1 ;;
  esac
}

sample_files() {
  local folder=$1; shift
  local entry place size fill day time name
  mkdir -p "$folder"
  for entry in "$@"; do
    read -r place size fill day time <<<"$entry"
    name=$(sample_name "$place")
    mkdir -p "$(dirname "$folder/$name")"
    rm -f "$folder/$name"
    if [ "$fill" = zero ]; then
      truncate -s "$size" "$folder/$name"
    else
      head -c "$size" /dev/zero | tr '\0' "$fill" >"$folder/$name"
    fi
    [ -z "${day:-}" ] || touch -d "$day $time" "$folder/$name"
  done
}
