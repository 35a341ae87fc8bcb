#!/usr/bin/env python3
"""Writes the focused register streams of tests/synth/streams/: one behaviour of the chip each,
as text traces at one tick per frame (see register_trace.h). The expected renders are made from
these files by tests/synth/regenerate-expectations; run that after changing a stream."""

import os
import subprocess
import sys

SLOTS = [(0x00, 0x03), (0x01, 0x04), (0x02, 0x05), (0x08, 0x0B), (0x09, 0x0C), (0x0A, 0x0D),
         (0x10, 0x13), (0x11, 0x14), (0x12, 0x15)]
RATE = 49716


class Stream:
    def __init__(self, name, about, seconds):
        self.name = name
        self.about = about
        self.frames = int(seconds * RATE)
        self.frame = 0
        self.lines = []

    def at(self, frame):
        self.frame = int(frame)
        return self

    def after(self, frames):
        self.frame += int(frames)
        return self

    def w(self, reg, value):
        self.lines.append("%d %03x %02x" % (self.frame, reg, value & 0xFF))

    def op(self, ch, k, group, value):
        bank = 0x100 if ch >= 9 else 0
        self.w(bank | group | SLOTS[ch % 9][k], value)

    def chan(self, ch, group, value):
        bank = 0x100 if ch >= 9 else 0
        self.w(bank | group | (ch % 9), value)

    def voice(self, ch, k, flags=0x21, level=0x00, ad=0xF0, sr=0x00, wave=0):
        for group, value in ((0x20, flags), (0x40, level), (0x60, ad), (0x80, sr), (0xE0, wave)):
            self.op(ch, k, group, value)

    def connect(self, ch, fb=0, additive=False, outputs=0x30):
        self.chan(ch, 0xC0, outputs | (fb << 1) | (1 if additive else 0))

    def key(self, ch, fnum, block, on=True):
        self.chan(ch, 0xA0, fnum & 0xFF)
        self.chan(ch, 0xB0, (0x20 if on else 0) | (block << 2) | (fnum >> 8))

    def text(self):
        head = ["# " + line for line in self.about.strip().splitlines()]
        head.append("# frames %d" % self.frames)
        return "\n".join(head + self.lines) + "\n"


def adsr():
    s = Stream("envelope-rates", """
Attack, decay, sustain and release at several rates: nine FM-less voices (silent modulator)
with AR/DR/RR from slow to instant, sustained and percussive envelopes, keyed off halfway.""", 1.6)
    s.w(0x105, 1)
    rates = [(0xF0, 0x0F), (0xA4, 0x35), (0x82, 0x28), (0xC6, 0x1A), (0x58, 0x4C),
             (0xE1, 0x93), (0x3F, 0xF5), (0x7A, 0x21), (0xDD, 0xE7)]
    for ch, (ad, sr) in enumerate(rates):
        s.voice(ch, 0, ad=0x00)
        s.voice(ch, 1, flags=0x01 if ch % 3 == 0 else 0x21, ad=ad, sr=sr)
        s.connect(ch)
        s.key(ch, 0x200 + 37 * ch, 3 + ch % 3)
    s.at(0.8 * RATE)
    for ch in range(9):
        s.key(ch, 0x200 + 37 * ch, 3 + ch % 3, on=False)
    return s


def key_scale_rate():
    s = Stream("key-scale-rate", """
Key scaling of the envelope rates: the same decay and release with KSR off and on, in blocks
1..7, so the effective rate climbs with the octave only where KSR is set.""", 1.2)
    s.w(0x105, 1)
    for ch in range(18):
        block = 1 + ch % 7
        s.voice(ch, 0, ad=0x00)
        s.voice(ch, 1, flags=(0x11 if ch >= 9 else 0x01), level=0x10, ad=0xF6, sr=0x45)
        s.connect(ch)
        s.key(ch, 0x2C0 + 3 * ch, block)
    s.at(0.7 * RATE)
    for ch in range(18):
        s.key(ch, 0x2C0 + 3 * ch, 1 + ch % 7, on=False)
    return s


