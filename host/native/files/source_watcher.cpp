/*
 * Watches the directory that holds one file and turns the events that name it into one report per
 * save. saved() polls the descriptor, takeEvents() empties it and notes the time of the latest
 * matching event. The two share pending_ and lastEvent_, and a save is reported by a later call
 * once quietTime has passed, so the caller has to keep calling saved().
 */
#include "host/native/files/source_watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

SourceWatcher::SourceWatcher(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "song.tune" is watched in ".", "/song.tune" in "/" and "a/song.tune" in "a".
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        refusal_ =
            Refusal::because(std::string("cannot watch for changes: ") + std::strerror(errno));
        return;
    }
    // A finished write, or a file renamed into place; a plain IN_MODIFY would fire mid-write.
    if (inotify_add_watch(fd_, directory.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        refusal_ =
            Refusal::because(directory + ": cannot watch for changes: " + std::strerror(errno));
        close(fd_);
        fd_ = -1;
    }
}

SourceWatcher::~SourceWatcher() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void SourceWatcher::takeEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) {
            return;  // EAGAIN: nothing more for now
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            // The watch reports other files in the directory too. len counts the name's null
            // padding, so it gives the step to the next event.
            if (event.len > 0 && name_ == name) {
                pending_ = true;
                lastEvent_ = Clock::now();
            }
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

bool SourceWatcher::saved(int waitMilliseconds) {
    if (fd_ < 0) {
        return false;
    }
    if (pending_) {
        // Wait no longer than the quiet time still to run.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            lastEvent_ + quietTime - Clock::now());
        // The count is cut to whole milliseconds, so one is added: with 29.4 ms left, poll waits
        // up to 30 and the quiet time is over on waking.
        waitMilliseconds = static_cast<int>(
            std::max<int64_t>(0, std::min<int64_t>(waitMilliseconds, left.count() + 1)));
    }
    pollfd watch{fd_, POLLIN, 0};
    if (poll(&watch, 1, waitMilliseconds) > 0) {
        takeEvents();
    }
    if (pending_ && Clock::now() - lastEvent_ >= quietTime) {
        pending_ = false;
        return true;
    }
    return false;
}
