#!/usr/bin/env python3
"""Reads a register trace (`fmtune trace [IMAGE] --ticks N`) and shows what the tune plays.

The notes come from the frequency and key-on registers of each player channel's second half:
f = F-number * 49716 / 2^(20 - block). Times are placed on order positions and lines assuming a
constant number of ticks per line (--speed) and 64 lines per position, which is exact up to the
first speed command.

  trace_notes.py TRACE [--speed 6] [--rate 52] [--notes] [--tonal 0,1,2,3,4,5]

prints, per order position, the pitch classes that sound (weighted by duration), the notes per
second of each channel and the clashing intervals (minor seconds, major sevenths) between tonal
channels at line starts; then each channel's range and the first tick whose tick reported the
tune repeated. --notes lists every note.
"""
import argparse
import collections
import math

SECOND_HALF = [0x003, 0x004, 0x005, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108]
NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']


def note_name(midi):
    return f"{NAMES[midi % 12]}{midi // 12 - 1}"


def frequency(fnum, block):
    return fnum * 49716 / 2 ** (20 - block)


def to_midi(freq):
    return int(round(69 + 12 * math.log2(freq / 440.0)))


def read_trace(path):
    """Yields (tick, register, value) for writes and (tick, None, repeated) for tick ends."""
    with open(path) as trace:
        for line in trace:
            parts = line.split()
            if len(parts) != 3:
                continue
            if parts[1] == 'end':
                yield int(parts[0]), None, parts[2] == '1'
            else:
                yield int(parts[0]), int(parts[1], 16), int(parts[2], 16)


def collect(path):
    shadow = {}
    sounding = {}  # channel -> [start tick, midi]
    notes = collections.defaultdict(list)  # channel -> [(start, end, midi, attacked)]
    first_repeat = None
    last_tick = 0
    half_to_channel = {offset: channel for channel, offset in enumerate(SECOND_HALF)}

    def close(channel, tick):
        if channel in sounding:
            start, midi, attacked = sounding.pop(channel)
            notes[channel].append((start, tick, midi, attacked))

    for tick, register, value in read_trace(path):
        last_tick = tick
        if register is None:
            if value and first_repeat is None:
                first_repeat = tick
            continue
        old = shadow.get(register, 0)
        shadow[register] = value
        offset = register - (register & 0x1F0) + (register & 0x100)
        group = register & 0x0F0
        if group != 0xB0 or offset not in half_to_channel:
            continue
        channel = half_to_channel[offset]
        keyed = value & 0x20
        fnum = shadow.get(0xA0 + offset, 0) | (value & 3) << 8
        block = (value >> 2) & 7
        midi = to_midi(frequency(fnum, block)) if fnum else None
        if not keyed:
            close(channel, tick)
        elif not (old & 0x20) or channel not in sounding:
            close(channel, tick)
            sounding[channel] = [tick, midi, True]
        elif midi != sounding[channel][1]:
            close(channel, tick)  # a legato step or a slide: same key, new pitch
            sounding[channel] = [tick, midi, False]
    for channel in list(sounding):
        close(channel, last_tick + 1)
    return notes, first_repeat, last_tick


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('trace')
    parser.add_argument('--speed', type=int, default=6)
    parser.add_argument('--rate', type=float, default=52.0)
    parser.add_argument('--notes', action='store_true')
    parser.add_argument('--tonal', default='0,1,2,3,4,5')
    parser.add_argument('--clashes', action='store_true', help='list every clash found')
    args = parser.parse_args()
    tonal = [int(c) for c in args.tonal.split(',')]
    notes, first_repeat, last_tick = collect(args.trace)
    ticks_per_position = args.speed * 64

    def place(tick):
        line = (tick - 1) // args.speed
        return line // 64, line % 64

    if args.notes:
        for channel in sorted(notes):
            for start, end, midi, attacked in notes[channel]:
                position, line = place(start)
                print(f"ch{channel} tick {start:6d} pos {position:2d} line {line:02X} "
                      f"{note_name(midi) if midi else '?':4s} {end - start:4d} ticks"
                      f"{'' if attacked else ' (legato/slide)'}")

    positions = (last_tick - 1) // ticks_per_position + 1
    print("position  pitch classes (tonal channels, by sounding time)       notes/s per channel 0..8"
          "         clashes")
    for position in range(positions):
        lo = 1 + position * ticks_per_position
        hi = lo + ticks_per_position
        weight = collections.Counter()
        for channel in tonal:
            for start, end, midi, _ in notes[channel]:
                overlap = min(end, hi) - max(start, lo)
                if overlap > 0 and midi is not None:
                    weight[midi % 12] += overlap
        total = sum(weight.values()) or 1
        classes = ' '.join(f"{NAMES[pc]}{100 * w // total}" for pc, w in weight.most_common(8))
        density = []
        for channel in range(9):
            count = sum(1 for start, _, _, attacked in notes[channel] if lo <= start < hi and attacked)
            density.append(f"{count * args.rate / ticks_per_position:4.1f}")
        clashes = 0
        for tick in range(lo, hi, args.speed):
            pitches = []
            for channel in tonal:
                for start, end, midi, _ in notes[channel]:
                    if start <= tick < end and midi is not None:
                        pitches.append((channel, midi))
            for i in range(len(pitches)):
                for k in range(i + 1, len(pitches)):
                    if abs(pitches[i][1] - pitches[k][1]) % 12 in (1, 11):
                        clashes += 1
                        if args.clashes:
                            line = (tick - 1) // args.speed % 64
                            print(f"  clash pos {position} line {line:02X}: ch{pitches[i][0]} "
                                  f"{note_name(pitches[i][1])} against ch{pitches[k][0]} "
                                  f"{note_name(pitches[k][1])}")
        print(f"{position:8d}  {classes:56s} {' '.join(density)}  {clashes}")

    print("\nchannel  range           notes")
    for channel in range(9):
        pitches = [midi for _, _, midi, _ in notes[channel] if midi is not None]
        if pitches:
            print(f"{channel:7d}  {note_name(min(pitches)):>4s} .. {note_name(max(pitches)):<5s}  "
                  f"{sum(1 for n in notes[channel] if n[3])}")
    if first_repeat is not None:
        print(f"\nfirst repeat on tick {first_repeat} ({first_repeat / args.rate:.1f} s)")
    else:
        print(f"\nno repeat within {last_tick} ticks")


if __name__ == '__main__':
    main()
