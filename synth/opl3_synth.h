// A software YMF262: register writes in, the chip's stereo frames out, at the chip's own rate,
// computing what the chip computes, bit for bit. A plain object with no allocation after
// construction; it knows nothing of the player.
#ifndef FMTUNE_SYNTH_OPL3_SYNTH_H
#define FMTUNE_SYNTH_OPL3_SYNTH_H

#include <cstddef>
#include <cstdint>

#include "synth/opl3_block_clocks.h"
#include "synth/opl3_chip_state.h"
#include "synth/opl3_envelope.h"
#include "synth/opl3_mixer.h"
#include "synth/opl3_operator.h"
#include "synth/opl3_phase.h"
#include "synth/opl3_registers.h"
#include "synth/opl3_tables.h"

class Opl3Synth {
  public:
    static constexpr uint32_t sampleRate = 49716;  // 14.31818 MHz / 288
    static constexpr uint32_t allChannels = 0x3FFFF;

    Opl3Synth();  // power-on state
    void reset();

    // reg 0x000..0x1FF, bit 8 selecting the second bank; higher bits are ignored. A write takes
    // effect from the next frame generated.
    void write(uint16_t reg, uint8_t value);

    // Interleaved L, R, L, R...: the chip's 16-bit output, or the same divided by 32768. Calls
    // of any length, down to a frame, with writes between them, give the same frames as one long
    // call with the writes at those frames: the synth computes a little ahead and sets back only
    // what a write changes, so short calls between writes one at a time are cheap.
    void generate(int16_t* interleavedStereo, size_t frames);
    void generate(float* interleavedStereo, size_t frames);

    // Parts: outputs beside the mix, for the stems of one play in one pass. Part k is the sum of
    // the chip channels in channels[k] alone (within the mask), clipped on its own: the frames
    // this synth would give with its mask set to those channels. A part keeps no state of its
    // own, so a plain generate between these calls leaves the parts' next frames as they were.
    static constexpr unsigned partsMax = synth::Mixer::partsMax;
    void splitParts(const uint32_t* channels, unsigned count);
    unsigned partCount() const { return mixer_.partCount(); }
    // The mix, and each part's frames (interleaved as the mix's) into parts[k].
    void generate(int16_t* interleavedStereo, int16_t* const* parts, size_t frames);
    void generate(float* interleavedStereo, float* const* parts, size_t frames);

    // True when every slot's envelope has run out with no key held: from here on the output is
    // only the -1 of slots in a negative half-wave, until the next key on.
    bool isSilent() const;

    // The last value written to a register (reg as for write).
    uint8_t registerValue(uint16_t reg) const { return chip_.registers[reg & 0x1FF]; }

    // Chip channels 0..17 (bank 1's are 9..17). Bit c set: channel c is heard. A masked channel
    // is still computed in full, only its contribution to the mix is left out, so unmasking is
    // instant and exact; the mask acts before clipping, where the channel enters the sum.
    void setChannelMask(uint32_t audible);
    uint32_t channelMask() const { return mask_; }

    // For a render whose mask never widens (a stem, a render with channels muted): from here
    // until reset(), a family of slots with no channel heard is followed no further than its
    // envelopes, which is all isSilent needs, so the same frames come out at a fraction of the
    // cost. Its outputs can then no longer be recovered, so a later mask is narrowed to the
    // channels heard now.
    void fixChannelMask(uint32_t audible);

    // The largest |channel sum| per chip channel since the previous call, then cleared. Taken
    // before the mask and the output enables, so that a view can show a muted channel's
    // activity; a 4-op pair's sum is on its second channel. Tracking starts with the first
    // call, so that rendering without a meter costs nothing.
    void takeChannelPeaks(uint16_t peaks[18]);

    // For development tools: one slot's envelope as the chip holds it after the frames generated
    // (what was computed ahead of them is dropped, to be computed again).
    struct SlotState {
        uint16_t attenuation;  // rout: 0 loudest, 0x1FF silent
        synth::EgPhase phase;
        bool keyed;
        uint8_t waveform;
    };
    SlotState slotState(unsigned slot);

  private:
    // The block engine. Frames are computed a block at a time, ahead of what generate has handed
    // out: the slots fall into families that never read each other (a 4-op pair's two channels,
    // or channels 6..8 of a bank with the rhythm slots), so a write that changes one family sets
    // only that family's slots back to the frame it reaches and computes them again from there.
    static constexpr unsigned familyCount = 8;