def waveforms(as_modulator):
    role = "modulator" if as_modulator else "carrier"
    s = Stream("waveforms-" + role, """
Each of the eight waveforms as the %s of an FM voice (channels 0..7 in OPL3 mode), with
channel 8 in OPL2 mode's masking: waveform 5 written before OPL3 mode is on keeps 2 bits.""" % role,
               0.5)
    s.voice(8, 1, wave=5)  # before the mode: stored as 1
    s.voice(8, 0, ad=0x00)
    s.w(0x105, 1)
    for ch in range(8):
        if as_modulator:
            s.voice(ch, 0, level=0x10, wave=ch)
            s.voice(ch, 1, level=0x08)
        else:
            s.voice(ch, 0, ad=0x00)
            s.voice(ch, 1, level=0x08, wave=ch)
        s.connect(ch)
        s.key(ch, 0x181 + 20 * ch, 4)
    s.connect(8)
    s.key(8, 0x1F0, 4)
    return s


def feedback():
    s = Stream("feedback-levels", """
Feedback 0..7 on a lone first operator (additive voices, second operator silent), and 7 again
on an FM voice and on a quiet operator, where the feedback sum runs on tiny values.""", 0.5)
    s.w(0x105, 1)
    for ch in range(8):
        s.voice(ch, 0, level=0x08, wave=0 if ch < 6 else 2)
        s.voice(ch, 1, ad=0x00)
        s.connect(ch, fb=ch, additive=True)
        s.key(ch, 0x150 + 31 * ch, 4)
    s.voice(9, 0, level=0x08)
    s.voice(9, 1)
    s.connect(9, fb=7)
    s.key(9, 0x200, 3)
    s.voice(10, 0, level=0x3F)
    s.voice(10, 1, ad=0x00)
    s.connect(10, fb=6, additive=True)
    s.key(10, 0x2AB, 5)
    return s


def four_op():
    s = Stream("four-op-algorithms", """
The six 4-op pairs in the four algorithms (CNT of the first and the second channel), with
feedback on op 1 and on the second channel (which a pair must not use), outputs on the second
channel only; the second channel's own A0/B0 writes are ignored while the pair is on.""", 0.8)
    s.w(0x105, 1)
    s.w(0x104, 0x3F)
    for pair, first in enumerate((0, 1, 2, 9, 10, 11)):
        algorithm = pair % 4
        for k, ch in ((0, first), (1, first), (0, first + 3), (1, first + 3)):
            s.voice(ch, k, level=0x08 if (ch, k) != (first + 3, 1) else 0x00, wave=pair % 3)
        s.connect(first, fb=3 + pair % 4, additive=algorithm >= 2, outputs=0x00)
        s.connect(first + 3, fb=5, additive=algorithm % 2 == 1, outputs=0x30)
        s.key(first + 3, 0x300, 6)  # ignored: the pair plays from its first channel
        s.key(first, 0x160 + 40 * pair, 4)
    s.at(0.5 * RATE)
    for first in (0, 1, 2, 9, 10, 11):
        s.key(first, 0x160, 4, on=False)
    return s


def rhythm():
    s = Stream("rhythm-instruments", """
Rhythm mode's five drums: bass drum, snare, tom, top cymbal and hi-hat keyed one after another,
then all at once; the bass drum in FM and then additive; rhythm mode off again releases them.""",
               1.4)
    s.w(0x105, 1)
    for ch in (6, 7, 8):
        s.voice(ch, 0, flags=0x01, level=0x0C, ad=0xF6, sr=0x47)
        s.voice(ch, 1, flags=0x01, level=0x0C, ad=0xF5, sr=0x36)
    s.connect(6, fb=4)
    s.connect(7)
    s.connect(8)
    s.key(6, 0x158, 2, on=False)
    s.key(7, 0x1C0, 3, on=False)
    s.key(8, 0x2A0, 4, on=False)
    for n, bit in enumerate((0x10, 0x08, 0x04, 0x02, 0x01)):
        s.at(n * 0.15 * RATE)
        s.w(0xBD, 0x20 | bit)
        s.after(3000).w(0xBD, 0x20)
    s.at(0.8 * RATE).w(0xBD, 0x3F)
    s.after(4000).w(0xBD, 0x20)
    s.connect(6, fb=4, additive=True)
    s.after(200).w(0xBD, 0x3F)
    s.at(1.2 * RATE).w(0xBD, 0x1F)
    return s


