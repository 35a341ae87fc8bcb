#!/usr/bin/env bash
# Has DOSBox capture FMTUNE.COM's OPL writes in its own raw OPL format and checks the capture.
#
#   capture_in_dosbox.sh FMTUNE.COM WORK_DIR FMTUNE_TOOL CHECK_TOOL [PLAY_SECONDS]
#
# DOSBox runs in an X server of its own (Xvfb) so that keys can be sent to it: one key starts
# a capture while the tune plays and the same key stops it. A first capture runs until it holds
# 5 s of the tune, past its opening notes and their long silence; the second, the one checked,
# until it holds PLAY_SECONDS (default 5). Each holds that much by the emulated PC's clock, which
# a busy machine slows: a capture that came out shorter is made again, for twice as long. Then
# "a" ends the program, which must end with errorlevel 0. Then CHECK_TOOL holds the capture
# against `FMTUNE_TOOL trace` of the built-in tune, and FMTUNE_TOOL must give its info and
# render it. Exits 77 (skipped) when DOSBox is not installed or no X server can be started.
set -euo pipefail

if [ $# -lt 4 ]; then
    echo "usage: $0 FMTUNE.COM WORK_DIR FMTUNE_TOOL CHECK_TOOL [PLAY_SECONDS]" >&2
    exit 2
fi
program=$1 work=$2 fmtune=$3 check=$4 play=${5:-5}

if ! command -v dosbox >/dev/null; then
    echo "dosbox is not installed" >&2
    exit 77
fi
command -v stdbuf >/dev/null || { echo "FAIL: stdbuf is needed" >&2; exit 1; }
# shellcheck source=dosbox_display.sh
source "$(dirname "$0")/dosbox_display.sh"

rm -rf "$work"
mkdir -p "$work/drive_c" "$work/captures"
work=$(cd "$work" && pwd)
cp "$program" "$work/drive_c/FMTUNE.COM"

dosbox_pid=""
cleanup() {
    [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

start_display

# The mapper file binds only the capture and the key that ends the program. The capture gets a
# plain F9: its default Ctrl+Alt+F7 never reaches DOSBox from xdotool, and a key without
# modifiers cannot be taken by the X server's keymap on the way.
cat >"$work/mapper.map" <<'MAP'
hand_caprawopl "key 290"
key_a "key 97"
MAP

cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
usescancodes=false
mapperfile=$work/mapper.map
[dosbox]
machine=svga_s3
memsize=16
captures=$work/captures
[cpu]
core=normal
cputype=386
cycles=fixed 10000
[mixer]
nosound=false
rate=44100
[sblaster]
sbtype=sb16
oplmode=opl3
oplemu=default
oplrate=44100
[speaker]
pcspeaker=false
tandy=off
disney=false
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[autoexec]
mount c "$work/drive_c"
c:
FMTUNE.COM
if errorlevel 1 echo failed> C:\\FAILED.TXT
if not errorlevel 1 echo ended> C:\\ENDED.TXT
exit
CONF

# Line-buffered, so that DOSBox's messages about the capture can be waited for.
HOME="$work" SDL_AUDIODRIVER=dummy stdbuf -oL dosbox -conf "$work/dosbox.conf" \
    >"$work/dosbox.log" 2>&1 &
dosbox_pid=$!

said() { grep -q "$1" "$work/dosbox.log"; }
fail() {
    echo "FAIL: $1" >&2
    echo "--- DOSBox said:" >&2
    cat "$work/dosbox.log" >&2
    exit 1
}

focus_window "$dosbox_pid" || fail "DOSBox opened no window within 20 s"

# How many times DOSBox has said $1.
times_said() { grep -c "$1" "$work/dosbox.log" || true; }
at_least() { [ "$(times_said "$1")" -ge "$2" ]; }

# The newest capture's length in frames at 49716 Hz, by its own clock, as fmtune info reads it.
capture_frames() {
    local newest
    newest=$(ls -t "$work"/captures/*.dro | head -n 1)
    "$fmtune" info "$newest" | sed -nE 's/^length: +([0-9]+) frames.*/\1/p'
}

# A capture that holds at least $1 s of the tune; the shorter tries are removed. A capture starts
# at the first note after its key, and each try asks for twice the time of the one before, up to
# two minutes of real time in all.
capture_at_least() {
    # A second more than wanted: the capture starts at a note after the key, not at the key.
    local want=$1 span=$(($1 + 1)) spent=0 n frames
    while :; do
        n=$(times_said "Stopped Raw OPL capturing")
        # A window that has just opened may not take keys yet: the first key is pressed again
        # every 3 s until DOSBox answers it, for up to a minute.
        local tries=0
        until xdotool key F9 && wait_for 30 at_least "Preparing to capture Raw OPL" $((n + 1)); do
            tries=$((tries + 1))
            [ "$n" -eq 0 ] && [ "$tries" -lt 20 ] || fail "the capture key did not reach DOSBox"
        done
        wait_for 300 at_least "Capturing Raw Opl to" $((n + 1)) ||
            fail "the capture did not start at a note within 30 s"
        # The span the capture is given; what it holds is read from it afterwards.
        sleep "$span"
        xdotool key F9
        wait_for 100 at_least "Stopped Raw OPL capturing" $((n + 1)) ||
            fail "the capture did not stop within 10 s"
        frames=$(capture_frames)
        [ -n "$frames" ] || fail "fmtune info cannot read the capture"
        if [ "$frames" -ge $((want * 49716)) ]; then
            return 0
        fi
        spent=$((spent + span))
        [ "$spent" -lt 120 ] || fail "no capture held $want s of the tune within 120 s"
        echo "a capture of $span s held $frames frames, less than $want s: once more, for longer"
        rm -f "$(ls -t "$work"/captures/*.dro | head -n 1)"
        span=$((span * 2))
    done
}

# Past the opening notes and their long silence, so that the capture checked starts in the busy
# middle of the tune.
capture_at_least 5
rm -f "$work"/captures/*.dro
capture_at_least "$play"
xdotool key a
wait_for 600 bash -c "! kill -0 $dosbox_pid 2>/dev/null" || fail "DOSBox still running 60 s after the key"
status=0
wait "$dosbox_pid" || status=$?
dosbox_pid=""
[ "$status" -eq 0 ] || fail "DOSBox exited with status $status"
outcome=$(cat "$work/drive_c/ENDED.TXT" "$work/drive_c/FAILED.TXT" 2>/dev/null | tr -d '\r\n ' || true)
[ "$outcome" = "ended" ] || fail "the program's errorlevel was not 0 (errorlevel files: '$outcome')"
echo "the program ended with errorlevel 0 on its key"

captures=("$work"/captures/*.dro)
[ ${#captures[@]} -eq 1 ] && [ -f "${captures[0]}" ] || fail "expected one capture, found: ${captures[*]}"
capture=${captures[0]}

# 6000 ticks are nearly two minutes of the tune, past anything this run can capture.
"$fmtune" trace --ticks 6000 >"$work/builtin.trace"
"$check" "$capture" "$work/builtin.trace" --min-seconds $((play - 1))
"$fmtune" info "$capture"
"$fmtune" render "$capture" --rate 49716 -o "$work/capture.wav"
# The header alone is 44 bytes; a second at 49716 Hz stereo is far more.
[ "$(stat -c %s "$work/capture.wav")" -gt 100000 ] || { echo "FAIL: the render is nearly empty" >&2; exit 1; }
echo "the capture renders to $(stat -c %s "$work/capture.wav") bytes"
