#!/usr/bin/env python3
"""Writes the benchmark logs in bench/streams/ from eighteen-channels.trace, as VGM files that
both our renderer and the reference read the same way: the trace twelve times over (60 s), the
same with every key bit of its B0 writes cleared (F-numbers set, nothing keyed: the state a tune
ends in), and 60 s of a chip nobody writes to (at rest from power-on).

    bench/make-streams.py [DIR]   (default: bench/streams)
"""
import os
import struct
import sys

SAMPLE_RATE = 44100
CHIP_RATE = 49716
REPEATS = 12


def read_trace(path):
    frames = 0
    writes = []
    with open(path) as f:
        for line in f:
            if line.startswith('# frames '):
                frames = int(line.split()[2])
            if line.startswith('#') or not line.strip():
                continue
            tick, reg, value = line.split()
            writes.append((int(tick), int(reg, 16), int(value, 16)))
    return frames, writes


def sample_of(frame):
    # The first 44100 Hz sample whose write takes effect from this frame.
    return (frame * SAMPLE_RATE + CHIP_RATE - 1) // CHIP_RATE


def vgm(writes, total):
    body = bytearray()
    now = 0
    for sample, reg, value in writes:
        wait = sample - now
        while wait > 0:
            step = min(wait, 0xFFFF)
            body += struct.pack('<BH', 0x61, step)
            wait -= step
        now = sample
        body += bytes([0x5F if reg & 0x100 else 0x5E, reg & 0xFF, value])
    wait = total - now
    while wait > 0:
        step = min(wait, 0xFFFF)
        body += struct.pack('<BH', 0x61, step)
        wait -= step
    body.append(0x66)
    header = bytearray(0x100)
    header[0:4] = b'Vgm '
    struct.pack_into('<I', header, 0x04, 0x100 + len(body) - 4)
    struct.pack_into('<I', header, 0x08, 0x151)
    struct.pack_into('<I', header, 0x18, total)
    struct.pack_into('<I', header, 0x34, 0x100 - 0x34)
    struct.pack_into('<I', header, 0x5C, 14318180)
    return bytes(header + body)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'streams')
    frames, writes = read_trace(os.path.join(here, 'streams', 'eighteen-channels.trace'))
    length = sample_of(frames)
    total = length * REPEATS
    repeated = [(r * length + sample_of(t), reg, value)
                for r in range(REPEATS) for t, reg, value in writes]
    unkeyed = [(s, reg, value & ~0x20 if (reg & 0xF0) == 0xB0 and reg != 0xBD else value)
               for s, reg, value in repeated]
    for name, stream in (('eighteen-channels-60s.vgm', repeated),
                         ('eighteen-channels-unkeyed-60s.vgm', unkeyed),
                         ('at-rest-60s.vgm', [])):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(vgm(stream, total))


if __name__ == '__main__':
    main()