def lfo_depths():
    s = Stream("tremolo-vibrato-depths", """
Tremolo and vibrato in their four depth combinations (0xBD bits 7 and 6), switched every
quarter second, on voices with AM only, vibrato only and both.""", 1.2)
    s.w(0x105, 1)
    for ch, flags in ((0, 0xA1), (1, 0x61), (2, 0xE1), (9, 0xE1)):
        s.voice(ch, 0, ad=0x00)
        s.voice(ch, 1, flags=flags, wave=6 if ch == 0 else 0)
        s.connect(ch)
        s.key(ch, 0x3FF if ch != 2 else 0x280, 4 + ch % 3)
    for n, value in enumerate((0x00, 0x80, 0x40, 0xC0)):
        s.at(n * 0.3 * RATE + 1).w(0xBD, value)
    return s


def key_scale_level():
    s = Stream("key-scale-level", """
Key-scale level 0..3 on a steady square carrier across blocks 0..7 and F-numbers, and a 0x40
rewrite mid-note; the level follows A0/B0 writes.""", 0.6)
    s.w(0x105, 1)
    for ch in range(16):
        s.voice(ch, 0, ad=0x00)
        s.voice(ch, 1, level=((ch % 4) << 6) | 0x0C, wave=6)
        s.connect(ch)
        s.key(ch, 0x040 + 0x3C * ch, ch % 8)
    s.at(0.3 * RATE)
    s.op(3, 1, 0x40, 0x80)
    s.key(5, 0x3F0, 7)
    return s


def note_select():
    s = Stream("note-select", """
Note select (0x008 bit 6) picks F-number bit 8 instead of 9 for key scaling: voices with KSR
whose F-numbers differ in those bits, then NTS set, which only counts from the next A0/B0.""", 0.9)
    s.w(0x105, 1)
    for ch, fnum in enumerate((0x0FF, 0x100, 0x1FF, 0x200, 0x2FF, 0x300)):
        s.voice(ch, 0, ad=0x00)
        s.voice(ch, 1, flags=0x11, ad=0xF4, sr=0x23)
        s.connect(ch)
        s.key(ch, fnum, 2)
    s.at(0.3 * RATE).w(0x008, 0x40)
    for ch, fnum in enumerate((0x0FF, 0x100, 0x1FF)):
        s.key(ch, fnum, 2, on=False)
    s.at(0.5 * RATE)
    for ch, fnum in enumerate((0x0FF, 0x100, 0x1FF, 0x200, 0x2FF, 0x300)):
        s.key(ch, fnum, 2)
    return s


def opl2_mode():
    s = Stream("opl2-mode", """
OPL2 mode (0x105 clear): waveforms keep 2 bits, C0 writes turn both outputs on whatever their
bits, bank 1 still sounds, 0x104 bits do not pair channels.""", 0.6)
    s.w(0x104, 0x3F)
    for ch in (0, 3, 4, 12):
        s.voice(ch, 0, level=0x14, wave=7)
        s.voice(ch, 1, wave=6 if ch != 4 else 3)
        s.connect(ch, fb=2, outputs=0x00)
        s.key(ch, 0x210 + 50 * ch, 4)
    return s


def output_enables():
    s = Stream("output-enables", """
Output enables in OPL3 mode: A only, B only, A and B, none, C and D only, on channels of both
banks, rewritten mid-note.""", 0.5)
    s.w(0x105, 1)
    for ch, outputs in ((0, 0x10), (1, 0x20), (2, 0x30), (3, 0x00), (4, 0xC0), (10, 0x10),
                        (11, 0x20), (17, 0xF0)):
        s.voice(ch, 0, ad=0x00)
        s.voice(ch, 1, wave=ch % 4)
        s.connect(ch, outputs=outputs)
        s.key(ch, 0x190 + 23 * ch, 4)
    s.at(0.25 * RATE)
    s.connect(0, outputs=0x20)
    s.connect(3, outputs=0x30)
    return s


