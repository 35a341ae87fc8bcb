// The chip's frames, computed a block at a time: between two register writes nothing but the
// shared clocks changes what a slot does, so each slot runs through the block in one loop, in
// slot order (a slot only ever reads slots below it, in the same frame), and the two sums are
// then taken frame by frame with each slot's output from the frame the chip would see. Blocks end
// where the tremolo and vibrato positions step, so both are constant inside one.
//
// A block is computed whole when generate first needs a frame of it, whatever that call asks
// for. A write that lands inside it changes only its own family of slots: that family goes back
// to its state at its last write in the block (or the block's start), is computed again up to the
// write's frame, takes the write, and is computed to the block's end once more when frames are
// next wanted. The sums are taken only as frames are handed out, so that the channel mask and the
// peaks apply from the frame they should. Writes that move the shared clocks' depths cut the
// block where they land instead.
#include <algorithm>
#include <cstring>

#include "synth/opl3_families.h"
#include "synth/opl3_lanes.h"
#include "synth/opl3_synth.h"
#include "synth/opl3_tables.h"

using synth::Channel;
using synth::EgPhase;
using synth::Input;
using synth::Lanes;
using synth::lanes;
using synth::lanesAt;
using synth::Slot;

namespace {

inline uint32_t noiseAfter(const uint32_t (&jump)[3][256], uint32_t n) {
    return jump[0][n & 0xFF] ^ jump[1][(n >> 8) & 0xFF] ^ jump[2][(n >> 16) & 0x7F];
}

inline unsigned bit(uint32_t v, unsigned n) {
    return (v >> n) & 1u;
}

// The hi-hat and top cymbal's shared phase bit, from the hi-hat's and the cymbal's phases.
inline uint32_t rhythmBit(uint32_t hiHat, uint32_t cymbal) {
    return (bit(hiHat, 2) ^ bit(hiHat, 7)) | (bit(hiHat, 3) ^ bit(cymbal, 5)) |
           (bit(cymbal, 3) ^ bit(cymbal, 5));
}

}  // namespace

uint8_t Opl3Synth::tremoloAt(unsigned position) const {
    return static_cast<uint8_t>((position < 105 ? position : 210u - position) >>
                                globals_.tremoloShift);
}

// No slot of these families both has AM and is anything but at rest.
bool Opl3Synth::tremoloUnheard(uint64_t members) const {
    for (uint64_t m = members; m != 0; m &= m - 1) {
        const Slot& slot = slots_[__builtin_ctzll(m)];
        if (slot.tremolo && !synth::resting(slot)) {
            return false;
        }
    }
    return true;
}

uint8_t Opl3Synth::currentTremolo() const {
    return tremoloAt(clocks_.tremoloPosition);
}

// Up to the next step of the vibrato position (every 1024 frames) or of the tremolo's value (its
// position steps every 64 frames, and the value every 4 or 16 steps); a single frame when a 0xBD
// write changed the tremolo depth, which the chip only takes up after one more frame at the old
// depth.
unsigned Opl3Synth::blockLength() {
    blockPastTremolo_ = false;
    if (clocks_.tremolo != currentTremolo()) {
        return 1;
    }
    const uint32_t counter = clocks_.frameCounter;
    const unsigned vibratoStep = 1024 - (counter & 1023);
    // A slot at rest gives only signs, whatever its level, so the tremolo's steps matter only
    // while a slot with AM sounds; a write that keys one cuts the block (see write).
    if (tremoloUnheard(synth::familyMap.all)) {
        blockPastTremolo_ = true;
        return vibratoStep;
    }
    unsigned position = clocks_.tremoloPosition;
    unsigned end = 64 - (counter & 63);  // the frames up to the end of the next tremolo step
    for (; end < vibratoStep; end += 64) {
        position = (position + 1) % 210;
        if (tremoloAt(position) != clocks_.tremolo) {
            return end;
        }
    }
    return vibratoStep;
}

