/*
 * Mixes a play and an audition chip into one interleaved stereo buffer, block by block. In a block
 * the audition chip's sound overwrites the buffer, the play's is added to it and the volume is
 * applied to the sum; frame_ moves on last, so that the steps before it share the block's first
 * frame as their time base. Objects that are replaced, or that arrive with no play to take them,
 * go into retired_, which takeRetired empties. With a tap set, both chips' writes are passed on
 * with their frames moved onto the mix's clock.
 */
#include "host/common/live_mix/live_mixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

LiveMixer::LiveMixer() = default;

LiveMixer::~LiveMixer() = default;

void LiveMixer::retire(Retired retired) {
    if (retiredCount_ < retiredRoom) {
        retired_[retiredCount_++] = std::move(retired);
    }
    // With no room left, nobody has been taking them: they go here, where they are.
}

void LiveMixer::retireFresh(FreshPlay fresh) {
    Retired retired;
    retired.played.play = std::move(fresh.model);
    retired.played.image = std::move(fresh.image);
    retire(std::move(retired));
}

bool LiveMixer::takeRetired(Retired& out) {
    if (retiredCount_ == 0) {
        return false;
    }
    // The newest goes first, which keeps the array packed without moving the others.
    out = std::move(retired_[--retiredCount_]);
    return true;
}

void LiveMixer::startPlay(std::unique_ptr<PlaySession> session) {
    Retired retired;
    // The exchange puts the new play in place and the old one in the retired entry in one step. On
    // the first play that entry is empty, yet it takes a slot all the same.
    retired.session = std::exchange(play_, std::move(session));
    retire(std::move(retired));
    ++playNumber_;
    // A hold belongs to the play it was set for, so startAt has to come after startPlay, not
    // before it.
    holding_ = false;
    awaitingPlay_ = play_ != nullptr;
    playAsked_ = frame_;
    if (play_ != nullptr) {
        applyControls();
        listen();
    }
}

void LiveMixer::startAt(uint8_t order, uint8_t line, FreshPlay fresh) {
    if (play_ == nullptr) {
        retireFresh(std::move(fresh));
        return;
    }
    play_->seekTo(order, line, std::move(fresh));
    // Holds only if the seek is still pending; one that is already settled leaves the play audible
    // from the next block. A plain seekTo never sets the hold, so the play there is not silenced
    // by it.
    holding_ = play_->seeking();
}

void LiveMixer::stopPlay() {
    if (play_ != nullptr) {
        play_->stop();
    }
    // A hold left on would keep the play paused at the next applyControls, and its release would
    // not be heard.
    holding_ = false;
}

void LiveMixer::seekTo(uint8_t order, uint8_t line, FreshPlay fresh) {
    if (play_ == nullptr) {
        retireFresh(std::move(fresh));
        return;
    }
    play_->seekTo(order, line, std::move(fresh));
}

void LiveMixer::step(int delta, FreshPlay fresh) {
    if (play_ == nullptr) {
        retireFresh(std::move(fresh));
        return;
    }
    play_->step(delta, std::move(fresh));
}

void LiveMixer::seekBy(double seconds, FreshPlay fresh) {
    if (play_ == nullptr) {
        retireFresh(std::move(fresh));
        return;
    }
    play_->seekBy(seconds, std::move(fresh));
}

void LiveMixer::rebuild(FreshPlay fresh, FreshPlay fromStart) {
    if (play_ == nullptr) {
        retireFresh(std::move(fresh));
        retireFresh(std::move(fromStart));
        return;
    }
    play_->rebuild(std::move(fresh), std::move(fromStart));
}

void LiveMixer::openAudition(std::unique_ptr<AuditionModel> chip) {
    Retired retired;
    retired.audition = std::exchange(audition_, std::move(chip));
    retire(std::move(retired));
    // A new chip has rendered nothing yet, so it counts as silent and its first note can be timed;
    // a note still awaited on the old chip is forgotten.
    auditionSilent_ = true;
    awaitingNote_ = false;
    listen();
}

void LiveMixer::useInstruments(std::unique_ptr<AuditionModel::Slots> slots) {
    if (audition_ != nullptr && slots != nullptr) {
        audition_->useSlots(*slots);
    }
    // The slots are retired at once, whether or not there was a chip to use them: the mixer keeps
    // no hold on them itself.
    Retired retired;
    retired.slots = std::move(slots);
    retire(std::move(retired));
}

