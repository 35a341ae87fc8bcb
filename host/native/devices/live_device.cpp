/*
 * Runs the live mix across two threads. Main-thread calls pack their work into a Request, with its
 * plays or slots already built, and queue it; render(), on the audio callback, empties that queue,
 * applies a stop, renders a buffer, then hands back retired objects and publishes what a view
 * shows. Stops, controls and play state go through atomics instead, with plays matched by number,
 * so the count of starts queued must stay in step with the mixer's. Snapshots pass under a mutex
 * which the callback only tries, so a slow reader delays the picture and not the sound.
 */
#include "host/native/devices/live_device.h"

#include <algorithm>
#include <utility>

LiveDevice::LiveDevice(TuneImage instruments) {
    if (instruments != nullptr) {
        keptImages_.push_back(instruments);
        mixer_.openAudition(std::make_unique<AuditionModel>(instruments->data()));
    }
}

LiveDevice::~LiveDevice() = default;

void LiveDevice::fill(void* context, float* interleavedStereo, size_t frames) {
    static_cast<LiveDevice*>(context)->render(interleavedStereo, frames);
}

void LiveDevice::startPlay(std::unique_ptr<PlaySession> session) {
    // Taken before the session is moved into the request, after which it can no longer be asked.
    const TuneImage image = session->image();
    Request request;
    request.kind = Request::Start;
    request.session = std::move(session);
    // Counted only when queued: a dropped start that raised the number would leave playing()
    // waiting for a play the callback is not going to get.
    if (ask(request)) {
        image_ = image;
        ++playsAsked_;
        playsAskedShared_.store(playsAsked_, std::memory_order_release);
    }
}

void LiveDevice::stopPlay() {
    // Storing a number instead of queueing a request lets a stop through when the queue is full,
    // and covers a start still waiting in it. With play 2 queued behind play 1 this stores 2: the
    // callback takes play 2 and stops it, while a later play 3 is above the mark and runs.
    stopAsked_.store(playsAsked_, std::memory_order_release);
}

// A move through the tune, with the fresh play the mix starts over from when it must go back.
void LiveDevice::askAlongThePlay(Request::Kind kind, int value) {
    if (image_ == nullptr) {
        return;
    }
    Request request;
    request.kind = kind;
    request.value = value;
    request.fresh = PlaySession::freshPlay(image_);
    ask(request);
}

void LiveDevice::seekTo(uint8_t order) {
    askAlongThePlay(Request::Seek, order);
}

void LiveDevice::step(int delta) {
    askAlongThePlay(Request::Step, delta);
}

void LiveDevice::seekBy(int seconds) {
    askAlongThePlay(Request::SeekBy, seconds);
}

void LiveDevice::rebuild(TuneImage image) {
    Request request;
    request.kind = Request::Rebuild;
    request.fresh = PlaySession::freshPlay(image);
    request.fallback = PlaySession::freshPlay(image);
    // The image changes only with a queued request, so that later seeks build their fresh play
    // from the tune the mixer was really given.
    if (ask(request)) {
        image_ = std::move(image);
    }
}

void LiveDevice::note(NoteEvent event, Clock::time_point keyTime) {
    Request request;
    request.kind = Request::Note;
    // Ids count from 1 and are used up even by a note the full queue drops; the callback files the
    // key time under this id.
    event.id = ++notesAsked_;
    request.note = event;
    request.keyTime = keyTime;
    ask(request);
}

void LiveDevice::useInstruments(TuneImage image) {
    // Kept before the slots are made, as they point into the image's bytes and may sound long
    // after the caller has let go of it.
    keptImages_.push_back(image);
    Request request;
    request.kind = Request::Instruments;
    request.slots = std::make_unique<AuditionModel::Slots>(AuditionModel::slotsOf(image->data()));
    ask(request);
}

void LiveDevice::setTap(RegisterTap* tap) {
    Request request;
    request.kind = Request::Tap;
    request.tap = tap;
    ask(request);
}

void LiveDevice::freeRetired() {
    LiveMixer::Retired retired;
    while (retired_.take(retired)) {
        // Overwriting with an empty one destroys the held objects here, on the main thread, before
        // the next is taken.
        retired = LiveMixer::Retired{};
    }
}

bool LiveDevice::playing() const {
    const uint32_t asked = playsAskedShared_.load(std::memory_order_acquire);
    // Differing numbers cover the gap between asking and the next callback: with play 1 over and
    // play 2 just queued, taken is 1 and asked is 2, which counts as playing.
    return asked > 0 && (playTaken_.load(std::memory_order_acquire) != asked ||
                         playRunning_.load(std::memory_order_acquire));
}

bool LiveDevice::ended() const {
    // Before a first play both numbers are 0 and nothing runs, so this is true then as well.
    return playTaken_.load(std::memory_order_acquire) ==
               playsAskedShared_.load(std::memory_order_acquire) &&
           !playRunning_.load(std::memory_order_acquire);
}

// Callback thread from here on.
void LiveDevice::take(Request& request) {
    switch (request.kind) {
        case Request::Start:
            mixer_.startPlay(std::move(request.session));
            break;
        case Request::Seek:
            mixer_.seekTo(static_cast<uint8_t>(request.value), 0, std::move(request.fresh));
            break;
        case Request::SeekBy:
            mixer_.seekBy(request.value, std::move(request.fresh));
            break;
        case Request::Step:
            mixer_.step(request.value, std::move(request.fresh));
            break;
        case Request::Rebuild:
            mixer_.rebuild(std::move(request.fresh), std::move(request.fallback));
            break;
        case Request::Note:
            // The slot is the id modulo 64, so note 65 overwrites the time of note 1; a first
            // sound must be reported within 64 ids to find its own key time.
            keyTimes_[request.note.id % keyTimeRoom] = request.keyTime;
            mixer_.note(request.note);
            break;
        case Request::Instruments:
            mixer_.useInstruments(std::move(request.slots));
            break;
        case Request::Tap:
            mixer_.setTap(request.tap);
            break;
    }
}

