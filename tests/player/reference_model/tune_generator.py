#!/usr/bin/env python3
"""Seeded random tune images for differential testing of the player.

Each image is built from a plan: which instruments exist (every algorithm, with and without an
instrument riff, two- and four-operator voices), which channel riffs and patterns exist, and an
order list that also names patterns the tune lacks and holds jump markers. Pattern entries,
channel-riff entries and instrument-riff entries are then drawn from the same entry generator,
so every command reaches the player from every source, together with notes, key-offs, the note
byte's reuse bit, instrument changes and riff starts.

Every image keeps to the format: complete header, instrument numbers 1..127, riff identities
with channel 1..9 and riff number 0..9, non-empty blocks of whole line records with strictly
increasing line numbers, one entry per channel-riff record. Besides what plays, images also
hold what the format allows and the player never hears: line records numbered 64..127 after a
block's lines 0..63, bytes after a block's last line record, and bytes after the riff list's
terminator. Inside that structure the values are free, including the ones whose outcome the
player fixes by its own choice (marked below).

    python3 tune_generator.py --seed 7 --count 3 --out DIR    writes DIR/tune-7-0.bin ...
"""

import argparse
import os
import random
import sys

VERSION = 0x21
MAX_LINE = 63
MAX_LINE_NUMBER = 127  # the line byte's 7 bits; records past MAX_LINE never play

# Commands that act, and a handful that do not, so that "any other" is exercised as well.
ACTIVE_COMMANDS = (1, 2, 3, 5, 10, 12, 13, 15, 18, 22, 27, 29, 30, 31)
INERT_COMMANDS = (4, 6, 7, 8, 9, 11, 14, 16, 17, 19, 20, 21, 23, 24, 25, 26, 28, 32, 64, 100, 255)


def word(value):
    return bytes((value & 0xFF, value >> 8))


class Entry:
    """One channel entry before encoding."""

    def __init__(self, column, note=None, instrument=None, command=None, last=False):
        self.column = column
        self.note = note  # note byte or None
        self.instrument = instrument  # instrument byte or None
        self.command = command  # (command, parameter) or None
        self.last = last

    def encode(self):
        channel_byte = self.column & 0x0F
        data = bytearray()
        if self.note is not None:
            channel_byte |= 0x40
            data.append(self.note)
        if self.instrument is not None:
            channel_byte |= 0x20
            data.append(self.instrument)
        if self.command is not None:
            channel_byte |= 0x10
            data.extend(self.command)
        if self.last:
            channel_byte |= 0x80
        return bytes((channel_byte,)) + bytes(data)


def encode_block(records, unheard=b""):
    """records: [(line, [Entry, ...]), ...] in increasing line order, at least one; `unheard`
    follows the last record."""
    assert records, "a block needs at least one line record"
    out = bytearray()
    previous = -1
    for index, (line, entries) in enumerate(records):
        assert previous < line <= MAX_LINE_NUMBER and entries
        previous = line
        out.append(line | (0x80 if index == len(records) - 1 else 0))
        for entry in entries:
            out.extend(entry.encode())
    out.extend(unheard)
    assert len(out) <= 32767
    return bytes(out)


class Instrument:
    def __init__(self, number, algorithm, riff_speed, has_riff):
        self.number = number
        self.algorithm = algorithm
        self.riff_speed = riff_speed
        self.has_riff = has_riff


