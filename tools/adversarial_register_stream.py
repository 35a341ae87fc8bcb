#!/usr/bin/env python3
"""Prints an adversarial OPL3 register stream as a text trace (see register_trace.h): any
register of either bank with any value at any moment, unused registers included, with the mode
(0x105), the 4-op pairs (0x104), rhythm (0xBD) and note select (0x008) switched at the worst
moments: in the same frame as, or a frame either side of, the frequency, key, connection and
waveform writes of the channels they rewire. Time goes in dense bursts (several writes a frame,
or one every frame or two), long quiet stretches that let every envelope run out while phases
keep turning, hushes that bring the whole chip to rest with its phases still, and moderate
gaps; voices are sometimes sensible, so that there is sound to get
wrong, and sometimes extremes (F-number 0 or 0x3FF, block 7, multiplier 15, feedback 7, rates
0 and 15).

Without --rate the trace is at one tick per frame (tick t before frame t). With --rate R the
ticks are R per second, each tick a burst of writes, as a player writes them; a renderer that
paces writes (chipref --paced --rate R) spreads each burst over the frames after its tick, and
tools/pace_register_trace.py does the same to a trace. The first comment lines name the seed,
the rate and the length. The same arguments give the same stream."""

import argparse
import random

CHIP_RATE = 49716
OFFSETS = [0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
           0x10, 0x11, 0x12, 0x13, 0x14, 0x15]
# Operator offsets of channel c's two slots within a bank.
CHANNEL_OPS = [(0x00, 0x03), (0x01, 0x04), (0x02, 0x05), (0x08, 0x0B), (0x09, 0x0C),
               (0x0A, 0x0D), (0x10, 0x13), (0x11, 0x14), (0x12, 0x15)]
PAIR_CHANNELS = [0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14]
RHYTHM_CHANNELS = [6, 7, 8]


class Stream:
    def __init__(self, rng):
        self.rng = rng
        self.writes = []  # (tick, reg, value)
        self.tick = 0

    def w(self, reg, value):
        self.writes.append((self.tick, reg & 0x1FF, value & 0xFF))

    def chan(self, ch, group, value):
        self.w((0x100 if ch >= 9 else 0) | group | (ch % 9), value)

    def op(self, ch, k, group, value):
        self.w((0x100 if ch >= 9 else 0) | group | CHANNEL_OPS[ch % 9][k], value)


def extreme_or(rng, values, otherwise):
    return rng.choice(values) if rng.random() < 0.3 else otherwise


def voice(s, ch, loud):
    rng = s.rng
    for k in (0, 1):
        flags = rng.randrange(256) if not loud else (rng.randrange(256) & 0xF0) | \
            extreme_or(rng, [0, 1, 15], rng.randrange(1, 8))
        level = rng.randrange(256) if not loud else \
            (rng.randrange(4) << 6) | rng.choice([0, 0, 4, 10, 20, 30, 63])
        ad = rng.randrange(256) if not loud else \
            (rng.choice([15, 15, 14, 12, 9, 6, 3, 1, 0]) << 4) | rng.randrange(16)
        sr = rng.randrange(256)
        for group, value in ((0x20, flags), (0x40, level), (0x60, ad), (0x80, sr)):
            s.op(ch, k, group, value)
        s.op(ch, k, 0xE0, rng.randrange(8))
    s.chan(ch, 0xC0, extreme_or(rng, [0x3E, 0x3F, 0x0E, 0xFF, 0x30], rng.randrange(256)))


def frequency(s, ch, which=None):
    rng = s.rng
    fnum = extreme_or(rng, [0, 1, 0x3FF, 0x200, 0x1FF, 0x100], rng.randrange(1024))
    block = extreme_or(rng, [0, 7], rng.randrange(8))
    key = rng.random() < 0.6
    which = which or rng.choice(["ab", "ab", "a", "b", "ba"])
    for part in which:
        if part == "a":
            s.chan(ch, 0xA0, fnum & 0xFF)
        else:
            s.chan(ch, 0xB0, (0x20 if key else 0) | (block << 2) | (fnum >> 8) |
                   (rng.randrange(4) << 6 if rng.random() < 0.2 else 0))


def any_register(s):
    s.w(s.rng.randrange(0x200), s.rng.randrange(256))


def mode_switch(s):
    """A global switch right next to the writes of the channels it rewires."""
    rng = s.rng
    kind = rng.choice(["105", "104", "bd", "08"])
    if kind == "105":
        s.w(0x105, rng.choice([0, 1, 1, 3, 0xFE, 0xFF]))
    elif kind == "104":
        s.w(0x104, rng.choice([0, 0x3F, rng.randrange(256), rng.randrange(64)]))
    elif kind == "bd":
        s.w(0x0BD, rng.choice([0, 0x20, 0x3F, 0xE0, 0xFF, rng.randrange(256)]))
    else:
        s.w(0x008, rng.choice([0, 0x40, rng.randrange(256)]))


