#!/usr/bin/env bash
# kit_test.sh SOURCE WORK PREFIX [WOW64_PREFIX]
# Makes the release and its test kit with scripts/release into WORK, unpacks
# the kit into a folder whose name has a space, ソ and other Japanese, and
# runs run-tests.exe there as CI runs it (CI set, no standard input): under
# the Japanese locale in PREFIX, and under an English one (code page 1252)
# in WOW64_PREFIX where there is one, else in PREFIX.  Each run must exit 0
# within the time it states, with every header line, a report that names
# neither this host nor the user's profile, and a closing count equal to
# the test programs' own and to their XML files'.  Then the same kit with
# another program as veldrano-dice.exe must fail, naming failed tests.
set -uo pipefail
source=$1 work=$2 prefix=$3 wow64=${4:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
release_log=$work/release.log
if ! bash "$source/scripts/release" release >/dev/null 2>"$release_log"; then
  cat "$release_log"; echo "FAIL: scripts/release"; exit 1
fi
kit_zip=$(echo "$work"/release/veldrano-dice-*-win32-tests.zip)
kit="$work/テスト キット ソフト"
mkdir -p "$kit" && (cd "$kit" && cmake -E tar xf "$kit_zip") || exit 1

# The report's text without its byte-order mark and CRs.
text() { sed '1s/^\xEF\xBB\xBF//; s/\r$//' "$@"; }

# run NAME FOLDER [--locale L] ARCH PREFIX: runs the kit in FOLDER; sets
# status, seconds and stated (the minutes it asks to be left alone).
run() {
  local name=$1 folder=$2; shift 2
  local started=$SECONDS
  (cd "$folder" && CI=true "$source/scripts/wine-exec" "$@" ./run-tests.exe </dev/null >"$work/$name.out" 2>&1)
  status=$? seconds=$((SECONDS - started))
  stated=$(sed -n 's/^For the next \([0-9]*\) minutes at most.*/\1/p' "$work/$name.out")
  echo "== $name: exit $status after $seconds s (states at most ${stated:-?} min)"
  tail -n 4 "$work/$name.out"
}

# check_passing NAME ANSI: a run that must pass, in a process of code page ANSI.
check_passing() {
  local name=$1 ansi=$2 report="$kit/test-report.txt" field
  [ "$status" = 0 ] || fail "$name: exit code $status"
  if [ -z "$stated" ] || [ "$seconds" -gt $((stated * 60)) ]; then
    fail "$name: took $seconds s, states ${stated:-no} minutes"
  fi
  [ -f "$report" ] || { fail "$name: no report"; return; }
  text "$report" >"$work/$name.report"
  for field in kit program windows architecture wine 'code page' locale keyboard 'keyboard cues' 'smart app control'; do
    grep -q "^$field: ." "$work/$name.report" || fail "$name: no '$field:' line in the report"
  done
  grep -q '^program: .*, the one the kit was made with$' "$work/$name.report" || fail "$name: program line"
  grep -q "^code page: ANSI $ansi, .*manifest gets 932$" "$work/$name.report" ||
    fail "$name: $(grep '^code page:' "$work/$name.report")"
  # The closing count: the test programs' own, in their closing lines,
  # and the XML files' sum.
  local xml own counted
  own=$(awk '/^\[  PASSED  \] [0-9]/ { p += $4 } /^\[  FAILED  \] [0-9]/ { f += $4 }
    /^\[  SKIPPED \] [0-9]/ { s += $4 } END { printf "%d passed, %d failed, %d skipped", p, f, s }' "$work/$name.report")
  counted=$(cat "$kit"/test-report-*.xml | awk '
    /<testsuites / { match($0, / tests="[0-9]+"/); t += substr($0, RSTART + 8, RLENGTH - 9)
                     match($0, / failures="[0-9]+"/); f += substr($0, RSTART + 11, RLENGTH - 12)
                     match($0, / skipped="[0-9]+"/); s += substr($0, RSTART + 10, RLENGTH - 11) }
    END { printf "%d passed, %d failed, %d skipped", t - f - s, f, s }')
  local closing
  closing=$(tail -n1 "$work/$name.report")
  if [ "$closing" != "$own" ] || [ "$closing" != "$counted" ]; then
    fail "$name: closes with '$closing'; the programs count '$own', the XML files '$counted'"
  fi
  grep -q '^[0-9]* passed, 0 failed' <<<"$closing" || fail "$name: tests failed"
  for xml in "$kit"/test-report-*.xml; do text "$xml" >>"$work/$name.report"; done
  private "$name" "$kit"
}

# Nothing that names this host, the user or the kit's folder.
private() {
  local name=$1 folder=$2 secret
  for secret in "$(hostname)" "$(id -un)"; do
    ! grep -qiwF -- "$secret" "$work/$name.report" || fail "$name: the report holds the name '$secret'"
  done
  for secret in 'C:\users' "${folder##*/}"; do
    ! grep -qiF -- "$secret" "$work/$name.report" || fail "$name: the report holds the path '$secret'"
  done
}

run japanese "$kit" win32 "$prefix"
check_passing japanese 932
if [ -n "$wow64" ]; then run english "$kit" --locale C.UTF-8 win64 "$wow64"
else run english "$kit" --locale C.UTF-8 win32 "$prefix"; fi
check_passing english 1252

# The failing road: the control program in place of the dice.
other="$work/別のプログラム ソ"
cp -r "$kit" "$other" && rm -f "$other"/test-report*
cp "$other/planted/imports_by_name.exe" "$other/veldrano-dice.exe"
run replaced "$other" win32 "$prefix"
text "$other/test-report.txt" >"$work/replaced.report"
[ "$status" != 0 ] || fail "replaced: exit code 0"
grep -q '^program: .*, NOT the one the kit was made with' "$work/replaced.report" || fail "replaced: program line"
grep -q '^failed: window_test.exe ProgramFile\.' "$work/replaced.report" || fail "replaced: names no failed test"
grep -q '^[0-9]* passed, [1-9][0-9]* failed' <(tail -n1 "$work/replaced.report") || fail "replaced: closing line"
# Failures print paths in the user's profile: the placeholder must stand there.
grep -q '%USERPROFILE%' "$work/replaced.report" || fail "replaced: no path was replaced by %USERPROFILE%"
private replaced "$other"

[ "$failures" = 0 ] || exit 1
echo "test kit: passed under the Japanese and an English locale, and failed with another program"