def clipping():
    s = Stream("clipping", """
Eighteen loud additive voices of squares and sines: the mix goes far past 16 bits and is
clipped, not wrapped.""", 0.3)
    s.w(0x105, 1)
    for ch in range(18):
        s.voice(ch, 0, wave=6)
        s.voice(ch, 1, wave=0)
        s.connect(ch, additive=True)
        s.key(ch, 0x100 + 7 * ch, 3)
    return s


def writes_between_frames():
    s = Stream("writes-between-frames", """
Writes at every frame and several at one frame: key on and off a frame apart, total level
changed every frame, a key off and on again between two frames, F-number steps each frame.""",
               0.2)
    s.w(0x105, 1)
    s.voice(0, 0, ad=0x00)
    s.voice(0, 1, ad=0xF0, sr=0x0F)
    s.connect(0)
    s.voice(1, 0, level=0x10)
    s.voice(1, 1, wave=2)
    s.connect(1, fb=5)
    for f in range(1, 400):
        s.at(f)
        s.key(0, 0x200, 4, on=(f // 3) % 2 == 0)
        s.op(0, 1, 0x40, f % 64)
        s.key(1, 0x100 + 2 * f, 5, on=True)
    s.at(500)
    s.key(1, 0x300, 5, on=False)
    s.key(1, 0x300, 5, on=True)
    s.key(1, 0x300, 5, on=False)
    s.at(501)
    s.key(1, 0x300, 5, on=True)
    return s


def mode_switch_orders():
    s = Stream("mode-switch-orders", """
Orders of 0x104, 0x105 and C0 writes: a pair built in OPL3 mode stays 4-op after 0x105 is
cleared until C0 or 0x104 rewrites it; 0x104 in OPL2 mode sets up only a pair's first
channel; C0 of either channel in OPL3 mode sets up the whole pair; 4-op keying follows the mode
at the time of the B0 write.""", 1.6)
    for ch in (0, 3, 1, 4, 9, 12):
        s.voice(ch, 0, level=0x0C, wave=ch % 3)
        s.voice(ch, 1, level=0x04)
    step = int(0.1 * RATE)
    s.w(0x105, 1)
    s.connect(0, fb=3)
    s.connect(3, additive=True)
    s.connect(1, fb=2, additive=True)
    s.connect(4)
    s.w(0x104, 0x09)
    s.key(0, 0x180, 4)
    s.key(9, 0x1A0, 4)
    s.after(step).w(0x105, 0)             # pair stays 4-op
    s.key(1, 0x1C0, 4)
    s.key(4, 0x1E0, 4)                    # accepted in OPL2 mode
    s.after(step).connect(3, additive=False)  # OPL2: channel 3 alone as 2-op
    s.after(step).w(0x104, 0x0B)          # OPL2: first channels only
    s.after(step).w(0x105, 1)
    s.connect(1, fb=2, additive=True)     # whole pair 1+4
    s.after(step).key(4, 0x300, 5)        # ignored: pair active
    s.key(1, 0x200, 4)
    s.after(step).w(0x104, 0x00)
    s.after(step).w(0x104, 0x3F)
    s.connect(12, additive=True)
    s.after(step).w(0x105, 0)
    s.key(0, 0x180, 4, on=False)          # keys only channel 0's own operators
    s.after(step).w(0x105, 1)
    s.key(0, 0x190, 4)
    s.after(step).w(0x104, 0x3F)
    s.after(step).w(0x105, 0)
    s.w(0x104, 0x00)
    s.after(step).connect(0, fb=1)
    s.connect(9, fb=7)
    return s


def ignored_registers():
    s = Stream("ignored-registers", """
Registers that do not change the sound: test and timer registers, the gaps in the operator
map, channel offsets 9..15, 0x1BD and 0x108, written with every value over a steady voice.""",
               0.3)
    s.w(0x105, 1)
    s.voice(0, 0, level=0x10)
    s.voice(0, 1)
    s.connect(0, fb=3)
    s.key(0, 0x234, 4)
    s.voice(16, 0, level=0x10)
    s.voice(16, 1)
    s.connect(16, fb=3)
    s.key(16, 0x134, 5)
    f = 10
    for reg in (0x001, 0x002, 0x003, 0x004, 0x101, 0x102, 0x103, 0x108, 0x0A9, 0x0B9, 0x0C9,
                0x0AF, 0x0BF, 0x0CF, 0x1BD, 0x026, 0x02E, 0x03F, 0x046, 0x07E, 0x09F, 0x0F6,
                0x106, 0x1FF):
        for value in (0xFF, 0x00, 0xAA):
            s.at(f).w(reg, value)
            f += 97
    return s


def pair_frequency():
    s = Stream("pair-frequency", """
A0 of an active 4-op pair's first channel hands the second channel its F-number and key scale
but not its block, which stays the second channel's own until the first's next B0: the
smallest stream that showed it (a silent pair whose fourth operator turns negative at a different frame), then
a keyed pair whose second channel has another block and key-scale level 3 on its operators.""",
               0.5)
    s.at(212).w(0x0B5, 0x1D)
    s.at(217).w(0x105, 0x01)
    s.at(5104).w(0x104, 0x66)
    s.at(5105).w(0x0A2, 0xFB)
    s.at(6000)
    for ch in (0, 3):
        s.voice(ch, 0, level=0x3F)
        s.voice(ch, 1, level=0xC0 if ch == 3 else 0x3F)
        s.connect(ch)
    s.chan(3, 0xA0, 0xFF)
    s.chan(3, 0xB0, 0x1F)
    s.key(0, 0x240, 2, on=False)
    s.w(0x104, 0x67)
    s.after(10).chan(0, 0xB0, 0x2A)
    for step, value in ((3000, 0xFF), (3000, 0x01), (3000, 0x80)):
        s.after(step).chan(0, 0xA0, value)
    s.after(2000).chan(0, 0xB0, 0x3E)
    s.after(2000).chan(0, 0xA0, 0x40)
    return s


def random_streams():
    here = os.path.dirname(os.path.abspath(__file__))
    out = []
    for seed in (11, 12, 13, 14, 15):
        text = subprocess.run([sys.executable, os.path.join(here, "random_register_stream.py"),
                               str(seed), "--seconds", "2"], check=True, capture_output=True,
                              text=True).stdout
        out.append(("random-%d" % seed, text))
    return out


def adversarial_streams():
    """tools/adversarial_register_stream.py at fixed seeds: one tick per frame, and paced at a
    player's 52 ticks per second and at one tick per frame (tools/pace_register_trace.py turns
    those into frames, as the reference paces them)."""
    here = os.path.dirname(os.path.abspath(__file__))
    make = os.path.join(here, "adversarial_register_stream.py")
    pace = os.path.join(here, "pace_register_trace.py")
    out = []
    for name, seed, seconds, rate in (("adversarial-1", 9003, 3, 0), ("adversarial-2", 9004, 3, 0),
                                      ("adversarial-3", 20001, 2, 0),
                                      ("adversarial-paced-1", 9001, 8, 52),
                                      ("adversarial-paced-2", 9002, 8, 52),
                                      ("adversarial-paced-3", 30001, 2, 49716)):
        args = [sys.executable, make, str(seed), "--seconds", str(seconds)]
        if rate:
            args += ["--rate", str(rate)]
        text = subprocess.run(args, check=True, capture_output=True, text=True).stdout
        if rate:
            text = subprocess.run([sys.executable, pace, str(rate)], input=text, check=True,
                                  capture_output=True, text=True).stdout
            text = "# tools/adversarial_register_stream.py %d --seconds %d --rate %d, paced\n" % (
                seed, seconds, rate) + text
        out.append((name, text))
    return out


def main():
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "synth",
                          "streams")
    streams = [adsr(), key_scale_rate(), waveforms(False), waveforms(True), feedback(), four_op(),
               rhythm(), lfo_depths(), key_scale_level(), note_select(), opl2_mode(),
               output_enables(), clipping(), writes_between_frames(), mode_switch_orders(),
               ignored_registers(), pair_frequency()]
    files = [(s.name, s.text()) for s in streams] + random_streams() + adversarial_streams()
    for name, text in files:
        with open(os.path.join(target, name + ".trace"), "w") as f:
            f.write(text)
    print("wrote %d streams" % len(files))


if __name__ == "__main__":
    main()
