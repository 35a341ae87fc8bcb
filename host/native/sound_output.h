// One rendered sound file on its way to the disk: made at the synth's rate, resampled when the
// file wants another, written through libsndfile into a file that appears only once finished.
// Render of tunes, of their stems and of register logs all go through here, so their files
// match in every byte the same frames give; and the progress bar they show while they work.
#ifndef FMTUNE_HOST_NATIVE_SOUND_OUTPUT_H
#define FMTUNE_HOST_NATIVE_SOUND_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/native/output_file.h"
#include "host/native/resampler.h"
#include "host/native/sound_file_writer.h"
#include "host/native/status_line.h"

class SoundOutput {
  public:
    explicit SoundOutput(std::string path);
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Loads the libraries, then creates the file; nothing is created when a library is missing.
    // Errors about the file itself name it.
    bool open(SoundFileFormat format, uint32_t inputRate, uint32_t fileRate, std::string& error);
    // Interleaved stereo at the input rate; `last` drains the resampler after these frames.
    bool write(const float* interleavedStereo, size_t frames, bool last, std::string& error);
    // Finishes the file and puts it in place.
    bool finish(std::string& error);

  private:
    std::string path_;
    // Declared before the writer, so that on every way out the writer lets go of the file first.
    std::unique_ptr<OutputFile> file_;
    SoundFileWriter writer_;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> converted_;
};

// The progress bar on stderr of a command that renders block by block, redrawn every few blocks
// so that a fast render does not spend its time on the terminal.
class RenderProgress {
  public:
    RenderProgress() : line_(stderr, true) {}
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
