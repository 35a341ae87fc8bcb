// Loudness as music tools measure it, EBU R128 through libebur128: the integrated loudness of
// interleaved stereo in LUFS and its true peak, the level between samples that a D/A converter
// reaches. Histogram mode keeps the memory the same however long the audio runs.
#ifndef FMTUNE_HOST_NATIVE_FILES_LOUDNESS_METER_H
#define FMTUNE_HOST_NATIVE_FILES_LOUDNESS_METER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class LoudnessMeter {
  public:
    explicit LoudnessMeter(uint32_t sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(const float* interleavedStereo, size_t frames);

    // Integrated loudness in LUFS; -infinity for audio that never rises above the gate.
    double integrated() const;
    // True peak as a linear amplitude (1 is full scale) and in dB below full scale (dBTP).
    double truePeak() const;
    double truePeakDb() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// "-16.2 LUFS", "-inf LUFS"; "-1.0 dBTP".
std::string loudnessText(double lufs);
std::string peakText(double dbtp);

#endif
