#!/usr/bin/env bash
# kit_test.sh SOURCE WORK STAND_IN PREFIX [WOW64_PREFIX]
# Makes the release and its test kit with scripts/release into WORK, unpacks
# the kit into a folder whose name has a space, ソ and other Japanese, and
# runs run-tests.exe --report-url there as CI runs it (CI set, no standard
# input): under the Japanese locale in PREFIX, and under an English one
# (code page 1252) in WOW64_PREFIX where there is one, else in PREFIX.
# Each run must exit 0 within the time it states, with every header line, a
# report that names neither this host nor the user's profile, JUnit files
# that agree case by case with the test programs' own output, and a report
# address that fills the issue form with the report's lines.  The benchmark
# runs after the tests, and its figures stand in the report's performance
# line, its table in the body, and in the Japanese run in the job summary
# that GITHUB_STEP_SUMMARY names.  The release
# and the kit carry DICE_HOME_URL, the address of the tree it is compared
# with.  Then the same kit with
# another program as veldrano-dice.exe must fail, naming failed tests.
# Last, the program STAND_IN in place of the test programs, to walk the
# verdict's other roads: a program that passes and then ends badly, one
# that dies in the middle, a failure naming the kit's folder, a prefix with
# the UTF-8 option on, and a console with and without CI set; and in place
# of the benchmark, one that hangs, ends badly, lacks a function or prints
# no figures, and the real one with a program that shows no window in the
# dice's place: the report says why there are none, and the tests' verdict
# stands.
set -uo pipefail
source=$1 work=$2 stand_in=$3 prefix=$4 wow64=${5:-}
# The runs below choose their own cases; the Japanese one runs them all.
unset GTEST_FILTER
home=${DICE_HOME_URL:?the address the release and the tree it is compared with carry}
if [ "${DICE_TREE_HOME_URL:-$home}" != "$home" ]; then
  echo "test kit: this tree carries the address $DICE_TREE_HOME_URL, which no release may; the kit carries $home"
fi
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
# The benchmark's stand-ins are for its own test, never for the kit.
for stand_in_file in late_floor.exe exits_at_once.exe stand_in.exe; do
  [ ! -e "$kit/$stand_in_file" ] || fail "the kit carries the stand-in $stand_in_file"
done

# The report's text without its byte-order mark and CRs.
text() { sed '1s/^\xEF\xBB\xBF//; s/\r$//' "$@"; }

