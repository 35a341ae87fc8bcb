#!/usr/bin/env bash
# Two snapshots of one build are the same byte for byte, and hold what the comparison of two
# builds rests on: FMTUNE.COM, a trace, a render, an export and a built image.
#   snapshot_outputs_test.sh SNAPSHOT_SCRIPT BUILD_DIR
set -euo pipefail
script=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$script" "$build" "$work/first" > /dev/null
(cd "$work" && "$script" "$build" second > /dev/null)
diff -r "$work/first" "$work/second"
for file in builtin.trace builtin.wav builtin.vgm clockwork.tune.img image.bin stems/channel-1.wav; do
    [ -s "$work/first/$file" ] || { echo "no $file in the snapshot" >&2; exit 1; }
done
if [ -f "$build/dos/FMTUNE.COM" ]; then
    cmp "$build/dos/FMTUNE.COM" "$work/first/FMTUNE.COM"
fi
grep -qx 'exit 0' "$work/first/builtin.render.log"
echo "snapshots alike: $(find "$work/first" -type f | wc -l) files"