// The clocks n frames on. Far from the envelope timer's wrap (all but once in twenty days of
// sound) its ticks are only a count: its state on each frame is worked out when an envelope asks
// (clockAt, makeClockRows, sparseSteps). Near the wrap it goes frame by frame, its rows made.
void Opl3Synth::advanceClocks(unsigned n) {
    synth::Clocks& k = clocks_;
    const uint64_t ticks = k.egState == 1 ? (n + 1) / 2 : n / 2;
    clockRowsMade_ = false;
    clockNearWrap_ = k.egTimerWrapped || k.egTimer + n + 1 >= (uint64_t{1} << 36);
    if (clockNearWrap_) {
        clearTickRows(n);
        clockRowsNearWrap(k, n);
        clockRowsMade_ = true;
    } else {
        if (ticks > 0) {
            const uint64_t last = k.egTimer + ticks - 1;
            const uint64_t low = last & 0x1FFF;
            k.egAdd = static_cast<uint8_t>(low == 0 ? 0 : __builtin_ctzll(low) + 1);
            k.egTimerLow = static_cast<uint8_t>(last & 3);
            k.egTimer += ticks;
        }
        k.egState = static_cast<uint8_t>(k.egState ^ (n & 1u));
    }
    advanceSharedClocks(n);
}

void Opl3Synth::clearTickRows(unsigned n) {
    const unsigned words = (n + 63) / 64;
    for (uint64_t(&frames)[synth::blockWords] : tickFrames_) {
        std::fill(frames, frames + words, uint64_t{0});
    }
}

// The block's envelope clock frame by frame, for the attacks and fast rates that read it so.
void Opl3Synth::makeClockRows() {
    if (clockRowsMade_) {
        return;
    }
    clockRowsMade_ = true;
    clearTickRows(blockFrames_);
    synth::Clocks k = blockClocks_;
    clockRows(k, blockFrames_);
}

// The clock's state on frame f of the block: each tick (every other frame) takes the timer's
// lowest set bit and two lowest bits for the frames after it.
unsigned Opl3Synth::clockAt(unsigned f) const {
    if (clockRowsMade_) {
        return clock_[f];
    }
    const synth::Clocks& k = blockClocks_;
    const unsigned state = k.egState ^ (f & 1u);
    const unsigned ticks = k.egState == 1 ? (f + 1) / 2 : f / 2;  // the ticks before frame f
    if (ticks == 0) {
        return synth::clockIndex(state, k.egAdd, k.egTimerLow);
    }
    const uint64_t last = k.egTimer + ticks - 1;
    const uint64_t low = last & 0x1FFF;
    const unsigned add = low == 0 ? 0u : static_cast<unsigned>(__builtin_ctzll(low)) + 1;
    return synth::clockIndex(state, add, static_cast<unsigned>(last & 3));
}

void Opl3Synth::clockRowsNearWrap(synth::Clocks& k, unsigned n) {
    for (unsigned f = 0; f < n; ++f) {
        clock_[f] = static_cast<uint8_t>(synth::clockIndex(k.egState, k.egAdd, k.egTimerLow));
        if (k.egState == 1) {
            tickFrames_[k.egAdd][f / 64] |= uint64_t{1} << (f % 64);
            const uint64_t low = k.egTimer & 0x1FFF;
            k.egAdd = static_cast<uint8_t>(low == 0 ? 0 : __builtin_ctzll(low) + 1);
            k.egTimerLow = static_cast<uint8_t>(k.egTimer & 3);
        }
        if (k.egState == 1 || k.egTimerWrapped) {
            const uint64_t next = k.egTimer + 1;
            k.egTimerWrapped = (next >> 36) != 0;
            k.egTimer = next & ((uint64_t{1} << 36) - 1);
        } else {
            k.egTimerWrapped = false;
        }
        k.egState ^= 1;
    }
}

