/*
 * Keeps one sounding play in current_ and at most one silent seek beside it. Each kind of seek
 * fills a Seek and hands it to begin; repeated advanceSeek calls then run its play forward, and
 * takeOver puts it in place of the current one with the same audible channels, looping and
 * listener. Whatever is displaced or refused passes through retire into a fixed array that the
 * caller empties with takeRetired. tune_ and logModel_ are plain pointers into current_, so they
 * have to change together with it.
 */
#include "host/common/play_session.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "playback/timing/tune_timing.h"
#include "player/player_view.h"

PlaySession::PlaySession(TuneImage image) : image_(std::move(image)) {
    FreshPlay first = freshPlay(image_);
    // Read before the move on the next line, which leaves first.model null.
    tune_ = first.model.get();
    current_ = std::move(first.model);
    applyControls(*current_, tune_);
}

PlaySession::PlaySession(FreshPlay play) : image_(std::move(play.image)) {
    tune_ = play.model.get();
    current_ = std::move(play.model);
    applyControls(*current_, tune_);
}

// tune_ stays null here, and that is how the other methods tell a log from a tune.
PlaySession::PlaySession(LogData log, uint32_t repeats) : log_(std::move(log)) {
    auto model = std::make_unique<LogPlayModel>(*log_, repeats);
    logModel_ = model.get();
    current_ = std::move(model);
}

PlaySession::~PlaySession() = default;

FreshPlay PlaySession::freshPlay(TuneImage image) {
    FreshPlay fresh;
    // The model is given only the raw bytes, so the image travels beside it in FreshPlay; it is
    // moved there last because it is still read here.
    fresh.model = std::make_unique<PlayModel>(image->data());
    fresh.model->setTickLimit(tickLimit(fresh.model->player()));
    fresh.image = std::move(image);
    return fresh;
}

// Turning looping off again ends the play at the next repeat, not at once.
void PlaySession::applyControls(PlaySource& play, PlayModel* tune) const {
    // render calls this for each block, so the setters run only when a value differs.
    if (play.audibleChannels() != audible_) {
        play.setAudibleChannels(audible_);
    }
    if (tune != nullptr) {
        // 0 stands for no end. With 3 repeats heard and looping off, the limit becomes 4, the next
        // repeat.
        const uint32_t repeats = keepLooping_ ? 0 : tune->repeatsHeard() + 1;
        if (tune->repeatsToEnd() != repeats) {
            tune->setRepeatsToEnd(repeats);
        }
    }
}

// A seek's silent play goes no further than the tune's first repeat, looping or not: every order
// position the tune ever plays comes before it, so a place not reached by then never is.
void PlaySession::prepareSeek(PlayModel& fresh) const {
    fresh.setAudibleChannels(audible_);
    fresh.setRepeatsToEnd(1);
}

void PlaySession::setAudibleChannels(uint16_t players) {
    audible_ = static_cast<uint16_t>(players & allPlayerChannels);
    applyControls(*current_, tune_);
}

void PlaySession::setKeepLooping(bool keep) {
    keepLooping_ = keep;
    applyControls(*current_, tune_);
}

void PlaySession::listenToWrites(WriteListener listener) {
    listener_ = listener;
    current_->listenToWrites(listener_);
}

void PlaySession::stop() {
    // Nothing here clears this again: from now on begin refuses seeks and render ignores a pause.
    stopping_ = true;
    current_->stop();
    dropSeek();
}

void PlaySession::dropSeek() {
    retire(std::move(seek_.fresh.model), std::move(seek_.fresh.image));
    retire(std::move(seek_.fallback.model), std::move(seek_.fallback.image));
    // The moves above have emptied both plays, so this assignment frees nothing and only resets
    // the flags and the place.
    seek_ = Seek{};
}

