// What fmtune render does once its options are read: the mix and the stems from one play, each
// stem its channel's sum alone, written on as many threads as asked (each file is the same, byte
// for byte, however many there are), through sound outputs that appear only once every file of
// the job is complete. Before anything is written every target is checked; when the job fails, the
// files it made and a stems folder it created are gone again.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_RENDER_JOB_H
#define FMTUNE_HOST_NATIVE_COMMANDS_RENDER_JOB_H

#include <cstdint>
#include <string>

#include "host/common/file_intake.h"
#include "host/native/files/loudness_target.h"
#include "host/native/files/sound_file_writer.h"
#include "playback/model/render_session.h"

struct RenderRequest {
    std::string input;   // the tune's path as given; empty for the built-in tune
    std::string output;  // a path, or "-" for standard output
    SoundFileFormat format = SoundFileFormat::Wav;
    uint32_t rate = 44100;
    RenderOptions options;
    std::string stems;  // a folder for the stems, or empty
    double gainDb = 0;
    bool normalize = false;
    double targetLufs = defaultLoudnessTarget;
    unsigned jobs = 0;  // threads; 0: one for each core
};

// The process exit status; what went wrong is said on stderr.
int runRender(const TakenInput& input, const RenderRequest& request);

#endif