// The envelope clock ticks on every other frame: a frame without a tick, then one with, each
// tick taking the timer's lowest set bit and two lowest bits for the frames after it.
void Opl3Synth::clockRows(synth::Clocks& k, unsigned n) {
    if (clockNearWrap_) {
        clockRowsNearWrap(k, n);
        return;
    }
    unsigned add = k.egAdd;
    unsigned low = k.egTimerLow;
    uint64_t timer = k.egTimer;
    const auto tick = [&](unsigned f) {
        clock_[f] = static_cast<uint8_t>(synth::clockIndex(1, add, low));
        tickFrames_[add][f / 64] |= uint64_t{1} << (f % 64);
        const uint64_t bits = timer & 0x1FFF;
        add = bits == 0 ? 0u : static_cast<unsigned>(__builtin_ctzll(bits)) + 1;
        low = static_cast<unsigned>(timer & 3);
        ++timer;
    };
    unsigned f = 0;
    if (k.egState == 1 && n > 0) {
        tick(0);
        f = 1;
    }
    for (; f + 2 <= n; f += 2) {
        clock_[f] = static_cast<uint8_t>(synth::clockIndex(0, add, low));
        tick(f + 1);
    }
    if (f < n) {
        clock_[f] = static_cast<uint8_t>(synth::clockIndex(0, add, low));
    }
}

// The noise register, the tremolo and vibrato positions and the frame count.
void Opl3Synth::advanceSharedClocks(unsigned n) {
    synth::Clocks& k = clocks_;
    const synth::Tables& t = tables_;
    // The noise register steps once per slot, 36 times a frame. Only the drums read it.
    if (globals_.rhythm) {
        for (unsigned f = 0; f < n; ++f) {
            noise_[f] = k.noise;
            k.noise = noiseAfter(t.noiseFrame, k.noise);
        }
    } else {
        unsigned f = 0;
        for (; f + 64 <= n; f += 64) {
            k.noise = noiseAfter(t.noiseChunk, k.noise);
        }
        for (; f < n; ++f) {
            k.noise = noiseAfter(t.noiseFrame, k.noise);
        }
    }

    // The tremolo position steps at the end of every frame f with f % 64 = 63, the vibrato's
    // at every f % 1024 = 1023 (a block ends there, so at its last frame). The counter wraps at
    // a multiple of both.
    const uint64_t first = k.frameCounter;
    const uint64_t end = first + n;
    const auto steps = static_cast<unsigned>((end >> 6) - (first >> 6));
    k.tremoloPosition = static_cast<uint8_t>((k.tremoloPosition + steps) % 210);
    const auto vibratoSteps = static_cast<unsigned>((end >> 10) - (first >> 10));
    k.vibratoPosition = static_cast<uint8_t>((k.vibratoPosition + vibratoSteps) & 7);
    k.frameCounter += n;
    k.tremolo = currentTremolo();
}

// The phase increment, with the vibrato of this chunk's position.
uint32_t Opl3Synth::phaseIncrement(const Slot& slot, unsigned vibratoPosition) const {
    const Channel& ch = channels_[slot.channel];
    uint32_t fnum = ch.fnum;
    if (slot.vibrato) {
        uint32_t range = (fnum >> 7) & 7;
        if ((vibratoPosition & 3) == 0) {
            range = 0;
        } else if (vibratoPosition & 1) {
            range >>= 1;
        }
        range >>= globals_.vibratoShift;
        fnum = (vibratoPosition & 4) ? fnum - range : fnum + range;
    }
    return (((fnum << ch.block) >> 1) * slot.multiplier) >> 1;
}

// The 10-bit phase each frame reads, taken before the accumulator moves; a key-on restarts the
// accumulator after frame 0 has read it.
void Opl3Synth::runPhase(Slot& slot, unsigned n, unsigned vibratoPosition, bool keyOn,
                         uint16_t* phase) {
    const uint32_t increment = phaseIncrement(slot, vibratoPosition);
    const uint32_t start = keyOn ? 0u : slot.accumulator;
    synth::phasesOf(start, increment, n, phase);
    phase[0] = static_cast<uint16_t>((slot.accumulator >> 9) & 0x3FF);
    slot.accumulator = start + n * increment;
}

