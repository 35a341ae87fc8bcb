/*
 * Carries requests from the main thread to the audio callback and mixes the audition chip with the
 * running play. The main thread's methods build a Request, allocations included, and put it in
 * requests_; render, entered through fill, empties that queue, renders, and publishes the state
 * that sound and takeLatencies read. Objects the callback is done with travel back through
 * retired_, so the main thread has to call freeRetired regularly.
 */
#include "host/native/editor/editor_audio.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Synth frames a seek may run silently per frame of sound, as the play command's.
constexpr uint64_t seekFramesPerFrame = 128;

}  // namespace

// The image is kept because the chip works from a bare pointer into it. playFrames_ gets its full
// size here, two floats a frame, so that renderPlay need not allocate.
EditorAudio::EditorAudio(TuneImage instruments)
    : keptImages_{instruments},
      audition_(std::make_unique<AuditionModel>(instruments->data())),
      playFrames_(2 * largestCallback) {}

// The device must have stopped calling fill before this runs, since the callback works on these
// members without a lock.
EditorAudio::~EditorAudio() = default;

void EditorAudio::fill(void* context, float* interleavedStereo, size_t frames) {
    static_cast<EditorAudio*>(context)->render(interleavedStereo, frames);
}

void EditorAudio::strike(uint8_t channel, uint8_t note, uint8_t instrument,
                         Clock::time_point keyTime) {
    Request request;
    request.kind = Request::Strike;
    request.channel = channel;
    request.note = note;
    request.instrument = instrument;
    request.keyTime = keyTime;
    requests_.put(request);
}

void EditorAudio::useInstruments(TuneImage image) {
    // Kept before the request goes out: the slots point into the image, and the callback may use
    // them as soon as they are queued.
    keptImages_.push_back(image);
    Request request;
    request.kind = Request::Instruments;
    request.slots = std::make_unique<AuditionModel::Slots>(AuditionModel::slotsOf(image->data()));
    requests_.put(request);
}

