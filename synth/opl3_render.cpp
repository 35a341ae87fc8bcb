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
unsigned Opl3Synth::blockLength() const {
    if (clocks_.tremolo != currentTremolo()) {
        return 1;
    }
    return chunkFrames - (clocks_.frameCounter & (chunkFrames - 1));
}

// The envelope clock over n frames when no slot needs its state frame by frame: the timer's
// count of ticks, and the lowest set bit of the last one. Frame by frame near the timer's wrap.
void Opl3Synth::advanceClocksAtRest(unsigned n) {
    synth::Clocks& k = clocks_;
    const uint64_t ticks = k.egState == 1 ? (n + 1) / 2 : n / 2;
    if (k.egTimerWrapped || k.egTimer + ticks + 1 >= (uint64_t{1} << 36)) {
        advanceClocks(n);
        return;
    }
    if (ticks > 0) {
        const uint64_t last = k.egTimer + ticks - 1;
        const uint64_t low = last & 0x1FFF;
        k.egAdd = static_cast<uint8_t>(low == 0 ? 0 : __builtin_ctzll(low) + 1);
        k.egTimerLow = static_cast<uint8_t>(last & 3);
        k.egTimer += ticks;
    }
    k.egState = static_cast<uint8_t>(k.egState ^ (n & 1u));
    advanceSharedClocks(n);
}

void Opl3Synth::advanceClocks(unsigned n) {
    synth::Clocks& k = clocks_;
    for (uint64_t& frames : tickFrames_) {
        frames = 0;
    }
    // Far from the timer's wrap (all but once in twenty days of sound), a tick is only a count.
    if (!k.egTimerWrapped && k.egTimer + n + 1 < (uint64_t{1} << 36)) {
        unsigned state = k.egState;
        unsigned add = k.egAdd;
        unsigned low = k.egTimerLow;
        uint64_t timer = k.egTimer;
        for (unsigned f = 0; f < n; ++f) {
            clock_[f] = static_cast<uint8_t>(synth::clockIndex(state, add, low));
            if (state == 1) {
                tickFrames_[add] |= uint64_t{1} << f;
                const uint64_t bits = timer & 0x1FFF;
                add = bits == 0 ? 0u : static_cast<unsigned>(__builtin_ctzll(bits)) + 1;
                low = static_cast<unsigned>(timer & 3);
                ++timer;
            }
            state ^= 1;
        }
        k.egState = static_cast<uint8_t>(state);
        k.egAdd = static_cast<uint8_t>(add);
        k.egTimerLow = static_cast<uint8_t>(low);
        k.egTimer = timer;
        advanceSharedClocks(n);
        return;
    }
    for (unsigned f = 0; f < n; ++f) {
        clock_[f] = static_cast<uint8_t>(synth::clockIndex(k.egState, k.egAdd, k.egTimerLow));
        if (k.egState == 1) {
            tickFrames_[k.egAdd] |= uint64_t{1} << f;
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
    advanceSharedClocks(n);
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
    hiHatPhase_ = hiHatRaw_[at + n - 1];
    cymbalPhase_ = cymbalRaw_[at + n - 1];
}

namespace {}  // namespace

// The family of a slot: a pair family of a bank (slots k, k + 3, k + 6, k + 9: channels k and
// k + 3), or the bank's channels 6..8 (slots 12..17).
namespace {

constexpr unsigned familyByFormula(unsigned slot) {
    return slot % opl3::slotsPerBank < 12
               ? slot / opl3::slotsPerBank * 3 + slot % opl3::slotsPerBank % 3
               : 6 + slot / opl3::slotsPerBank;
}

struct FamilyMap {
    uint8_t ofSlot[opl3::slotCount];
    uint64_t slots[8];     // bit s: slot s
    uint32_t channels[8];  // bit c: channel c
};

constexpr FamilyMap makeFamilyMap() {
    FamilyMap m{};
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        m.ofSlot[s] = static_cast<uint8_t>(familyByFormula(s));
        m.slots[m.ofSlot[s]] |= uint64_t{1} << s;
    }
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        m.channels[familyByFormula(opl3::firstSlotOf(c))] |= uint32_t{1} << c;
    }
    return m;
}

constexpr FamilyMap familyMap = makeFamilyMap();

}  // namespace

