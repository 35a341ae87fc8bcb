// One rendered sound file on its way to the disk: made at the synth's rate, resampled when the
// file wants another, scaled by a gain, measured for loudness, written through libsndfile into a
// file that appears only once finished; a FLAC file carries its ReplayGain. Render of tunes, of
// their stems and of register logs all go through here, so their files match in every byte the
// same frames give; and the progress bar they show while they work.
#ifndef FMTUNE_HOST_NATIVE_FILES_SOUND_OUTPUT_H
#define FMTUNE_HOST_NATIVE_FILES_SOUND_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/native/files/loudness_meter.h"
#include "host/native/files/output_file.h"
#include "host/native/files/resampler.h"
#include "host/native/files/sound_file_writer.h"
#include "host/native/terminal/status_line.h"

// What becomes of the synth's frames before they reach a file: resampled to the file's rate,
// scaled by the gain and measured as they will sound. A render that must know its loudness
// before it writes (to normalise) runs its frames through one of these alone first.
class SoundStage {
  public:
    // Measuring costs about as much as the synth: only a stage asked to measures.
    Refusal open(uint32_t inputRate, uint32_t fileRate, double gainDb, bool measure);
    // Interleaved stereo at the input rate; `last` drains the resampler after these frames.
    // `output` holds the frames at the file's rate, ready to write, until the next call.
    Refusal process(const float* interleavedStereo, size_t frames, bool last,
                    std::vector<float>& output);
    // Only for a stage that measures.
    const LoudnessMeter& loudness() const { return *meter_; }
    // Frames go through unchanged: no resampler, no gain, no meter.
    bool passesThrough() const {
        return resampler_ == nullptr && gain_ == 1.0f && meter_ == nullptr;
    }

  private:
    std::unique_ptr<Resampler> resampler_;
    std::unique_ptr<LoudnessMeter> meter_;
    float gain_ = 1.0f;
};

// ReplayGain's reference loudness: a track gain brings the track to it.
constexpr double replayGainReference = -18.0;

class SoundOutput {
  public:
    explicit SoundOutput(std::string path);
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Sets up the resampler, then creates the file; refusals about the file itself name it.
    // `mostFrames` (at the input rate) bounds the length, so that a WAV file that may pass 4 GiB
    // is made as RF64.
    Refusal open(SoundFileFormat format, uint32_t inputRate, uint32_t fileRate, double gainDb = 0,
                 uint64_t mostFrames = 0);
    // Interleaved stereo at the input rate; `last` drains the resampler after these frames.
    Refusal write(const float* interleavedStereo, size_t frames, bool last);
    // Finishes the file and puts it in place.
    Refusal finish();

  private:
    Refusal tagReplayGain();

    std::string path_;
    SoundFileFormat format_ = SoundFileFormat::Unknown;
    // Declared before the writer, so that on every way out the writer lets go of the file first.
    std::unique_ptr<OutputFile> file_;
    SoundFileWriter writer_;
    SoundStage stage_;
    std::vector<float> converted_;
};

// The progress bar on stderr of a command that renders block by block, redrawn every few blocks
// so that a fast render does not spend its time on the terminal.
class RenderProgress {
  public:
    RenderProgress() : line_(stderr, true) {}
    // Whether there is a bar at all: where there is none, nobody need work out how far a job is.
    bool shown() const { return line_.shown(); }
    // After each block, with how far the whole job has got, 0..1.
    void afterBlock(double fraction);
    // The full bar, left standing.
    void complete();
    // For a job that failed and says why instead.
    void clear() { line_.clear(); }

  private:
    StatusLine line_;
    uint64_t blocks_ = 0;
};

#endif
