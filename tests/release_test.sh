#!/usr/bin/env bash
# The release script on bad input: each case must end with a clear message
# naming what is wrong and a non-zero exit, and leave the release folder as
# it was. Then a run without --sign must leave the programs as built, and a
# good run, signed with a throwaway certificate, lays out the release that
# the shipped programs' tests install and update from (RELEASE_DIST, the
# first argument).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dist=${1:?usage: release_test.sh DIST}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$top/scripts/lib/sample-title.sh"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A release folder that a failed run must leave exactly as it was.
mkdir -p "$work/dist"
echo "an earlier release" >"$work/dist/marker"
before=$(cd "$work/dist" && find . -printf '%p %s\n' | sort)

# A throwaway code-signing certificate, its PFX under a password with a
# space and quotes in it, the same without its key, and a file that is no PFX.
export KIT_SIGN_PASSWORD="test pass 'word\""
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kit release test" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/cert.pem" \
  >"$work/openssl.log" 2>&1 &&
  openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/kit.pfx" \
    -passout env:KIT_SIGN_PASSWORD >>"$work/openssl.log" 2>&1 &&
  openssl pkcs12 -export -nokeys -in "$work/cert.pem" -out "$work/nokey.pfx" \
    -passout env:KIT_SIGN_PASSWORD >>"$work/openssl.log" 2>&1 ||
  { echo "FAILED: no throwaway certificate: $(cat "$work/openssl.log")"; exit 1; }
echo "not a certificate" >"$work/garbage.pfx"

exe=${KIT_INSTALL_LIST[0]}
long=$(printf 'x%.0s' $(seq 1 124)).pac  # 128 bytes: one past a list slot
mkdir -p "$work/empty" "$work/unknown" "$work/subfolder/extras" "$work/long" "$work/noexe" \
  "$work/updateonly"
: >"$work/unknown/readme.doc"
: >"$work/unknown/${KIT_INSTALL_LIST[1]}"
: >"$work/subfolder/extras/${KIT_INSTALL_LIST[1]}"
: >"$work/long/$long"
: >"$work/noexe/${KIT_INSTALL_LIST[1]}"
: >"$work/updateonly/$exe"
: >"$work/updateonly/${KIT_UPDATE_LIST[6]}"  # only on the update list

