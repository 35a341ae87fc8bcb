// Each slot through a segment of the block as the engine sets it up: its envelope and phase
// first, then its outputs by the operator loop for its kind, with what it reads from the slots
// around it (its modulator's outputs, its own last ones).
#include <algorithm>
#include <cstring>

#include "synth/opl3_operator.h"
#include "synth/opl3_phase.h"
#include "synth/opl3_synth.h"

using synth::EgPhase;
using synth::hasNegativeHalf;
using synth::Input;
using synth::negativeQuarters;
using synth::signIn;
using synth::Slot;
using synth::SlotChunk;

// Envelope and phase of one slot through the segment. False when its outputs are all 0 and have
// been written: a silent slot in a waveform without a negative half.
bool Opl3Synth::prepareSlot(unsigned index, unsigned n, uint32_t tremolo, bool rhythm,
                            SlotChunk* chunks) {
    const unsigned at = segmentStart_;
    Slot& slot = chip_.slots[index];
    SlotChunk& chunk = chunks[index];
    const bool keyOn = slot.key != 0 && slot.egPhase == EgPhase::Release;
    const uint32_t increment = incrementOf(slot);
    chunk.feedback = hasFeedback(index);
    chunk.phase = nullptr;
    chunk.accumulator = slot.accumulator;
    chunk.start = keyOn ? 0u : slot.accumulator;
    chunk.increment = increment;
    if (atRest(index, increment, rhythm, chunks)) {
        zeroRow(index);
        chunk.increment = 0;
        chunk.silent = true;
        chunk.zero = true;
        chunk.level = nullptr;
        chunk.steps = 0;
        chunk.firstLevel = 0;
        return false;
    }
    const synth::EnvelopeRun envelope =
        synth::runEnvelope(tables_, blockClocks_, at, slot, n, tremolo, keyOn,
                           rows_[index].level + at, levelSteps_[index]);
    chunk.silent = envelope.silent;
    takeLevels(chunk, envelope, index);
    chunk.zero = false;
    if (rhythm &&
        (index == opl3::hiHatSlot || index == opl3::snareSlot || index == opl3::cymbalSlot)) {
        // The hi-hat's and cymbal's own phases have run in runRhythmPhases; the snare's runs on,
        // unheard.
        chunk.phase =
            rhythmPhases_.phases(index == opl3::hiHatSlot   ? synth::RhythmPhases::HiHat
                                 : index == opl3::snareSlot ? synth::RhythmPhases::Snare
                                                            : synth::RhythmPhases::Cymbal) +
            at;
        if (index == opl3::snareSlot) {
            slot.accumulator = chunk.start + n * increment;
        }
    } else {
        slot.accumulator = chunk.start + n * increment;
    }
    if (chunk.silent && !hasNegativeHalf(slot.waveform)) {
        zeroRow(index);
        chunk.zero = true;
        return false;
    }
    zeroRows_ &= ~(uint64_t{1} << index);
    return true;
}

void Opl3Synth::takeLevels(SlotChunk& chunk, const synth::EnvelopeRun& envelope, unsigned index) {
    chunk.level = envelope.steps == synth::levelRow ? rows_[index].level + segmentStart_ : nullptr;
    chunk.stepFrames = levelSteps_[index];
    chunk.steps = envelope.steps == synth::levelRow ? 0 : envelope.steps;
    chunk.firstLevel = envelope.level;
}

// Zeros from the segment on, written only where the row may hold anything else: from the
// block's start, the whole row is then known to be zeros.
void Opl3Synth::zeroRow(unsigned index) {
    if (((zeroRows_ >> index) & 1u) != 0) {
        return;
    }
    const unsigned at = segmentStart_;
    // From the block's start the whole row, which later blocks then find zeros; from within it,
    // the rest of this block (and the spare entries read in eights).
    const unsigned end =
        at == 0 ? synth::blockFramesMax : std::min(blockFrames_ + 7, synth::blockFramesMax);
    std::memset(rows_[index].out + 1 + at, 0, (end - at) * sizeof(int16_t));
    zeroRows_ |= at == 0 ? uint64_t{1} << index : 0;
}

// A slot run out with no key, whose phase does not move (F-number 0) and which nothing modulates
// gives the same output every frame; where that is 0 (a positive half, or a waveform without a
// negative one) the segment is nothing but zeros.
bool Opl3Synth::atRest(unsigned index, uint32_t increment, bool rhythm,
                       const SlotChunk* chunks) const {
    const Slot& slot = chip_.slots[index];
    if (slot.key != 0 || slot.egPhase != EgPhase::Release || slot.rout != synth::routSilent ||
        chunks[index].feedback || (slot.input == Input::Slot && !chunks[slot.inputSlot].zero) ||
        (rhythm &&
         (index == opl3::hiHatSlot || index == opl3::snareSlot || index == opl3::cymbalSlot)) ||
        increment != 0) {
        return false;
    }
    return !hasNegativeHalf(slot.waveform) ||
           signIn(negativeQuarters(slot.waveform), (slot.accumulator >> 9) & 0x3FF) == 0;
}

bool Opl3Synth::hasFeedback(unsigned index) const {
    const Slot& slot = chip_.slots[index];
    return slot.input == Input::Feedback && chip_.channels[slot.channel].feedback != 0;
}

void Opl3Synth::runFeedbackSlots(const uint8_t* indices, unsigned count, unsigned n) {
    const unsigned at = segmentStart_;
    synth::FeedbackSlot slots[opl3::channelCount];
    for (unsigned k = 0; k < count; ++k) {
        const unsigned index = indices[k];
        const Slot& slot = chip_.slots[index];
        slots[k] = synth::FeedbackSlot{
            &chunks_[index], rows_[index].out + 1 + at, rows_[index].level + at,
            slot.out,        slot.previousOut,          chip_.channels[slot.channel].feedback,
            slot.waveform};
    }
    synth::feedbackOutputs(tables_, slots, count, n);
}

void Opl3Synth::runSlotOutputs(unsigned index, unsigned n) {
    const Slot& slot = chip_.slots[index];
    SlotChunk& chunk = chunks_[index];
    const unsigned at = segmentStart_;
    int16_t* out = rows_[index].out + 1 + at;
    const SlotChunk* modulator = slot.input == Input::Slot ? &chunks_[slot.inputSlot] : nullptr;
    const bool modulated = modulator != nullptr && !modulator->zero;
    const int16_t* modulation =
        slot.input == Input::Slot ? rows_[slot.inputSlot].out + 1 + at : zeros_;
    if (!chunk.silent) {
        synth::soundingOutputs(tables_, chunk, slot.waveform, modulation, n, out);
        return;
    }
    const synth::SilentSlot silent{
        out,           modulated ? modulation : zeros_,
        modulated,     modulated && !modulator->silent,
        slot.waveform, chunk.feedback ? chip_.channels[slot.channel].feedback : 0u,
        slot.out,      slot.previousOut};
    if (synth::silentOutputs(chunk, silent, n)) {
        chunk.zero = true;
    }
}
