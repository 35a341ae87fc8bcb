#!/usr/bin/env python3
"""Prints a random OPL3 register stream as a text trace at one tick per frame (see
register_trace.h), touching every feature of the chip: both banks, OPL2 and OPL3 mode and the
switches between them, 4-op pairs, rhythm mode, every register group, ignored registers, and
writes spaced from none to many thousand frames apart. The same seed gives the same stream."""

import argparse
import random

OFFSETS = [0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
           0x10, 0x11, 0x12, 0x13, 0x14, 0x15]
IGNORED = [0x001, 0x002, 0x003, 0x004, 0x101, 0x102, 0x103, 0x108, 0x106, 0x107,
           0x026, 0x027, 0x02E, 0x02F, 0x036, 0x03F, 0x146, 0x0A9, 0x0AF, 0x0B9, 0x0BC,
           0x0BE, 0x0C9, 0x0CF, 0x0D0, 0x0F7, 0x1BD, 0x1B9, 0x1C9, 0x000, 0x100, 0x0FF]


def slot_value(rng, group):
    if group == 0x20:
        return rng.randrange(256)
    if group == 0x40:
        # Mostly loud enough to hear, sometimes far down.
        tl = rng.choice([0, 0, 4, 8, 12, 16, 20, 24, 32, 40, 63, rng.randrange(64)])
        return (rng.randrange(4) << 6) | tl
    if group == 0x60:
        return (rng.choice([15, 15, 14, 12, 10, 8, 6, 4, 2, 1, 0, rng.randrange(16)]) << 4) | \
            rng.randrange(16)
    if group == 0x80:
        return rng.randrange(256)
    return rng.randrange(256)  # E0: the chip keeps 2 or 3 bits


def gap(rng):
    r = rng.random()
    if r < 0.35:
        return 0
    if r < 0.55:
        return rng.randrange(1, 12)
    if r < 0.93:
        return rng.randrange(12, 2500)
    return rng.randrange(2500, 25000)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("seed", type=int)
    parser.add_argument("--seconds", type=float, default=8.0)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    total = int(args.seconds * 49716)
    writes = []
    frame = 0

    def put(reg, value):
        writes.append((frame, reg, value))

    if rng.random() < 0.8:
        put(0x105, 0x01)
    # A start on every channel, so that something sounds from early on.
    for bank in (0x000, 0x100):
        for off in OFFSETS:
            for group in (0x20, 0x40, 0x60, 0x80, 0xE0):
                put(bank | group | off, slot_value(rng, group))
        for ch in range(9):
            put(bank | 0xC0 | ch, rng.randrange(256))
            put(bank | 0xA0 | ch, rng.randrange(256))
            put(bank | 0xB0 | ch, rng.randrange(64))
    kinds = (["slot"] * 40 + ["freq"] * 25 + ["conn"] * 6 + ["rhythm"] * 5 + ["pairs"] * 3 +
             ["mode"] * 1 + ["nts"] * 1 + ["ignored"] * 2)
    while True:
        frame += gap(rng)
        if frame >= total:
            break
        kind = rng.choice(kinds)
        bank = rng.choice((0x000, 0x100))
        if kind == "slot":
            group = rng.choice((0x20, 0x40, 0x60, 0x80, 0xE0))
            put(bank | group | rng.choice(OFFSETS), slot_value(rng, group))
        elif kind == "freq":
            ch = rng.randrange(9)
            if rng.random() < 0.5:
                put(bank | 0xA0 | ch, rng.randrange(256))
            put(bank | 0xB0 | ch, rng.randrange(64))
        elif kind == "conn":
            put(bank | 0xC0 | rng.randrange(9), rng.randrange(256))
        elif kind == "rhythm":
            put(0x0BD, rng.randrange(256))
        elif kind == "pairs":
            put(0x104, rng.randrange(256))
        elif kind == "mode":
            put(0x105, rng.choice((0x00, 0x01, 0x01, 0x03, 0xFE)))
        elif kind == "nts":
            put(0x008, rng.randrange(256))
        else:
            put(rng.choice(IGNORED), rng.randrange(256))
    print("# random register stream, seed %d" % args.seed)
    print("# frames %d" % total)
    for f, reg, value in writes:
        print("%d %03x %02x" % (f, reg, value))


if __name__ == "__main__":
    main()
