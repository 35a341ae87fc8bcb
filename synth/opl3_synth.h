// A software YMF262: register writes in, the chip's stereo samples out, at the chip's own rate.
// A plain object with no allocation after construction; it knows nothing of the player.
#ifndef FMTUNE_SYNTH_OPL3_SYNTH_H
#define FMTUNE_SYNTH_OPL3_SYNTH_H

#include <cstddef>
#include <cstdint>

#include "synth/opl3_chip_state.h"
#include "synth/opl3_tables.h"

class Opl3Synth {
  public:
    static constexpr uint32_t sampleRate = 49716;  // 14.31818 MHz / 288

    Opl3Synth();  // power-on state: every register 0, all envelopes silent
    void reset();

    // reg 0x000..0x1FF, bit 8 selecting the second bank; higher bits are ignored.
    void write(uint16_t reg, uint8_t value);

    // Interleaved L, R, L, R...; the int16 form clips to 16 bits, the float form is the same
    // clipped mix scaled so that 32768 is 1.0.
    void generate(int16_t* interleavedStereo, size_t frames);
    void generate(float* interleavedStereo, size_t frames);

    // True when every operator's envelope is fully attenuated.
    bool isSilent() const;

    // The last value written to a register (reg as for write).
    uint8_t registerValue(uint16_t reg) const { return registers_[reg & 0x1FF]; }

  private:
    static constexpr unsigned blockFrames = opl3chip::blockFrames;

    // Register handling.
    void writeOperator(unsigned group, unsigned index, uint8_t value);
    void writeChannel(unsigned group, unsigned channel, uint8_t value);
    void writeRhythm(uint8_t value);
    void rebuildVoices();
    void refreshKeys();
    void refreshFrequency(unsigned channel);
    void refreshWaveforms();
    void refreshOperatorFrequency(opl3chip::Operator& op, const opl3chip::Channel& source);
    void refreshRates(opl3chip::Operator& op, const opl3chip::Channel& source);
    void refreshIncrement(opl3chip::Operator& op, const opl3chip::Channel& source);
    void setKey(opl3chip::Operator& op, bool on);
    unsigned frequencySource(unsigned channel) const;

    // Rendering.
    void renderBlock(unsigned frames);
    unsigned voiceOperators(unsigned channel, opl3chip::Operator** ops);
    bool skipIfDormant(unsigned channel, unsigned frames);
    void renderChannel(unsigned channel, unsigned frames);
    void renderFeedbackPair(unsigned firstChannel, unsigned secondChannel, unsigned frames);
    bool skipPercussionIfDormant(unsigned frames);
    void renderPercussion(unsigned frames);
    void advanceNoise(unsigned frames, bool keepBits);
    void advanceBlockCounters(unsigned frames);
    void refreshVibrato();

    const opl3chip::Tables& tables_;
    uint8_t registers_[512];
    opl3chip::Operator operators_[opl3chip::operatorCount];
    opl3chip::Channel channels_[opl3chip::channelCount];

    bool opl3Mode_ = false;
    bool waveformSelect_ = false;
    bool noteSelect_ = false;
    bool deepTremolo_ = false;
    bool deepVibrato_ = false;
    bool rhythm_ = false;
    uint8_t rhythmKeys_ = 0;
    uint8_t fourOperator_ = 0;

    uint32_t sampleCount_ = 0;
    uint8_t tremoloPosition_ = 0;
    uint8_t vibratoPosition_ = 0;
    uint32_t noise_ = 1;

    // Per-block scratch: envelope step rows, noise bits and the mix, summed by where channels
    // go and only then into left and right.
    enum Route : unsigned { routeBoth, routeLeft, routeRight, routeNowhere, routeCount };
    unsigned route(const opl3chip::Channel& ch) const;
    const uint8_t* envelopeRows_[blockFrames];
    uint8_t noiseBits_[blockFrames];
    uint16_t tremolo_ = 0;
    bool blockSilent_ = false;
    int32_t mix_[routeCount][blockFrames];
};

#endif