void LiveMixer::note(const NoteEvent& event) {
    if (audition_ == nullptr || event.channel >= playerChannelCount) {
        return;
    }
    // Velocity 0 leaves the channel's volume alone; others are scaled and rounded up, so that 1
    // gives 190 / 127 = 1, 64 gives 4222 / 127 = 33 and 127 gives 64.
    audition_->strike(event.channel, event.note, event.instrument,
                      event.velocity == NoteEvent::noVelocity
                          ? AuditionModel::keepVolume
                          : NoteEvent::volumeOfVelocity(event.velocity));
    // Only a note from silence has a first sound to time: over a sounding chip it would be
    // "heard" at once.
    if (auditionSilent_ && !awaitingNote_ && event.note != NoteEvent::keyOffNote) {
        awaitingNote_ = true;
        noteId_ = event.id;
        noteAsked_ = frame_;
    }
}

void LiveMixer::report(const FirstSound& sound) {
    if (soundCount_ == soundRoom) {
        // Nobody is reading them: the oldest goes.
        std::move(sounds_.begin() + 1, sounds_.end(), sounds_.begin());
        --soundCount_;
    }
    sounds_[soundCount_++] = sound;
}

bool LiveMixer::takeFirstSound(FirstSound& out) {
    if (soundCount_ == 0) {
        return false;
    }
    // Sounds are kept oldest first: the front one is handed out and the rest move down one place.
    out = sounds_[0];
    std::move(sounds_.begin() + 1, sounds_.begin() + static_cast<std::ptrdiff_t>(soundCount_),
              sounds_.begin());
    --soundCount_;
    return true;
}

void LiveMixer::takeChannelPeaks(std::array<uint16_t, playerChannelCount>& peaks) {
    peaks = std::exchange(peaks_, {});
}

bool LiveMixer::takeNotice(PlaySession::Notice& out) {
    return play_ != nullptr && play_->takeNotice(out);
}

void LiveMixer::applyControls() {
    // The hold acts as a pause of its own, so that a start position still being sought stays
    // silent even when the controls say play. Needs a play: callers check for null first.
    play_->setPaused(controls_.paused || holding_);
    play_->setAudibleChannels(controls_.audible);
    play_->setKeepLooping(controls_.keepLooping);
}

size_t LiveMixer::render(float* interleavedStereo, size_t frames) {
    for (size_t done = 0; done < frames;) {
        // 2500 frames are done as 1024, 1024 and 452; playFrames_ has room for no more than one
        // block.
        const size_t step = std::min(frames - done, blockFrames);
        renderBlock(interleavedStereo + 2 * done, step);
        done += step;
    }
    return frames;
}

void LiveMixer::renderBlock(float* interleavedStereo, size_t frames) {
    // Sent before either chip renders, so that the snapshot stands in the tap ahead of this
    // block's writes. It takes 513 entries, one Replaced and 512 registers, hence more than 512
    // free; with less room it stays due and is tried again next block.
    if (tap_ != nullptr && snapshotDue_ && play_ != nullptr &&
        tap_->freeRoom() > RegisterTap::snapshotRegisters) {
        snapshotPlay(frame_);
    }
    renderAudition(interleavedStereo, frames);
    if (play_ != nullptr) {
        renderPlay(interleavedStereo, frames);
    }
    applyVolume(interleavedStereo, frames);
    takePeaks();
    frame_ += frames;
}

void LiveMixer::renderAudition(float* interleavedStereo, size_t frames) {
    if (audition_ == nullptr) {
        // renderPlay adds to the buffer, so it must hold silence when there is no chip to
        // overwrite it.
        std::fill(interleavedStereo, interleavedStereo + 2 * frames, 0.0f);
        return;
    }
    audition_->setAudibleChannels(controls_.audible);
    // Turns the chip's own frames into the mix's: with the mix at 5000 and the chip at 200 the
    // offset is 4800, and a write at chip frame 210 is tapped at 5010. Should the chip's count be
    // the larger, the unsigned wrap cancels out in the later addition. It must be set before
    // render, during which writes are heard.
    auditionOffset_ = frame_ - audition_->frame();
    audition_->render(interleavedStereo, frames);
    bool silent = true;
    for (size_t i = 0; i < 2 * frames; ++i) {
        if (std::abs(interleavedStereo[i]) >= quiet) {
            if (awaitingNote_) {
                awaitingNote_ = false;
                // Two samples make a frame, so sample 7 of the block is its frame 3.
                report({FirstSound::Kind::Note, noteId_, noteAsked_, frame_ + i / 2});
            }
            silent = false;
            break;
        }
    }
    auditionSilent_ = silent;
}

