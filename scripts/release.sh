#!/usr/bin/env bash
# Ships a release of the title: the i686 update.exe and setup.exe built for
# release, an update package and a disc image, laid out in dist/.
#
#   bash scripts/release.sh                    both, from the sample title the
#                                              demos use (scripts/lib/sample-title.sh)
#   bash scripts/release.sh --update FOLDER    an update package of the new
#                                              files in FOLDER
#   bash scripts/release.sh --disc FOLDER      a disc image of the title's
#                                              files in FOLDER
#   --update and --disc may be given together; --dist DIR lays the release
#   out in DIR instead of dist/.
#   --sign PFX                                 signs update.exe and setup.exe
#                                              (Authenticode, SHA-256) with the
#                                              certificate and key in PFX, whose
#                                              password is in KIT_SIGN_PASSWORD
#   --timestamp URL                            with --sign: has the signatures
#                                              timestamped by that RFC 3161 server
#   Without --sign the programs are not signed.
#
# What dist/ holds afterwards:
#   update.exe, setup.exe     the release programs (build/i686/bin)
#   update/                   the update package: update.exe beside a folder
#                             named like the title's folder, holding the files;
#                             this update.exe carries the list of those files
#                             (name, size, SHA-256) and updates only from a
#                             folder that holds them as listed
#   <folder>-update.zip       the same package as one zip file
#   <folder>.iso              the disc image: ISO 9660 with Joliet names,
#                             labelled as setup.exe expects, setup.exe at its
#                             root and the files in the title's folder
#
# Every name in a folder must be one the title's lists know: the update's
# files the install or update list, the disc's files the install list;
# subfolders only as the lists' names have them (movie/...). Anything else is
# refused with its name, as are a missing or empty folder and a name longer
# than a list can hold. A run that fails leaves dist/ as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/lib/common.sh

# A list entry holds at most 127 bytes of code page 932 text.
RELEASE_NAME_BYTES=127
# The release programs may not grow past KIT_PROGRAM_BUDGET (common.sh).

fail() {
  echo "release: $*" >&2
  exit 1
}

update_from='' disc_from='' dist=$root/dist sign_pfx='' timestamp_url=''
while [ $# -gt 0 ]; do
  case $1 in
    --update) [ $# -ge 2 ] || fail "--update needs a folder"; update_from=$2; shift 2 ;;
    --disc) [ $# -ge 2 ] || fail "--disc needs a folder"; disc_from=$2; shift 2 ;;
    --dist) [ $# -ge 2 ] || fail "--dist needs a folder"; dist=$2; shift 2 ;;
    --sign) [ $# -ge 2 ] || fail "--sign needs a PFX file"; sign_pfx=$2; shift 2 ;;
    --timestamp) [ $# -ge 2 ] || fail "--timestamp needs a server's URL"; timestamp_url=$2; shift 2 ;;
    -h|--help) script_help "$0"; exit 0 ;;
    *) echo "release: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done

# What the build and the image need (cross compilers, xorriso, zip, ...),
# and the title's names and the sample title.
bash scripts/setup.sh
. scripts/lib/sample-title.sh