void PlaySession::retire(std::unique_ptr<PlaySource> play, TuneImage image) {
    // Both are null when a seek had no fallback, so dropSeek can call this without checking.
    if (play == nullptr && image == nullptr) {
        return;
    }
    if (retiredCount_ < retiredRoom) {
        retired_[retiredCount_++] = Retired{std::move(play), std::move(image)};
    }
    // With no room left, nobody has been taking them: they go here, where they are.
}

bool PlaySession::takeRetired(Retired& out) {
    if (retiredCount_ == 0) {
        return false;
    }
    out = std::move(retired_[--retiredCount_]);
    return true;
}

void PlaySession::begin(Seek seek) {
    // A log, a stopped session or a play at its end takes no seek; the plays handed in are still
    // retired, not freed here.
    if (!isTune() || stopping_ || !current_->playing()) {
        retire(std::move(seek.fresh.model), std::move(seek.fresh.image));
        retire(std::move(seek.fallback.model), std::move(seek.fallback.image));
        return;
    }
    // Retires the plays of an earlier seek before seek_ is overwritten, which would otherwise free
    // them here.
    dropSeek();
    prepareSeek(*seek.fresh.model);
    seek_ = std::move(seek);
}

void PlaySession::seekTo(uint8_t order, uint8_t line, FreshPlay fresh) {
    target_ = order;
    Seek seek;
    seek.fresh = std::move(fresh);
    seek.order = order;
    seek.line = line;
    begin(std::move(seek));
}

void PlaySession::step(int delta, FreshPlay fresh) {
    // With the tune at order 3, two quick steps of +1 ask for 4 and then 5, because the second
    // counts from target_. A seek by time sets no target_, so a step during one counts from the
    // playing position.
    const int from =
        seeking() && !seek_.byFrame ? target_ : (isTune() ? tune_->position().order : 0);
    const int target = std::max(0, from + delta);
    // A step past the last order position is ignored, and a seek already on its way carries on.
    if (!isTune() || target >= tune_->player().orderCount()) {
        retire(std::move(fresh.model), std::move(fresh.image));
        return;
    }
    seekTo(static_cast<uint8_t>(target), 0, std::move(fresh));
}

void PlaySession::seekBy(double seconds, FreshPlay fresh) {
    const uint64_t from = seeking() && seek_.byFrame ? seek_.frame : current_->frame();
    const double moved = static_cast<double>(from) + seconds * frameRate;
    Seek seek;
    seek.fresh = std::move(fresh);
    seek.byFrame = true;
    // Rounds to the nearest frame; the test for 0 comes first because a negative double cannot be
    // converted to an unsigned integer.
    seek.frame = moved <= 0 ? 0 : static_cast<uint64_t>(moved + 0.5);
    begin(std::move(seek));
    // Looping on, the seek's play goes on through the repeats as the play does.
    if (seeking() && keepLooping_) {
        // Replaces the limit of one repeat that begin has just set through prepareSeek, so it has
        // to come after begin.
        seek_.fresh.model->setRepeatsToEnd(0);
    }
}

void PlaySession::rebuild(FreshPlay fresh, FreshPlay fromStart) {
    Seek seek;
    seek.fresh = std::move(fresh);
    seek.fallback = std::move(fromStart);
    if (isTune()) {
        seek.order = tune_->position().order;
        seek.line = tune_->position().line;
    }
    seek.rebuild = true;
    target_ = seek.order;
    begin(std::move(seek));
}

void PlaySession::takeOver() {
    // The old play and image leave first, since the assignments below would otherwise free them
    // here.
    retire(std::move(current_), std::move(image_));
    tune_ = seek_.fresh.model.get();
    current_ = std::move(seek_.fresh.model);
    image_ = std::move(seek_.fresh.image);
    applyControls(*current_, tune_);
    // The listener is attached only now, which keeps the silent run out of what it hears.
    current_->listenToWrites(listener_);
    ++takeOvers_;
    peaks_.fill(0);
    // The fresh play has already moved out; this retires a rebuild's unused fallback and ends the
    // seek.
    dropSeek();
}

