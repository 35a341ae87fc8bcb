// The module's functions for the audio worklet's instance: the live mix (host/web/web_mix.h),
// made once at the context's rate, a play opened in it and steered, the editor's notes struck on
// its audition chip, and its frames pulled a render quantum at a time.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/web/web_answers.h"
#include "host/web/web_mix.h"
#include "playback/intake/tune_intake.h"
#include "playback/model/log_play_model.h"

#define FM_EXPORT(name) extern "C" __attribute__((export_name(#name), used))

namespace {

std::unique_ptr<WebMix> mix;
std::vector<float> interleaved;
std::vector<float> planar;
WebMix::Sounded sounded;

int32_t milliseconds(uint64_t frame) {
    return static_cast<int32_t>(frame * 1000 / LiveMixer::frameRate);
}

}  // namespace

// The mix at the output rate `rate`; nothing plays and no audition chip is open yet.
FM_EXPORT(fm_mix_open) void fm_mix_open(uint32_t rate) {
    mix = std::make_unique<WebMix>(rate);
}

// A checked image's play in place of the last (its release cut).
FM_EXPORT(fm_mix_tune) void fm_mix_tune(const uint8_t* image, uint32_t size) {
    if (mix != nullptr) {
        mix->openTune(image, size);
    }
}

// A log's plain bytes (from fm_take): it plays round its loop until stopped, as fmtune play
// plays it.
FM_EXPORT(fm_mix_log) void fm_mix_log(const uint8_t* bytes, uint32_t size) {
    if (mix != nullptr) {
        mix->openLog(
            takeRegisterLog(std::vector<uint8_t>(bytes, bytes + size), std::string(), false).log,
            LogPlayModel::forever);
    }
}

// The listener's controls, all at once: paused, the channels heard (bit p: channel p), the
// volume in percent and looping on past the repeats.
FM_EXPORT(fm_mix_controls)
void fm_mix_controls(uint32_t paused, uint32_t audible, int32_t volumePercent,
                     uint32_t keepLooping) {
    if (mix != nullptr) {
        LiveControls controls;
        controls.paused = paused != 0;
        controls.audible = static_cast<uint16_t>(audible & allPlayerChannels);
        controls.volumePercent = volumePercent;
        controls.keepLooping = keepLooping != 0;
        mix->mixer().setControls(controls);
    }
}

FM_EXPORT(fm_mix_stop) void fm_mix_stop() {
    if (mix != nullptr) {
        mix->mixer().stopPlay();
    }
}

// To the first line step of order position `order`.
FM_EXPORT(fm_mix_seek) void fm_mix_seek(uint32_t order) {
    if (mix != nullptr) {
        mix->seek(static_cast<uint8_t>(order));
    }
}

// `delta` order positions on from the place last asked for, as the arrow keys step.
FM_EXPORT(fm_mix_step) void fm_mix_step(int32_t delta) {
    if (mix != nullptr) {
        mix->step(delta);
    }
}

// `seconds` on (below 0: back) from where the play stands, as , . < > move it.
FM_EXPORT(fm_mix_seek_by) void fm_mix_seek_by(int32_t seconds) {
    if (mix != nullptr) {
        mix->seekBy(seconds);
    }
}

// 1 with what a seek came to in fm_result as text (the worklet has no text decoder: the page
// reads it), else 0.
FM_EXPORT(fm_mix_take_notice) int32_t fm_mix_take_notice() {
    std::string notice;
    if (mix == nullptr || !mix->takeNotice(notice)) {
        return 0;
    }
    answerBytes().assign(notice.begin(), notice.end());
    return 1;
}

// The play just opened heard first from order position `order`, line `line` (the editor's
// cursor).
FM_EXPORT(fm_mix_start_at) void fm_mix_start_at(uint32_t order, uint32_t line) {
    if (mix != nullptr) {
        mix->startAt(static_cast<uint8_t>(order), static_cast<uint8_t>(line));
    }
}

// Another build of the tune takes over where the play stands (the editor's edits, heard).
FM_EXPORT(fm_mix_rebuild) void fm_mix_rebuild(const uint8_t* image, uint32_t size) {
    if (mix != nullptr) {
        mix->rebuild(image, size);
    }
}