unsigned Opl3Synth::familyOfSlot(unsigned slot) {
    return familyMap.ofSlot[slot];
}

unsigned Opl3Synth::familyOfChannel(unsigned channel) {
    return familyOfSlot(opl3::firstSlotOf(channel));
}

static bool resting(const Slot& slot) {
    return slot.key == 0 && slot.egPhase == EgPhase::Release && slot.rout == synth::routSilent;
}

constexpr uint8_t notResting = 65;  // past any block

// True when no slot can give anything but 0 in the block: every one at rest, its phase standing
// still where the wave is not negative, with its last outputs 0 (so nothing modulates anything),
// and no drums.
bool Opl3Synth::chipAtRest() const {
    if (globals_.rhythm) {
        return false;
    }
    for (const Slot& slot : slots_) {
        if (!resting(slot) || slot.out != 0 || slot.previousOut != 0 ||
            phaseIncrement(slot, clocks_.vibratoPosition) != 0) {
            return false;
        }
        const uint32_t p = (slot.accumulator >> 9) & 0x3FF;
        const unsigned w = slot.waveform;
        if (((w == 0 || w == 6 || w == 7) && (p & 0x200) != 0) ||
            (w == 4 && (p & 0x300) == 0x100)) {
            return false;
        }
    }
    return true;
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
        advanceClocksAtRest(n);
        hiHatPhase_ = static_cast<uint16_t>((slots_[opl3::hiHatSlot].accumulator >> 9) & 0x3FF);
        for (unsigned family = 0; family < familyCount; ++family) {
            rendered_[family] = static_cast<uint8_t>(n);
        }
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
        rendered_[family] = static_cast<uint8_t>(blockFrames_);
    }
}

void Opl3Synth::beginComputedBlock() {
    const unsigned n = blockFrames_;
    advanceClocks(n);
    stepSumsMade_[0] = 0;
    stepSumsMade_[1] = 0;
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        rows_[s].out[0] = slots_[s].out;
        blockZero_[s] = true;
        restFrom_[s] = resting(slots_[s]) ? 0 : notResting;
    }
    std::memcpy(checkpointRestFrom_, restFrom_, sizeof restFrom_);
    std::memcpy(checkpointSlots_, slots_, sizeof slots_);
    std::memcpy(checkpointChannels_, channels_, sizeof channels_);
    checkpointHiHat_ = hiHatPhase_;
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
    blockZero_[s] = blockZero_[s] && chunks_[s].zero;
    // From where the slot is at rest to the end, for isSilent between handed-out frames. A
    // slot not at rest at `from` has its levels written; it is at rest from the frame whose
    // level (its attenuation before the frame's step) is the bottom.
    if (!resting(slot)) {
        restFrom_[s] = notResting;
    } else if (restFrom_[s] > from) {
        const uint32_t add = slot.fixedLevel + (slot.tremolo ? tremolo : 0u);
        const auto bottom = static_cast<uint16_t>((synth::routSilent + add) << 3);
        const uint16_t* level = rows_[s].level;
        unsigned f = to;
        while (f - 1 > from && level[f - 1] == bottom) {
            --f;
        }
        restFrom_[s] = static_cast<uint8_t>(f);
    }
}

// The slots of the given families through frames [from, to) of the block; every one of those
// families stands at `from`.
void Opl3Synth::renderFamilies(uint8_t families, unsigned from, unsigned to) {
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
            members |= familyMap.slots[family];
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
        if (pending[s] && !chunks_[s].silent && chunks_[s].feedback) {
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
            rendered_[family] = static_cast<uint8_t>(to);
        }
    }
}

// Every family at least to frame `to`: a family not written in this block to the block's end at
// once, one just written only a few frames ahead, since writes come in bursts and the next one
// is likely its own again. Families standing at the same frame go together.
void Opl3Synth::renderAhead(unsigned to) {
    const unsigned end = blockFrames_;
    const unsigned near = std::min(end, to + busyMargin);
    for (const bool busy : {false, true}) {
        const unsigned target = busy ? near : end;
        for (;;) {
            unsigned from = busy ? to : end;
            for (unsigned family = 0; family < familyCount; ++family) {
                if ((((busy_ >> family) & 1u) != 0) == busy) {
                    from = std::min<unsigned>(from, rendered_[family]);
                }
            }
            if (from >= (busy ? to : end)) {
                break;
            }
            uint8_t families = 0;
            for (unsigned family = 0; family < familyCount; ++family) {
                if ((((busy_ >> family) & 1u) != 0) == busy && rendered_[family] == from) {
                    families = static_cast<uint8_t>(families | (1u << family));
                }
            }
            renderFamilies(families, from, target);
        }
    }
}