bool PlaySession::advanceSeek(uint64_t budget) {
    // Goes round again only when a rebuild switches to its fallback. That leaves the fallback
    // empty, so a second end gives up.
    while (seeking()) {
        const PlayModel::Skip skip =
            seek_.byFrame ? seek_.fresh.model->skipToFrame(seek_.frame, budget)
                          : seek_.fresh.model->skipToward(seek_.order, seek_.line, budget);
        switch (skip) {
            case PlayModel::Skip::OnTheWay:
                return false;
            case PlayModel::Skip::Arrived:
                // Tested before `rebuild`, which is also set when the fallback is playing.
                if (seek_.missed) {
                    notify("rebuilt; it does not reach order %u line %02X, so from the start",
                           seek_.missedOrder, seek_.missedLine);
                } else if (seek_.rebuild) {
                    notify("rebuilt, playing on from order %u line %02X", seek_.order, seek_.line);
                }
                takeOver();
                return true;
            case PlayModel::Skip::Ended:
                // Leaves only the switch; the code below it decides what an ended play means.
                break;
        }
        if (seek_.byFrame) {
            const auto seconds = static_cast<unsigned>(seek_.frame / frameRate);
            // Whole seconds split into minutes and seconds: 125 gives 2:05.
            notify("the tune ends before %u:%02u", seconds / 60, seconds % 60);
            dropSeek();
            return true;
        }
        if (!seek_.rebuild || seek_.fallback.model == nullptr) {
            notify("order position %u is not reached before the tune ends", seek_.order, 0);
            dropSeek();
            return true;
        }
        // The new build ends before it gets there (a shorter order list, say): its start plays.
        seek_.missed = true;
        seek_.missedOrder = seek_.order;
        seek_.missedLine = seek_.line;
        retire(std::move(seek_.fresh.model), std::move(seek_.fresh.image));
        seek_.fresh = std::move(seek_.fallback);
        seek_.order = 0;
        seek_.line = 0;
        // begin prepared only the first play, so the fallback gets its channels and repeat limit
        // here.
        prepareSeek(*seek_.fresh.model);
    }
    return true;
}

void PlaySession::notify(const char* format, unsigned order, unsigned line) {
    // A longer text is cut to the room in notice_, and a notice not yet taken is overwritten.
    std::snprintf(notice_.data(), notice_.size(), format, order, line);
    noticed_ = true;
}

bool PlaySession::takeNotice(Notice& out) {
    if (!noticed_) {
        return false;
    }
    out = notice_;
    noticed_ = false;
    return true;
}

size_t PlaySession::render(float* interleavedStereo, size_t frames) {
    applyControls(*current_, tune_);
    // While paused the play is not advanced, so it resumes at the same frame.
    if (paused_ && !stopping_) {
        std::fill(interleavedStereo, interleavedStereo + 2 * frames, 0.0f);
        return frames;
    }
    const size_t made = current_->render(interleavedStereo, frames);
    uint16_t peaks[playerChannelCount];
    current_->takeChannelPeaks(peaks);
    for (unsigned c = 0; c < playerChannelCount; ++c) {
        // Keeps the maximum over several blocks, so a view that reads less often than audio is
        // rendered misses no peak.
        peaks_[c] = std::max(peaks_[c], peaks[c]);
    }
    return made;
}

PlaySnapshot PlaySession::tuneSnapshot() const {
    return tune_ != nullptr ? snapshotOf(*tune_) : PlaySnapshot{};
}

LogSnapshot PlaySession::logSnapshot() const {
    LogSnapshot snapshot;
    snapshot.frame = current_->frame();
    snapshot.pass = logModel_ != nullptr ? logModel_->pass() : 0;
    snapshot.ended = !current_->playing();
    return snapshot;
}

void PlaySession::takeChannelPeaks(std::array<uint16_t, playerChannelCount>& peaks) {
    // Hands the peaks over and zeroes them for the next interval.
    peaks = std::exchange(peaks_, {});
}
