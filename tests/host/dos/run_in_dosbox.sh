#!/usr/bin/env bash
# Runs a DOS program in DOSBox and captures its sound.
#
#   run_in_dosbox.sh PROGRAM.COM PROBE.COM WORK_DIR SECONDS ends|runs|fails
#                    [--file PATH NAME] [--args TEXT] [--says TEXT] [CHECK_COMMAND...]
#
# "ends": the program must end by itself within SECONDS with errorlevel 0, leave the timer
# interrupt as PROBE.COM saw it before the program ran, and DOSBox must quit.
# "runs": the sound is DOSBox's own recording of its mixer, made as the emulated PC plays, so that
# a busy machine, which slows the emulation, takes nothing from it and adds nothing to it (a
# device's capture would be paced by the real clock: silence where the emulation fell behind).
# DOSBox runs in an X server of its own, for the recording's key; it is stopped once the
# recording holds SECONDS of sound from its first sound on (with ten times SECONDS, and two
# minutes more, to get there). A program that ends before must have errorlevel 0.
# "fails": as "ends", but with errorlevel 1; no sound is expected.
# --file copies PATH onto drive C: as NAME; --args is the program's command line; --says
# TEXT must appear in what the program wrote to standard output.
# The capture (raw signed 16-bit stereo at 44100 Hz) goes to WORK_DIR/capture.raw, and
# CHECK_COMMAND, when given, runs with "--capture WORK_DIR/capture.raw" added.
# Exits 77 (skipped) when DOSBox is not installed ("runs": or no X server can be started).
set -euo pipefail

if [ $# -lt 5 ]; then
    echo "usage: $0 PROGRAM.COM PROBE.COM WORK_DIR SECONDS ends|runs|fails [options]" >&2
    exit 2
fi
program=$1 probe=$2 work=$3 seconds=$4 expect=$5
shift 5
files=() args="" says=""
while [ $# -gt 0 ]; do
    case $1 in
    --file) files+=("$2" "$3"); shift 3 ;;
    --args) args=$2; shift 2 ;;
    --says) says=$2; shift 2 ;;
    *) break ;;
    esac
done

if ! command -v dosbox >/dev/null; then
    echo "dosbox is not installed" >&2
    exit 77
fi

