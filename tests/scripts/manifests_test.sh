#!/usr/bin/env bash
# manifests_test.sh SOURCE: scripts/manifests for a zip of version 1.10.0,
# read by package_manifests.py as winget and Scoop read them: they must
# pass, the version kept as the text 1.10.0, the identifier and publisher
# the repository's owner and name, or DICE_PACKAGE_ID's.  Then one fault
# at a time, each of which must fail the reading: a wrong hash, a missing
# required field, a ManifestVersion that differs, another tag's address, a
# version that YAML reads as a number, a key given twice.  A home that is
# not a GitHub repository gets no manifests.
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=https://github.com/octo-dice/veldrano-dice
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { python3 "$source/tests/scripts/package_manifests.py" "$1" "$home" >"$work/said" 2>&1; }

mkdir -p "$work/good" && echo "a program" >"$work/veldrano-dice.exe"
(cd "$work" && zip -q -X good/veldrano-dice-1.10.0-win32.zip veldrano-dice.exe) || exit 1
bash "$source/scripts/manifests" "$work/good" 1.10.0 "$home" 1765000000 || exit 1
id=octo-dice.veldrano-dice
check "$work/good" || fail "the manifests as written: $(cat "$work/said")"
grep -qx "PackageVersion: '1.10.0'" "$work/good/$id.yaml" || fail "the version is not the text 1.10.0"
grep -qx "Publisher: 'octo-dice'" "$work/good/$id.locale.en-US.yaml" || fail "the publisher is not the owner"

# fault NAME FILE SED: the manifests with SED applied to FILE must fail.
fault() {
  rm -rf "$work/bad" && cp -r "$work/good" "$work/bad" && sed -i "$3" "$work/bad/$2"
  if check "$work/bad"; then fail "$1 passed"; else echo "manifests: $1 fails: $(grep -m1 FAIL "$work/said")"; fi
}
fault "a wrong hash" "$id.installer.yaml" "s/InstallerSha256: '.\{8\}/InstallerSha256: '00000000/"
fault "a wrong Scoop hash" veldrano-dice.json 's/"hash": ".\{8\}/"hash": "00000000/'
fault "a missing ShortDescription" "$id.locale.en-US.yaml" '/^ShortDescription:/d'
fault "a ManifestVersion that differs" "$id.locale.ja-JP.yaml" "s/^ManifestVersion: .*/ManifestVersion: '1.10.0'/"
fault "another tag's address" "$id.installer.yaml" 's|/download/v1.10.0/|/download/v1.9.0/|'
fault "a version read as a number" "$id.yaml" 's/^PackageVersion: .*/PackageVersion: 1.10/'
fault "a key given twice" "$id.yaml" "s/^DefaultLocale: .*/&\nDefaultLocale: 'ja-JP'/"
fault "a program path out of the zip" "$id.installer.yaml" "s/RelativeFilePath: '/RelativeFilePath: '..\\\\/"

mkdir -p "$work/named" && cp "$work/good/veldrano-dice-1.10.0-win32.zip" "$work/named/"
DICE_PACKAGE_ID=Veldrano.Dice bash "$source/scripts/manifests" "$work/named" 1.10.0 "$home" 1765000000 || exit 1
check "$work/named" || fail "DICE_PACKAGE_ID's manifests: $(cat "$work/said")"
grep -qx "Publisher: 'Veldrano'" "$work/named/Veldrano.Dice.locale.en-US.yaml" || fail "DICE_PACKAGE_ID's publisher"
if bash "$source/scripts/manifests" "$work/good" 1.10.0 https://gitlab.example/octo-dice/veldrano-dice 0 2>/dev/null; then
  fail "manifests for a home that is not on GitHub"
fi
[ "$failures" = 0 ] && echo "manifests: read as winget and Scoop read them, and every fault put in fails"
