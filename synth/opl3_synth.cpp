// The synth's public face: power-on, the mask and the meters, and frames handed out from the
// block engine through the mixer.
#include "synth/opl3_synth.h"

#include <algorithm>

#include "synth/opl3_tables.h"

Opl3Synth::Opl3Synth() : tables_(synth::tables()) {
    reset();
}

// Leaves mask_ as it was: a mask narrowed under fixChannelMask stays in force after a reset, but
// the next setChannelMask may widen it again.
void Opl3Synth::reset() {
    synth::powerOn(chip_);
    clocks_ = synth::Clocks{};
    rhythmPhases_.setCymbalBefore(0);
    mixer_.reset();
    // With both counts at 0 the block reads as used up, so the next generate begins with
    // startBlock.
    blockFrames_ = 0;
    handedOut_ = 0;
    chipAtRest_ = false;
    stillFamilies_ = 0;
    maskFixed_ = false;  // every family is whole again
    unheard_ = 0;
}

void Opl3Synth::takeChannelPeaks(uint16_t peaks[18]) {
    mixer_.takePeaks(peaks);
}

Opl3Synth::SlotState Opl3Synth::slotState(unsigned slot) {
    settle();
    // An index past the last slot wraps round, so slotCount itself reads slot 0.
    const synth::Slot& s = chip_.slots[slot % opl3::slotCount];
    return SlotState{s.rout, s.egPhase, s.key != 0, s.waveform};
}

void Opl3Synth::fixChannelMask(uint32_t audible) {
    // Runs before maskFixed_ is set, so a first fix takes the mask as given, while a second one
    // can only narrow it.
    setChannelMask(audible);
    maskFixed_ = true;
    unheard_ = familiesUnheardBy(mask_);
}

void Opl3Synth::setChannelMask(uint32_t audible) {
    // Once fixed, only channels still heard can stay: with mask_ at 0x7, asking for 0xC leaves
    // 0x4.
    mask_ = audible & (maskFixed_ ? mask_ : allChannels);
    unheard_ = maskFixed_ ? familiesUnheardBy(mask_) : 0;
    mixer_.maskChanged(mask_);
}

void Opl3Synth::splitParts(const uint32_t* channels, unsigned count) {
    mixer_.setParts(channels, count);
}

// The next n frames of the block (at most what is left of it) into the mixer's sums, and into
// the parts, which read the pending sums the mix replaces.
template <typename Sample>
void Opl3Synth::handOut(unsigned n, Sample* const* parts) {
    if (chipAtRest_) {
        if (parts != nullptr) {
            mixer_.putPartsSilence(n, parts);
        }
        mixer_.silence(n);
        handedOut_ += n;
        return;
    }
    // Takes a position in the block, not a count: the rows must be filled up to there before the
    // mixer reads them.
    renderAhead(handedOut_ + n);
    const synth::MixInputs in{rows_, chip_.channels, blockZero_, blockLoud_, mask_};
    if (parts != nullptr) {
        mixer_.putParts(in, handedOut_, n, parts);
    }
    mixer_.mix(in, handedOut_, n);
    if (mixer_.trackingPeaks()) {
        mixer_.trackPeaks(in, handedOut_, n);
    }
    handedOut_ += n;
}

template <typename Sample>
void Opl3Synth::generateFrames(Sample* interleavedStereo, Sample* const* parts, size_t frames) {
    const unsigned partCount = parts != nullptr ? mixer_.partCount() : 0;
    // The pointers advance in this copy, so the caller's array stays as it was.
    Sample* at[partsMax];
    for (unsigned p = 0; p < partCount; ++p) {
        at[p] = parts[p];
    }
    Sample* const* partsAt = partCount != 0 ? at : nullptr;
    while (frames > 0) {
        // A block outlives the call, so a later call goes on inside it. startBlock has to leave at
        // least one frame to hand out, or n would be 0 and the loop would never end.
        if (handedOut_ >= blockFrames_) {
            startBlock();
        }
        // With 10 frames left in the block and 25 asked for, n is 10 and the loop comes round for
        // the other 15.
        const auto n = static_cast<unsigned>(std::min<size_t>(frames, blockFrames_ - handedOut_));
        // Rest alone is not enough: until the mixer is quiet too, resting frames still pass
        // through it in handOut.
        if (chipAtRest_ && mixer_.quiet()) {
            // Nothing but zeros, on both sides.
            synth::Mixer::putSilence(n, interleavedStereo);
            for (unsigned p = 0; p < partCount; ++p) {
                synth::Mixer::putSilence(n, at[p]);
            }
            mixer_.dropPending();
            handedOut_ += n;
        } else {
            handOut(n, partsAt);
            mixer_.put(n, interleavedStereo);
        }
        interleavedStereo += 2 * n;
        for (unsigned p = 0; p < partCount; ++p) {
            at[p] += 2 * n;
        }
        frames -= n;
    }
}

void Opl3Synth::generate(int16_t* interleavedStereo, size_t frames) {
    // Sample is spelled out because it cannot be deduced from a bare nullptr.
    generateFrames<int16_t>(interleavedStereo, nullptr, frames);
}

void Opl3Synth::generate(float* interleavedStereo, size_t frames) {
    generateFrames<float>(interleavedStereo, nullptr, frames);
}

void Opl3Synth::generate(int16_t* interleavedStereo, int16_t* const* parts, size_t frames) {
    generateFrames(interleavedStereo, parts, frames);
}

void Opl3Synth::generate(float* interleavedStereo, float* const* parts, size_t frames) {
    generateFrames(interleavedStereo, parts, frames);
}
