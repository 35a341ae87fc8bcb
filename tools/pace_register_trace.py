#!/usr/bin/env python3
"""Turns a trace of ticks into one of frames with its writes paced as a PC's port writes reach
the chip, one at a time: tick t's writes are due at sample round(t * 44100 / RATE) of a 44100 Hz
clock (halves round up), each write takes the first sample that is not before its due sample and
is after the previous write's, and a write at sample s takes effect from frame
ceil(s * 49716 / 44100). The result is a trace at one tick per frame (see register_trace.h)
whose '# frames' covers the ticks given by '# ticks' (or one second past the last write).

    tools/pace_register_trace.py RATE < TICKS.trace > FRAMES.trace"""

import sys

CLOCK = 44100
CHIP_RATE = 49716


def paced(lines, rate):
    """(frame, reg, value) for each 't RRR VV' line, paced; and the ticks a '# ticks' line gives."""
    out = []
    ticks = None
    previous = -1
    for line in lines:
        words = line.split()
        if not words:
            continue
        if words[0] == "#":
            if len(words) >= 3 and words[1] == "ticks":
                ticks = int(words[2])
            continue
        if words[1] == "end":
            continue
        tick = int(words[0])
        due = (2 * tick * CLOCK + rate) // (2 * rate)
        sample = max(due, previous + 1)
        previous = sample
        frame = -(-sample * CHIP_RATE // CLOCK)
        out.append((frame, int(words[1], 16), int(words[2], 16)))
    return out, ticks


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rate = int(sys.argv[1])
    writes, ticks = paced(sys.stdin, rate)
    last = writes[-1][0] if writes else 0
    frames = last + CHIP_RATE if ticks is None else max(-(-ticks * CHIP_RATE // rate), last + 1)
    print("# paced at %d ticks per second" % rate)
    print("# frames %d" % frames)
    for frame, reg, value in writes:
        print("%d %03x %02x" % (frame, reg, value))


if __name__ == "__main__":
    main()