// Rhythm mode replaces the hi-hat's, snare's and top cymbal's phases by bits of the hi-hat's
// and cymbal's own phases and the noise register.
void Opl3Synth::runRhythmPhases(unsigned n, unsigned vibratoPosition) {
    const unsigned at = segmentStart_;
    for (unsigned s : {opl3::hiHatSlot, opl3::cymbalSlot}) {
        Slot& slot = slots_[s];
        runPhase(slot, n, vibratoPosition, slot.key != 0 && slot.egPhase == EgPhase::Release,
                 (s == opl3::hiHatSlot ? hiHatRaw_ : cymbalRaw_) + at);
    }
    uint32_t cymbalBefore = cymbalPhase_;
    for (unsigned f = at; f < at + n; ++f) {
        const uint32_t hiHat = hiHatRaw_[f];
        const uint32_t cymbal = cymbalRaw_[f];
        const uint32_t noise = noise_[f];
        const uint32_t x = rhythmBit(hiHat, cymbalBefore);
        rhythmPhase_[0][f] =
            static_cast<uint16_t>((x << 9) | ((x ^ bit(noise, opl3::hiHatSlot)) ? 0xD0u : 0x34u));
        const uint32_t h8 = bit(hiHat, 8);
        rhythmPhase_[1][f] =
            static_cast<uint16_t>((h8 << 9) | ((h8 ^ bit(noise, opl3::snareSlot)) << 8));
        rhythmPhase_[2][f] = static_cast<uint16_t>((rhythmBit(hiHat, cymbal) << 9) | 0x80u);
        cymbalBefore = cymbal;
    }
    cymbalPhase_ = cymbalRaw_[at + n - 1];
}

void Opl3Synth::startBlock() {
    const unsigned n = blockLength();
    blockTremolo_ = clocks_.tremolo;
    blockVibrato_ = clocks_.vibratoPosition;
    blockRhythm_ = globals_.rhythm;
    blockClocks_ = clocks_;
    blockFrames_ = n;
    handedOut_ = 0;
    busy_ = 0;
    // A chip at rest has nothing to compute but its clocks, until a write comes.
    chipAtRest_ = chipAtRest();
    if (chipAtRest_) {
        advanceClocks(n);
        for (unsigned family = 0; family < familyCount; ++family) {
            rendered_[family] = static_cast<uint16_t>(n);
        }
        // Every slot is at rest from the block's start: what the last block found of a slot
        // that came to rest within it is past.
        std::fill(restFrom_, restFrom_ + opl3::slotCount, uint16_t{0});
        return;
    }
    beginComputedBlock();
}

// A block at rest made into one computed: its clock states frame by frame, its rows of zeros and
// its checkpoints, for a write to set a family back into.
void Opl3Synth::leaveRest() {
    if (!chipAtRest_) {
        return;
    }
    chipAtRest_ = false;
    clocks_ = blockClocks_;
    beginComputedBlock();
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        synth::fillInEights(rows_[s].out + 1, 0, blockFrames_, int16_t{0});
    }
    for (unsigned family = 0; family < familyCount; ++family) {
        rendered_[family] = static_cast<uint16_t>(blockFrames_);
    }
}

void Opl3Synth::beginComputedBlock() {
    const unsigned n = blockFrames_;
    advanceClocks(n);
    stepSumsMade_ = 0;
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        rows_[s].out[0] = slots_[s].out;
        blockZero_[s] = true;
        blockLoud_[s] = slots_[s].out > 1 || slots_[s].out < -1;
        mixTermsFresh_ = false;
        restFrom_[s] = synth::resting(slots_[s]) ? 0 : synth::notResting;
    }
    std::memcpy(checkpointRestFrom_, restFrom_, sizeof restFrom_);
    std::memcpy(checkpointSlots_, slots_, sizeof slots_);
    std::memcpy(checkpointChannels_, channels_, sizeof channels_);
    checkpointCymbal_ = cymbalPhase_;
    for (unsigned family = 0; family < familyCount; ++family) {
        rendered_[family] = 0;
        checkpointAt_[family] = 0;
    }
}