# reports NAME PREFIX: the folder where the report went on the screen's
# word, its Windows path read from NAME.out and found in PREFIX's drives.
reports() {
  local name=$1 path
  path=$(sed -n 's/^報告 \/ Report: \(.*\)\\test-report\.txt\r\{0,1\}$/\1/p' "$work/$name.out" | tail -n1)
  path=${path//\\//}
  case $path in
    [Zz]:/*) echo "${path:2}" ;;
    [Cc]:/*) echo "$2/drive_c/${path:3}" ;;
  esac
}

# run NAME FOLDER [--locale L] ARCH PREFIX: runs the kit in FOLDER, with
# the runner's options runner_args; sets status, seconds and stated (the
# minutes it asks to be left alone), and reads the verdict.  The benchmark
# gets a small budget: under Wine here about its minimum of rounds.
bench_budget=(--bench-budget 20)
runner_args=("${bench_budget[@]}")
run() {
  local name=$1 folder=$2; shift 2
  local started=$SECONDS reports
  (cd "$folder" && CI=true timeout 1500 "$source/scripts/wine-exec" "$@" ./run-tests.exe "${runner_args[@]}" \
     --report-url </dev/null >"$work/$name.out" 2>&1)
  status=$? seconds=$((SECONDS - started))
  stated=$(sed -n 's/^For the next \([0-9]*\) minutes at most.*/\1/p' "$work/$name.out")
  echo "== $name: exit $status after $seconds s (states at most ${stated:-?} min)"
  tail -n 5 "$work/$name.out" | cut -c1-160
  reports=$(reports "$name" "${@: -1}")
  verdict "$name" "$folder" "$reports"
  # The report's address, its last line, read against the form and the report.
  python3 "$source/tests/kit/report_url.py" "$source/.github/ISSUE_TEMPLATE/test-report.yml" \
    "$(tail -n1 "$work/$name.out" | tr -d '\r')" "$home" "$reports/test-report.txt" >"$work/$name.url" ||
    fail "$name: the report's address: $(grep FAIL "$work/$name.url" | head -n 3)"
  private "$name" "$folder" url
}

# verdict NAME FOLDER REPORTS: the report in REPORTS as NAME.report, its
# XML files as NAME.xml; every report says who ran it, and its XML files,
# read as a JUnit reader reads them, agree with it case by case; neither
# names this host, the user or the kit's FOLDER.
verdict() {
  local name=$1 folder=$2 reports=$3
  rm -f "$work/$name.report" "$work/$name.xml"
  [ -f "${reports:-/nowhere}/test-report.txt" ] ||
    { fail "$name: no report where the screen says: '$reports'"; return; }
  text "$reports/test-report.txt" >"$work/$name.report"
  text "$reports"/test-report-*.xml >"$work/$name.xml"
  grep -Eq '^account: (a|not a) member of Administrators; this run is (not )?elevated$' "$work/$name.report" ||
    fail "$name: $(grep '^account:' "$work/$name.report" || echo 'no account: line')"
  python3 "$source/tests/kit/junit_cases.py" "$reports" >"$work/$name.junit" ||
    fail "$name: the JUnit files disagree with the report: $(grep FAIL "$work/$name.junit" | head -n 3)"
  private "$name" "$folder"
}

# check_passing NAME ANSI PLATFORM: a run that must pass, in a process of
# code page ANSI, with the benchmark's figures from "32-bit, Wine VERSION"
# and PLATFORM.
check_passing() {
  local name=$1 ansi=$2 field
  [ "$status" = 0 ] || fail "$name: exit code $status"
  if [ -z "$stated" ] || [ "$seconds" -gt $((stated * 60)) ] || [ "$stated" -gt 6 ]; then
    fail "$name: took $seconds s, states ${stated:-no} minutes, expected at most 6 and within them"
  fi
  [ -f "$work/$name.report" ] || return
  for field in kit program windows architecture cpu wine 'code page' locale keyboard 'keyboard cues' \
               'smart app control' account performance; do
    grep -q "^$field: ." "$work/$name.report" || fail "$name: no '$field:' line in the report"
  done
  grep -q '^program: .*, the one the kit was made with$' "$work/$name.report" || fail "$name: program line"
  grep -q "^code page: ANSI $ansi, .*support\" off; .*manifest gets 932$" "$work/$name.report" ||
    fail "$name: $(grep '^code page:' "$work/$name.report")"
  # The closing count: the test programs' own, in their closing lines,
  # and the XML files' sum.
  local own counted closing
  own=$(awk '/^\[  PASSED  \] [0-9]/ { p += $4 } /^\[  FAILED  \] [0-9]/ { f += $4 }
    /^\[  SKIPPED \] [0-9]/ { s += $4 } END { printf "%d passed, %d failed, %d skipped", p, f, s }' "$work/$name.report")
  counted=$(sed -n 's/^test-report-.*: //p' "$work/$name.junit" | awk '{ p += $1; f += $3; s += $5 }
    END { printf "%d passed, %d failed, %d skipped", p, f, s }')
  closing=$(tail -n1 "$work/$name.report")
  if [ "$closing" != "$own" ] || [ "$closing" != "$counted" ]; then
    fail "$name: closes with '$closing'; the programs count '$own', the XML files '$counted'"
  fi
  grep -q '^[0-9]* passed, 0 failed' <<<"$closing" || fail "$name: tests failed"
  figures "$name" "$3"
}

# figures NAME PLATFORM: the real benchmark ran after the tests.  Its
# performance line names what each ratio is against, gives the median of
# the per-round ratios with its interval, confidence and rounds (or, for
# start-up and keys, the busy machine's line where the benchmark printed that, with
# the interval that made it so), the medians, and the memory with its
# counter; its figures agree with themselves (read in Python below).  Its
# table in the body names PLATFORM (and the Wine the report names) as where
# it ran, and both floors.
figures() {
  local name=$1 platform="$2" n='[0-9][0-9,]*' r='[0-9]+\.[0-9]{2}' line row interval
  interval="\\([0-9.]+% interval $r\\.\\.$r, [0-9]+ rounds"
  line=$(sed -n 's/^performance: //p' "$work/$name.report" | head -n1)  # the header's, not the body's
  grep -Eq "^(start-up ${r}x $interval\\) against floor_comctl32\\.exe|start-up: no ratio against floor_comctl32\\.exe: the machine was busy, the per-round ratios spread too wide $interval\\)) \\(medians: dice $n ms, floor $n ms, paired difference -?[0-9]+ ms; first launches: dice $n ms, floor $n ms\\); (keys ${r}x $interval of $n keys\\) against the floor window with a status bar|keys: no ratio against the floor window with a status bar: the machine was busy, the per-round ratios spread too wide $interval of $n keys\\)) \\(medians: dice $n ms, floor $n ms; on top before [0-9]+ of [0-9]+ runs\\); memory $n -> $n KiB after $n keys against floor_comctl32\\.exe $n -> $n KiB \\((PrivateUsage|PagefileUsage)\\)(; [0-9]+ floor launch\\(es\\) retried)?$" \
    <<<"$line" || fail "$name: performance: ${line:-(none)}"
  python3 - "$line" <<'PYTHON' || fail "$name: the figures disagree with themselves: $line"
import math, re, sys
line = sys.argv[1]
def stated(n):
    # The narrowest order-statistic interval of n values at 95% or more, else min..max: its confidence.
    cover = lambda k: 1 - 2 * sum(math.comb(n, i) for i in range(k)) / 2 ** n
    k = 1
    while k + 1 <= n // 2 and cover(k + 1) >= 0.95:
        k += 1
    return math.floor(cover(k) * 10000 + 1e-6) / 100
problems = []
intervals = list(re.finditer(r"(?:(\d+\.\d+)x )?(?:\(|too wide \()([\d.]+)% interval ([\d.]+)\.\.([\d.]+), (\d+) rounds", line))
for m in intervals:
    ratio, percent, low, high, n = m.groups()
    if float(percent) != stated(int(n)):
        problems.append(f"got {percent}% for {n} rounds, expected {stated(int(n))}%")
    if float(low) > float(high):
        problems.append(f"got the interval {low}..{high}")
    if ratio and not float(low) <= float(ratio) <= float(high):
        problems.append(f"got {ratio}x outside {low}..{high}")
rounds = [int(m.group(5)) for m in intervals]
if len(rounds) != 2 or rounds[0] < 10 or rounds[1] < 5 or any(n % 6 for n in rounds):
    problems.append(f"got rounds {rounds}, expected at least 10 and 5, each a multiple of the six orders")
for figure in re.findall(r"(?:dice|floor) ([\d,]+) ms|memory ([\d,]+) ->|exe ([\d,]+) ->", line):
    if int("".join(figure).replace(",", "")) <= 0:
        problems.append("got a figure of 0, expected none")
print("\n".join(problems))
sys.exit(bool(problems))
PYTHON
  grep -Eq '^cpu: [^ ].*, [1-9][0-9]* logical processors$' "$work/$name.report" || fail "$name: $(grep '^cpu:' "$work/$name.report")"
  platform="32-bit, Wine $(sed -n 's/^wine: //p' "$work/$name.report")$platform"
  for row in 'start to first idle, [0-9]+ rounds, against floor_comctl32\.exe' \
             'the same against floor\.exe, without COMCTL32' \
             "[0-9,]+ keys with repaint, [0-9]+ rounds, the dice's window against the floor window with a status bar" \
             'private memory after [0-9,]+ keys, against floor_comctl32\.exe \((PrivateUsage|PagefileUsage)\)'; do
    grep -Eq "^\\| $row \\| $platform \\| " "$work/$name.report" || fail "$name: no row '$row | $platform' in the report"
  done
  # Every row of the benchmark's table names where it ran.
  local rows wrong
  rows=$(sed -n '/^==== win_bench\.exe/,$p' "$work/$name.report" | grep '^| ' | grep -v '^| measure |')
  wrong=$(grep -vF "| $platform | " <<<"$rows")
  if [ -z "$rows" ] || [ -n "$wrong" ]; then fail "$name: got rows without '$platform': ${wrong:-no rows at all}"; fi
  [ "$(grep -o '^==== [a-z_]*\.exe' "$work/$name.report" | tr '\n' ' ')" = \
    '==== dice_test.exe ==== window_test.exe ==== win_bench.exe ' ] || fail "$name: the programs' order in the report"
}

# expect NAME LINE...: each line stands whole in NAME's report.
expect() {
  local name=$1 line; shift
  for line in "$@"; do grep -qxF -- "$line" "$work/$name.report" || fail "$name: no line '$line'"; done
}

# private NAME FOLDER [KIND...]: nothing in NAME's report and XML files (or
# in its files of the kinds given) names this host, the user or FOLDER.
private() {
  local name=$1 folder=$2 kinds=(report xml) secret file
  [ $# -le 2 ] || kinds=("${@:3}")
  for file in "${kinds[@]/#/$work/$name.}"; do
    for secret in "$(hostname)" "$(id -un)"; do
      ! grep -qiwF -- "$secret" "$file" || fail "$name: ${file##*.} holds the name '$secret'"
    done
    for secret in 'C:\users' "${folder##*/}"; do
      ! grep -qiF -- "$secret" "$file" || fail "$name: ${file##*.} holds the path '$secret'"
    done
  done
}

# The Japanese run writes the job summary as under GitHub Actions.
summary=$work/summary.md
rm -f "$summary"
# The Japanese run gives the benchmark twice that, above its minimum here,
# so that its rounds are fitted to the budget, and it must keep to it.
runner_args=(--bench-budget 40)
GITHUB_STEP_SUMMARY="Z:${summary//\//\\}" run japanese "$kit" win32 "$prefix"
runner_args=("${bench_budget[@]}")
check_passing japanese 932 ''
bench_seconds=$(sed -n 's/^==== win_bench\.exe (\([0-9]*\) s, .*/\1/p' "$work/japanese.report")
grep -q '^plan: .*, fitted to 40 s;' "$work/japanese.report" || fail "japanese: $(grep '^plan:' "$work/japanese.report")"
[ "${bench_seconds:-99}" -le 48 ] || fail "japanese: the benchmark took ${bench_seconds:-?} s on a budget of 40 s, expected at most 48"
grep -qxF -- "- performance: $(sed -n 's/^performance: //p' "$work/japanese.report")" "$summary" 2>/dev/null ||
  fail "japanese: the job summary has not the report's performance line"
grep -Eq '^\| [0-9,]+ keys with repaint, [0-9]+ rounds' "$summary" 2>/dev/null || fail "japanese: the job summary has no table"
cp "$summary" "$work/japanese.summary" 2>/dev/null && private japanese "$kit" summary
# The window tests' slowest case, the storm (about 50 s under Wine here),
# is not what the English run shows: the Japanese run above ran the kit
# whole, and window_test and window_test_wow64 run the storm in both
# prefixes, under the Japanese locale.  GoogleTest reads GTEST_FILTER from
# the environment, which Wine and the runner pass on.
slow_cases='ProgramFile.WeathersAStormWithoutGrowingOrHanging'
if [ -n "$wow64" ]; then
  GTEST_FILTER=-$slow_cases run english "$kit" --locale C.UTF-8 win64 "$wow64"
  check_passing english 1252 ', WoW64'
else
  GTEST_FILTER=-$slow_cases run english "$kit" --locale C.UTF-8 win32 "$prefix"
  check_passing english 1252 ''
fi
grep -q "^Note: Google Test filter = -$slow_cases" "$work/english.report" || fail "english: the storm was not left out"

# The failing road: the control program in place of the dice.  It shows
# no window, so each case that starts it fails only after waiting 15 s for
# one: the storm and the first start are left out, and the case that
# starts a copy in the user's profile stays, since it prints that path.
other="$work/別のプログラム ソ"
cp -r "$kit" "$other" && rm -f "$other"/test-report*
cp "$other/planted/imports_by_name.exe" "$other/veldrano-dice.exe"
cp "$stand_in" "$other/win_bench.exe" || exit 1  # the real one is measured above
GTEST_FILTER=-$slow_cases:ProgramFile.StartsShowsItsWindowAndQuitsWithZero STAND_IN_win_bench=figures \
  run replaced "$other" win32 "$prefix"
[ "$status" != 0 ] || fail "replaced: exit code 0"
grep -q '^program: .*, NOT the one the kit was made with' "$work/replaced.report" || fail "replaced: program line"
grep -q '^failed: window_test.exe ProgramFile\.' "$work/replaced.report" || fail "replaced: names no failed test"
grep -q '^[0-9]* passed, [1-9][0-9]* failed' <(tail -n1 "$work/replaced.report") || fail "replaced: closing line"
# Failures print paths in the user's profile: the placeholder must stand there.
grep -q '%USERPROFILE%' "$work/replaced.report" || fail "replaced: no path was replaced by %USERPROFILE%"

# Stand-ins for the test programs, in a copy of the kit outside the user's
# profile, where only the kit's own placeholder hides its folder; its name
# holds & and ', which XML escapes.
stand_ins="$work/代わりの & 'テスト' ソ"
cp -r "$kit" "$stand_ins" && rm -f "$stand_ins"/test-report*
for program in dice_test window_test win_bench; do cp "$stand_in" "$stand_ins/$program.exe" || exit 1; done
crash='exit code 3221225477 (0xC0000005): an access violation'
STAND_IN_dice_test=exits-3 STAND_IN_window_test=dies STAND_IN_win_bench=exits-3 \
  run ended-badly "$stand_ins" win32 "$prefix"
[ "$status" = 1 ] || fail "ended-badly: exit code $status"
expect ended-badly 'performance: the benchmark did not run: it ended with exit code 3 (0x00000003)' \
  'failed: dice_test.exe did not finish: its tests passed, but it ended with exit code 3 (0x00000003)' \
  'failed: window_test.exe StandIn.Third' 'failed: window_test.exe StandIn.Fourth' \
  "failed: window_test.exe did not finish: it ended before its tests did, with $crash" \
  '5 passed, 4 failed, 0 skipped'
for file in report xml; do
  grep -qF 'no file in %KIT%' "$work/ended-badly.$file" || fail "ended-badly: the $file shows no %KIT% for the folder"
  ! grep -qF '代わりの' "$work/ended-badly.$file" || fail "ended-badly: the $file holds the folder's name in some form"
done

# A program that hangs after its tests, with a child of its own, under a
# limit of 5 s: both ended at the limit, and the kit goes on; a failure
# message that XML must escape, which junit_cases.py reads back.
runner_args=(--limit 5)
STAND_IN_dice_test=hangs STAND_IN_window_test=quotes STAND_IN_win_bench=hangs run hangs "$stand_ins" win32 "$prefix"
runner_args=("${bench_budget[@]}")
[ "$status" = 1 ] || fail "hangs: exit code $status"
[ "$seconds" -lt 60 ] || fail "hangs: took $seconds s under limits of 5 s"
expect hangs 'failed: dice_test.exe did not finish: it did not finish within its limit of 5 s' \
  'failed: window_test.exe StandIn.Second' '5 passed, 2 failed, 0 skipped' \
  'performance: the benchmark did not run: it did not finish within its limit of 5 s'
# The children's command lines name their path in this kit's folder (Wine's Z:).
left=$(pgrep -af '(dice_test|win_bench)\.exe"? child' | grep -F "Z:${work//\//\\}\\")
[ -z "$left" ] || fail "hangs: the hanging program's child still runs: $left"

# A test program that imports a function no Windows has: not started, and
# the report names what it lacked.
lacking=$work/lacking.exe
python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); n = b"GetModuleFileNameW\0"; assert d.count(n) == 1
open(sys.argv[2], "wb").write(d.replace(n, b"NoSuchFunctionHere\0"))' "$stand_in" "$lacking" || exit 1
cp "$lacking" "$stand_ins/window_test.exe" && cp "$lacking" "$stand_ins/win_bench.exe"
STAND_IN_dice_test=passes run lacking "$stand_ins" win32 "$prefix"
cp "$stand_in" "$stand_ins/window_test.exe" && cp "$stand_in" "$stand_ins/win_bench.exe"
[ "$status" = 1 ] || fail "lacking: exit code $status"
expect lacking 'failed: window_test.exe did not run: it needs NoSuchFunctionHere from KERNEL32.dll, which this Windows does not have' \
  'performance: the benchmark did not run: it needs NoSuchFunctionHere from KERNEL32.dll, which this Windows does not have'

# The real benchmark with a program in the dice's place that ends at once
# without a window: no figures, and the line says why; the tests' verdict
# stands.
cp "$kit/win_bench.exe" "$stand_ins/win_bench.exe" && cp "$(dirname "$stand_in")/exits_at_once.exe" \
  "$stand_ins/veldrano-dice.exe" || exit 1
STAND_IN_dice_test=passes STAND_IN_window_test=passes run no-window "$stand_ins" win32 "$prefix"
cp "$stand_in" "$stand_ins/win_bench.exe" && cp "$kit/veldrano-dice.exe" "$stand_ins/veldrano-dice.exe"
[ "$status" = 0 ] || fail "no-window: exit code $status"
expect no-window 'performance: the benchmark did not run: veldrano-dice.exe ended with exit code 0 (0x00000000) before it had a window'

# A kit folder that cannot be written (where the report goes stands a
# folder): the report and the XML files go to the folder the screen names.
rm -f "$stand_ins"/test-report* && mkdir "$stand_ins/test-report.txt" || exit 1
# An earlier run's report must not stand in for this one's: Wine's %TEMP%
# is C:\users\NAME\Temp, Windows' C:\Users\NAME\AppData\Local\Temp.
rm -rf "$prefix"/drive_c/users/*/Temp/veldrano-dice-tests "$prefix"/drive_c/users/*/AppData/Local/Temp/veldrano-dice-tests
# A benchmark that prints no figures leaves the passing verdict as it is.
STAND_IN_dice_test=passes STAND_IN_window_test=passes STAND_IN_win_bench=passes \
  run unwritable "$stand_ins" win32 "$prefix"
rmdir "$stand_ins/test-report.txt"
[ "$status" = 0 ] || fail "unwritable: exit code $status"
expect unwritable 'performance: the benchmark did not run: it ended without figures'
tr -d '\r' <"$work/unwritable.out" | grep -q "^The kit's folder cannot be written: the report goes to C:.*\\veldrano-dice-tests\.$" ||
  fail "unwritable: the screen does not say where the report goes"
[ -z "$(find "$stand_ins" -name 'test-report-*.xml')" ] || fail "unwritable: XML files in the kit's folder"

# The UTF-8 option on, in a prefix of this test's own: Wine writes the code
# page values when it makes the prefix, so the option goes in afterwards.
utf8_prefix=$work/prefix-utf8
"$source/scripts/wine-prefix" win32 "$utf8_prefix"
"$source/scripts/wine-exec" win32 "$utf8_prefix" reg add 'HKLM\SYSTEM\CurrentControlSet\Control\Nls\CodePage' \
  /v ACP /t REG_SZ /d 65001 /f >/dev/null 2>&1
# There too: more failures than the report's address has room for.
STAND_IN_dice_test=crashes STAND_IN_window_test=many STAND_IN_win_bench=figures \
  run utf-8 "$stand_ins" win32 "$utf8_prefix"
"$source/scripts/wine-prefix" --end "$utf8_prefix"
[ "$status" = 1 ] || fail "utf-8: exit code $status"
expect utf-8 "failed: dice_test.exe did not finish: its tests passed, but it ended with $crash" \
  '5 passed, 81 failed, 0 skipped'
grep -q '^code page: .*support" on; ' "$work/utf-8.report" || fail "utf-8: $(grep '^code page:' "$work/utf-8.report")"
grep -q 'more in test-report.txt' "$work/utf-8.url" || fail "utf-8: the address lists every failed test"
# With no failed test left to leave out, the benchmark's longest line is
# cut short (report_url.py has read it against the report's whole line).
grep -q '^performance: .*\.\.\.$' "$work/utf-8.url" || fail "utf-8: $(grep '^performance:' "$work/utf-8.url")"

# at_console NAME CI ANSWER: runs the stand-ins' kit with a pseudo-terminal
# as its console, CI set to CI or unset where it is empty; ANSWER is typed
# only once it asks whether to open the report page, and a key more once
# it asks for one to close.  Sets status and asked.
at_console() {
  local name=$1 ci_env=(-u CI) answer=$3 keys=$work/$1.keys pid closed=no
  [ -z "$2" ] || ci_env=(CI="$2")
  rm -f "$keys" "$work/$name.out" && mkfifo "$keys" && : >"$work/$name.out"
  (cd "$stand_ins" && STAND_IN_dice_test=passes STAND_IN_window_test=passes STAND_IN_win_bench=figures \
     exec timeout 120 script -qefc \
     "$(printf '%q ' env "${ci_env[@]}" "$source/scripts/wine-exec" win32 "$prefix" ./run-tests.exe)" \
     /dev/null <"$keys" >"$work/$name.out" 2>&1) &
  pid=$!
  exec 3>"$keys"
  asked=no
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$asked" = no ] && grep -q 'needs a GitHub account' "$work/$name.out"; then asked=yes; printf %s "$answer" >&3; fi
    if [ "$asked:$closed" = yes:no ] && grep -q 'Press any key to close' "$work/$name.out"; then closed=yes; printf x >&3; fi
    sleep 0.2
  done
  wait "$pid"; status=$?
  exec 3>&-
  # The screen's text: Wine's console breaks a line that fills its 80
  # columns with CR CR LF, and ends the runner's long lines with an erase
  # (ESC [ K) first.  A line that fills its last row exactly gets no erase,
  # and its own end then shows as an empty line: a break right after a
  # break (the cursor shown and hidden between) ends a line.  Joined at the
  # other breaks, without the cursor and erase sequences, the lines the
  # checks read come back whole, the address too.
  python3 -c 'import re, sys; t = open(sys.argv[1], encoding="utf-8", errors="replace", newline="").read()
t = re.sub(r"\x1b\[\?25[hl]", "", t)
t = re.sub(r"(?<!\x1b\[K)(?<!\r\r\n)\r\r\n", "", t); print(re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\r", "", t))' \
    "$work/$name.out" >"$work/$name.screen"
  echo "== $name: exit $status; asked the person: $asked"
  verdict "$name" "$stand_ins" "$stand_ins"
  # The runner sees a console: the report names its code page.
  grep -q '^code page: .*, console [0-9]' "$work/$name.report" || fail "$name: the runner saw no console"
}
at_console console-ci true n
[ "$status:$asked" = 0:no ] || fail "console-ci: with CI set it asked the person (exit $status)"
# Wine runs elevated: answered y, the runner opens no browser and shows the
# address whole, which fills the form as --report-url's does.
at_console console "" y
[ "$status:$asked" = 0:yes ] || fail "console: without CI it did not ask the person (exit $status)"
grep -q 'Running as administrator, so no browser opens' "$work/console.screen" || fail "console: not seen as elevated"
python3 "$source/tests/kit/report_url.py" "$source/.github/ISSUE_TEMPLATE/test-report.yml" \
  "$(grep -x "$home/issues/new?.*" "$work/console.screen" | tail -n1)" "$home" \
  "$stand_ins/test-report.txt" >"$work/console.url" ||
  fail "console: the address shown: $(grep FAIL "$work/console.url" | head -n 3)"

[ "$failures" = 0 ] || exit 1
echo "test kit: passed under the Japanese and an English locale, the benchmark's figures after the tests;" \
  "failed with another program, with test programs that end badly, die, hang or lack a function; said why a" \
  "benchmark that did so, or found no dice window, gave no figures; reported elsewhere where the folder cannot be written;" \
  "said the UTF-8 option was on; asked at a console only without CI, and showed the address elevated"
