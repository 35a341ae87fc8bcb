// The chip's frames, computed a block at a time: between two register writes nothing but the
// shared clocks changes what a slot does, so each slot runs through a segment of the block in one
// loop, in slot order (a slot only ever reads slots below it, in the same frame), and the two
// sums are then taken frame by frame with each slot's output from the frame the chip would see.
// A block runs from one step of the tremolo's value or the vibrato's position to the next, so
// both are constant inside it.
//
// A block is computed a little ahead of what generate asks for. A write that lands inside it
// changes only its own family of slots: that family goes back to its last checkpoint (its last
// write in the block, where the next write could land, or the block's start), is computed again
// up to the write's frame, takes the write, and is computed on when frames are next wanted. The
// sums are taken only as frames are handed out, so that the channel mask and the peaks apply from
// the frame they should. Writes that move the shared clocks' depths cut the block where they land
// instead.
#include <algorithm>
#include <cstring>

#include "synth/opl3_block_clocks.h"
#include "synth/opl3_families.h"
#include "synth/opl3_lanes.h"
#include "synth/opl3_phase.h"
#include "synth/opl3_synth.h"
#include "synth/opl3_tables.h"

using synth::Channel;
using synth::EgPhase;
using synth::Input;
using synth::Lanes;
using synth::lanes;
using synth::lanesAt;
using synth::Slot;

// No slot of these families both has AM and is anything but at rest.
bool Opl3Synth::tremoloUnheard(uint64_t members) const {
    for (uint64_t m = members; m != 0; m &= m - 1) {
        const Slot& slot = chip_.slots[__builtin_ctzll(m)];
        if (slot.tremolo && !synth::resting(slot)) {
            return false;
        }
    }
    return true;
}

// The slot's phase step in this block.
uint32_t Opl3Synth::incrementOf(const Slot& slot) const {
    return synth::phaseIncrement(slot, chip_.channels[slot.channel], blockVibrato_,
                                 chip_.globals.vibratoShift);
}

void Opl3Synth::startBlock() {
    // A write that keys a slot with AM cuts a block that runs past a tremolo step (see write).
    const unsigned n = synth::BlockClocks::blockLength(
        clocks_, chip_.globals, tremoloUnheard(synth::familyMap.all), blockPastTremolo_);
    blockTremolo_ = clocks_.tremolo;
    blockVibrato_ = clocks_.vibratoPosition;
    blockRhythm_ = chip_.globals.rhythm;
    blockFrames_ = n;
    handedOut_ = 0;
    busy_ = 0;
    // A chip at rest has nothing to compute but its clocks, until a write comes.
    chipAtRest_ = chipAtRest();
    if (chipAtRest_) {
        blockClocks_.run(clocks_, n, chip_.globals, tables_);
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
    clocks_ = blockClocks_.start();
    beginComputedBlock();
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        synth::fillInEights(rows_[s].out + 1, 0, blockFrames_, int16_t{0});
    }
    for (unsigned family = 0; family < familyCount; ++family) {
        rendered_[family] = static_cast<uint16_t>(blockFrames_);
    }
}

void Opl3Synth::beginComputedBlock() {
    blockClocks_.run(clocks_, blockFrames_, chip_.globals, tables_);
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        rows_[s].out[0] = chip_.slots[s].out;
        blockZero_[s] = true;
        blockLoud_[s] = chip_.slots[s].out > 1 || chip_.slots[s].out < -1;
        mixer_.regather();
        restFrom_[s] = synth::resting(chip_.slots[s]) ? 0 : synth::notResting;
    }
    std::memcpy(checkpointRestFrom_, restFrom_, sizeof restFrom_);
    std::memcpy(checkpointSlots_, chip_.slots, sizeof chip_.slots);
    std::memcpy(checkpointChannels_, chip_.channels, sizeof chip_.channels);
    checkpointCymbal_ = rhythmPhases_.cymbalBefore();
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
    Slot& slot = chip_.slots[s];
    const int16_t* out = rows_[s].out + 1 + from;
    slot.previousOut = n >= 2 ? out[n - 2] : slot.out;
    slot.out = out[n - 1];
    const bool zero = blockZero_[s] && chunks_[s].zero;
    const bool loud = blockLoud_[s] || !(chunks_[s].zero || chunks_[s].silent);
    if (zero != blockZero_[s] || loud != blockLoud_[s]) {
        mixer_.regather();
    }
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
        const synth::SlotChunk& chunk = chunks_[s];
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
    const bool rhythm = blockRhythm_;
    if (rhythm && ((families >> 6) & 1u) != 0) {
        Slot& hiHat = chip_.slots[opl3::hiHatSlot];
        Slot& cymbal = chip_.slots[opl3::cymbalSlot];
        rhythmPhases_.run(hiHat, incrementOf(hiHat), cymbal, incrementOf(cymbal), blockClocks_,
                          from, n);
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
        pending[s] = prepareSlot(s, n, tremolo, rhythm, chunks_);
        if (pending[s] && !chunks_[s].silent && chunks_[s].feedback &&
            chunks_[s].phase == nullptr) {
            feedback[feedbackCount++] = static_cast<uint8_t>(s);
            pending[s] = false;
        }
    }
    runFeedbackSlots(feedback, feedbackCount, n);
    for (unsigned k = 0; k < count; ++k) {
        const unsigned s = order[k];
        if (pending[s]) {
            runSlotOutputs(s, n);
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
            Slot& slot = chip_.slots[s];
            const bool keyOn = slot.key != 0 && slot.egPhase == synth::EgPhase::Release;
            const synth::EnvelopeRun envelope =
                synth::runEnvelope(tables_, blockClocks_, from, slot, n, blockTremolo_, keyOn,
                                   rows_[s].level + from, levelSteps_[s]);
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
    clocks_ = blockClocks_.start();
    blockClocks_.run(clocks_, frame, chip_.globals, tables_);
    blockFrames_ = frame;
}

bool Opl3Synth::isSilent() const {
    const bool within = handedOut_ < blockFrames_;
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        if (within && rendered_[familyOfSlot(s)] != handedOut_) {
            if (restFrom_[s] > handedOut_) {
                return false;
            }
        } else if (!synth::resting(chip_.slots[s])) {
            return false;
        }
    }
    return true;
}
