// The chip's frames, computed a chunk at a time: between two register writes nothing but the
// shared clocks changes what a slot does, so each slot runs through the whole chunk in one
// loop, in slot order (a slot only ever reads slots below it, in the same frame), and the two
// sums are then taken frame by frame with each slot's output from the frame the chip would see.
// Chunks end where the tremolo and vibrato positions step, so both are constant inside one.
#include <algorithm>
#include <cstring>

#include "synth/opl3_lanes.h"
#include "synth/opl3_synth.h"
#include "synth/opl3_tables.h"

using opl3::Channel;
using opl3::EgPhase;
using opl3::Input;
using opl3::Lanes;
using opl3::lanes;
using opl3::lanesAt;
using opl3::Slot;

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

inline int16_t clip(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

}  // namespace

uint8_t Opl3Synth::currentTremolo() const {
    const unsigned position = clocks_.tremoloPosition;
    return static_cast<uint8_t>((position < 105 ? position : 210u - position) >>
                                globals_.tremoloShift);
}

// Up to the next step of the tremolo position (every 64 frames, which also holds the vibrato's
// every 1024); a single frame when a 0xBD write changed the tremolo depth, which the chip only
// takes up after one more frame at the old depth.
unsigned Opl3Synth::chunkLength(size_t frames) const {
    const unsigned toStep = chunkFrames - (clocks_.frameCounter & (chunkFrames - 1));
    unsigned n = static_cast<unsigned>(std::min<size_t>(frames, toStep));
    if (clocks_.tremolo != currentTremolo()) {
        n = 1;
    }
    return n;
}

void Opl3Synth::advanceClocks(unsigned n) {
    opl3::Clocks& k = clocks_;
    const opl3::Tables& t = tables_;
    for (unsigned f = 0; f < n; ++f) {
        clock_[f] = static_cast<uint8_t>(opl3::clockIndex(k.egState, k.egAdd, k.egTimerLow));
        if (k.egState == 1) {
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

    // The noise register steps once per slot, 36 times a frame. Only the drums read it.
    if (globals_.rhythm) {
        for (unsigned f = 0; f < n; ++f) {
            noise_[f] = k.noise;
            k.noise = noiseAfter(t.noiseFrame, k.noise);
        }
    } else if (n == chunkFrames) {
        k.noise = noiseAfter(t.noiseChunk, k.noise);
    } else {
        for (unsigned f = 0; f < n; ++f) {
            k.noise = noiseAfter(t.noiseFrame, k.noise);
        }
    }

    // A chunk ends where the tremolo position steps, so only its last frame can step either.
    const uint32_t last = k.frameCounter + n - 1;
    if ((last & 0x3F) == 0x3F) {
        k.tremoloPosition = static_cast<uint8_t>((k.tremoloPosition + 1) % 210);
    }
    if ((last & 0x3FF) == 0x3FF) {
        k.vibratoPosition = static_cast<uint8_t>((k.vibratoPosition + 1) & 7);
    }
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
    opl3::phasesOfChunk(start, increment, phase);
    phase[0] = static_cast<uint16_t>((slot.accumulator >> 9) & 0x3FF);
    slot.accumulator = start + n * increment;
}

// Rhythm mode replaces the hi-hat's, snare's and top cymbal's phases by bits of the hi-hat's
// and cymbal's own phases and the noise register.
void Opl3Synth::runRhythmPhases(unsigned n, unsigned vibratoPosition) {
    for (unsigned s : {opl3::hiHatSlot, opl3::cymbalSlot}) {
        Slot& slot = slots_[s];
        runPhase(slot, n, vibratoPosition, slot.key != 0 && slot.egPhase == EgPhase::Release,
                 s == opl3::hiHatSlot ? hiHatRaw_ : cymbalRaw_);
    }
    uint32_t cymbalBefore = cymbalPhase_;
    for (unsigned f = 0; f < n; ++f) {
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
    hiHatPhase_ = hiHatRaw_[n - 1];
    cymbalPhase_ = cymbalRaw_[n - 1];
}

void Opl3Synth::renderChunk(unsigned n) {
    const uint32_t tremolo = clocks_.tremolo;
    const unsigned vibratoPosition = clocks_.vibratoPosition;
    const bool rhythm = globals_.rhythm;
    advanceClocks(n);
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        rows_[s].out[0] = slots_[s].out;
    }
    if (rhythm) {
        runRhythmPhases(n, vibratoPosition);
    }
    // Envelopes and phases depend on nothing but the slot itself; then the self-modulated
    // slots, which read no other slot; then the rest in slot order, each reading slots below it.
    SlotChunk chunks[opl3::slotCount];
    bool pending[opl3::slotCount];
    uint8_t feedback[opl3::slotCount];
    unsigned feedbackCount = 0;
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        pending[s] = prepareSlot(s, n, tremolo, vibratoPosition, rhythm, chunks);
        if (pending[s] && !chunks[s].silent && chunks[s].feedback) {
            feedback[feedbackCount++] = static_cast<uint8_t>(s);
            pending[s] = false;
        }
    }
    runFeedbackSlots(feedback, feedbackCount, n, chunks);
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        if (pending[s]) {
            runSlotOutputs(s, n, chunks);
        }
    }
    mix(n, chunks);
    if (trackingPeaks_) {
        trackPeaks(n);
    }
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        Slot& slot = slots_[s];
        slot.previousOut = n >= 2 ? rows_[s].out[n - 1] : slot.out;
        slot.out = rows_[s].out[n];
    }
}

