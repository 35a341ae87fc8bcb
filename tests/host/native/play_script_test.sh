#!/usr/bin/env bash
# play_script_test.sh PLAY BUILD_DIR EXAMPLE.tune: scripts/play, called from a folder outside
# the repository and pointed at a finished build (so that nothing is installed or built), runs
# fmtune in that folder: relative paths read and write the caller's files, arguments arrive whole
# and fmtune's exit status comes back.
set -euo pipefail
play=$1
export FMTUNE_PLAY_BUILD=$2
example=$3
fmtune=$FMTUNE_PLAY_BUILD/fmtune
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir tunes
# A short tune, so that info's loudness pass is quick under the sanitizers too.
"$fmtune" build "$example" -o "tunes/my tune.bin"

expected=$("$fmtune" info "tunes/my tune.bin")
actual=$("$play" info "tunes/my tune.bin") || fail "scripts/play info exits with status $?"
[ "$actual" = "$expected" ] || fail "scripts/play info tunes/my tune.bin printed: $actual"

"$play" render "tunes/my tune.bin" --rate 49716 --length 0.1 -o out.wav 2>/dev/null ||
    fail "scripts/play render exits with status $?"
[ -s out.wav ] || fail "scripts/play render -o out.wav wrote no out.wav in the caller's folder"

status=0
"$play" check tunes/none.bin 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "scripts/play check of a missing file exits with $status, not 1"

[ "$failures" -eq 0 ]
