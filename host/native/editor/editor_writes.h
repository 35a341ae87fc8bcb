// F12 in the editor: the tune as it stands written beside its source, NAME.wav, NAME.flac or
// NAME.vgm, as fmtune render and fmtune export write it with their defaults (44100 Hz, one pass;
// the same bytes), through the one output rule, so that a file appears whole or not at all. A
// write runs on a thread of its own while the editor goes on; its outcome comes back as a line.
#ifndef FMTUNE_HOST_NATIVE_EDITOR_EDITOR_WRITES_H
#define FMTUNE_HOST_NATIVE_EDITOR_EDITOR_WRITES_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "host/common/play_session.h"
#include "outcome/refusal.h"

enum class EditorWriteKind { Wav, Flac, Vgm };

class EditorWrites {
  public:
    EditorWrites() = default;
    // A write under way is stopped, and what it made is gone.
    ~EditorWrites();
    EditorWrites(const EditorWrites&) = delete;
    EditorWrites& operator=(const EditorWrites&) = delete;

    // Starts writing `image` (a checked tune, known to the user as `name`) to `path`; refused
    // while another write is under way.
    Refusal start(TuneImage image, const std::string& name, const std::string& path,
                  EditorWriteKind kind);
    bool busy() const { return running_; }
    // "wrote song.wav" or why not, once for each write that has ended; empty otherwise.
    std::string takeOutcome();

  private:
    void write(const TuneImage& image, const std::string& name, const std::string& path,
               EditorWriteKind kind);

    std::thread thread_;
    bool running_ = false;  // main thread: started and not yet taken
    std::atomic<bool> done_{false};
    std::atomic<bool> cancel_{false};
    std::mutex outcomeMutex_;
    std::string outcome_;
};

#endif