    // Each slot through a segment (opl3_slots.cpp).
    uint32_t incrementOf(const synth::Slot& slot) const;
    bool prepareSlot(unsigned index, unsigned n, uint32_t tremolo, bool rhythm,
                     synth::SlotChunk* chunks);
    void takeLevels(synth::SlotChunk& chunk, const synth::EnvelopeRun& envelope, unsigned index);
    void zeroRow(unsigned index);
    bool atRest(unsigned index, uint32_t increment, bool rhythm,
                const synth::SlotChunk* chunks) const;
    bool hasFeedback(unsigned index) const;
    void runFeedbackSlots(const uint8_t* indices, unsigned count, unsigned n);
    void runSlotOutputs(unsigned index, unsigned n);

    // Blocks and the segments of them computed ahead (opl3_blocks.cpp).
    void startBlock();
    bool tremoloUnheard(uint64_t members) const;
    void leaveRest();
    void beginComputedBlock();
    void renderAhead(unsigned to);
    void renderFamilies(uint8_t families, unsigned from, unsigned to);
    void followEnvelopesOnly(uint8_t families, unsigned from, unsigned to);
    void finishSegment(unsigned slot, unsigned from, unsigned to);
    void settle();

    // Families: which is still or at rest, and where each goes back to (opl3_families.cpp).
    static unsigned familyOfSlot(unsigned slot);
    static unsigned familyOfChannel(unsigned channel);
    static uint8_t familiesUnheardBy(uint32_t mask);
    bool slotStill(const synth::Slot& slot) const;
    bool familyStill(unsigned family, bool rhythm);
    bool familyResting(unsigned family) const;
    bool chipAtRest();
    uint8_t passStillFamilies(uint8_t families, unsigned from, unsigned to);
    void rewind(unsigned family, unsigned frame);
    void saveCheckpoint(unsigned family);

    // Writes (opl3_writes.cpp).
    struct WriteReach {
        bool wholeChip;    // the block is cut at the write: the clocks' depths or every family
        uint8_t families;  // else the families whose slots it changes
    };
    static WriteReach reachOf(uint16_t reg);
    bool changesNothing(WriteReach reach, uint16_t reg, uint8_t value);
    void decode(uint16_t reg, uint8_t value);

    // Hand-out (opl3_synth.cpp).
    template <typename Sample>
    void handOut(unsigned n, Sample* const* parts);
    template <typename Sample>
    void generateFrames(Sample* interleavedStereo, Sample* const* parts, size_t frames);

    // The stages.
    const synth::Tables& tables_;
    synth::ChipState chip_;
    synth::Clocks clocks_;
    synth::BlockClocks blockClocks_;
    synth::RhythmPhases rhythmPhases_;
    synth::Mixer mixer_;
    uint32_t mask_ = allChannels;
    bool maskFixed_ = false;  // families with no channel heard are not computed in full
    uint8_t unheard_ = 0;     // those families, under a fixed mask

    // Every slot's frames of the block, and what its outputs need through the segment.
    synth::SlotRows rows_[opl3::slotCount] = {};
    synth::SlotChunk chunks_[opl3::slotCount] = {};
    uint16_t levelSteps_[opl3::slotCount][synth::maxLevelSteps] = {};
    const int16_t zeros_[synth::blockFramesMax + 8] = {};  // read in eights

    // The block: its length, the frames of it handed out, how far each family's slots have been
    // computed, and each family's state at its last checkpoint (a write, where the next write
    // can land, or the block's start).
    unsigned blockFrames_ = 0;
    unsigned handedOut_ = 0;
    unsigned segmentStart_ = 0;  // the frame of the block the slot loops start from
    uint16_t rendered_[familyCount] = {};
    uint8_t busy_ = 0;         // families written in this block
    bool chipAtRest_ = false;  // nothing computed in this block: every output 0
    // How far ahead of what is asked a family is computed: a few frames for one just written
    // (writes come in bursts), more for the others. A write sets its family back at most that far.
    static constexpr unsigned busyMargin = 8;
    static constexpr unsigned aheadMargin = 64;
    uint16_t checkpointAt_[familyCount] = {};
    synth::Slot checkpointSlots_[opl3::slotCount];
    synth::Channel checkpointChannels_[opl3::channelCount];
    uint16_t checkpointCymbal_ = 0;
    uint32_t blockTremolo_ = 0;
    unsigned blockVibrato_ = 0;
    bool blockRhythm_ = false;
    bool blockPastTremolo_ = false;  // the block runs past a step of the tremolo's value
    // What the block's outputs are known to be, for the mixer.
    bool blockZero_[opl3::slotCount] = {};  // every output of the block so far 0
    bool blockLoud_[opl3::slotCount] = {};  // an output of it (or the one before) not 0 or -1
    uint64_t zeroRows_ = 0;      // bit s: rows_[s].out holds zeros for every frame of a block
    uint8_t stillFamilies_ = 0;  // bit f: family f found still, and no write to it since
    // The first frame of the block from which the slot stays at rest, past the block if never.
    uint16_t restFrom_[opl3::slotCount] = {};
    uint16_t checkpointRestFrom_[opl3::slotCount] = {};
};

#endif
