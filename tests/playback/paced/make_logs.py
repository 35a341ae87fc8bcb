#!/usr/bin/env python3
"""Writes the two register logs of this folder: notes on six channels of both banks, struck
again every quarter second by a key release and key set at one and the same moment, and bursts
of writes that the logs put on a single moment. Run from anywhere; writes beside itself."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))

# (channel register offset, bank) for six channels; decaying sines on each.
CHANNELS = [(0, 0), (1, 0), (2, 0), (0, 0x100), (4, 0x100), (8, 0x100)]
SLOTS = [0, 1, 2, 8, 9, 10, 16, 17, 18]  # first-operator offset of channels 0..8
FNUMS = [0x158, 0x181, 0x1B0, 0x204, 0x240, 0x287]


def voice(channel, bank):
    """A sine carrier that decays, under a silent modulator."""
    op = SLOTS[channel]
    return [(bank | (0x20 + op), 0x01), (bank | (0x23 + op), 0x01),
            (bank | (0x40 + op), 0x3F), (bank | (0x43 + op), 0x04),
            (bank | (0x60 + op), 0xF0), (bank | (0x63 + op), 0xF4),
            (bank | (0x80 + op), 0xFF), (bank | (0x83 + op), 0xF5),
            (bank | (0xC0 + channel), 0x31)]


def key_on(channel, bank, index):
    return (bank | (0xB0 + channel), 0x20 | (4 << 2) | (FNUMS[index] >> 8))


def events():
    """(time in ms, [writes]) in order; every group's writes share one moment."""
    out = [(0, [(0x105, 0x01), (0x104, 0x00)])]
    setup = []
    for index, (channel, bank) in enumerate(CHANNELS):
        setup += voice(channel, bank)
    out.append((0, setup))
    for beat in range(16):
        t = 20 + 250 * beat
        group = []
        for index, (channel, bank) in enumerate(CHANNELS):
            if (beat + index) % 3 == 0 or beat == 0:
                # Released and set again at once, with the pitch between on odd beats.
                group += [(bank | (0xB0 + channel), 0x10 | (FNUMS[index] >> 8))]
                if beat % 2:
                    group += [(bank | (0xA0 + channel), FNUMS[index] & 0xFF)]
                group += [key_on(channel, bank, index)]
        out.append((t, group))
    out.append((4100, [(0x0BD, 0xC0), (0x0BD, 0x00)]))
    return out, 4200


def vgm():
    cmds = bytearray()
    samples = 0
    evs, end_ms = events()
    for ms, writes in evs:
        target = ms * 441 // 10
        while samples < target:
            step = min(target - samples, 65535)
            cmds += bytes([0x61]) + struct.pack('<H', step)
            samples += step
        for reg, value in writes:
            cmds += bytes([0x5F if reg & 0x100 else 0x5E, reg & 0xFF, value])
    target = end_ms * 441 // 10
    cmds += bytes([0x61]) + struct.pack('<H', target - samples)
    samples = target
    cmds += bytes([0x66])
    header = bytearray(0x100)
    header[0:4] = b'Vgm '
    struct.pack_into('<I', header, 0x08, 0x171)
    struct.pack_into('<I', header, 0x18, samples)
    struct.pack_into('<I', header, 0x34, 0x100 - 0x34)
    struct.pack_into('<I', header, 0x5C, 14318180)
    data = header + cmds
    struct.pack_into('<I', data, 0x04, len(data) - 4)
    return bytes(data)


def dro():
    evs, end_ms = events()
    regs = []
    for _, writes in evs:
        for reg, _ in writes:
            if reg & 0xFF not in regs:
                regs.append(reg & 0xFF)
    short_delay, long_delay = len(regs), len(regs) + 1
    pairs = bytearray()
    now = 0
    for ms, writes in evs:
        left = ms - now
        while left >= 256:
            units = min(left // 256, 256)
            pairs += bytes([long_delay, units - 1])
            left -= units * 256
        if left:
            pairs += bytes([short_delay, left - 1])
        now = ms
        for reg, value in writes:
            pairs += bytes([regs.index(reg & 0xFF) | (0x80 if reg & 0x100 else 0), value])
    left = end_ms - now
    while left >= 256:
        units = min(left // 256, 256)
        pairs += bytes([long_delay, units - 1])
        left -= units * 256
    if left:
        pairs += bytes([short_delay, left - 1])
    head = b'DBRAWOPL' + struct.pack('<HHII', 2, 0, len(pairs) // 2, end_ms)
    head += bytes([2, 0, 0, short_delay, long_delay, len(regs)]) + bytes(regs)
    return head + bytes(pairs)


with open(os.path.join(here, 'restrikes.vgm'), 'wb') as f:
    f.write(vgm())
with open(os.path.join(here, 'restrikes.dro'), 'wb') as f:
    f.write(dro())
