// fmtune play --watch: the source file watched, each save built again and handed to the play,
// and what the latest build said (its error, or its warnings) kept for the view and stderr.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_WATCHED_SOURCE_H
#define FMTUNE_HOST_NATIVE_COMMANDS_WATCHED_SOURCE_H

#include <memory>
#include <string>
#include <vector>

#include "host/common/play_session.h"
#include "host/native/files/source_watcher.h"
#include "outcome/refusal.h"

class LiveDevice;

// A build of the tune: its image, the beat its source gives and its warnings.
struct TuneBuild {
    TuneImage image;
    uint8_t beatRows = 0;
    std::vector<std::string> warnings;
};

// The watched file and what became of its latest save.
struct LiveSource {
    std::string path;
    std::unique_ptr<SourceWatcher> watcher;  // null without --watch
    unsigned builds = 0;                     // good builds since the play began
    // What the latest build said: its error (the last good build plays on), else its warnings.
    Refusal error;
    std::vector<std::string> warnings;

    // The lines for the messages page: the error, or the warnings.
    std::vector<std::string> messages() const;
    // What stands on the footer while the build is so: the error, or the first warning with the
    // count of them ("... (1 of 3 warnings, w lists them)"); empty for a clean build.
    std::string standing() const;
};

// On a save: builds the file again and hands the build to the play, which brings it to the order
// position and line playing then, as a seek does. A failed build changes nothing that plays and
// is kept as the live source's error. True when a save was taken; `build` is then the new build,
// or has no image when it failed.
bool rebuildOnSave(LiveSource& live, LiveDevice& play, TuneBuild& build);

// "rebuilt 2 at 14:03:27": the mark that a save was taken, with the time it was.
std::string rebuiltMark(unsigned builds);

#endif
