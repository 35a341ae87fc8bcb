# Sourced by the DOSBox scripts that press DOSBox's keys: an X server of their own (Xvfb) for
# DOSBox's window, and waits that poll for what they wait for. The caller sets `work` (an
# absolute directory) and kills `xvfb_pid` when it ends.

# Waits up to $1 tenths of a second for the command after it to succeed. What ends the wait is
# the command's success; the tenth of a second is only how often it is asked (DOSBox, Xvfb and
# xdotool have no event to wait on from a shell), and the count a generous deadline.
wait_for() {
    local tenths=$1
    shift
    for ((i = 0; i < tenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Starts Xvfb and exports its DISPLAY; exits 77 (skipped) when there is none to be had.
xvfb_pid=""
start_display() {
    if ! command -v Xvfb >/dev/null; then
        echo "no X server can be started: Xvfb is not installed" >&2
        exit 77
    fi
    command -v xdotool >/dev/null || { echo "FAIL: xdotool is needed" >&2; exit 1; }
    # Xvfb picks a free display itself and tells its number on the given descriptor.
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    if ! wait_for 100 test -s "$work/display"; then
        echo "no X server can be started:" >&2
        cat "$work/xvfb.log" >&2
        exit 77
    fi
    export DISPLAY=":$(tr -d '\n' <"$work/display")"
}

# Waits up to 20 s for the window of the DOSBox whose process is $1, and gives it the keys;
# false when none opened.
window=""
focus_window() {
    local pid=$1 tries
    for ((tries = 0; tries < 200; tries++)); do
        window=$(xdotool search --pid "$pid" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        sleep 0.1  # how often to look, as in wait_for
    done
    [ -n "$window" ] || return 1
    xdotool mousemove --window "$window" 20 20
    xdotool windowfocus "$window"
}
