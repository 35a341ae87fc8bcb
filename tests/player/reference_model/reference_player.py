#!/usr/bin/env python3
"""An independent model of the tune player, written for differential testing.

It loads a tune image and produces the same register trace as `fmtune trace IMAGE --ticks N`:
every write of `load` as "0 RRR VV", then for each tick t its writes as "t RRR VV" followed by
"t end B". Nothing here is shared with the C++ player; the point is a second, separate reading
of how the player behaves, so that a fault in either shows up as a difference in the traces.

Every field keeps the width the player gives it: unsigned fields are masked on every store and
signed bytes go through `i8`, so 8-bit counters wrap and parameters read as signed bytes turn
negative exactly where the player's do.
"""

import argparse
import sys

# Note source of an entry handed to execute_note.
PATTERN = 0
CHANNEL_RIFF = 1
INSTRUMENT_RIFF = 2

KEY_ON_PENDING = 0x01
KEY_OFF_PENDING = 0x02
KEYED_ON = 0x04

FIRST_HALF_OFFSET = (0x000, 0x001, 0x002, 0x100, 0x101, 0x102, 0x006, 0x007, 0x008)
SECOND_HALF_OFFSET = (0x003, 0x004, 0x005, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108)
OPERATOR_OFFSETS = (
    (0x00B, 0x008, 0x003, 0x000),
    (0x00C, 0x009, 0x004, 0x001),
    (0x00D, 0x00A, 0x005, 0x002),
    (0x10B, 0x108, 0x103, 0x100),
    (0x10C, 0x109, 0x104, 0x101),
    (0x10D, 0x10A, 0x105, 0x102),
    (0x113, 0x110, 0x013, 0x010),
    (0x114, 0x111, 0x014, 0x011),
    (0x115, 0x112, 0x015, 0x012),
)
NOTE_FREQUENCIES = (363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686)
CARRIER_MASK = (
    (1, 0, 0, 0),
    (1, 1, 0, 0),
    (1, 0, 0, 0),
    (1, 0, 0, 1),
    (1, 0, 1, 0),
    (1, 0, 1, 1),
    (1, 1, 1, 1),
    (0, 0, 0, 0),
)
SILENT_OPERATOR = (0x00, 0x3F, 0x00, 0xF0, 0x00)
# Bytes after a channel byte, by its bits 4..6.
ENTRY_SIZE = (0, 2, 1, 3, 1, 3, 2, 4)

FREQUENCY_LOW = 342
FREQUENCY_HIGH = 686
OCTAVE_STEP = 344

DEPTH_LIMIT = 8
LINES_PER_BLOCK = 64
VERSION = 0x21


def u8(value):
    return value & 0xFF


def u16(value):
    return value & 0xFFFF


def i8(value):
    return ((value & 0xFF) ^ 0x80) - 0x80


class InstrumentSlot:
    def __init__(self):
        self.feedback = [0, 0]
        self.panning = [0, 0]
        self.algorithm = 0
        self.detune = 0
        self.volume = 0
        self.riff_speed = 0
        self.riff = None
        self.operators = [[0] * 5 for _ in range(4)]


class EffectSlot:
    def __init__(self):
        self.pitch_slide = 0  # i8
        self.volume_slide = 0  # i8
        self.target_frequency = 0  # u16
        self.target_octave = 0  # u8
        self.slide_speed = 0  # i8
        self.slide_direction = 0  # i8

    def clear(self):
        self.pitch_slide = 0
        self.volume_slide = 0
        self.slide_direction = 0


class RiffState:
    def __init__(self):
        self.effects = EffectSlot()
        self.position = None
        self.start = None
        self.line = 0
        self.speed = 0
        self.countdown = 0
        self.transpose_octave = 0  # i8
        self.transpose_note = 0  # i8
        self.last_instrument = 0
        # Not player state: counts starts, so that a line step can tell whether one of its own
        # entries set this riff up again underneath it.
        self.starts = 0


class ChannelState:
    def __init__(self):
        self.last_instrument = 0
        self.instrument = None  # index into the player's instrument slots
        self.volume = 0
        self.detune_up = 0
        self.detune_down = 0
        self.key_flags = 0
        self.frequency = 0
        self.octave = 0
        self.effects = EffectSlot()
        self.channel_riff = RiffState()
        self.instrument_riff = RiffState()


