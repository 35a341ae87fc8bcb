/*
 * Carries a play between the main thread and the audio callback. Seeks, steps and rebuilds are
 * prepared on the main thread and queued; each callback applies them, copies the control flags
 * into the session, renders, and then publishes snapshots, peaks and notices under a mutex it only
 * tries to take. Sessions' used-up parts travel back through a second queue, which the main loop
 * must empty with freeRetired.
 */
#include "host/native/commands/live_play.h"

#include <algorithm>
#include <utility>

namespace {

// Synth frames a seek may run silently per frame of sound rendered: a whole order position of a
// tune at 52 ticks per second comes in about three callbacks, well within each callback's time.
constexpr uint64_t seekFramesPerFrame = 128;

}  // namespace

// The image is read through session_, not the parameter, which is already empty after the move.
// This relies on session_ being declared before image_ in the class.
LivePlay::LivePlay(std::unique_ptr<PlaySession> session)
    : session_(std::move(session)), image_(session_->image()) {}

LivePlay::~LivePlay() = default;

void LivePlay::seekTo(uint8_t order) {
    Request request;
    request.kind = Request::SeekTo;
    request.value = order;
    request.fresh = PlaySession::freshPlay(image_);
    requests_.put(request);
}

void LivePlay::step(int delta) {
    Request request;
    request.kind = Request::Step;
    // Only the distance is sent: the callback resolves it against the position it has reached when
    // it takes the request.
    request.value = delta;
    request.fresh = PlaySession::freshPlay(image_);
    requests_.put(request);
}

void LivePlay::seekBy(int seconds) {
    Request request;
    request.kind = Request::SeekBy;
    request.value = seconds;
    request.fresh = PlaySession::freshPlay(image_);
    requests_.put(request);
}

// Both fresh plays are built from the new image before it is moved. The image replaces image_ only
// once the request is queued; otherwise later seeks would prepare plays of a tune the callback was
// never given.
void LivePlay::rebuild(TuneImage image) {
    Request request;
    request.kind = Request::Rebuild;
    request.fresh = PlaySession::freshPlay(image);
    request.fallback = PlaySession::freshPlay(image);
    if (requests_.put(request)) {
        image_ = std::move(image);
    }
}

void LivePlay::freeRetired() {
    PlaySession::Retired retired;
    while (retired_.take(retired)) {
        // Assigning an empty value releases what was taken at once, on this thread, before the
        // next one is fetched.
        retired = PlaySession::Retired{};
    }
}

// Callback thread.
void LivePlay::takeRequests() {
    Request request;
    // The whole queue is emptied before any sound is rendered, so requests take effect in order
    // and within this same buffer.
    while (requests_.take(request)) {
        switch (request.kind) {
            case Request::SeekTo:
                session_->seekTo(static_cast<uint8_t>(request.value), 0, std::move(request.fresh));
                break;
            case Request::Step:
                session_->step(request.value, std::move(request.fresh));
                break;
            case Request::Rebuild:
                session_->rebuild(std::move(request.fresh), std::move(request.fallback));
                break;
            case Request::SeekBy:
                session_->seekBy(request.value, std::move(request.fresh));
                break;
        }
    }
}

void LivePlay::render(float* interleavedStereo, size_t frames) {
    takeRequests();
    session_->setPaused(paused.load(std::memory_order_relaxed));
    session_->setAudibleChannels(audible.load(std::memory_order_relaxed));
    session_->setVolumePercent(volumePercent.load(std::memory_order_relaxed));
    session_->setKeepLooping(keepLooping.load(std::memory_order_relaxed));
    // The flag stays set, so the stopping() test keeps later callbacks from asking for the stop
    // again.
    if (stopRequested.load(std::memory_order_acquire) && !session_->stopping()) {
        session_->stop();
    }
    session_->render(interleavedStereo, frames);
    // The silent seeking work grows with the buffer: 512 frames allow 128 * 512 = 65536 synth
    // frames. It comes after the render, so this buffer's sound is finished first.
    session_->advanceSeek(seekFramesPerFrame * frames);
    // What the main thread does not take now stays with the session for the next callback.
    PlaySession::Retired retired;
    while (retired_.hasRoom() && session_->takeRetired(retired)) {
        retired_.put(retired);
    }
    publish();
    frame.store(session_->frame(), std::memory_order_relaxed);
    ended.store(!session_->playing(), std::memory_order_release);
    // Counting starts when the session is over, and drained is set only after more than
    // drainCallbacks further callbacks, which leaves the device time to play what it has buffered.
    if (session_->over() && ++silentCallbacks_ > drainCallbacks) {
        drained.store(true, std::memory_order_release);
    }
}

void LivePlay::fill(void* context, float* interleavedStereo, size_t frames) {
    static_cast<LivePlay*>(context)->render(interleavedStereo, frames);
}

// The peaks go in only when the main thread is not reading; those of a missed callback wait in
// the session for the next.
void LivePlay::publish() {
    std::unique_lock<std::mutex> lock(publishedMutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    std::array<uint16_t, playerChannelCount> peaks;
    session_->takeChannelPeaks(peaks);
    for (unsigned c = 0; c < playerChannelCount; ++c) {
        // The highest value since the last read is kept: peaks of 300 and then 120 leave 300, so a
        // short hit between two screen updates still shows.
        peaks_[c] = std::max(peaks_[c], peaks[c]);
    }
    if (session_->isTune()) {
        tune_ = session_->tuneSnapshot();
    } else {
        log_ = session_->logSnapshot();
    }
    PlaySession::Notice notice;
    // An unread notice stays until the main thread takes it or a newer one replaces it.
    if (session_->takeNotice(notice)) {
        notice_ = notice;
    }
}

PlaySnapshot LivePlay::tuneSnapshot() {
    std::lock_guard<std::mutex> lock(publishedMutex_);
    PlaySnapshot snapshot = tune_;
    // Reading also resets the peaks. logSnapshot shares them, so a second reader would find only
    // what came in since the first.
    snapshot.peaks = std::exchange(peaks_, {});
    snapshot.peaksMeasured = true;
    return snapshot;
}

LogSnapshot LivePlay::logSnapshot() {
    std::lock_guard<std::mutex> lock(publishedMutex_);
    LogSnapshot snapshot = log_;
    snapshot.peaks = std::exchange(peaks_, {});
    snapshot.peaksMeasured = true;
    return snapshot;
}

std::string LivePlay::takeNotice() {
    std::lock_guard<std::mutex> lock(publishedMutex_);
    const std::string text(notice_.data());
    notice_[0] = '\0';
    return text;
}