void LiveDevice::render(float* interleavedStereo, size_t frames) {
    Request request;
    while (requests_.take(request)) {
        take(request);
    }
    // Read after the queue is emptied, so that a start taken in this callback is already the play
    // a stop is compared with.
    const uint32_t play = mixer_.playNumber();
    // `stopped_` makes the stop reach the mixer once per play, since the mark stays at or above
    // this number in later callbacks.
    if (play > 0 && stopped_ != play && stopAsked_.load(std::memory_order_acquire) >= play) {
        mixer_.stopPlay();
        stopped_ = play;
    }
    mixer_.setControls(LiveControls::unpacked(controls_.load(std::memory_order_relaxed)));
    mixer_.render(interleavedStereo, frames);
    timeNotes();
    handBack();
    publish();
    playTaken_.store(play, std::memory_order_release);
    playRunning_.store(mixer_.playing(), std::memory_order_release);
    // Counts callbacks in a row with the play over; one with it still sounding starts again at 0.
    // With drainCallbacks at 3, the fourth such callback sets drained_, provided no newer play has
    // been asked.
    overCallbacks_ = mixer_.playOver() ? overCallbacks_ + 1 : 0;
    drained_.store(play == playsAskedShared_.load(std::memory_order_acquire) &&
                       overCallbacks_ > drainCallbacks,
                   std::memory_order_release);
}

// What the main thread does not take now stays for the next callback.
void LiveDevice::handBack() {
    // Leftovers of earlier callbacks go first, which frees overflow places for what the mixer
    // gives up below.
    while (overflowCount_ > 0 && retired_.hasRoom()) {
        retired_.put(overflow_[--overflowCount_]);
    }
    LiveMixer::Retired retired;
    // Takes from the mixer only while an overflow place is free, so whatever the full queue
    // refuses has somewhere to go. Dropping it here would free memory on the callback.
    while (overflowCount_ < overflowRoom && mixer_.takeRetired(retired)) {
        if (!retired_.put(retired)) {
            overflow_[overflowCount_++] = std::move(retired);
        }
        retired = LiveMixer::Retired{};
    }
}

void LiveDevice::timeNotes() {
    LiveMixer::FirstSound sound;
    while (mixer_.takeFirstSound(sound)) {
        if (sound.kind != LiveMixer::FirstSound::Kind::Note) {
            continue;
        }
        const size_t count = latencyCount_.load(std::memory_order_relaxed);
        latencies_[count % latencyRoom] = std::chrono::duration<double, std::milli>(
                                              Clock::now() - keyTimes_[sound.id % keyTimeRoom])
                                              .count();
        // The count is released after the figure is written, so a reader that sees the new count
        // also sees the figure.
        latencyCount_.store(count + 1, std::memory_order_release);
    }
}

// The peaks go in only when the main thread is not reading; those of a missed callback wait in
// the mixer for the next.
void LiveDevice::publish() {
    std::unique_lock<std::mutex> lock(publishedMutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    std::array<uint16_t, playerChannelCount> peaks;
    mixer_.takeChannelPeaks(peaks);
    for (unsigned c = 0; c < playerChannelCount; ++c) {
        // Keeps the highest since the last snapshot: peaks of 300 and then 200 between two reads
        // show as 300. A snapshot sets them back to zero.
        peaks_[c] = std::max(peaks_[c], peaks[c]);
    }
    if (const PlaySession* play = mixer_.play()) {
        if (play->isTune()) {
            tune_ = play->tuneSnapshot();
        } else {
            log_ = play->logSnapshot();
        }
    }
    PlaySession::Notice notice;
    if (mixer_.takeNotice(notice)) {
        notice_ = notice;
    }
}

// Main thread.
PlaySnapshot LiveDevice::tuneSnapshot() {
    std::lock_guard<std::mutex> lock(publishedMutex_);
    PlaySnapshot snapshot = tune_;
    snapshot.peaks = std::exchange(peaks_, {});
    snapshot.peaksMeasured = true;
    return snapshot;
}

LogSnapshot LiveDevice::logSnapshot() {
    std::lock_guard<std::mutex> lock(publishedMutex_);
    LogSnapshot snapshot = log_;
    snapshot.peaks = std::exchange(peaks_, {});
    snapshot.peaksMeasured = true;
    return snapshot;
}

std::string LiveDevice::takeNotice() {
    std::lock_guard<std::mutex> lock(publishedMutex_);
    const std::string text(notice_.data());
    notice_[0] = '\0';
    return text;
}

std::vector<double> LiveDevice::takeLatencies() {
    const size_t count = latencyCount_.load(std::memory_order_acquire);
    std::vector<double> figures;
    // Figures the callback has written over since the last look are gone.
    latenciesRead_ = std::max(latenciesRead_, count > latencyRoom ? count - latencyRoom : 0);
    // With 600 counted and 50 read, the start moves up to 88 and the 512 figures still held are
    // returned.
    for (; latenciesRead_ < count; ++latenciesRead_) {
        figures.push_back(latencies_[latenciesRead_ % latencyRoom]);
    }
    return figures;
}