// A slot's state at the end of a segment: its last two outputs, whether its outputs so far are
// all 0, and from where it is at rest (for isSilent between handed-out frames).
void Opl3Synth::finishSegment(unsigned s, unsigned from, unsigned to) {
    const unsigned n = to - from;
    const uint32_t tremolo = blockTremolo_;
    Slot& slot = slots_[s];
    const int16_t* out = rows_[s].out + 1 + from;
    slot.previousOut = n >= 2 ? out[n - 2] : slot.out;
    slot.out = out[n - 1];
    const bool zero = blockZero_[s] && chunks_[s].zero;
    const bool loud = blockLoud_[s] || !(chunks_[s].zero || chunks_[s].silent);
    mixTermsFresh_ = mixTermsFresh_ && zero == blockZero_[s] && loud == blockLoud_[s];
    blockZero_[s] = zero;
    blockLoud_[s] = loud;
    // From where the slot is at rest to the end, for isSilent between handed-out frames. A
    // slot not at rest at `from` has its levels written; it is at rest from the frame whose
    // level (its attenuation before the frame's step) is the bottom.
    if (!synth::resting(slot)) {
        restFrom_[s] = synth::notResting;
    } else if (restFrom_[s] > from) {
        const uint32_t add = slot.fixedLevel + (slot.tremolo ? tremolo : 0u);
        const auto bottom = static_cast<uint16_t>((synth::routSilent + add) << 3);
        const SlotChunk& chunk = chunks_[s];
        unsigned f = to;
        if (chunk.level == nullptr) {
            // Levels that step never reach the bottom within the segment.
            f = chunk.steps == 0 && chunk.firstLevel == bottom ? from + 1 : to;
        } else {
            while (f - 1 > from && chunk.level[f - 1 - from] == bottom) {
                --f;
            }
        }
        restFrom_[s] = static_cast<uint16_t>(f);
    }
}

// The slots of the given families through frames [from, to) of the block; every one of those
// families stands at `from`.
void Opl3Synth::renderFamilies(uint8_t families, unsigned from, unsigned to) {
    families = passStillFamilies(families, from, to);
    const uint8_t unheard = families & unheard_;
    if (unheard != 0) {
        followEnvelopesOnly(unheard, from, to);
        families = static_cast<uint8_t>(families & ~unheard);
    }
    if (families == 0) {
        return;
    }
    const unsigned n = to - from;
    segmentStart_ = from;
    const uint32_t tremolo = blockTremolo_;
    const unsigned vibratoPosition = blockVibrato_;
    const bool rhythm = blockRhythm_;
    if (rhythm && ((families >> 6) & 1u) != 0) {
        runRhythmPhases(n, vibratoPosition);
    }
    // Envelopes and phases depend on nothing but the slot itself; then the self-modulated
    // slots, which read no other slot; then the rest in slot order, each reading slots below it.
    uint64_t members = 0;
    for (unsigned family = 0; family < familyCount; ++family) {
        if (((families >> family) & 1u) != 0) {
            members |= synth::familyMap.slots[family];
        }
    }
    uint8_t order[opl3::slotCount];
    unsigned count = 0;
    for (; members != 0; members &= members - 1) {
        order[count++] = static_cast<uint8_t>(__builtin_ctzll(members));
    }
    bool pending[opl3::slotCount];
    uint8_t feedback[opl3::slotCount];
    unsigned feedbackCount = 0;
    for (unsigned k = 0; k < count; ++k) {
        const unsigned s = order[k];
        pending[s] = prepareSlot(s, n, tremolo, vibratoPosition, rhythm, chunks_);
        if (pending[s] && !chunks_[s].silent && chunks_[s].feedback &&
            chunks_[s].phase == nullptr) {
            feedback[feedbackCount++] = static_cast<uint8_t>(s);
            pending[s] = false;
        }
    }
    runFeedbackSlots(feedback, feedbackCount, n, chunks_);
    for (unsigned k = 0; k < count; ++k) {
        const unsigned s = order[k];
        if (pending[s]) {
            runSlotOutputs(s, n, chunks_);
        }
    }
    for (unsigned k = 0; k < count; ++k) {
        finishSegment(order[k], from, to);
    }
    for (unsigned family = 0; family < familyCount; ++family) {
        if (((families >> family) & 1u) != 0) {
            rendered_[family] = static_cast<uint16_t>(to);
        }
    }
}

