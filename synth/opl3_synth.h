// A software YMF262: register writes in, the chip's stereo frames out, at the chip's own rate,
// computing what the chip computes, bit for bit. A plain object with no allocation after
// construction; it knows nothing of the player.
#ifndef FMTUNE_SYNTH_OPL3_SYNTH_H
#define FMTUNE_SYNTH_OPL3_SYNTH_H

#include <cstddef>
#include <cstdint>

#include "synth/opl3_chip_state.h"
#include "synth/opl3_tables.h"

namespace synth {
struct SparseSteps;
}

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
    // call with the writes at those frames: the synth computes up to 64 frames ahead and sets
    // back only what a write changes, so short calls between writes one at a time are cheap.
    void generate(int16_t* interleavedStereo, size_t frames);
    void generate(float* interleavedStereo, size_t frames);

    // True when every slot's envelope has run out with no key held: from here on the output is
    // only the -1 of slots in a negative half-wave, until the next key on.
    bool isSilent() const;

    // The last value written to a register (reg as for write).
    uint8_t registerValue(uint16_t reg) const { return registers_[reg & 0x1FF]; }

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
    // Register groups.
    void writeSlot(synth::Slot& slot, unsigned group, uint8_t value);
    void writeSlotFlags(synth::Slot& slot, uint8_t value);
    void writeSlotLevel(synth::Slot& slot, uint8_t value);
    void writeSlotAttackDecay(synth::Slot& slot, uint8_t value);
    void writeSlotSustainRelease(synth::Slot& slot, uint8_t value);
    void writeSlotWaveform(synth::Slot& slot, uint8_t value);
    void writeFrequency(unsigned channel, unsigned reg, uint8_t value);
    void writeConnection(unsigned channel, uint8_t value);
    void writeRhythm(uint8_t value);
    void writePairs(uint8_t value);
    void setFrequency(unsigned channel, uint16_t fnum, uint8_t block);
    void setKey(unsigned channel, bool on);
    void refreshFixedLevel(synth::Slot& slot);  // and the rates
    void refreshRates(synth::Slot& slot);

    // Connections.
    void connectTwoOp(unsigned channel);
    void connectPair(unsigned pair);
    void connectRhythm(unsigned channel);
    void connectChannel(unsigned channel);
    bool pairActive(unsigned pair) const;

    // Rendering, a block of frames at a time, computed ahead of what generate has handed out:
    // the slots fall into families that never read each other (a 4-op pair's two channels, or
    // channels 6..8 of a bank with the rhythm slots), so a write that changes one family sets only
    // that family's slots back to the frame it reaches and computes them again from there.
    static constexpr unsigned chunkFrames = synth::blockFramesMax;
    static constexpr unsigned familyCount = 8;
    struct WriteReach {
        bool wholeChip;    // the block is cut at the write: the clocks' depths or every family
        uint8_t families;  // else the families whose slots it changes
    };
    static WriteReach reachOf(uint16_t reg);
    static unsigned familyOfSlot(unsigned slot);
    static unsigned familyOfChannel(unsigned channel);
    void decodeWrite(uint16_t reg, uint8_t value);
    bool changesNothing(WriteReach reach, uint16_t reg, uint8_t value);
    void startBlock();
    bool slotStill(const synth::Slot& slot) const;
    bool familyStill(unsigned family, bool rhythm);
    bool chipAtRest();
    void leaveRest();
    void beginComputedBlock();
    void renderFamilies(uint8_t families, unsigned from, unsigned to);
    static uint8_t familiesUnheardBy(uint32_t mask);
    bool familyResting(unsigned family) const;
    void followEnvelopesOnly(uint8_t families, unsigned from, unsigned to);
    uint8_t passStillFamilies(uint8_t families, unsigned from, unsigned to);
    void finishSegment(unsigned slot, unsigned from, unsigned to);
    void renderAhead(unsigned to);
    void rewind(unsigned family, unsigned frame);
    void saveCheckpoint(unsigned family);
    void settle();
    void handOut(unsigned n);
    uint8_t tremoloAt(unsigned position) const;
    uint8_t currentTremolo() const;
    unsigned blockLength();
    bool tremoloUnheard(uint64_t members) const;
    void advanceClocks(unsigned n);
    void clearTickRows(unsigned n);
    void makeClockRows();
    unsigned clockAt(unsigned f) const;
    void clockRows(synth::Clocks& k, unsigned n);
    void clockRowsNearWrap(synth::Clocks& k, unsigned n);
    void advanceSharedClocks(unsigned n);
    uint32_t phaseIncrement(const synth::Slot& slot, unsigned vibratoPosition) const;
    void runPhase(synth::Slot& slot, unsigned n, unsigned vibratoPosition, bool keyOn,
                  uint16_t* phase);
    void runRhythmPhases(unsigned n, unsigned vibratoPosition);
    // The levels of a slot's frames through the segment: one for all of them, one that rises by a
    // step (8) at a few frames, or a row. Silent: at 72 dB down or more all through, so that its
    // outputs are only signs.
    static constexpr unsigned maxLevelSteps = 16;
    static constexpr uint8_t levelRow = 0xFF;
    struct EnvelopeRun {
        bool silent;
        uint8_t steps;   // up to maxLevelSteps frames of stepFrames, or levelRow: the row written
        uint16_t level;  // frame 0's, as level * 8, added to a wave entry
    };
    EnvelopeRun runEnvelope(synth::Slot& slot, unsigned n, uint32_t tremolo, bool keyOn,
                            uint16_t* level, uint16_t* stepFrames);
    // The attenuation a falling envelope of this rate has gained by each frame of the chunk
    // (entry f: the steps of frames 0..f-1; entries from its end on hold the total), made the
    // first time a slot asks for it in a chunk.
    const uint16_t* stepSums(unsigned rate);
    // For a rate below 48: the frames of the segment that step.
    synth::SparseSteps sparseSteps(unsigned rate) const;
    // What a slot's outputs need: where its phases come from (a rhythm slot's row, or its
    // accumulator: frame 0 reads `accumulator`, frame f > 0 start + f * increment), its levels (a
    // row, or one for the whole segment), whether it is silent, and whether its outputs came out
    // all 0 (so that a slot it modulates is not modulated at all).
    struct SlotChunk {
        const uint16_t* phase;
        uint32_t accumulator;
        uint32_t start;
        uint32_t increment;
        const uint16_t* level;       // the levels' row, or nullptr: see the next three
        const uint16_t* stepFrames;  // the frames from which the level is one step higher
        uint16_t firstLevel;
        uint8_t steps;
        bool silent;
        bool zero;
        bool feedback;  // modulated by its own outputs
    };
    void takeLevels(SlotChunk& chunk, const EnvelopeRun& envelope, unsigned index);
    void zeroRow(unsigned index);
    bool prepareSlot(unsigned index, unsigned n, uint32_t tremolo, unsigned vibratoPosition,
                     bool rhythm, SlotChunk* chunks);
    bool atRest(unsigned index, uint32_t increment, bool rhythm, const SlotChunk* chunks) const;
    bool hasFeedback(unsigned index) const;
    void runFeedbackSlots(const uint8_t* indices, unsigned count, unsigned n,
                          const SlotChunk* chunks);
    void runFeedbackFrames(const uint8_t* indices, unsigned count, unsigned n,
                           const SlotChunk* chunks);
    void runSlotOutputs(unsigned index, unsigned n, SlotChunk* chunks);
    void runSilentOutputs(unsigned index, unsigned n, SlotChunk* chunks);
    void gatherMixTerms();
    void mix(unsigned from, unsigned n);
    template <typename Sample>
    void generateFrames(Sample* interleavedStereo, size_t frames);
    void trackPeaks(unsigned from, unsigned n);

    const synth::Tables& tables_;
    uint8_t registers_[512];
    synth::Slot slots_[opl3::slotCount];
    synth::Channel channels_[opl3::channelCount];
    synth::Clocks clocks_;
    synth::Globals globals_;
    // The top cymbal's phase in the last frame computed, whose bits 3 and 5 the hi-hat reads.
    uint16_t cymbalPhase_ = 0;
    // The right output runs a frame behind its sum; each channel's part of the pending sum is
    // kept so that a new mask applies from the very next frame on both sides.
    int32_t previousRight_ = 0;
    int16_t pendingRight_[opl3::channelCount] = {};
    uint32_t mask_ = allChannels;
    bool maskFixed_ = false;  // families with no channel heard are not computed in full
    uint8_t unheard_ = 0;     // those families, under a fixed mask

    // Per chunk: the envelope clock's state and the noise register at each frame, every slot's
    // outputs (index 0 holding the frame before the chunk), phases and levels, the rhythm phases
    // (hi-hat, snare, cymbal) and the output.
    // The envelope clock's state on each frame of the block and the frames on which it ticks,
    // made when an envelope first needs them (at once near the timer's wrap).
    bool clockRowsMade_ = false;
    bool clockNearWrap_ = false;
    uint8_t clock_[chunkFrames];
    // Bit f: frame f ticks with the timer's lowest set bit at e - 1.
    uint64_t tickFrames_[14][synth::blockWords] = {};
    // For the fast rates (48..63), which step nearly every frame.
    static constexpr unsigned firstSummedRate = 48;
    uint16_t stepSums_[synth::stoppedRate - firstSummedRate][chunkFrames + 9];
    uint16_t stepSumsMade_ = 0;
    uint32_t noise_[chunkFrames];
    using FrameRows = synth::SlotRows;
    FrameRows rows_[opl3::slotCount] = {};
    uint16_t hiHatRaw_[chunkFrames + 8];
    uint16_t cymbalRaw_[chunkFrames + 8];
    uint16_t rhythmPhase_[3][chunkFrames + 8];
    const int16_t zeros_[chunkFrames + 8] = {};  // read in eights
    int32_t leftSum_[chunkFrames + 8];           // the block's sums as handed out, a frame an entry
    int32_t rightSum_[chunkFrames + 9];          // (right: the sum of the frame before)
    bool trackingPeaks_ = false;
    static constexpr unsigned mixTermsMax = 4 * opl3::channelCount;
    // Rows of the synth that made them (a copy of the synth makes its own).
    struct MixTerms {
        const Opl3Synth* owner;
        const int16_t* left[mixTermsMax];
        const int16_t* right[mixTermsMax];
        const int16_t* pending[mixTermsMax];
        uint8_t pendingChannel[mixTermsMax];
        unsigned leftLoud;
        unsigned leftQuiet;
        unsigned rightLoud;
        unsigned rightQuiet;
        unsigned pendingCount;
    };
    MixTerms mix_ = {};
    bool mixTermsFresh_ = false;

    // The block: its length, the frames of it handed out, how far each family's slots have been
    // computed, and each family's state at its last write in the block (or the block's start).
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
    synth::Clocks blockClocks_;
    uint32_t blockTremolo_ = 0;
    unsigned blockVibrato_ = 0;
    bool blockRhythm_ = false;
    bool blockPastTremolo_ = false;  // the block runs past a step of the tremolo's value
    SlotChunk chunks_[opl3::slotCount] = {};
    uint16_t levelSteps_[opl3::slotCount][maxLevelSteps] = {};
    bool blockZero_[opl3::slotCount] = {};  // every output of the block so far 0
    bool blockLoud_[opl3::slotCount] =
        {};                      // an output of the block (or the one before) not 0 or -1
    uint64_t zeroRows_ = 0;      // bit s: rows_[s].out holds zeros for every frame of a block
    uint8_t stillFamilies_ = 0;  // bit f: family f found still, and no write to it since
    // The first frame of the block from which the slot stays at rest, past the block if never.
    uint16_t restFrom_[opl3::slotCount] = {};
    uint16_t checkpointRestFrom_[opl3::slotCount] = {};
    uint16_t peaks_[opl3::channelCount] = {};
};

#endif