class ColumnMemory:
    """A by-reference byte for decode_entry's last-instrument argument."""

    def __init__(self, owner, field):
        self.owner = owner
        self.field = field

    def get(self):
        return getattr(self.owner, self.field)

    def set(self, value):
        setattr(self.owner, self.field, u8(value))


class ScratchByte:
    def __init__(self):
        self.value = 0

    def get(self):
        return self.value

    def set(self, value):
        self.value = u8(value)


class ReferencePlayer:
    def __init__(self, write_register):
        self.write_register = write_register
        self.image = b""
        self.instruments = [InstrumentSlot() for _ in range(127)]
        self.channels = [ChannelState() for _ in range(9)]
        self.tick_count = 0
        self.orders_seen = [0, 0, 0, 0]
        self.repeated = False
        self.tick_rate = 0
        self.order_list = None
        self.patterns = [None] * 100
        self.riffs = [[None] * 9 for _ in range(10)]
        self.pattern_position = None
        self.ready = False
        self.speed = 0
        self.order_count = 0
        self.speed_countdown = 0
        self.order_index = 0
        self.line = 0
        self.nesting = 0
        self.master_volume = 0
        self.line_jump = 0  # i8
        self.registers = [0] * 512
        self.note_number = 0  # i8
        self.note_octave = 0  # i8
        self.note_instrument = 0
        self.note_command = 0
        self.note_parameter = 0

    # ---- registers -------------------------------------------------------------------------

    def set_register(self, register, value):
        value = u8(value)
        self.registers[register] = value
        self.write_register(register, value)

    # ---- loading and reset -----------------------------------------------------------------

    def _word(self, position):
        return self.image[position] | (self.image[position + 1] << 8)

    def load(self, image):
        self.ready = False
        if len(image) <= 16 or image[16] != VERSION:
            self.tick_rate = -1
            return
        self.image = bytes(image)
        img = self.image
        self.patterns = [None] * 100
        self.riffs = [[None] * 9 for _ in range(10)]
        flags = img[17]
        self.speed = flags & 0x1F
        p = 18
        self.tick_rate = 50
        if flags & 0x20:
            # The header field is in units of 2.5 ticks per second.
            self.tick_rate = (self._word(18) * 2) // 5
            p = 20
        if flags & 0x40:
            self.tick_rate = 18
        while img[p] != 0:
            p += 1
        p += 1
        p = self._load_instruments(p)
        self.order_count = img[p]
        self.order_list = p + 1
        p += 1 + self.order_count
        while True:
            number = img[p]
            p += 1
            if number >= 100:
                break
            length = self._word(p)
            self.patterns[number] = p + 2
            p += 2 + length
        while True:
            identity = img[p]
            p += 1
            riff_number, channel = identity >> 4, identity & 0x0F
            if riff_number >= 10 or channel > 9:
                break
            length = self._word(p)
            if channel >= 1:
                self.riffs[riff_number][channel - 1] = p + 2
            p += 2 + length
        self.registers = [0xFF] * 512
        self.reset()
        self.ready = True

    def _load_instruments(self, p):
        img = self.image
        while True:
            number = img[p]
            if number == 0:
                return p + 1
            p += 2 + img[p + 1]
            voice = img[p]
            p += 1
            algorithm = voice & 7
            if number > 127:
                # Deliberately chosen: a record for a slot that does not exist is read past whole
                # and changes nothing.
                p += 23 if algorithm < 7 else 6
                if voice & 0x80:
                    p += 2 + self._word(p)
                continue
            slot = self.instruments[number - 1]
            slot.algorithm = algorithm
            slot.panning = [(voice >> 3) & 3, (voice >> 5) & 3]
            if algorithm < 7:
                slot.feedback = [img[p] & 0x0F, img[p] >> 4]
                slot.detune = img[p + 1] >> 4
                slot.riff_speed = img[p + 1] & 0x0F
                slot.volume = img[p + 2]
                slot.operators = [list(img[p + 3 + 5 * i : p + 8 + 5 * i]) for i in range(4)]
                p += 23
            else:
                p += 6
            if voice & 0x80:
                slot.riff = p + 2
                p += 2 + self._word(p)
            else:
                slot.riff = None

    def reset(self):
        for register in range(0x20, 0xF6):
            value = 0xFF if 0x60 <= register <= 0x9F else 0x00
            self.set_register(register, value)
            self.set_register(0x100 + register, value)
        self.set_register(0x001, 0x20)
        self.set_register(0x008, 0x00)
        self.set_register(0x0BD, 0x00)
        self.set_register(0x104, 0x00)
        self.set_register(0x105, 0x01)
        self.tick_count = 0
        self.repeated = False
        self.orders_seen = [0, 0, 0, 0]
        self.speed_countdown = 1
        self.order_index = 0
        self.pattern_position = self.select_pattern()
        self.line = 0
        self.nesting = 0
        self.master_volume = 64
        for channel in self.channels:
            channel.last_instrument = 0
            channel.instrument = None
            channel.volume = 0
            channel.detune_up = 0
            channel.detune_down = 0
            channel.key_flags = 0
            channel.channel_riff.countdown = 0
            channel.instrument_riff.countdown = 0

    def _record_order_position(self):
        if self.order_index >= 128:
            return
        word, bit = self.order_index // 32, 1 << (self.order_index % 32)
        if self.orders_seen[word] & bit:
            self.repeated = True
        else:
            self.orders_seen[word] |= bit

    def select_pattern(self):
        if self.order_index >= self.order_count:
            self.order_index = 0
        if self.order_count == 0:
            # Deliberately chosen: an empty order list plays position 0 as a missing pattern.
            self._record_order_position()
            return None
        entry = self.image[self.order_list + self.order_index]
        if entry & 0x80:
            target = entry & 0x7F
            if target >= self.order_count:
                # Deliberately chosen: a jump out of the list lands on position 0.
                target = 0
            self.order_index = target
            entry = self.image[self.order_list + target] & 0x7F
        self._record_order_position()
        # Deliberately chosen: pattern numbers 100..127 name no pattern.
        return self.patterns[entry] if entry < 100 else None

    # ---- line records ----------------------------------------------------------------------

    def decode_entry(self, position, last_instrument):
        """Decodes the entry at `position`; returns (position after it, last-entry bit)."""
        img = self.image
        channel_byte = img[position]
        position += 1
        self.note_instrument = 0
        self.note_command = 0
        self.note_parameter = 0
        note_value = 0
        if channel_byte & 0x40:
            note_byte = img[position]
            position += 1
            note_value = note_byte & 0x7F
            if note_byte & 0x80:
                self.note_instrument = last_instrument.get()
        if channel_byte & 0x20:
            self.note_instrument = img[position]
            last_instrument.set(img[position])
            position += 1
        if channel_byte & 0x10:
            self.note_command = img[position]
            self.note_parameter = img[position + 1]
            position += 2
        self.note_number = note_value & 0x0F
        self.note_octave = (note_value >> 4) & 7
        return position, bool(channel_byte & 0x80)

    def seek_line(self, start, line, one_entry_per_line):
        img = self.image
        p = start
        while True:
            line_byte = img[p]
            if (line_byte & 0x7F) >= line:
                return p
            if line_byte & 0x80:
                return None
            p += 1
            while True:
                channel_byte = img[p]
                p += 1 + ENTRY_SIZE[(channel_byte >> 4) & 7]
                if one_entry_per_line or channel_byte & 0x80:
                    break

    # ---- tick and line playback ------------------------------------------------------------

    def tick(self):
        if not self.ready:
            return False
        for c in range(9):
            self.step_riff(c, self.channels[c].instrument_riff, False)
            self.step_riff(c, self.channels[c].channel_riff, True)
        self.advance_line()
        for c in range(9):
            channel = self.channels[c]
            self.apply_effects(c, channel.instrument_riff.effects)
            self.apply_effects(c, channel.channel_riff.effects)
            self.apply_effects(c, channel.effects)
        self.tick_count = (self.tick_count + 1) & 0xFFFFFFFF
        return self.repeated

    def advance_line(self):
        self.speed_countdown = u8(self.speed_countdown - 1)
        if self.speed_countdown != 0:
            return
        self.speed_countdown = self.speed
        for channel in self.channels:
            channel.effects.clear()
        self.line_jump = -1
        p = self.pattern_position
        if p is not None and (self.image[p] & 0x7F) <= self.line:
            line_byte = self.image[p]
            p += 1
            while True:
                c = self.image[p] & 0x0F
                if c < 9:
                    memory = ColumnMemory(self.channels[c], "last_instrument")
                    p, last = self.decode_entry(p, memory)
                    self.execute_note(c, self.note_number, self.note_octave,
                                      self.note_instrument, self.note_command,
                                      self.note_parameter, PATTERN, 0)
                else:
                    # Deliberately chosen: entries for channels 9..15 are read past, with a column
                    # memory of their own that starts empty each time, and not played.
                    p, last = self.decode_entry(p, ScratchByte())
                if last:
                    break
            if line_byte & 0x80:
                p = None
            self.pattern_position = p
        self.line = u8(self.line + 1)
        if self.line < LINES_PER_BLOCK and self.line_jump < 0:
            return
        self.line = self.line_jump if self.line_jump >= 0 else 0
        self.order_index = u8(self.order_index + 1)
        self.pattern_position = self.select_pattern()

    # ---- note and command execution --------------------------------------------------------

    def _effect_slot(self, channel, source):
        state = self.channels[channel]
        if source == PATTERN:
            return state.effects
        if source == CHANNEL_RIFF:
            return state.channel_riff.effects
        return state.instrument_riff.effects

    def execute_note(self, channel, note, octave, instrument, command, parameter, source,
                     operator_index):
        if self.nesting >= DEPTH_LIMIT:
            return
        self.nesting = u8(self.nesting + 1)
        self._execute_note(channel, note, octave, instrument, command, parameter, source,
                           operator_index)
        self.nesting = u8(self.nesting - 1)

    def _execute_note(self, channel, note, octave, instrument, command, parameter, source,
                      operator_index):
        state = self.channels[channel]
        slot = self._effect_slot(channel, source)
        note_taken = False
        is_note = 1 <= note <= 12

        if command == 3:
            if is_note:
                slot.target_octave = u8(octave)
                slot.target_frequency = NOTE_FREQUENCIES[note - 1]
            if parameter != 0:
                slot.slide_speed = i8(parameter)
            self.aim_slide(channel, slot)
            return

        # Deliberately chosen: instrument bytes 128..255 count as no instrument.
        if 1 <= instrument <= 127:
            previous = state.instrument
            state.instrument = instrument - 1
            new_slot = self.instruments[instrument - 1]
            if new_slot.algorithm == 7:
                return
            self.program_instrument(channel)
            state.key_flags = u8(state.key_flags | KEY_ON_PENDING | KEY_OFF_PENDING)
            riff = state.instrument_riff
            riff.effects.clear()
            if source == INSTRUMENT_RIFF and previous == state.instrument:
                pass
            elif new_slot.riff is None or new_slot.riff_speed == 0:
                riff.countdown = 0
            else:
                riff.start = riff.position = new_slot.riff
                riff.line = 0
                riff.speed = new_slot.riff_speed
                riff.last_instrument = 0
                if is_note:
                    riff.transpose_octave, riff.transpose_note = i8(octave), i8(note)
                    note_taken = True
                else:
                    riff.transpose_octave, riff.transpose_note = 3, 12
                riff.countdown = 1
                riff.starts += 1
                self.step_riff(channel, riff, False)

        if command in (27, 29):
            riff = state.channel_riff
            riff.effects.clear()
            found = None
            # Deliberately chosen: parameters of 100 and more name no riff, like channel 0.
            if parameter < 100 and parameter % 10 != 0:
                found = self.riffs[parameter // 10][parameter % 10 - 1]
            riff.position = found
            if found is None:
                riff.countdown = 0
            else:
                riff.start = found
                riff.line = 0
                riff.speed = self.speed
                riff.last_instrument = 0
                if command == 29 and is_note:
                    riff.transpose_octave, riff.transpose_note = i8(octave), i8(note)
                    note_taken = True
                else:
                    riff.transpose_octave, riff.transpose_note = 3, 12
                riff.countdown = 1
                riff.starts += 1
                self.step_riff(channel, riff, True)

        if not note_taken and note > 0:
            if note == 15:
                state.key_flags = u8(state.key_flags | KEY_OFF_PENDING)
            if state.instrument is None or self.instruments[state.instrument].algorithm < 7:
                self.key_note(channel, octave, note)

        self._execute_command(channel, command, parameter, source, operator_index, slot)

    def _execute_command(self, channel, command, parameter, source, operator_index, slot):
        state = self.channels[channel]
        if command == 1:
            slot.pitch_slide = i8(parameter)
        elif command == 2:
            slot.pitch_slide = i8(-parameter)
        elif command == 5:
            self._set_volume_slide(slot, parameter)
            if parameter != 0:
                slot.slide_speed = i8(parameter)
            self.aim_slide(channel, slot)
        elif command == 10:
            self._set_volume_slide(slot, parameter)
        elif command == 12:
            self.set_channel_volume(channel, parameter)
        elif command == 13:
            if source == PATTERN and parameter < LINES_PER_BLOCK:
                self.line_jump = parameter
        elif command == 15:
            if source == PATTERN:
                self.speed = parameter
                self.speed_countdown = parameter
            elif source == CHANNEL_RIFF:
                state.channel_riff.speed = parameter
                state.channel_riff.countdown = parameter
            else:
                state.instrument_riff.speed = parameter
                state.instrument_riff.countdown = parameter
        elif source == INSTRUMENT_RIFF:
            if command == 22:
                self.set_operator_multiplier(channel, operator_index, parameter)
            elif command == 30:
                self.set_channel_feedback(channel, parameter // 10, parameter % 10)
            elif command == 31:
                self.set_operator_level(channel, operator_index, parameter)

    @staticmethod
    def _set_volume_slide(slot, parameter):
        if i8(parameter) < 50:
            slot.volume_slide = i8(parameter)
        else:
            slot.volume_slide = i8(-(parameter - 50))

    # ---- riffs -----------------------------------------------------------------------------

    def step_riff(self, channel, riff, is_channel_riff):
        if riff.countdown == 0:
            riff.effects.clear()
            return
        riff.countdown = u8(riff.countdown - 1)
        if riff.countdown != 0:
            return
        riff.countdown = riff.speed
        line_to_play = riff.line
        riff.line = u8(riff.line + 1)
        if riff.line >= LINES_PER_BLOCK:
            riff.countdown = 0
        riff.effects.clear()
        img = self.image
        p = riff.position
        starts_before = riff.starts
        if p is not None and (img[p] & 0x7F) == line_to_play:
            line_byte = img[p]
            p += 1
            memory = ColumnMemory(riff, "last_instrument")
            if is_channel_riff:
                p, _ = self.decode_entry(p, memory)
                self.apply_transposition(riff.transpose_note, riff.transpose_octave)
                self.execute_note(channel, self.note_number, self.note_octave,
                                  self.note_instrument, self.note_command, self.note_parameter,
                                  CHANNEL_RIFF, 0)
            else:
                while True:
                    column = img[p] & 0x0F
                    p, last = self.decode_entry(p, memory)
                    if self.note_command != 18:
                        self.apply_transposition(riff.transpose_note, riff.transpose_octave)
                    operator_index = ((column - 1) & 3) if column >= 1 else 0
                    self.execute_note(channel, self.note_number, self.note_octave,
                                      self.note_instrument, self.note_command,
                                      self.note_parameter, INSTRUMENT_RIFF, operator_index)
                    if last:
                        break
            if line_byte & 0x80:
                p = None
            if riff.starts != starts_before:
                # Deliberately chosen: the riff was set up again by one of this line's entries;
                # that start has already played its own first line and looked ahead, so this
                # older line step leaves position and line alone.
                return
            riff.position = p
        if p is not None and (img[p] & 0x7F) == riff.line:
            self.decode_entry(p + 1, ScratchByte())
            if self.note_command == 13 and self.note_parameter < LINES_PER_BLOCK:
                riff.line = self.note_parameter
                riff.position = self.seek_line(riff.start, self.note_parameter, is_channel_riff)

    def apply_transposition(self, transpose_note, transpose_octave):
        if not 1 <= self.note_number <= 12:
            return
        octave_shift = transpose_octave - 3
        if octave_shift != 0:
            self.note_octave = min(max(self.note_octave + octave_shift, 0), 7)
        note_shift = transpose_note - 12
        if note_shift == 0:
            return
        self.note_number = i8(self.note_number + note_shift)
        if self.note_number >= 1:
            return
        self.note_number = i8(self.note_number + 12)
        if self.note_octave > 0:
            self.note_octave -= 1
        else:
            self.note_number = 1

    # ---- continuous effects ----------------------------------------------------------------

    def apply_effects(self, channel, slot):
        state = self.channels[channel]
        if slot.pitch_slide != 0:
            self.slide_pitch(channel, slot, slot.pitch_slide, False)
        if slot.volume_slide != 0:
            # Deliberately chosen: computed wide and held to 0..64 before the byte-sized call.
            volume = state.volume - slot.volume_slide
            self.set_channel_volume(channel, min(max(volume, 0), 64))
        if slot.slide_direction != 0:
            self.slide_pitch(channel, slot, slot.slide_direction, True)

    def slide_pitch(self, channel, slot, amount, is_tone_slide):
        state = self.channels[channel]
        f = u16(state.frequency + amount)
        o = state.octave
        if f < FREQUENCY_LOW:
            if o > 0:
                o -= 1
                f = u16(f + OCTAVE_STEP)
            else:
                f = FREQUENCY_LOW
        elif f > FREQUENCY_HIGH:
            if o >= 7:
                f = FREQUENCY_HIGH
            else:
                o += 1
                f = u16(f - OCTAVE_STEP)
        if is_tone_slide:
            target_o, target_f = slot.target_octave, slot.target_frequency
            if amount >= 0:
                reached = o > target_o or (o == target_o and f >= target_f)
            else:
                reached = o < target_o or (o == target_o and f <= target_f)
            if reached:
                f, o = target_f, target_o
        state.frequency = f
        state.octave = u8(o)
        up = u16(f + state.detune_up)
        down = u16(f - state.detune_down)
        second = SECOND_HALF_OFFSET[channel]
        first = FIRST_HALF_OFFSET[channel]
        self.set_register(0xA0 + second, up & 0xFF)
        self.set_register(0xB0 + second,
                          (self.registers[0xB0 + second] & 0xE0) | (o * 4) | ((up >> 8) & 3))
        self.set_register(0xA0 + first, down & 0xFF)
        self.set_register(0xB0 + first,
                          (self.registers[0xB0 + first] & 0xE0) | (o * 4) | ((down >> 8) & 3))

    def aim_slide(self, channel, slot):
        state = self.channels[channel]
        speed = slot.slide_speed
        if speed <= 0:
            slot.slide_direction = speed
            return
        pitch = (state.octave, state.frequency)
        target = (slot.target_octave, slot.target_frequency)
        if pitch > target:
            slot.slide_direction = i8(-speed)
        elif pitch < target:
            slot.slide_direction = speed
        else:
            slot.slide_direction = 0

    # ---- instrument and volume programming -------------------------------------------------

    def program_instrument(self, channel):
        state = self.channels[channel]
        if state.instrument is None:
            return
        slot = self.instruments[state.instrument]
        algorithm = slot.algorithm
        state.volume = slot.volume
        state.detune_up = (slot.detune + 1) // 2
        state.detune_down = slot.detune // 2
        if channel < 6:
            mask = 1 << channel
            four_operator = mask if algorithm in (2, 3) else 0
            self.set_register(0x104, (self.registers[0x104] & ~mask & 0xFF) | four_operator)
        self.set_register(0xC0 + FIRST_HALF_OFFSET[channel],
                          ((slot.panning[1] ^ 3) << 4) | (slot.feedback[1] << 1)
                          | (1 if algorithm in (3, 5, 6) else 0))
        self.set_register(0xC0 + SECOND_HALF_OFFSET[channel],
                          ((slot.panning[0] ^ 3) << 4) | (slot.feedback[0] << 1)
                          | (1 if algorithm in (1, 6) else 0))
        for i in range(4):
            image = SILENT_OPERATOR if algorithm < 2 and i >= 2 else slot.operators[i]
            offset = OPERATOR_OFFSETS[channel][i]
            amplitude = 63 - (image[1] & 63)
            if CARRIER_MASK[algorithm][i]:
                amplitude = u16(amplitude * slot.volume) // 64
                amplitude = u16(amplitude * self.master_volume) // 64
            self.set_register(0x20 + offset, image[0])
            self.set_register(0x40 + offset, (image[1] & 0xC0) | ((amplitude ^ 63) & 63))
            self.set_register(0x60 + offset, image[2])
            self.set_register(0x80 + offset, image[3])
            self.set_register(0xE0 + offset, image[4])

    def set_channel_volume(self, channel, volume):
        state = self.channels[channel]
        volume = min(u8(volume), 64)
        state.volume = volume
        effective = u8(volume * self.master_volume // 64)
        if state.instrument is None:
            return
        slot = self.instruments[state.instrument]
        for i in range(4):
            if not CARRIER_MASK[slot.algorithm][i]:
                continue
            amplitude = 63 - (slot.operators[i][1] & 63)
            level = amplitude * effective // 64
            register = 0x40 + OPERATOR_OFFSETS[channel][i]
            self.set_register(register, (self.registers[register] & 0xC0) | (63 - level))

    def set_operator_multiplier(self, channel, operator, value):
        register = 0x20 + OPERATOR_OFFSETS[channel][operator]
        self.set_register(register, (self.registers[register] & 0xF0) | (value & 0x0F))

    def set_operator_level(self, channel, operator, value):
        register = 0x40 + OPERATOR_OFFSETS[channel][operator]
        self.set_register(register, (self.registers[register] & 0xC0) | (63 - (value & 63)))

    def set_channel_feedback(self, channel, which, value):
        if which == 0:
            register = 0xC0 + SECOND_HALF_OFFSET[channel]
        elif which == 1:
            register = 0xC0 + FIRST_HALF_OFFSET[channel]
        else:
            return
        self.set_register(register, (self.registers[register] & 0x31) | ((value & 7) << 1))

    # ---- note keying -----------------------------------------------------------------------

    def key_note(self, channel, octave, note):
        state = self.channels[channel]
        first = FIRST_HALF_OFFSET[channel]
        second = SECOND_HALF_OFFSET[channel]
        if state.key_flags & KEY_OFF_PENDING:
            state.key_flags &= ~(KEY_OFF_PENDING | KEYED_ON) & 0xFF
            self.set_register(0xB0 + first, self.registers[0xB0 + first] & ~0x20 & 0xFF)
            self.set_register(0xB0 + second, self.registers[0xB0 + second] & ~0x20 & 0xFF)
        if note == 15:
            return
        both_halves = (state.instrument is not None
                       and self.instruments[state.instrument].algorithm >= 2)
        if note <= 12:
            f = NOTE_FREQUENCIES[note - 1]
        else:
            # Deliberately chosen: notes 13 and 14 continue the scale into the next octave's
            # F-numbers, keeping the block of the entry.
            f = 2 * NOTE_FREQUENCIES[note - 13]
        state.frequency = f
        state.octave = u8(octave)
        up = u16(f + state.detune_up)
        down = u16(f - state.detune_down)
        if both_halves:
            self.set_register(0xA0 + first, down & 0xFF)
        self.set_register(0xA0 + second, up & 0xFF)
        if state.key_flags & KEY_ON_PENDING:
            state.key_flags = (state.key_flags & ~KEY_ON_PENDING & 0xFF) | KEYED_ON
        key_bit = 0x20 if state.key_flags & KEYED_ON else 0
        if both_halves:
            self.set_register(0xB0 + first, (down >> 8) | (octave << 2) | key_bit)
        else:
            self.set_register(0xB0 + first, 0)
        self.set_register(0xB0 + second, (up >> 8) | (octave << 2) | key_bit)


def trace_lines(image, ticks):
    """The register trace of loading `image` and ticking it `ticks` times, one string a line."""
    lines = []
    current = ["0"]

    def write(register, value):
        lines.append("%s %03x %02x" % (current[0], register, value))

    player = ReferencePlayer(write)
    player.load(image)
    for t in range(1, ticks + 1):
        current[0] = str(t)
        repeated = player.tick()
        lines.append("%d end %d" % (t, 1 if repeated else 0))
    return lines


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("image", help="tune image file")
    parser.add_argument("--ticks", type=int, required=True, help="number of ticks to trace")
    args = parser.parse_args(argv)
    with open(args.image, "rb") as handle:
        image = handle.read()
    sys.stdout.write("\n".join(trace_lines(image, args.ticks)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