// Families nobody hears under a fixed mask, through frames [from, to): their envelopes go on as
// the chip's do, so that isSilent answers as for the whole chip; their phases stand and their
// outputs are 0, which nobody hears.
void Opl3Synth::followEnvelopesOnly(uint8_t families, unsigned from, unsigned to) {
    const unsigned n = to - from;
    segmentStart_ = from;
    for (unsigned family = 0; family < familyCount; ++family) {
        if (((families >> family) & 1u) == 0) {
            continue;
        }
        for (uint64_t m = synth::familyMap.slots[family]; m != 0; m &= m - 1) {
            const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
            Slot& slot = slots_[s];
            const bool keyOn = slot.key != 0 && slot.egPhase == synth::EgPhase::Release;
            const EnvelopeRun envelope =
                runEnvelope(slot, n, blockTremolo_, keyOn, rows_[s].level + from, levelSteps_[s]);
            zeroRow(s);
            chunks_[s].zero = true;
            takeLevels(chunks_[s], envelope, s);
            finishSegment(s, from, to);
        }
        rendered_[family] = static_cast<uint16_t>(to);
    }
}

// Every family at least to frame `to`, and some way past it (see aheadMargin): families standing
// at the same frame go together. A family whose last checkpoint lies further back than the
// margin takes a new one at `to`, where the next write can land at the earliest, so that a write
// never sets a family back further than its margin.
void Opl3Synth::renderAhead(unsigned to) {
    const unsigned end = blockFrames_;
    for (;;) {
        unsigned from = end;
        for (unsigned family = 0; family < familyCount; ++family) {
            from = std::min<unsigned>(from, rendered_[family]);
        }
        if (from >= to) {
            return;
        }
        for (const bool busy : {false, true}) {
            uint8_t families = 0;
            uint8_t split = 0;
            for (unsigned family = 0; family < familyCount; ++family) {
                if (rendered_[family] == from && (((busy_ >> family) & 1u) != 0) == busy) {
                    families = static_cast<uint8_t>(families | (1u << family));
                    if (to - checkpointAt_[family] > (busy ? busyMargin : aheadMargin)) {
                        split = static_cast<uint8_t>(split | (1u << family));
                    }
                }
            }
            if (families == 0) {
                continue;
            }
            const unsigned target = std::min(end, to + (busy ? busyMargin : aheadMargin));
            if (split != 0 && to < target) {
                renderFamilies(split, from, to);
                for (unsigned family = 0; family < familyCount; ++family) {
                    if (((split >> family) & 1u) != 0) {
                        saveCheckpoint(family);
                    }
                }
                renderFamilies(split, to, target);
            }
            if ((families & ~split) != 0 || to >= target) {
                renderFamilies(static_cast<uint8_t>(to >= target ? families : families & ~split),
                               from, target);
            }
        }
    }
}

// The whole chip as it stands after the frames handed out, the rest of the block dropped: the
// clocks go back to the block's start and forward again to there.
void Opl3Synth::settle() {
    if (handedOut_ >= blockFrames_) {
        return;
    }
    const unsigned frame = handedOut_;
    leaveRest();
    for (unsigned family = 0; family < familyCount; ++family) {
        rewind(family, frame);
    }
    clocks_ = blockClocks_;
    advanceClocks(frame);
    blockFrames_ = frame;
}

bool Opl3Synth::isSilent() const {
    const bool within = handedOut_ < blockFrames_;
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        if (within && rendered_[familyOfSlot(s)] != handedOut_) {
            if (restFrom_[s] > handedOut_) {
                return false;
            }
        } else if (!synth::resting(slots_[s])) {
            return false;
        }
    }
    return true;
}
