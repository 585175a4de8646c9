#!/usr/bin/env bash
# publish_test.sh SOURCE: scripts/publish against a stand-in gh that keeps
# the release's files in a folder and records every call.  The first run
# makes the release, named after the tag, its text the release page, the
# four files attached; a second run only finds them the same; with one
# file gone from the release and another different there, a third adds the
# one, leaves the other as it is and fails, saying so.
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GH_STATE=$work/state PATH=$work/bin:$PATH
mkdir -p "$work/bin" "$work/release" "$GH_STATE"
cat >"$work/bin/gh" <<'STAND_IN'
#!/usr/bin/env bash
echo "gh $*" >>"$GH_STATE/calls"
assets=$GH_STATE/assets
case "$1 $2" in
  "release view") [ -d "$assets" ] || exit 1; [ "${4:-}" != --json ] || ls "$assets" ;;
  "release create")
    mkdir -p "$assets"; shift 3
    while [ $# -gt 0 ]; do
      case $1 in
        --title) echo "$2" >"$GH_STATE/title"; shift 2 ;;
        --notes-file) cp "$2" "$GH_STATE/notes"; shift 2 ;;
        --*) shift ;;
        *) cp "$1" "$assets/"; shift ;;
      esac
    done ;;
  "release upload") cp "$4" "$assets/" ;;
  "release download") cp "$assets/$5" "$7/" ;;
  *) exit 2 ;;
esac
STAND_IN
chmod +x "$work/bin/gh"
names=(veldrano-dice-1.2.3-win32.zip veldrano-dice-1.2.3-win32.zip.sha256
       veldrano-dice-1.2.3-win32-tests.zip veldrano-dice-1.2.3-win32-tests.zip.sha256)
for name in "${names[@]}" veldrano-dice-1.2.3-release-page.md; do echo "$name" >"$work/release/$name"; done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
publish() { : >"$GH_STATE/calls"; bash "$source/scripts/publish" "$work/release" v1.2.3 >"$work/said" 2>&1; }

publish || fail "the first run failed: $(cat "$work/said")"
[ "$(cat "$GH_STATE/title" 2>/dev/null)" = v1.2.3 ] || fail "the release is not named after the tag"
cmp -s "$GH_STATE/notes" "$work/release/veldrano-dice-1.2.3-release-page.md" || fail "its text is not the release page"
attached=$(cd "$GH_STATE/assets" && printf '%s\n' * | sort)
[ "$attached" = "$(printf '%s\n' "${names[@]}" | sort)" ] || fail "attached: $attached"
grep -q -- '--verify-tag' "$GH_STATE/calls" || fail "the release may make a tag of its own: $(cat "$GH_STATE/calls")"

publish || fail "the second run failed: $(cat "$work/said")"
[ "$(grep -c 'the same bytes' "$work/said")" = 4 ] || fail "the second run says: $(cat "$work/said")"
! grep -q 'create\|upload' "$GH_STATE/calls" || fail "the second run changed the release: $(cat "$GH_STATE/calls")"

rm "$GH_STATE/assets/${names[1]}"
echo other >"$GH_STATE/assets/${names[2]}"
! publish || fail "a run that found a file different passed"
cmp -s "$GH_STATE/assets/${names[1]}" "$work/release/${names[1]}" || fail "the missing file was not added"
[ "$(cat "$GH_STATE/assets/${names[2]}")" = other ] || fail "a file already there was replaced"
grep -q "${names[2]} already, and it differs" "$work/said" || fail "the third run says: $(cat "$work/said")"
[ "$failures" = 0 ] && echo "publish: makes the release once, adds what is missing, replaces nothing"