# Signing. The PFX is opened here, before anything is built, so a missing
# file or a wrong password stops the run with dist/ as it was. Its password
# reaches openssl and osslsigncode from the environment or through a pipe,
# never on a command line another user could read.
[ -z "$timestamp_url" ] || [ -n "$sign_pfx" ] || fail "--timestamp needs --sign"
# Reads the PFX with the password; a PFX of older tools needs openssl's
# legacy ciphers.
read_pfx() {
  openssl pkcs12 -in "$sign_pfx" -passin env:KIT_SIGN_PASSWORD "$@" 2>/dev/null ||
    openssl pkcs12 -legacy -in "$sign_pfx" -passin env:KIT_SIGN_PASSWORD "$@" 2>/dev/null
}
if [ -n "$sign_pfx" ]; then
  unchanged="nothing was made; $dist is as it was"
  [ -f "$sign_pfx" ] || fail "the signing certificate $sign_pfx does not exist; $unchanged"
  [ -n "${KIT_SIGN_PASSWORD+set}" ] ||
    fail "KIT_SIGN_PASSWORD is not set; it holds the password of $sign_pfx; $unchanged"
  export KIT_SIGN_PASSWORD
  read_pfx -noout ||
    fail "$sign_pfx cannot be opened: a wrong password in KIT_SIGN_PASSWORD, or not a PFX file; $unchanged"
  read_pfx -nocerts -nodes | grep -q 'PRIVATE KEY' ||
    fail "$sign_pfx holds no private key to sign with; $unchanged"
  signer=$(read_pfx -nokeys -clcerts | openssl x509 -noout -subject -nameopt utf8,sep_comma_plus 2>/dev/null) ||
    fail "$sign_pfx holds no certificate; $unchanged"
  if [ -n "$timestamp_url" ]; then
    echo "release: signing update.exe and setup.exe (SHA-256) as ${signer#subject=}, timestamped by $timestamp_url"
  else
    echo "release: signing update.exe and setup.exe (SHA-256) as ${signer#subject=}, without a timestamp: the signature is trusted only until the certificate expires (--timestamp URL)"
  fi
else
  echo "release: the programs are not signed (--sign PFX signs them)"
fi

staging=$root/build/release-staging
rm -rf "$staging"
mkdir -p "$staging"
script_on_exit 'rm -rf "$staging"'

if [ -z "$update_from" ] && [ -z "$disc_from" ]; then
  echo "release: no folders given: the sample title's update and disc"
  sample_files "$staging/sample/update" "${SAMPLE_UPDATE[@]}"
  sample_files "$staging/sample/disc" "${SAMPLE_DISC[@]}"
  update_from=$staging/sample/update
  disc_from=$staging/sample/disc
fi