namespace {

// Sums whole chunks (the frames past the chunk's end are spare room, never read back). A slot's
// output lies in -4085..4084, so eight of them add up without leaving 16 bits: only their
// partial sums are widened.
void sumTerms(const int16_t* const* terms, unsigned count, int32_t* sum) {
    constexpr unsigned group = 8;
    constexpr unsigned blocks = 64 / lanes;
    opl3::WideLanes total[blocks] = {};
    for (unsigned first = 0; first < count; first += group) {
        const unsigned last = std::min(count, first + group);
        Lanes part[blocks];
        for (unsigned b = 0; b < blocks; ++b) {
            part[b] = lanesAt(terms[first] + b * lanes);
        }
        for (unsigned k = first + 1; k < last; ++k) {
            const int16_t* term = terms[k];
            for (unsigned b = 0; b < blocks; ++b) {
                part[b] += lanesAt(term + b * lanes);
            }
        }
        for (unsigned b = 0; b < blocks; ++b) {
            total[b] += __builtin_convertvector(part[b], opl3::WideLanes);
        }
    }
    std::memcpy(sum, total, sizeof total);
}

}  // namespace

// The left sum is taken after slot 14 and the right after slot 32: slots above those reach it
// with the previous frame's output. The right output is then a whole frame behind. Slots that
// give nothing but 0 are left out.
void Opl3Synth::mix(unsigned n, const SlotChunk* chunks) {
    static_assert(chunkFrames == 64, "the sums run over whole chunks");
    constexpr unsigned maxTerms = 4 * opl3::channelCount;
    const int16_t* leftTerms[maxTerms];
    const int16_t* rightTerms[maxTerms];
    unsigned leftCount = 0;
    unsigned rightCount = 0;
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        const Channel& ch = channels_[c];
        const bool heard = ((mask_ >> c) & 1u) != 0;
        int32_t pending = 0;
        for (unsigned k = 0; k < ch.termCount; ++k) {
            const unsigned slot = ch.terms[k];
            const int16_t* out = rows_[slot].out;
            // The frame before the chunk too, which the late sums read.
            if (chunks[slot].zero && out[0] == 0) {
                continue;
            }
            if (ch.left && heard) {
                leftTerms[leftCount++] = out + (slot <= 14 ? 1 : 0);
            }
            if (ch.right) {
                const int16_t* from = out + (slot <= 32 ? 1 : 0);
                if (heard) {
                    rightTerms[rightCount++] = from;
                }
                pending += from[n - 1];
            }
        }
        pendingRight_[c] = static_cast<int16_t>(pending);
    }
    int32_t left[chunkFrames];
    int32_t right[chunkFrames];
    sumTerms(leftTerms, leftCount, left);
    sumTerms(rightTerms, rightCount, right);
    leftOut_[0] = clip(left[0]);
    rightOut_[0] = clip(previousRight_);
    for (unsigned f = 1; f < n; ++f) {
        leftOut_[f] = clip(left[f]);
        rightOut_[f] = clip(right[f - 1]);
    }
    previousRight_ = right[n - 1];
}

void Opl3Synth::trackPeaks(unsigned n) {
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        const Channel& ch = channels_[c];
        if (ch.termCount == 0) {
            continue;
        }
        uint16_t peak = peaks_[c];
        for (unsigned f = 1; f <= n; ++f) {
            int32_t sum = 0;
            for (unsigned k = 0; k < ch.termCount; ++k) {
                sum += rows_[ch.terms[k]].out[f];
            }
            peak = std::max(peak, static_cast<uint16_t>(sum < 0 ? -sum : sum));
        }
        peaks_[c] = peak;
    }
}

void Opl3Synth::generate(int16_t* interleavedStereo, size_t frames) {
    while (frames > 0) {
        const unsigned n = chunkLength(frames);
        renderChunk(n);
        for (unsigned f = 0; f < n; ++f) {
            interleavedStereo[2 * f] = leftOut_[f];
            interleavedStereo[2 * f + 1] = rightOut_[f];
        }
        interleavedStereo += 2 * n;
        frames -= n;
    }
}

void Opl3Synth::generate(float* interleavedStereo, size_t frames) {
    while (frames > 0) {
        const unsigned n = chunkLength(frames);
        renderChunk(n);
        for (unsigned f = 0; f < n; ++f) {
            interleavedStereo[2 * f] = static_cast<float>(leftOut_[f]) / 32768.0f;
            interleavedStereo[2 * f + 1] = static_cast<float>(rightOut_[f]) / 32768.0f;
        }
        interleavedStereo += 2 * n;
        frames -= n;
    }
}
