// Tells when a file has been saved anew, by inotify on its directory: editors save by writing a
// new file and renaming it over the old one, which a watch on the file itself would miss. A save
// is reported once the file has been quiet for a moment, so that one save that arrives as
// several events (a write, a rename, a backup) builds once.
#ifndef FMTUNE_HOST_NATIVE_FILES_SOURCE_WATCHER_H
#define FMTUNE_HOST_NATIVE_FILES_SOURCE_WATCHER_H

#include <chrono>
#include <string>

#include "outcome/refusal.h"

class SourceWatcher {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds quietTime{80};

    explicit SourceWatcher(const std::string& path);
    ~SourceWatcher();
    SourceWatcher(const SourceWatcher&) = delete;
    SourceWatcher& operator=(const SourceWatcher&) = delete;

    // None when the watch is set up, else why not.
    const Refusal& refusal() const { return refusal_; }

    // Takes the events that have arrived, waiting for them at most `waitMilliseconds`; true once
    // per save, when the file has been quiet for `quietTime` since its last event.
    bool saved(int waitMilliseconds = 0);

  private:
    void takeEvents();

    int fd_ = -1;
    std::string name_;  // the file's name within its directory
    Refusal refusal_;
    bool pending_ = false;
    Clock::time_point lastEvent_{};
};

#endif