void LiveMixer::renderPlay(float* interleavedStereo, size_t frames) {
    applyControls();
    playOffset_ = frame_ - play_->frame();
    play_->render(playFrames_.data(), frames);
    if (awaitingPlay_) {
        for (size_t i = 0; i < 2 * frames; ++i) {
            if (playFrames_[i] != 0.0f) {
                awaitingPlay_ = false;
                report({FirstSound::Kind::Play, playNumber_, playAsked_, frame_ + i / 2});
                break;
            }
        }
    }
    for (size_t i = 0; i < 2 * frames; ++i) {
        interleavedStereo[i] += playFrames_[i];
    }
    // The seek moves on after the block is rendered, by a budget in proportion to its length: 1024
    // frames allow 131072. If it arrives here, the hold is lifted and the next block's
    // applyControls lets the play sound.
    play_->advanceSeek(seekFramesPerFrame * frames);
    if (holding_ && !play_->seeking()) {
        holding_ = false;
    }
    if (tap_ != nullptr && play_->takeOvers() != tappedTakeOvers_) {
        // Another play's chip is heard from the next block.
        snapshotDue_ = true;
    }
    Retired retired;
    // Room is checked before anything is taken from the play, so that what does not fit stays with
    // it until a later block instead of being freed during this one.
    while (retiredCount_ < retiredRoom && play_->takeRetired(retired.played)) {
        retire(std::move(retired));
        retired = Retired{};
    }
}

void LiveMixer::applyVolume(float* interleavedStereo, size_t frames) const {
    if (controls_.volumePercent == 100) {
        return;
    }
    const float gain = static_cast<float>(controls_.volumePercent) / 100.0f;
    for (size_t i = 0; i < 2 * frames; ++i) {
        interleavedStereo[i] = std::clamp(interleavedStereo[i] * gain, -1.0f, 1.0f);
    }
}

void LiveMixer::takePeaks() {
    uint16_t heard[playerChannelCount] = {};
    if (audition_ != nullptr) {
        audition_->takeChannelPeaks(heard);
    }
    std::array<uint16_t, playerChannelCount> played{};
    if (play_ != nullptr) {
        play_->takeChannelPeaks(played);
    }
    for (unsigned c = 0; c < playerChannelCount; ++c) {
        // Peaks only grow from block to block until takeChannelPeaks resets them: 300 kept, 120
        // and 450 new gives 450.
        peaks_[c] = std::max({peaks_[c], heard[c], played[c]});
    }
}

// The tap.

void LiveMixer::setTap(RegisterTap* tap) {
    tap_ = tap;
    // Set here too for when there is no play yet; listen then reads tap_, which must already be
    // the new one.
    snapshotDue_ = tap_ != nullptr;
    listen();
}

void LiveMixer::listen() {
    const WriteListener none;
    if (play_ != nullptr) {
        // The callbacks use tap_ unchecked, so a listener is attached only while there is a tap,
        // and a null tap takes both off. Each new play, chip or tap has to come through here.
        play_->listenToWrites(tap_ != nullptr ? WriteListener{heardFromPlay, this} : none);
        snapshotDue_ = tap_ != nullptr;
    }
    if (audition_ != nullptr) {
        audition_->listenToWrites(tap_ != nullptr ? WriteListener{heardFromAudition, this} : none);
    }
}

void LiveMixer::snapshotPlay(uint64_t frame) {
    snapshotDue_ = false;
    // Noted with the snapshot itself, so that a take-over keeps a snapshot due until one has
    // really been sent.
    tappedTakeOvers_ = play_->takeOvers();
    tap_->put({frame, 0, 0, TappedWrite::Kind::Replaced});
    for (uint16_t reg = 0; reg < RegisterTap::snapshotRegisters; ++reg) {
        tap_->put({frame, reg, play_->chipRegister(reg), TappedWrite::Kind::Snapshot});
    }
}

void LiveMixer::heardFromPlay(void* context, uint64_t frame, uint16_t reg, uint8_t value) {
    auto* mixer = static_cast<LiveMixer*>(context);
    if (!mixer->tap_->put({frame + mixer->playOffset_, reg, value, TappedWrite::Kind::Play})) {
        // The output has now missed a write and its copy of the chip is stale; a whole snapshot,
        // once there is room, puts it right.
        mixer->snapshotDue_ = true;
    }
}

void LiveMixer::heardFromAudition(void* context, uint64_t frame, uint16_t reg, uint8_t value) {
    auto* mixer = static_cast<LiveMixer*>(context);
    mixer->tap_->put({frame + mixer->auditionOffset_, reg, value, TappedWrite::Kind::Audition});
}