// One family's slots and channels as they stand at `frame` of the block, which is not before
// its checkpoint: computed on to there, or back to the checkpoint and on again.
void Opl3Synth::rewind(unsigned family, unsigned frame) {
    if (rendered_[family] == frame) {
        return;
    }
    if (rendered_[family] < frame) {
        renderFamilies(static_cast<uint8_t>(1u << family), rendered_[family], frame);
        return;
    }
    for (uint64_t m = familyMap.slots[family]; m != 0; m &= m - 1) {
        const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
        slots_[s] = checkpointSlots_[s];
        restFrom_[s] = checkpointRestFrom_[s];
    }
    for (uint32_t m = familyMap.channels[family]; m != 0; m &= m - 1) {
        const unsigned c = static_cast<unsigned>(__builtin_ctz(m));
        channels_[c] = checkpointChannels_[c];
    }
    if (family == 6) {
        hiHatPhase_ = checkpointHiHat_;
        cymbalPhase_ = checkpointCymbal_;
    }
    rendered_[family] = checkpointAt_[family];
    if (checkpointAt_[family] < frame) {
        renderFamilies(static_cast<uint8_t>(1u << family), checkpointAt_[family], frame);
    }
}

void Opl3Synth::saveCheckpoint(unsigned family) {
    for (uint64_t m = familyMap.slots[family]; m != 0; m &= m - 1) {
        const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
        checkpointSlots_[s] = slots_[s];
        checkpointRestFrom_[s] = restFrom_[s];
    }
    for (uint32_t m = familyMap.channels[family]; m != 0; m &= m - 1) {
        const unsigned c = static_cast<unsigned>(__builtin_ctz(m));
        checkpointChannels_[c] = channels_[c];
    }
    if (family == 6) {
        checkpointHiHat_ = hiHatPhase_;
        checkpointCymbal_ = cymbalPhase_;
    }
    checkpointAt_[family] = rendered_[family];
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

namespace {

// Sums the chunk's frames eight at a time (the up to seven frames past its end are spare room,
// never read back). A slot's output lies in -4085..4084, so eight of them add up without leaving
// 16 bits: only their partial sums are widened.
template <unsigned blocks>
void sumBlocks(const int16_t* const* terms, unsigned count, int32_t* sum) {
    constexpr unsigned group = 8;
    synth::WideLanes total[blocks] = {};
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
            total[b] += __builtin_convertvector(part[b], synth::WideLanes);
        }
    }
    std::memcpy(sum, total, sizeof total);
}

void sumTerms(const int16_t* const* terms, unsigned count, unsigned n, int32_t* sum) {
    if (n > 56) {
        sumBlocks<8>(terms, count, sum);
    } else if (n > 8) {
        for (unsigned f = 0; f < n; f += lanes) {
            const int16_t* shifted[4 * opl3::channelCount];
            for (unsigned k = 0; k < count; ++k) {
                shifted[k] = terms[k] + f;
            }
            sumBlocks<1>(shifted, count, sum + f);
        }
    } else {
        for (unsigned f = 0; f < n; ++f) {
            int32_t total = 0;
            for (unsigned k = 0; k < count; ++k) {
                total += terms[k][f];
            }
            sum[f] = total;
        }
    }
}

}  // namespace