class TuneGenerator:
    def __init__(self, rng):
        self.rng = rng
        self.instruments = []
        self.riff_identities = []  # (riff number, channel number)
        self.pattern_numbers = []
        # A sprint races through a long order list: one pattern jumps to its last line at once,
        # so every position lasts a line, and positions beyond 127 are reached.
        self.sprint = False
        self.sprint_pattern = None

    # ---- the plan --------------------------------------------------------------------------

    def generate(self):
        rng = self.rng
        self._plan()
        out = bytearray(rng.randrange(256) for _ in range(16))
        out.append(VERSION)
        out.extend(self._header())
        out.extend(self._instrument_records())
        out.extend(self._order_list())
        out.extend(self._pattern_blocks())
        out.extend(self._riff_blocks())
        if rng.random() < 0.15:
            out.extend(self._junk())  # bytes after the last block, which nothing reads
        return bytes(out)

    # ---- what is never heard ---------------------------------------------------------------

    def _junk(self):
        rng = self.rng
        return bytes(rng.randrange(256) for _ in range(rng.randint(1, 6)))

    def _unheard(self, records, entry_of):
        """Records for lines 64..127 after `records`, and bytes after the block's last record,
        each now and then. The block ends after line 63 before either can play, except in a
        riff whose line 63 sets its speed: that keeps it running into line 64."""
        rng = self.rng
        if rng.random() < 0.15:
            first = max(MAX_LINE + 1, records[-1][0] + 1)
            for line in sorted(rng.sample(range(first, MAX_LINE_NUMBER + 1), rng.randint(1, 2))):
                records.append((line, entry_of()))
        return self._junk() if rng.random() < 0.15 else b""

    def _plan(self):
        rng = self.rng
        numbers = rng.sample(range(1, 128), rng.randint(8, 14))
        for index, number in enumerate(numbers):
            # The first eight cover every algorithm; the rest are drawn, mostly chip voices.
            if index < 8:
                algorithm = index
            else:
                algorithm = rng.choice((0, 1, 2, 3, 4, 5, 6, 6, 2, 3, 7))
            has_riff = algorithm != 7 and rng.random() < 0.45
            riff_speed = rng.choice((0, 1, 1, 2, 2, 3, 4, 5, 8, 15)) if has_riff else 0
            if algorithm == 7 and rng.random() < 0.3:
                # An algorithm-7 record may still carry a riff; its speed stays whatever the slot
                # held before.
                has_riff = True
            self.instruments.append(Instrument(number, algorithm, riff_speed, has_riff))
        rng.shuffle(self.instruments)
        identities = set()
        for _ in range(rng.randint(0, 9)):
            identities.add((rng.randrange(10), rng.randint(1, 9)))
        self.riff_identities = sorted(identities)
        self.pattern_numbers = rng.sample(range(100), rng.randint(1, 6))
        self.sprint = rng.random() < 0.06
        if self.sprint:
            self.sprint_pattern = self.pattern_numbers[0]

    def _header(self):
        rng = self.rng
        # Deliberately chosen behaviour: speed 0 lets the countdown wrap, 256 ticks a line;
        # keep it rare so that tunes still move.
        if self.sprint:
            speed = rng.choice((1, 2))
        elif rng.random() > 0.03:
            speed = rng.choice((1, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 9, 31))
        else:
            speed = 0
        flags = speed
        if rng.random() < 0.6:
            flags |= 0x20
        if rng.random() < 0.2:
            flags |= 0x40
        if rng.random() < 0.2:
            flags |= 0x80
        out = bytearray((flags,))
        if flags & 0x20:
            out.extend(word(rng.randrange(0, 16384)))
        out.extend(rng.randint(1, 255) for _ in range(rng.randint(0, 12)))
        out.append(0)
        return bytes(out)

    # ---- instruments -----------------------------------------------------------------------

    def _instrument_records(self):
        rng = self.rng
        out = bytearray()
        records = list(self.instruments)
        # A later record for the same number overrides the earlier one field by field; one of
        # algorithm 7 leaves the earlier voice parameters in the slot.
        for instrument in rng.sample(self.instruments, min(2, len(self.instruments))):
            if rng.random() < 0.3:
                algorithm = rng.choice((instrument.algorithm, 7, rng.randrange(7)))
                has_riff = rng.random() < 0.45
                riff_speed = rng.randrange(16) if has_riff and algorithm != 7 else 0
                records.append(Instrument(instrument.number, algorithm, riff_speed, has_riff))
        for instrument in records:
            out.extend(self._instrument_record(instrument))
        out.append(0)
        return bytes(out)

    def _instrument_record(self, instrument):
        rng = self.rng
        out = bytearray((instrument.number,))
        name = bytes(rng.randrange(256) for _ in range(rng.randint(0, 6)))
        out.append(len(name))
        out.extend(name)
        voice = instrument.algorithm | (rng.randrange(4) << 3) | (rng.randrange(4) << 5)
        if instrument.has_riff:
            voice |= 0x80
        out.append(voice)
        if instrument.algorithm < 7:
            # Feedback nibbles above 7 and volumes above 64 reach the registers unmasked.
            feedback_high = rng.randrange(16) if rng.random() < 0.1 else rng.randrange(8)
            feedback = rng.randrange(8) | (feedback_high << 4)
            detune = rng.choice((0, 0, 1, 2, 3, 5, 8, 15))
            volume = rng.choice((64, 64, 48, 32, 63, 1, 0)) if rng.random() > 0.05 else 200
            out.extend((feedback, (detune << 4) | instrument.riff_speed, volume))
            for _ in range(4):
                out.extend(self._operator_image())
        else:
            out.extend(rng.randrange(256) for _ in range(6))
        if instrument.has_riff:
            records = self._riff_records(instrument_riff=True, owner=instrument)
            unheard = self._unheard(records, lambda: self._unheard_entries("instrument riff"))
            riff = encode_block(records, unheard)
            out.extend(word(len(riff)))
            out.extend(riff)
        return bytes(out)

    def _operator_image(self):
        rng = self.rng
        return bytes((rng.randrange(256), rng.randrange(256), rng.randrange(256),
                      rng.randrange(256), rng.randrange(8)))

    # ---- order list and blocks -------------------------------------------------------------

    def _order_list(self):
        rng = self.rng
        if not self.sprint and rng.random() < 0.06:
            # Deliberately chosen behaviour: an empty order list plays silence at position 0.
            return bytes((0,))
        if self.sprint:
            count, jump_chance, other_chance = rng.randint(100, 255), 0.01, 0.05
        else:
            count, jump_chance, other_chance = rng.randint(1, 12), 0.17, 1.0
        entries = []
        for _ in range(count):
            roll = rng.random()
            if roll < jump_chance:
                if count < 128 and rng.random() < 0.25:
                    # Deliberately chosen behaviour: a jump beyond the list lands on position 0.
                    entries.append(0x80 | rng.randint(count, 127))
                else:
                    entries.append(0x80 | rng.randrange(min(count, 128)))
            elif rng.random() >= other_chance:
                entries.append(self.sprint_pattern)
            elif roll < 0.8:
                entries.append(rng.choice(self.pattern_numbers))
            elif roll < 0.92:
                entries.append(rng.randrange(100))  # often a pattern the tune lacks
            else:
                # Deliberately chosen behaviour: pattern numbers 100..127 play as missing.
                entries.append(rng.randint(100, 127))
        return bytes([count] + entries)

    def _pattern_blocks(self):
        rng = self.rng
        out = bytearray()
        numbers = list(self.pattern_numbers)
        if rng.random() < 0.2:
            numbers.append(rng.choice(self.pattern_numbers))  # a later block replaces
        for number in numbers:
            records = (self._sprint_records() if number == self.sprint_pattern
                       else self._pattern_records())
            unheard = self._unheard(records, lambda: self._unheard_entries("pattern"))
            block = encode_block(records, unheard)
            out.append(number)
            out.extend(word(len(block)))
            out.extend(block)
        out.append(rng.randint(100, 255))
        return bytes(out)

    def _riff_blocks(self):
        rng = self.rng
        out = bytearray()
        identities = list(self.riff_identities)
        if identities and rng.random() < 0.2:
            identities.append(rng.choice(identities))
        for riff_number, channel in identities:
            records = self._riff_records(instrument_riff=False,
                                         own_parameter=10 * riff_number + channel)
            unheard = self._unheard(records, lambda: self._unheard_entries("channel riff"))
            block = encode_block(records, unheard)
            out.append((riff_number << 4) | channel)
            out.extend(word(len(block)))
            out.extend(block)
        out.append(rng.choice((0xA1, 0x3A, 0xFF, 0xF0, 0x0F, 0xAA)))
        return bytes(out)

    def _unheard_entries(self, source):
        rng = self.rng
        count = 1 if source == "channel riff" else rng.randint(1, 3)
        entries = [self._entry(rng.randrange(16), source) for _ in range(count)]
        entries[-1].last = True
        return entries

    def _line_numbers(self, density):
        rng = self.rng
        lines = [line for line in range(MAX_LINE + 1) if rng.random() < density]
        if not lines:
            lines = [rng.randrange(MAX_LINE + 1)]
        return lines

    def _pattern_records(self):
        rng = self.rng
        density = rng.choice((0.08, 0.2, 0.35, 0.6))
        records = []
        for line in self._line_numbers(density):
            entries = []
            for _ in range(rng.choice((1, 1, 2, 2, 3, 4))):
                if rng.random() < 0.04:
                    # Deliberately chosen behaviour: channels 9..15 are decoded and not played.
                    column = rng.randint(9, 15)
                else:
                    column = rng.randrange(9)
                entries.append(self._entry(column, "pattern"))
            entries[-1].last = True
            records.append((line, entries))
        return records

    def _sprint_records(self):
        # Line 0 jumps to line 63 of the next pattern, where this record plays again at once.
        rng = self.rng
        entries = [self._entry(rng.randrange(9), "pattern") for _ in range(rng.randint(0, 2))]
        entries.append(Entry(rng.randrange(9), note=self._note_byte(), command=(13, 63)))
        entries[-1].last = True
        return [(0, entries)]

    def _riff_records(self, instrument_riff, owner=None, own_parameter=None):
        rng = self.rng
        density = rng.choice((0.1, 0.25, 0.5, 0.9))
        lines = self._line_numbers(density)
        if rng.random() < 0.3:
            lines = lines[:rng.randint(1, 4)]  # a short riff that starts over through a jump
        source = "instrument riff" if instrument_riff else "channel riff"
        records = []
        for index, line in enumerate(lines):
            if instrument_riff:
                entries = [self._entry(rng.randrange(16), source, owner=owner)
                           for _ in range(rng.choice((1, 1, 2, 3)))]
            else:
                entries = [self._entry(rng.randrange(16), source, own_parameter=own_parameter)]
            if rng.random() < 0.12:
                # A riff jump; on a non-first entry of an instrument-riff record it is ignored.
                target = rng.randrange(64) if rng.random() < 0.8 else rng.randint(64, 255)
                jump = Entry(rng.randrange(16), command=(13, target))
                if not instrument_riff:
                    entries = [jump]
                elif rng.random() < 0.4:
                    entries.append(jump)
                else:
                    entries.insert(0, jump)
            if index == 0 and own_parameter is not None and rng.random() < 0.15:
                # The riff starts itself again from its first line: nesting up to the limit.
                # Deliberately chosen behaviour: a riff set up again by its own entry keeps the
                # position and line of that new start.
                entries = [Entry(rng.randrange(16), command=(rng.choice((27, 29)), own_parameter),
                                 note=self._note_byte())]
            for entry in entries:
                entry.last = False
            if instrument_riff or rng.random() < 0.5:
                entries[-1].last = True
            records.append((line, entries))
        return records

    # ---- entries ---------------------------------------------------------------------------

    def _note_byte(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.75:
            note = rng.randint(1, 12)
        elif roll < 0.88:
            note = 15
        elif roll < 0.95:
            note = 0
        else:
            # Deliberately chosen behaviour: notes 13 and 14 sound an octave above notes 1 and 2.
            note = rng.choice((13, 14))
        octave = rng.choice((0, 1, 2, 3, 3, 4, 4, 5, 6, 7))
        reuse = 0x80 if rng.random() < 0.25 else 0
        return reuse | (octave << 4) | note

    def _instrument_byte(self, owner):
        rng = self.rng
        roll = rng.random()
        if owner is not None and roll < 0.25:
            return owner.number  # an instrument riff naming its own instrument
        if roll < 0.85:
            # From an instrument riff, another instrument with a riff restarts the same riff
            # state from inside its line step (deliberately chosen behaviour, as for channel
            # riffs that start themselves).
            return rng.choice(self.instruments).number
        if roll < 0.92:
            return rng.randint(1, 127)  # often a slot the tune does not define
        if roll < 0.96:
            return 0
        # Deliberately chosen behaviour: instrument bytes 128..255 count as no instrument.
        return rng.randint(128, 255)

    def _riff_parameter(self, own_parameter):
        rng = self.rng
        roll = rng.random()
        if own_parameter is not None and roll < 0.15:
            return own_parameter
        if self.riff_identities and roll < 0.75:
            riff_number, channel = rng.choice(self.riff_identities)
            return 10 * riff_number + channel
        if roll < 0.85:
            return 10 * rng.randrange(26)  # channel number 0 stops the riff
        if roll < 0.93:
            return rng.randrange(100)
        # Deliberately chosen behaviour: parameters of 100 and more stop the riff.
        return rng.randint(100, 255)

    def _parameter(self, command, source, own_parameter):
        rng = self.rng
        if command in (1, 2):
            return rng.choice((rng.randint(1, 24), rng.randint(1, 24), rng.randint(25, 127),
                               rng.randint(128, 255), 0, 128))
        if command == 3:
            return rng.choice((rng.randint(1, 60), rng.randint(1, 60), 0, rng.randint(61, 127),
                               rng.randint(128, 255)))
        if command in (5, 10):
            # Deliberately chosen behaviour: a slide past 0 or 64, even past 255, stops there.
            return rng.choice((rng.randint(0, 49), rng.randint(50, 127), rng.randint(128, 255),
                               49, 50, 114))
        if command == 12:
            return rng.choice((rng.randint(0, 64), rng.randint(0, 64), 64, 0,
                               rng.randint(65, 255)))
        if command == 13:
            return rng.randrange(64) if rng.random() < 0.85 else rng.randint(64, 255)
        if command == 15:
            if source == "pattern":
                return rng.choice((1, 2, 2, 3, 4, 5, 6, 6, 8)) if rng.random() > 0.01 else 0
            return rng.choice((0, 1, 1, 2, 3, 4, 6, 9))
        if command in (27, 29):
            return self._riff_parameter(own_parameter)
        if command == 30:
            return rng.choice((rng.randrange(30), rng.randrange(256)))
        return rng.randrange(256)

    def _command(self, source, own_parameter):
        rng = self.rng
        roll = rng.random()
        if roll < 0.3:
            return None
        if roll < 0.9:
            command = rng.choice(ACTIVE_COMMANDS)
        elif roll < 0.97:
            command = rng.choice(INERT_COMMANDS)
        else:
            command = 0
        if command == 13 and source == "pattern" and rng.random() < 0.5:
            command = rng.choice(ACTIVE_COMMANDS)  # keep patterns from jumping every few lines
        return (command, self._parameter(command, source, own_parameter))

    def _entry(self, column, source, owner=None, own_parameter=None):
        rng = self.rng
        if rng.random() < 0.04:
            return Entry(column)  # a channel byte alone
        note = self._note_byte() if rng.random() < 0.65 else None
        instrument_chance = 0.5 if source == "pattern" else 0.25
        instrument = self._instrument_byte(owner) if rng.random() < instrument_chance else None
        command = self._command(source, own_parameter)
        return Entry(column, note, instrument, command)


def tune_seed(seed, index):
    """The seed of tune `index` of a run with `seed`; one tune can be rebuilt on its own."""
    return seed * 1_000_003 + index


def generate_tune(seed, index):
    return TuneGenerator(random.Random(tune_seed(seed, index))).generate()


def main(argv):
    parser = argparse.ArgumentParser(description="Write seeded random tune images.")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=1)
    parser.add_argument("--out", required=True, help="directory for the images")
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    for index in range(args.count):
        path = os.path.join(args.out, "tune-%d-%d.bin" % (args.seed, index))
        with open(path, "wb") as handle:
            handle.write(generate_tune(args.seed, index))
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