# Checks FOLDER against NAMES (the names its files may have, one a line):
# prints one line for every name that is refused, and fails when there was
# one. WHAT says which folder it is and which program reads it.
check_folder() {
  local what=$1 folder=$2 names=$3 unknown="is not on the install list; setup.exe would pass it over"
  [ "$what" = update ] && unknown="is on neither list; update.exe would pass it over"
  [ -e "$folder" ] || { echo "release: the $what folder $folder does not exist" >&2; return 1; }
  [ -d "$folder" ] || { echo "release: the $what folder $folder is not a folder" >&2; return 1; }
  if [ -z "$(find "$folder" -type f -print -quit)" ]; then
    echo "release: the $what folder $folder holds no files" >&2
    return 1
  fi
  local refused=0 path name encoded bytes
  while IFS= read -r -d '' path; do
    name=${path#"$folder"/}
    if ! encoded=$(printf '%s' "$name" | iconv -f UTF-8 -t CP932 2>/dev/null); then
      echo "release: $what: \"$name\" cannot be written in code page 932" >&2
      refused=1
      continue
    fi
    bytes=$(printf '%s' "$encoded" | LC_ALL=C wc -c)
    if [ "$bytes" -gt "$RELEASE_NAME_BYTES" ]; then
      echo "release: $what: \"$name\" is too long for the lists ($bytes bytes; a list name holds at most $RELEASE_NAME_BYTES)" >&2
      refused=1
    elif [ -d "$path" ]; then
      if ! awk -v folder="$name/" 'index($0, folder) == 1 { found = 1 } END { exit !found }' <<<"$names"; then
        echo "release: $what: the subfolder \"$name\" is not one the lists name" >&2
        refused=1
      fi
    elif [ ! -f "$path" ]; then
      echo "release: $what: \"$name\" is not a plain file" >&2
      refused=1
    elif ! grep -q -x -F -- "$name" <<<"$names"; then
      echo "release: $what: \"$name\" $unknown" >&2
      refused=1
    fi
  done < <(find "$folder" -mindepth 1 -print0 | LC_ALL=C sort -z)
  return "$refused"
}

bad=0
if [ -n "$update_from" ]; then
  update_from=$(cd "$update_from" 2>/dev/null && pwd || printf '%s' "$update_from")
  check_folder update "$update_from" "$(printf '%s\n' "${KIT_INSTALL_LIST[@]}" "${KIT_UPDATE_LIST[@]}")" ||
    bad=1
fi
if [ -n "$disc_from" ]; then
  disc_from=$(cd "$disc_from" 2>/dev/null && pwd || printf '%s' "$disc_from")
  check_folder disc "$disc_from" "$(printf '%s\n' "${KIT_INSTALL_LIST[@]}")" || bad=1
  if [ "$bad" -eq 0 ] && [ ! -f "$disc_from/$KIT_EXECUTABLE" ]; then
    echo "release: disc: $KIT_EXECUTABLE is missing; setup.exe finds its disc by it" >&2
    bad=1
  fi
fi
[ "$bad" -eq 0 ] || fail "nothing was made; $dist is as it was"

label=${KIT_VOLUME_LABELS[0]}
# Joliet keeps a volume label of at most 16 characters.
[ "${#label}" -le 16 ] || fail "the disc label \"$label\" is longer than a disc label can be"

# Signs FILE in place with the PFX given to --sign (nothing without one).
# A program's last step: any change after it (a resource embedded) would
# break the signature. A signature the file already has is replaced.
sign_program() {
  local file=$1 timestamp=()
  [ -n "$sign_pfx" ] || return 0
  [ -z "$timestamp_url" ] || timestamp=(-ts "$timestamp_url")
  if ! osslsigncode sign -pkcs12 "$sign_pfx" -readpass <(printf '%s' "$KIT_SIGN_PASSWORD") \
      -h sha256 "${timestamp[@]}" -in "$file" -out "$file.signed" >"$staging/sign.log" 2>&1; then
    sed 's/^/  /' "$staging/sign.log" >&2
    fail "osslsigncode could not sign $(basename "$file"); nothing was made, $dist is as it was"
  fi
  mv "$file.signed" "$file"
}

echo "release: building the release programs (i686)"
if [ ! -f build/i686/CMakeCache.txt ]; then
  cmake --preset i686 >/dev/null
fi
cmake --build --preset i686 -j "$(nproc 2>/dev/null || echo 2)" --target update setup |
  script_build_steps "  "
mkdir -p "$staging/dist"
for program in update setup; do
  cp "build/i686/bin/$program.exe" "$staging/dist/$program.exe"
  size=$(stat -c %s "$staging/dist/$program.exe")
  [ "$size" -le "$KIT_PROGRAM_BUDGET" ] ||
    fail "$program.exe is $size bytes, past its budget of $KIT_PROGRAM_BUDGET"
  sign_program "$staging/dist/$program.exe"
done

# A byte count with thousands separators.
bytes() {
  printf '%s\n' "$1" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta'
}

if [ -n "$update_from" ]; then
  package=$staging/dist/update
  mkdir -p "$package/$KIT_FOLDER"
  cp -a "$update_from/." "$package/$KIT_FOLDER/"
  # The package's update.exe carries the list of its files (name, size,
  # SHA-256) and refuses a folder that does not hold them as listed: a
  # download unpacked in part, or a file a scanner took away.
  echo "release: the package's update.exe, with the list of its files"
  list_dir=build/i686/package
  mkdir -p "$list_dir"
  (cd "$package/$KIT_FOLDER" && find . -type f -printf '%P\n' | LC_ALL=C sort |
    while IFS= read -r name; do
      printf '%s %s ' "$(sha256sum <"$name" | cut -d' ' -f1)" "$(stat -c %s "$name")"
      printf '%s\n' "$name" | iconv -f UTF-8 -t CP932
    done) >"$staging/package-list.txt"
  # Written only when it changed, so that an unchanged package links nothing.
  cmp -s "$staging/package-list.txt" "$list_dir/package-list.txt" ||
    cp "$staging/package-list.txt" "$list_dir/package-list.txt"
  cmake --build --preset i686 -j "$(nproc 2>/dev/null || echo 2)" --target update_packaged |
    script_build_steps "  "
  cp build/i686/bin/update_packaged.exe "$package/update.exe"
  size=$(stat -c %s "$package/update.exe")
  [ "$size" -le "$KIT_PROGRAM_BUDGET" ] ||
    fail "the package's update.exe is $size bytes, past its budget of $KIT_PROGRAM_BUDGET"
  # Signed last: the signature covers the list of files it carries.
  sign_program "$package/update.exe"
  echo "release: the update package replaces or adds these files, in the order update.exe takes them:"
  declare -A shown=()
  for name in "${KIT_INSTALL_LIST[@]}" "${KIT_UPDATE_LIST[@]}"; do
    [ -f "$update_from/$name" ] && [ -z "${shown[$name]:-}" ] || continue
    shown[$name]=1
    printf '  %-20s %12s bytes\n' "$name" "$(bytes "$(stat -c %s "$update_from/$name")")"
  done
  (cd "$package" && zip -q -X -r "../$KIT_FOLDER-update.zip" update.exe "$KIT_FOLDER")
fi

if [ -n "$disc_from" ]; then
  disc=$staging/disc
  mkdir -p "$disc/$KIT_FOLDER"
  cp "$staging/dist/setup.exe" "$disc/setup.exe"
  cp -a "$disc_from/." "$disc/$KIT_FOLDER/"
  missing=() total=0 files=0
  for name in "${KIT_INSTALL_LIST[@]}"; do
    if [ -f "$disc_from/$name" ]; then
      total=$((total + $(stat -c %s "$disc_from/$name")))
      files=$((files + 1))
    else
      missing+=("$name")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "release: ${#missing[@]} names of the install list are not on the disc (an install passes them over):"
    printf '%s\n' "${missing[*]}" | fold -s -w 74 | sed 's/^/  /; s/ *$//'
  fi
  megabytes=$(( (total + 1048575) / 1048576 ))
  all=$(( KIT_OPTION_MEGABYTES[0] + KIT_OPTION_MEGABYTES[1] + KIT_OPTION_MEGABYTES[2] + KIT_OPTION_MEGABYTES[3] ))
  echo "release: the disc holds $files files of the install list, $(bytes "$total") bytes ($megabytes MB);"
  echo "  the options dialog asks for ${KIT_OPTION_MEGABYTES[0]}M to ${all}M by the archives ticked,"
  echo "  ${KIT_TYPE1_MEGABYTES}M byte and ${KIT_TYPE2_MEGABYTES}M byte for the two install types"
  xorriso -as mkisofs -quiet -o "$staging/dist/$KIT_FOLDER.iso" -V "$label" -J -joliet-long -r \
    "$disc" 2>"$staging/xorriso.log" || { cat "$staging/xorriso.log" >&2; fail "the disc image was not made"; }
fi

# Everything is made: the new release takes the old one's place in one step.
mkdir -p "$(dirname "$dist")"
rm -rf "$dist.old"
[ -e "$dist" ] && mv "$dist" "$dist.old"
mv "$staging/dist" "$dist"
rm -rf "$dist.old"

echo "release: $dist"
(cd "$dist" && find . -maxdepth 1 -type f -printf '%f %s\n' | LC_ALL=C sort |
  while read -r name size; do printf '  %-24s %14s bytes\n' "$name" "$(bytes "$size")"; done)
[ -d "$dist/update" ] && echo "  update/                  update.exe and $KIT_FOLDER/, as in the zip file"
exit 0
