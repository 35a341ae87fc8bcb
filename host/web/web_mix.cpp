/*
 * Plays a live mix: the steering methods hand the mixer new plays, seeks or instruments, and
 * pull() has it render fixed blocks of synth frames that go through the resampler to the caller.
 * pull() also moves the mixer's first sounds into a small queue stamped on the output clock, from
 * which takeSounded() hands them out once pulled_ has passed them. State and peaks come straight
 * from the mixer, which may stand ahead of the frames pulled by what the resampler still holds.
 */
#include "host/web/web_mix.h"

#include <algorithm>
#include <utility>

namespace {

// Small enough that a worklet callback of 128 frames never asks for much more than it needs.
constexpr size_t synthStep = 256;

}  // namespace

WebMix::WebMix(uint32_t outputRate)
    : outputRate_(outputRate),
      resampler_(LiveMixer::frameRate, outputRate),
      synthBlock_(2 * synthStep) {}

// One thread steers and renders here, so what the mixer lets go of is freed at once.
void WebMix::freeRetired() {
    LiveMixer::Retired retired;
    while (mixer_.takeRetired(retired)) {
        // Emptying it here frees what was taken before the next is asked for.
        retired = LiveMixer::Retired{};
    }
}

void WebMix::openTune(const uint8_t* image, size_t size) {
    mixer_.startPlay(std::make_unique<PlaySession>(
        std::make_shared<const std::vector<uint8_t>>(image, image + size)));
    freeRetired();
}

void WebMix::openLog(RegisterLog log, uint32_t repeats) {
    mixer_.startPlay(std::make_unique<PlaySession>(
        std::make_shared<const RegisterLog>(std::move(log)), repeats));
    freeRetired();
}

void WebMix::seek(uint8_t order) {
    // The null test has to come first; with no play, or with a log, the request is dropped.
    if (mixer_.play() != nullptr && mixer_.play()->isTune()) {
        mixer_.seekTo(order, 0, mixer_.play()->freshPlay());
    }
    freeRetired();
}

void WebMix::step(int delta) {
    if (mixer_.play() != nullptr && mixer_.play()->isTune()) {
        mixer_.step(delta, mixer_.play()->freshPlay());
    }
    freeRetired();
}

void WebMix::seekBy(double seconds) {
    if (mixer_.play() != nullptr && mixer_.play()->isTune()) {
        mixer_.seekBy(seconds, mixer_.play()->freshPlay());
    }
    freeRetired();
}

bool WebMix::takeNotice(std::string& out) {
    PlaySession::Notice notice{};
    if (!mixer_.takeNotice(notice)) {
        return false;
    }
    out.assign(notice.data());
    return true;
}

void WebMix::startAt(uint8_t order, uint8_t line) {
    if (mixer_.play() != nullptr && mixer_.play()->isTune()) {
        mixer_.startAt(order, line, mixer_.play()->freshPlay());
    }
    freeRetired();
}

void WebMix::rebuild(const uint8_t* image, size_t size) {
    const TuneImage built = std::make_shared<const std::vector<uint8_t>>(image, image + size);
    mixer_.rebuild(PlaySession::freshPlay(built), PlaySession::freshPlay(built));
    freeRetired();
}

void WebMix::useInstruments(const uint8_t* image, size_t size) {
    // The audition model gets a bare pointer into this copy, so the copy is kept when newer
    // instruments arrive.
    instrumentImages_.push_back(std::make_unique<std::vector<uint8_t>>(image, image + size));
    const uint8_t* kept = instrumentImages_.back()->data();
    if (!mixer_.hasAudition()) {
        mixer_.openAudition(std::make_unique<AuditionModel>(kept));
    } else {
        mixer_.useInstruments(std::make_unique<AuditionModel::Slots>(AuditionModel::slotsOf(kept)));
    }
    freeRetired();
}

// The resampler's output frame n stands at the time of synth frame n x 49716 / rate: a synth
// frame is heard in the first output frame at or after its time.
uint64_t WebMix::outputFrameOf(uint64_t mixFrame) const {
    // Adding frameRate - 1 rounds up: at 48000, synth frame 256 falls at 247.16 and gives output
    // frame 248.
    return (mixFrame * outputRate_ + LiveMixer::frameRate - 1) / LiveMixer::frameRate;
}

void WebMix::pull(float* interleavedStereo, size_t frames) {
    // What a block makes beyond `frames` stays in the resampler for the next call.
    while (resampler_.available() < frames) {
        mixer_.render(synthBlock_.data(), synthStep);
        resampler_.push(synthBlock_.data(), synthStep);
    }
    resampler_.pull(interleavedStereo, frames);
    pulled_ += frames;
    LiveMixer::FirstSound sound;
    // The room test comes first: with 16 queued the mixer is not asked, so no sound is taken and
    // then lost.
    while (soundCount_ < soundRoom && mixer_.takeFirstSound(sound)) {
        sounds_[soundCount_++] = {sound.kind, sound.id, outputFrameOf(sound.frame)};
    }
    freeRetired();
}

bool WebMix::takeSounded(Sounded& out) {
    // Frames count from 0: after 128 pulled, a sound at 127 is handed out and one at 128 waits.
    // Only the oldest is tested.
    if (soundCount_ == 0 || sounds_[0].frame >= pulled_) {
        return false;
    }
    out = sounds_[0];
    std::move(sounds_.begin() + 1, sounds_.begin() + static_cast<std::ptrdiff_t>(soundCount_),
              sounds_.begin());
    --soundCount_;
    return true;
}

WebMix::State WebMix::state() const {
    State now;
    const PlaySession* play = mixer_.play();
    if (play == nullptr) {
        return now;
    }
    now.frame = play->frame();
    now.phase = play->playing() ? 0 : play->over() ? 2 : 1;
    now.seeking = play->seeking();
    if (!play->isTune()) {
        // A log has no order, pattern or line to report, so these keep their defaults.
        now.pass = play->logSnapshot().pass;
        return now;
    }
    const PlaySnapshot where = play->tuneSnapshot();
    now.order = where.order;
    now.pattern = where.pattern;
    now.line = where.line;
    now.ticks = where.ticks;
    now.repeats = where.repeats;
    now.repeatFrame = where.repeatFrame;
    now.instruments = where.instruments;
    return now;
}

void WebMix::takeChannelPeaks(std::array<uint16_t, playerChannelCount>& peaks) {
    mixer_.takeChannelPeaks(peaks);
    const uint16_t audible = mixer_.controls().audible;
    for (unsigned p = 0; p < playerChannelCount; ++p) {
        // Muted channels are blanked after the taking, so their peaks are used up too; a mask of
        // 0x005 leaves channels 0 and 2.
        peaks[p] = (audible & (1u << p)) != 0 ? peaks[p] : 0;
    }
}