# Arguments | exit code | a line the output must hold | what env changes
cases=(
  "--update $work/missing|1|the update folder $work/missing does not exist"
  "--update $work/empty|1|the update folder $work/empty holds no files"
  "--update $work/unknown|1|update: \"readme.doc\" is on neither list; update.exe would pass it over"
  "--update $work/subfolder|1|update: the subfolder \"extras\" is not one the lists name"
  "--update $work/long|1|update: \"$long\" is too long for the lists (128 bytes; a list name holds at most 127)"
  "--disc $work/noexe|1|disc: $exe is missing; setup.exe finds its disc by it"
  "--disc $work/updateonly|1|disc: \"${KIT_UPDATE_LIST[6]}\" is not on the install list; setup.exe would pass it over"
  "--disc $work/unknown --update $work/empty|1|disc: \"readme.doc\" is not on the install list"
  "--update|1|--update needs a folder"
  "--shipping|2|unknown argument --shipping"
  "--sign|1|--sign needs a PFX file"
  "--sign $work/missing.pfx|1|the signing certificate $work/missing.pfx does not exist; nothing was made"
  "--sign $work/garbage.pfx|1|$work/garbage.pfx cannot be opened: a wrong password in KIT_SIGN_PASSWORD, or not a PFX file"
  "--sign $work/kit.pfx|1|$work/kit.pfx cannot be opened: a wrong password|KIT_SIGN_PASSWORD=wrong"
  "--sign $work/kit.pfx|1|KIT_SIGN_PASSWORD is not set|-u KIT_SIGN_PASSWORD"
  "--sign $work/nokey.pfx|1|$work/nokey.pfx holds no private key"
  "--timestamp http://127.0.0.1:9/|1|--timestamp needs --sign"
  "--sign $work/kit.pfx --timestamp http://127.0.0.1:9/|1|osslsigncode could not sign update.exe; nothing was made"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r arguments code line environment <<<"$entry"
  # shellcheck disable=SC2086  # the arguments are words
  output=$(env ${environment:-} bash "$top/scripts/release.sh" --dist "$work/dist" $arguments 2>&1)
  status=$?
  [ "$status" -eq "$code" ] || fail "release.sh $arguments: exit code $status, not $code"
  grep -qF -- "$line" <<<"$output" || fail "release.sh $arguments: no line \"$line\" in:"$'\n'"$output"
  after=$(cd "$work/dist" && find . -printf '%p %s\n' | sort)
  [ "$after" = "$before" ] || fail "release.sh $arguments changed the release folder"
done

# Without --sign the programs are the build's, unsigned, and the run says so.
output=$(bash "$top/scripts/release.sh" --dist "$work/unsigned" 2>&1) ||
  fail "the unsigned release failed:"$'\n'"$output"
grep -qxF "release: the programs are not signed (--sign PFX signs them)" <<<"$output" ||
  fail "the unsigned release does not say so:"$'\n'"$output"
for program in update setup; do
  cmp -s "$work/unsigned/$program.exe" "$top/build/i686/bin/$program.exe" ||
    fail "the unsigned $program.exe is not the i686 build"
done

# The sample title's release, signed: the programs, the package and the
# disc image.
output=$(bash "$top/scripts/release.sh" --dist "$dist" --sign "$work/kit.pfx" 2>&1) ||
  fail "the sample release failed:"$'\n'"$output"
grep -qF "release: signing update.exe and setup.exe (SHA-256) as CN=Kit release test, without a timestamp" \
  <<<"$output" || fail "the signed release does not say how it signs:"$'\n'"$output"
for file in update.exe setup.exe "update/update.exe" "$KIT_FOLDER.iso" "$KIT_FOLDER-update.zip"; do
  [ -f "$dist/$file" ] || fail "the release lacks $file"
done
for place in "${SAMPLE_UPDATE[@]}"; do
  name=$(sample_name "${place%% *}")
  [ -f "$dist/update/$KIT_FOLDER/$name" ] || fail "the update package lacks $name"
  zip -sf "$dist/$KIT_FOLDER-update.zip" | grep -qxF "  $KIT_FOLDER/$name" ||
    fail "the zip file lacks $KIT_FOLDER/$name"
done
# Each program a player gets carries a signature that verifies with the
# certificate, over the build's bytes: without it the file is the build
# (the package's update.exe: the build that carries the package's list).
for file in update.exe setup.exe update/update.exe; do
  osslsigncode verify -in "$dist/$file" -CAfile "$work/cert.pem" >"$work/verify.log" 2>&1 ||
    fail "dist/$file does not verify: $(cat "$work/verify.log")"
  grep -qx "Message digest algorithm *: SHA256" "$work/verify.log" || fail "dist/$file is not signed with SHA-256"
  rm -f "$work/unsigned.exe"
  osslsigncode remove-signature -in "$dist/$file" -out "$work/unsigned.exe" >/dev/null 2>&1
  program=$(basename "$file")
  [ "$file" = update/update.exe ] && program=update_packaged.exe
  cmp -s "$work/unsigned.exe" "$top/build/i686/bin/$program" || fail "dist/$file is not the i686 build, signed"
done

# The disc as a drive shows it: the files by their Joliet names, and the
# volume label from the image's Joliet descriptor (what Windows reads),
# for the shipped programs' tests to put into an emulated CD-ROM drive.
joliet_label() {
  local iso=$1 sector type
  for sector in $(seq 16 31); do
    type=$(od -An -tu1 -j $((sector * 2048)) -N1 "$iso" | tr -d ' ')
    [ "$type" = 255 ] && break
    if [ "$type" = 2 ]; then
      dd if="$iso" bs=1 skip=$((sector * 2048 + 40)) count=32 2>/dev/null |
        iconv -f UTF-16BE -t UTF-8 | sed 's/ *$//'
      return 0
    fi
  done
  return 1
}
unpacked=$(dirname "$dist")/disc
rm -rf "$unpacked"
xorriso -rockridge off -joliet on -osirrox on -indev "$dist/$KIT_FOLDER.iso" -extract / "$unpacked" \
  >"$work/extract.log" 2>&1 || fail "the disc image does not unpack: $(cat "$work/extract.log")"
label=$(joliet_label "$dist/$KIT_FOLDER.iso") || fail "the disc image has no Joliet descriptor"
printf '%s\n' "$label" >"$(dirname "$dist")/disc-label"
[ "$label" = "${KIT_VOLUME_LABELS[0]}" ] || fail "the disc's label is \"$label\", not \"${KIT_VOLUME_LABELS[0]}\""
[ -f "$unpacked/setup.exe" ] && [ -f "$unpacked/$KIT_FOLDER/$exe" ] ||
  fail "the unpacked disc lacks setup.exe or $KIT_FOLDER\\$exe"
cmp -s "$unpacked/setup.exe" "$dist/setup.exe" || fail "the disc's setup.exe is not the signed one"
chmod -R a+rX "$(dirname "$dist")"

echo "release_test: $((${#cases[@]})) bad inputs refused, the sample release made in $dist"
[ "$failures" -eq 0 ]