rm -rf "$work"
mkdir -p "$work/drive_c" "$work/captures"
work=$(cd "$work" && pwd)
cp "$program" "$work/drive_c/PROGRAM.COM"
cp "$probe" "$work/drive_c/PROBE.COM"
for ((i = 0; i < ${#files[@]}; i += 2)); do
    cp "${files[i]}" "$work/drive_c/${files[i + 1]}"
done
drive=$(cd "$work/drive_c" && pwd)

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
blocksize=1024
prebuffer=20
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
mount c "$drive"
c:
PROBE.COM > BEFORE.TXT
PROGRAM.COM $args > SAID.TXT
if errorlevel 1 echo failed> C:\\FAILED.TXT
if not errorlevel 1 echo ended> C:\\ENDED.TXT
PROBE.COM > AFTER.TXT
exit
CONF

# The recording's key, a plain F10 (see capture_in_dosbox.sh for why no modifiers).
cat >"$work/mapper.map" <<'MAP'
hand_recwave "key 291"
MAP

# The bytes of sound in $1 past its first $2 from the first sound on (signed 16-bit stereo at
# 44100 Hz: 176400 a second); the silence before the emulated PC's first note is not counted.
heard_bytes() {
    local size first
    size=$(stat -c %s "$1" 2>/dev/null || echo 0)
    [ "$size" -gt "$2" ] || { echo 0; return; }
    first=$(cmp -i "$2" -n $((size - $2)) -- "$1" /dev/zero 2>/dev/null |
        sed -nE 's/.* (byte|char) ([0-9]+),.*/\2/p')
    [ -n "$first" ] || { echo 0; return; }
    echo $((size - $2 - first + 1))
}

# HOME points into the work directory, so DOSBox writes its default settings there.
start=$(date +%s%N)
set +e
if [ "$expect" = runs ]; then
    # shellcheck source=dosbox_display.sh
    source "$(dirname "$0")/dosbox_display.sh"
    start_display
    HOME="$work" SDL_AUDIODRIVER=dummy stdbuf -oL dosbox -conf "$work/dosbox.conf" \
        >"$work/dosbox.log" 2>&1 &
    dosbox_pid=$!
    trap 'kill "$dosbox_pid" "$xvfb_pid" 2>/dev/null || true' EXIT
    said() { grep -q "$1" "$work/dosbox.log"; }
    focus_window "$dosbox_pid" || { echo "FAIL: DOSBox opened no window within 20 s" >&2; exit 1; }
    # A window that has just opened may not take keys yet: the key is pressed again every 3 s
    # until DOSBox answers it, for up to a minute.
    tries=0
    until xdotool key F10 && wait_for 30 said "Capturing Wave Output"; do
        tries=$((tries + 1))
        [ "$tries" -lt 20 ] || { echo "FAIL: the recording key did not reach DOSBox" >&2; exit 1; }
    done
    wave=$(ls "$work"/captures/*.wav)
    wanted_bytes=$((seconds * 176400))
    deadline=$(($(date +%s) + 10 * seconds + 120))
    status=""
    while kill -0 "$dosbox_pid" 2>/dev/null; do
        if [ "$(heard_bytes "$wave" 44)" -ge "$wanted_bytes" ]; then
            xdotool key F10
            wait_for 100 said "Stopped capturing wave output" ||
                { echo "FAIL: the recording did not stop within 10 s" >&2; exit 1; }
            kill "$dosbox_pid" 2>/dev/null
            wait "$dosbox_pid" 2>/dev/null
            status=124
            break
        fi
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "FAIL: the recording did not hold $seconds s of sound within" \
                "$((10 * seconds + 120)) s" >&2
            exit 1
        fi
        sleep 0.2  # how often the recording is looked at; the loop ends on its length or the deadline
    done
    if [ -z "$status" ]; then
        wait "$dosbox_pid"
        status=$?
    fi
    trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
    # The recording's samples, as the checks read a capture: past its 44 bytes of header.
    tail -c +45 "$wave" >"$work/capture.raw"
else
    HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$work/capture.raw" SDL_DISKAUDIODELAY=23 \
        timeout "$seconds" dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1
    status=$?
fi
set -e
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
echo "DOSBox ran $((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000))) s (exit status $status)"

# DOSBox opens an IF's redirection even when the condition is false, so each outcome has a file.
outcome=""
for file in ENDED FAILED; do
    if [ -f "$work/drive_c/$file.TXT" ]; then
        outcome+=$(tr -d '\r\n ' <"$work/drive_c/$file.TXT")
    fi
done
said=$(tr -d '\r' <"$work/drive_c/SAID.TXT" 2>/dev/null || true)
if [ -n "$said" ]; then
    echo "the program said: $said"
fi
if [ -n "$says" ] && [[ "$said" != *"$says"* ]]; then
    echo "FAIL: the program did not say '$says'" >&2
    exit 1
fi

case $expect in
ends | fails)
    if [ "$status" -eq 124 ]; then
        echo "FAIL: DOSBox still running after $seconds s" >&2
        exit 1
    fi
    if [ "$status" -ne 0 ]; then
        echo "FAIL: DOSBox exited with status $status" >&2
        cat "$work/dosbox.log" >&2
        exit 1
    fi
    wanted=ended
    [ "$expect" = fails ] && wanted=failed
    if [ "$outcome" != "$wanted" ]; then
        echo "FAIL: the program's errorlevel was not the one expected ($wanted; errorlevel" \
            "files: '${outcome}')" >&2
        exit 1
    fi
    before=$(tr -d '\r' <"$work/drive_c/BEFORE.TXT")
    after=$(cat "$work/drive_c/AFTER.TXT" 2>/dev/null | tr -d '\r' || true)
    echo "timer before the program: $before"
    echo "timer after the program:  $after"
    if [ -z "$before" ] || [ "$after" != "$before" ]; then
        echo "FAIL: the program did not leave the timer interrupt as it found it" >&2
        exit 1
    fi
    echo "the program ended with errorlevel $([ "$expect" = fails ] && echo 1 || echo 0)" \
        "and DOSBox quit"
    if [ "$expect" = fails ]; then
        exit 0
    fi
    ;;
runs)
    if [ "$status" -eq 124 ]; then
        echo "the program was still playing with $seconds s of sound recorded"
    elif [ "$outcome" = "ended" ]; then
        echo "the program ended by itself with errorlevel 0"
    else
        echo "FAIL: DOSBox ended early with status $status (errorlevel files: '${outcome}')" >&2
        exit 1
    fi
    ;;
*)
    echo "unknown expectation '$expect'" >&2
    exit 2
    ;;
esac

if [ ! -s "$work/capture.raw" ]; then
    echo "FAIL: no audio was captured" >&2
    exit 1
fi
if [ $# -gt 0 ]; then
    "$@" --capture "$work/capture.raw"
fi