// The audition chip's instruments from a checked image; the first opens the chip.
FM_EXPORT(fm_mix_instruments) void fm_mix_instruments(const uint8_t* image, uint32_t size) {
    if (mix != nullptr) {
        mix->useInstruments(image, size);
    }
}

// A note played live (NoteEvent): on a player channel, the note byte, the instrument (0: the
// channel's), the velocity (0: none) and the page's id for it.
FM_EXPORT(fm_mix_note)
void fm_mix_note(uint32_t channel, uint32_t note, uint32_t instrument, uint32_t velocity,
                 uint32_t id) {
    if (mix != nullptr) {
        NoteEvent event;
        event.channel = static_cast<uint8_t>(std::min<uint32_t>(channel, 0xFF));
        event.note = static_cast<uint8_t>(note);
        event.instrument = static_cast<uint8_t>(instrument);
        event.velocity = static_cast<uint8_t>(std::min<uint32_t>(velocity, 127));
        event.id = id;
        mix->mixer().note(event);
    }
}

// Renders `frames` output frames and returns them planar, left then right. fm_state afterwards:
// phase (-1 no play), order, pattern, line, ticks, seeking, finished, a log's pass, milliseconds
// played, the repeats heard and the milliseconds at the latest.
FM_EXPORT(fm_mix_pull) const float* fm_mix_pull(uint32_t frames) {
    interleaved.resize(2 * static_cast<size_t>(frames));
    planar.resize(2 * static_cast<size_t>(frames));
    if (mix == nullptr) {
        std::fill(planar.begin(), planar.end(), 0.0f);
        return planar.data();
    }
    mix->pull(interleaved.data(), frames);
    for (uint32_t i = 0; i < frames; ++i) {
        planar[i] = interleaved[2 * i];
        planar[frames + i] = interleaved[2 * i + 1];
    }
    const WebMix::State now = mix->state();
    int32_t* state = answerState();
    state[0] = now.phase;
    state[1] = now.order;
    state[2] = now.pattern;
    state[3] = now.line;
    state[4] = static_cast<int32_t>(now.ticks);
    state[5] = now.seeking ? 1 : 0;
    state[6] = now.phase == 2 ? 1 : 0;
    state[7] = static_cast<int32_t>(now.pass);
    state[8] = milliseconds(now.frame);
    state[9] = static_cast<int32_t>(now.repeats);
    state[10] = milliseconds(now.repeatFrame);
    return planar.data();
}

// Per player channel, into fm_state: [0..8] the peak since the last call (0..32767, 0 when
// muted), [9..17] the instrument it holds (0: none). Returns 0 when no play is open.
FM_EXPORT(fm_mix_take_channels) int32_t fm_mix_take_channels() {
    if (mix == nullptr || mix->mixer().play() == nullptr) {
        return 0;
    }
    std::array<uint16_t, playerChannelCount> peaks{};
    mix->takeChannelPeaks(peaks);
    const WebMix::State now = mix->state();
    int32_t* state = answerState();
    for (unsigned p = 0; p < playerChannelCount; ++p) {
        state[p] = peaks[p];
        state[playerChannelCount + p] = now.instruments[p];
    }
    return 1;
}

// 1 while the audition chip is silent (a note struck now is timed to its first sound).
FM_EXPORT(fm_mix_audition_silent) int32_t fm_mix_audition_silent() {
    return mix == nullptr || mix->mixer().auditionSilent() ? 1 : 0;
}

// The next first sound pulled out: 0 none, 1 a note struck from silence, 2 a play; then its id
// in fm_state[0], and fm_mix_sounded_frame its output frame, counted from the mix's first.
FM_EXPORT(fm_mix_sounded) int32_t fm_mix_sounded() {
    if (mix == nullptr || !mix->takeSounded(sounded)) {
        return 0;
    }
    answerState()[0] = static_cast<int32_t>(sounded.id);
    return sounded.kind == LiveMixer::FirstSound::Kind::Note ? 1 : 2;
}

FM_EXPORT(fm_mix_sounded_frame) double fm_mix_sounded_frame() {
    return static_cast<double>(sounded.frame);
}