void EditorAudio::startPlay(std::unique_ptr<PlaySession> session) {
    Request request;
    request.kind = Request::Start;
    request.session = std::move(session);
    // Counted before the put, so that playing() already says true while the request waits. If the
    // queue is full the count is taken back, and the session is freed here on the main thread when
    // request goes out of scope.
    startsPending_.fetch_add(1, std::memory_order_acq_rel);
    if (!requests_.put(request)) {
        startsPending_.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void EditorAudio::stopPlay() {
    Request request;
    request.kind = Request::Stop;
    requests_.put(request);
}

void EditorAudio::rebuild(TuneImage image) {
    Request request;
    request.kind = Request::Rebuild;
    // Both plays are built here from the same image, because the callback that will take them must
    // not allocate.
    request.fresh = PlaySession::freshPlay(image);
    request.fallback = PlaySession::freshPlay(image);
    requests_.put(request);
}

void EditorAudio::step(int delta, TuneImage image) {
    Request request;
    request.kind = Request::Step;
    request.delta = delta;
    request.fresh = PlaySession::freshPlay(std::move(image));
    requests_.put(request);
}

void EditorAudio::setControls(bool paused, uint16_t audible, int volumePercent, bool keepLooping) {
    // Four independent values with no order between them: a callback may see the new volume with
    // the old pause state, and catches up at its next run.
    paused_.store(paused, std::memory_order_relaxed);
    audible_.store(audible, std::memory_order_relaxed);
    volumePercent_.store(volumePercent, std::memory_order_relaxed);
    keepLooping_.store(keepLooping, std::memory_order_relaxed);
}

void EditorAudio::freeRetired() {
    Retired retired;
    while (retired_.take(retired)) {
        // Frees what was taken at once, on this thread, before the next one is fetched.
        retired = Retired{};
    }
}

// Callback thread from here on.
void EditorAudio::retire(Retired& retired) {
    // A full queue leaves the item unmoved, so it can still be parked in overflow_, from where
    // render passes it on once there is room.
    if (!retired_.put(retired) && overflowCount_ < overflowRoom) {
        overflow_[overflowCount_++] = std::move(retired);
    }
}

void EditorAudio::take(Request& request) {
    Retired retired;
    switch (request.kind) {
        case Request::Strike:
            audition_->strike(request.channel, request.note, request.instrument);
            // Timing starts at a note struck from silence. A second note before any sound keeps
            // the first one's key time, so the two give a single figure.
            if (silent_ && !awaitingSound_) {
                awaitingSound_ = true;
                keyTime_ = request.keyTime;
            }
            return;
        case Request::Instruments:
            audition_->useSlots(*request.slots);
            retired.slots = std::move(request.slots);
            break;
        case Request::Start:
            // A play still running is replaced, and its session goes back to the main thread to be
            // freed.
            retired.session = std::move(play_);
            play_ = std::move(request.session);
            // Raised before the pending count drops, so at no moment do both say that nothing
            // plays.
            playing_.store(true, std::memory_order_release);
            startsPending_.fetch_sub(1, std::memory_order_acq_rel);
            break;
        case Request::Stop:
            if (play_ != nullptr) {
                play_->stop();
            }
            return;
        case Request::Rebuild:
        case Request::Step:
            // The play may have ended while the request was queued; the new build then goes
            // straight back to be freed.
            if (play_ == nullptr) {
                retired.played.play = std::move(request.fresh.model);
                retired.played.image = std::move(request.fresh.image);
            } else if (request.kind == Request::Rebuild) {
                play_->rebuild(std::move(request.fresh), std::move(request.fallback));
            } else {
                play_->step(request.delta, std::move(request.fresh));
            }
            break;
    }
    retire(retired);
}

void EditorAudio::renderPlay(float* interleavedStereo, size_t frames) {
    play_->setPaused(paused_.load(std::memory_order_relaxed));
    play_->setAudibleChannels(audible_.load(std::memory_order_relaxed));
    play_->setKeepLooping(keepLooping_.load(std::memory_order_relaxed));
    // Works in pieces that fit playFrames_: 20000 frames go as 16384 and then 3616. The samples
    // are added, since the audition chip's sound is already in the buffer.
    for (size_t done = 0; done < frames;) {
        const size_t step = std::min(frames - done, largestCallback);
        play_->render(playFrames_.data(), step);
        for (size_t i = 0; i < 2 * step; ++i) {
            interleavedStereo[2 * done + i] += playFrames_[i];
        }
        done += step;
    }
    // The silent work allowed grows with the callback's length: 1024 frames of sound permit 131072
    // frames of seeking.
    play_->advanceSeek(seekFramesPerFrame * frames);
    Retired retired;
    // Room is checked before anything is taken from the play, so a taken item does not depend on
    // the overflow.
    while (retired_.hasRoom() && play_->takeRetired(retired.played)) {
        retire(retired);
    }
    if (play_->over()) {
        retired = Retired{};
        retired.session = std::move(play_);
        retire(retired);
    }
}

void EditorAudio::noteFirstSound(const float* interleavedStereo, size_t frames) {
    for (size_t i = 0; i < 2 * frames; ++i) {
        if (std::abs(interleavedStereo[i]) >= quiet) {
            const size_t count = latencyCount_.load(std::memory_order_relaxed);
            // The slots are reused in a circle, figure 512 landing in slot 0 again. The count is
            // stored after the figure with release order, so a reader that sees the count sees the
            // figure too.
            latencies_[count % latencyRoom] =
                std::chrono::duration<double, std::milli>(Clock::now() - keyTime_).count();
            latencyCount_.store(count + 1, std::memory_order_release);
            awaitingSound_ = false;
            return;
        }
    }
}

void EditorAudio::render(float* interleavedStereo, size_t frames) {
    Request request;
    while (requests_.take(request)) {
        take(request);
    }
    // Parked items go first, before this callback retires more from the play.
    while (overflowCount_ > 0 && retired_.hasRoom()) {
        retired_.put(overflow_[--overflowCount_]);
    }
    audition_->setAudibleChannels(audible_.load(std::memory_order_relaxed));
    audition_->render(interleavedStereo, frames);
    // Both this and the silence test look at the buffer before the play is mixed in; otherwise a
    // running play would count as the note's sound.
    if (awaitingSound_) {
        noteFirstSound(interleavedStereo, frames);
    }
    silent_ = std::all_of(interleavedStereo, interleavedStereo + 2 * frames,
                          [](float sample) { return std::abs(sample) < quiet; });
    if (play_ != nullptr) {
        renderPlay(interleavedStereo, frames);
    }
    const int volume = volumePercent_.load(std::memory_order_relaxed);
    if (volume != 100) {
        const float gain = static_cast<float>(volume) / 100.0f;
        for (size_t i = 0; i < 2 * frames; ++i) {
            interleavedStereo[i] = std::clamp(interleavedStereo[i] * gain, -1.0f, 1.0f);
        }
    }
    publish();
    playing_.store(play_ != nullptr && play_->playing(), std::memory_order_release);
}

// The peaks go in only when the main thread is not reading; a missed callback's wait.
void EditorAudio::publish() {
    std::unique_lock<std::mutex> lock(publishedMutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    uint16_t peaks[playerChannelCount];
    audition_->takeChannelPeaks(peaks);
    // Stays zero without a play, so the maximum below then comes from the audition chip and the
    // peaks already held.
    std::array<uint16_t, playerChannelCount> played{};
    if (play_ != nullptr) {
        play_->takeChannelPeaks(played);
        published_.play = play_->tuneSnapshot();
    }
    for (unsigned c = 0; c < playerChannelCount; ++c) {
        peaks_[c] = std::max({peaks_[c], peaks[c], played[c]});
    }
    published_.playing = play_ != nullptr && play_->playing();
}

EditorSound EditorAudio::sound() {
    std::lock_guard<std::mutex> lock(publishedMutex_);
    EditorSound sound = published_;
    // The published copy may be a callback old when the lock was missed, so the flag comes from
    // the atomic.
    sound.playing = playing_.load(std::memory_order_acquire);
    // Reading empties the peaks; until then they hold the highest values since the last call.
    sound.peaks = std::exchange(peaks_, {});
    sound.peaksMeasured = true;
    return sound;
}

std::vector<double> EditorAudio::takeLatencies() {
    const size_t count = latencyCount_.load(std::memory_order_acquire);
    std::vector<double> figures;
    // Figures the callback has written over since the last look are gone.
    latenciesRead_ = std::max(latenciesRead_, count > latencyRoom ? count - latencyRoom : 0);
    for (; latenciesRead_ < count; ++latenciesRead_) {
        figures.push_back(latencies_[latenciesRead_ % latencyRoom]);
    }
    return figures;
}
