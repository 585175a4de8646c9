#!/usr/bin/env bash
# setup_sets.sh SOURCE: runs scripts/setup's sets on a machine where every
# package reads as missing (dpkg-query and apt-get are stand-ins that record
# what apt is asked for): the run set asks for no GoogleTest, and the
# release's set (the control, so that the stand-ins are seen to be used)
# does.
set -uo pipefail
source=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
# shellcheck disable=SC2016  # the stand-ins' own $1 and $*
{
  printf '#!/bin/sh\nexit 1\n' >"$stubs/dpkg-query"
  printf '#!/bin/sh\n[ "$1" = update ] || echo "$*" >>"%s/asked"\n' "$stubs" >"$stubs/apt-get"
  printf '#!/bin/sh\n[ "$1" != --print-foreign-architectures ] || echo i386\n' >"$stubs/dpkg"
  printf '#!/bin/sh\nexec "$@"\n' >"$stubs/sudo"
}
chmod +x "$stubs"/*
failures=0
for set in --run --build-only; do
  rm -f "$stubs/asked"
  PATH=$stubs:$PATH bash "$source/scripts/setup" "$set" >/dev/null 2>&1 || true
  asked=$(cat "$stubs/asked" 2>/dev/null)
  echo "setup $set asks apt for: $asked"
  case $set:$asked in
    --run:*libgtest*) echo "FAIL: running asks for GoogleTest"; failures=1 ;;
    --build-only:*libgtest-dev*) ;;
    --build-only:*) echo "FAIL: the release's set asks for no GoogleTest (are the stand-ins used?)"; failures=1 ;;
  esac
done
exit $failures