def near_switch(s):
    """A write a pair or rhythm channel cares about, to go beside a switch."""
    rng = s.rng
    ch = rng.choice(PAIR_CHANNELS + RHYTHM_CHANNELS)
    r = rng.random()
    if r < 0.45:
        frequency(s, ch)
    elif r < 0.7:
        s.chan(ch, 0xC0, rng.randrange(256))
    elif r < 0.85:
        s.op(ch, rng.randrange(2), 0xE0, rng.randrange(256))
    else:
        s.op(ch, rng.randrange(2), rng.choice([0x20, 0x40, 0x60, 0x80]), rng.randrange(256))


def one_write(s):
    rng = s.rng
    r = rng.random()
    if r < 0.25:
        any_register(s)
    elif r < 0.40:
        mode_switch(s)
    elif r < 0.70:
        near_switch(s)
    elif r < 0.85:
        frequency(s, rng.randrange(18))
    elif r < 0.92:
        voice(s, rng.randrange(18), rng.random() < 0.7)
    else:
        s.op(rng.randrange(18), rng.randrange(2), rng.choice([0x20, 0x40, 0x60, 0x80, 0xE0]),
             rng.randrange(256))


def tangle(s):
    """A switch with writes in the same frame and the frames either side of it."""
    rng = s.rng
    for _ in range(rng.randrange(1, 4)):
        near_switch(s)
    mode_switch(s)
    for _ in range(rng.randrange(0, 3)):
        if rng.random() < 0.5:
            s.tick += 1
        near_switch(s)
        if rng.random() < 0.4:
            mode_switch(s)


def hush(s):
    """Every key off with the F-numbers at 0 and a fast release, so that the whole chip comes to
    rest with its phases standing still; then, later, something wakes it."""
    rng = s.rng
    still = rng.random() < 0.7  # waves with no negative half: nothing at all comes out
    for ch in range(18):
        s.chan(ch, 0xA0, 0)
        s.chan(ch, 0xB0, rng.choice([0, 0, 0x1C, 0x03]) if rng.random() < 0.2 else 0)
        for k in (0, 1):
            s.op(ch, k, 0x80, 0x0F | (rng.randrange(16) << 4))
            if still:
                s.op(ch, k, 0xE0, rng.choice([1, 2, 3, 5]))
    if rng.random() < 0.8:
        s.w(0x0BD, rng.choice([0, 0xC0, 0x40, 0x80]))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("seed", type=int)
    parser.add_argument("--seconds", type=float, default=6.0)
    parser.add_argument("--rate", type=int, default=0,
                        help="ticks per second (default: one tick per frame)")
    args = parser.parse_args()
    rng = random.Random(args.seed * 7919 + args.rate)
    rate = args.rate or CHIP_RATE
    total = int(args.seconds * rate)
    s = Stream(rng)

    # A start that sounds more often than not: a mode, some voices keyed.
    if rng.random() < 0.75:
        s.w(0x105, 1)
    if rng.random() < 0.5:
        s.w(0x104, rng.randrange(64))
    for ch in rng.sample(range(18), rng.randrange(4, 19)):
        voice(s, ch, rng.random() < 0.85)
        frequency(s, ch, "ab")
    if rng.random() < 0.3:
        s.w(0x0BD, rng.randrange(256))

    # How this stream spends its time: each stream leans its own way.
    weights = [rng.random() for _ in range(5)]
    while True:
        episode = rng.choices(["burst", "quiet", "tangle", "steady", "every-frame", "hush"],
                              weights + [0.15])[0]
        if episode == "burst":
            for _ in range(rng.randrange(5, 150)):
                one_write(s)
                if args.rate == 0:
                    s.tick += rng.choice([0, 0, 1, 1, 1, 2])
        elif episode == "quiet":
            s.tick += rng.choice([rng.randrange(1, 64), rng.randrange(64, 3000),
                                  rng.randrange(3000, 60000)]) * rate // CHIP_RATE + 1
        elif episode == "hush":
            hush(s)
            s.tick += rng.randrange(2000, 30000) * rate // CHIP_RATE + 1
        elif episode == "tangle":
            tangle(s)
            s.tick += rng.randrange(0, 5)
        elif episode == "steady":
            s.tick += rng.randrange(1, 800) * rate // CHIP_RATE + 1
            one_write(s)
        else:
            # One register, or a few, rewritten on every tick for a while.
            regs = [rng.randrange(0x200) for _ in range(rng.randrange(1, 4))]
            if rng.random() < 0.6:
                regs[0] = rng.choice([0x104, 0x105, 0x0BD, 0x008, 0x0A0 + rng.randrange(9),
                                      0x0B0 + rng.randrange(9), 0x1A0 + rng.randrange(9),
                                      0x1B0 + rng.randrange(9), 0x0C0 + rng.randrange(9)])
            for _ in range(rng.randrange(4, 200)):
                for reg in regs:
                    s.w(reg, rng.randrange(256))
                s.tick += 1
        if s.tick >= total:
            break
    writes = [w for w in s.writes if w[0] < total]
    print("# adversarial register stream, seed %d" % args.seed)
    if args.rate:
        print("# rate %d ticks per second" % args.rate)
    print("# ticks %d" % total)
    if not args.rate:
        print("# frames %d" % total)
    for tick, reg, value in writes:
        print("%d %03x %02x" % (tick, reg, value))


if __name__ == "__main__":
    main()