// The left sum is taken after slot 14 and the right after slot 32: slots above those reach it
// with the previous frame's output. The right output is then a whole frame behind. Slots that
// give nothing but 0 are left out. Frames [from, from + n) of the block.
void Opl3Synth::mix(unsigned from, unsigned n) {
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
            const int16_t* out = rows_[slot].out + from;
            // The frame before the block too, which the late sums read.
            if (blockZero_[slot] && rows_[slot].out[0] == 0) {
                continue;
            }
            if (ch.left && heard) {
                leftTerms[leftCount++] = out + (slot <= 14 ? 1 : 0);
            }
            if (ch.right) {
                const int16_t* late = out + (slot <= 32 ? 1 : 0);
                if (heard) {
                    rightTerms[rightCount++] = late;
                }
                pending += late[n - 1];
            }
        }
        pendingRight_[c] = static_cast<int16_t>(pending);
    }
    int32_t left[chunkFrames + lanes] = {};
    int32_t right[chunkFrames + lanes] = {};
    sumTerms(leftTerms, leftCount, n, left);
    sumTerms(rightTerms, rightCount, n, right);
    leftOut_[0] = clip(left[0]);
    rightOut_[0] = clip(previousRight_);
    for (unsigned f = 1; f < n; ++f) {
        leftOut_[f] = clip(left[f]);
        rightOut_[f] = clip(right[f - 1]);
    }
    previousRight_ = right[n - 1];
}

// The meters' peaks: each channel's sum of its terms, eight frames at a time in 16-bit lanes (a
// sum of four outputs stays well inside them). Terms that are 0 all through the block are left
// out, and so is a channel with none left.
void Opl3Synth::trackPeaks(unsigned from, unsigned n) {
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        const Channel& ch = channels_[c];
        const int16_t* terms[4];
        unsigned count = 0;
        for (unsigned k = 0; k < ch.termCount; ++k) {
            if (!blockZero_[ch.terms[k]]) {
                terms[count++] = rows_[ch.terms[k]].out + 1 + from;
            }
        }
        if (count == 0) {
            continue;
        }
        Lanes most = {};
        unsigned f = 0;
        for (; f + lanes <= n; f += lanes) {
            Lanes sum = lanesAt(terms[0] + f);
            for (unsigned k = 1; k < count; ++k) {
                sum += lanesAt(terms[k] + f);
            }
            const Lanes magnitude = sum < 0 ? -sum : sum;
            most = most > magnitude ? most : magnitude;
        }
        uint16_t peak = peaks_[c];
        for (unsigned k = 0; k < lanes; ++k) {
            peak = std::max(peak, static_cast<uint16_t>(most[k]));
        }
        for (; f < n; ++f) {
            int32_t sum = 0;
            for (unsigned k = 0; k < count; ++k) {
                sum += terms[k][f];
            }
            peak = std::max(peak, static_cast<uint16_t>(sum < 0 ? -sum : sum));
        }
        peaks_[c] = peak;
    }
}

// The next n frames of the block (at most what is left of it) into leftOut_ and rightOut_.
void Opl3Synth::handOut(unsigned n) {
    if (chipAtRest_) {
        rightOut_[0] = clip(previousRight_);
        leftOut_[0] = 0;
        for (unsigned f = 1; f < n; ++f) {
            leftOut_[f] = 0;
            rightOut_[f] = 0;
        }
        previousRight_ = 0;
        std::memset(pendingRight_, 0, sizeof pendingRight_);
        handedOut_ += n;
        return;
    }
    renderAhead(handedOut_ + n);
    mix(handedOut_, n);
    if (trackingPeaks_) {
        trackPeaks(handedOut_, n);
    }
    handedOut_ += n;
}

void Opl3Synth::generate(int16_t* interleavedStereo, size_t frames) {
    while (frames > 0) {
        if (handedOut_ >= blockFrames_) {
            startBlock();
        }
        const auto n = static_cast<unsigned>(std::min<size_t>(frames, blockFrames_ - handedOut_));
        handOut(n);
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
        if (handedOut_ >= blockFrames_) {
            startBlock();
        }
        const auto n = static_cast<unsigned>(std::min<size_t>(frames, blockFrames_ - handedOut_));
        handOut(n);
        for (unsigned f = 0; f < n; ++f) {
            interleavedStereo[2 * f] = static_cast<float>(leftOut_[f]) / 32768.0f;
            interleavedStereo[2 * f + 1] = static_cast<float>(rightOut_[f]) / 32768.0f;
        }
        interleavedStereo += 2 * n;
        frames -= n;
    }
}

bool Opl3Synth::isSilent() const {
    const bool within = handedOut_ < blockFrames_;
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        if (within && rendered_[familyOfSlot(s)] != handedOut_) {
            if (restFrom_[s] > handedOut_) {
                return false;
            }
        } else if (!resting(slots_[s])) {
            return false;
        }
    }
    return true;
}
