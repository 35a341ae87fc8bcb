// The module's functions for the page's JavaScript. Bytes cross in buffers from fm_alloc; answers
// come back through fixed places (fm_result_*, fm_text_*, fm_state) that the caller reads at
// once. One module instance serves one thread: the page, the audio worklet or the render worker.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editing/keys/edit_keys.h"
#include "host/common/bank_intake.h"
#include "host/common/file_intake.h"
#include "host/common/key_map.h"
#include "host/common/pcm16_samples.h"
#include "host/web/browser_keys.h"
#include "host/web/edit_view_json.h"
#include "host/web/play_engine.h"
#include "host/web/tune_description.h"
#include "host/web/web_answers.h"
#include "host/web/web_render.h"
#include "playback/intake/tune_intake.h"
#include "playback/logs/register_log.h"
#include "playback/model/log_play_model.h"
#include "playback/view/play_status.h"
#include "playback/view/play_view.h"

#define FM_EXPORT(name) extern "C" __attribute__((export_name(#name), used))

namespace {

std::vector<uint8_t> result;
std::string text;
int32_t state[2 * playerChannelCount];

std::vector<float> interleaved;

std::unique_ptr<WebRender> job;
std::vector<int16_t> jobSamples;

// The tune the page shows, for its status line.
TuneDisplay pageTune;

// The page's key presses go through the one key map, on the page's clock.
KeyMap::Clock::time_point pageNow;
KeyMap keys([] { return pageNow; });

void setPageNow(double milliseconds) {
    pageNow = KeyMap::Clock::time_point(std::chrono::duration_cast<KeyMap::Clock::duration>(
        std::chrono::duration<double, std::milli>(milliseconds)));
}

// A log's plain bytes from the page, read; the page has taken them through fm_take already.
TakenLog takeLogBytes(const uint8_t* bytes, uint32_t size) {
    return takeRegisterLog(std::vector<uint8_t>(bytes, bytes + size), std::string(), false);
}

// The view settings the keys have left, into fm_state: audible, paused, volume percent,
// looping, keys shown, a solo waiting for its digit, rows a beat (0: none marked), the page in
// the grid's place (0 none, 1 the keys, 2 the effects, 3 a build's messages).
void putKeySettings() {
    const ViewSettings& settings = keys.settings();
    state[0] = settings.audible;
    state[1] = settings.paused ? 1 : 0;
    state[2] = settings.volumePercent;
    state[3] = settings.keepLooping ? 1 : 0;
    state[4] = settings.showKeys ? 1 : 0;
    state[5] = settings.soloPending ? 1 : 0;
    state[6] = static_cast<int32_t>(settings.beatRows);
    state[7] = static_cast<int32_t>(settings.page);
}

std::string nameOf(const char* name, uint32_t size) {
    return size == 0 ? std::string("built-in tune") : std::string(name, size);
}

}  // namespace

FM_EXPORT(fm_alloc) void* fm_alloc(uint32_t size) {
    return std::malloc(size == 0 ? 1 : size);
}
FM_EXPORT(fm_free) void fm_free(void* pointer) {
    std::free(pointer);
}

FM_EXPORT(fm_result_ptr) const uint8_t* fm_result_ptr() {
    return result.data();
}
FM_EXPORT(fm_result_size) uint32_t fm_result_size() {
    return static_cast<uint32_t>(result.size());
}
FM_EXPORT(fm_text_ptr) const char* fm_text_ptr() {
    return text.data();
}
FM_EXPORT(fm_text_size) uint32_t fm_text_size() {
    return static_cast<uint32_t>(text.size());
}
FM_EXPORT(fm_state) int32_t* fm_state() {
    return state;
}
FM_EXPORT(fm_state_size) uint32_t fm_state_size() {
    return sizeof state / sizeof state[0];
}

// The built-in tune's image into fm_result.
FM_EXPORT(fm_builtin) void fm_builtin() {
    result = builtinImage();
}

// A file's bytes (`inflated`: 1 when the page inflated them from a gzip file). On success 1 for
// a tune, its checked image in fm_result, its warnings in fm_text (one a line, none: empty) and
// in fm_state[0] the rows a beat its source gives (0: none), [1] 1 when it came as source; or 2
// for a register log, its plain bytes in fm_result. Else the reason in fm_text and 0.
FM_EXPORT(fm_take)
int32_t fm_take(const uint8_t* bytes, uint32_t size, const char* name, uint32_t nameSize,
                uint32_t inflated) {
    TakenInput input =
        takeInput(std::vector<uint8_t>(bytes, bytes + size), nameOf(name, nameSize), inflated != 0);
    // The page plays what it takes, so a tune that cannot be played is refused here, as play and
    // render refuse it.
    if (!input.refusal && !input.isLog()) {
        input.refusal = tickRateRefusal(input.image.data(), input.name);
    }
    if (input.refusal) {
        result.clear();
        text = input.refusal.reason;
        return 0;
    }
    text.clear();
    for (const std::string& warning : input.warnings) {
        text += warning + '\n';
    }
    if (input.isLog()) {
        result.assign(bytes, bytes + size);
        return 2;
    }
    result = std::move(input.image);
    state[0] = input.beatRows;
    state[1] = input.kind == InputKind::Source ? 1 : 0;
    return 1;
}

// The line for a log that could not be inflated, worded as the readers' lines, into fm_text.
FM_EXPORT(fm_unreadable_log)
void fm_unreadable_log(const char* name, uint32_t nameSize, const char* reason,
                       uint32_t reasonSize) {
    text = unreadableLog(std::string(name, nameSize), std::string(reason, reasonSize)).reason;
}

// A log's plain bytes (from fm_take): its tag's title, game and author in fm_text, one a line;
// in fm_state the length of one pass in milliseconds, 1 when it loops, 1 for an OPL3 log.
FM_EXPORT(fm_describe_log) void fm_describe_log(const uint8_t* bytes, uint32_t size) {
    const TakenLog taken = takeLogBytes(bytes, size);
    const RegisterLog& log = taken.log;
    text = log.title + '\n' + log.game + '\n' + log.author + '\n';
    state[0] =
        static_cast<int32_t>(logFrame(log.length, log.timeRate) * 1000 / PlayModel::frameRate);
    state[1] = log.looped ? 1 : 0;
    state[2] = log.chip == RegisterLog::Chip::Opl3 ? 1 : 0;
}

// A checked image's title, order list, instrument names and pattern grids (see TuneDescription)
// in fm_text, and in fm_state its timing (tick rate, speed, order count, length in ticks,
// repeated) and where its play starts (order position, pattern, line). `beatRows` as fm_take
// gave it: the key map starts from it. The tune becomes the one fm_status speaks of.
FM_EXPORT(fm_describe) void fm_describe(const uint8_t* image, uint32_t size, uint32_t beatRows) {
    const TuneDescription description =
        describeForPage(image, size, static_cast<uint8_t>(std::min<uint32_t>(beatRows, 64)));
    text = description.text;
    pageTune = description.display;
    keys.setBeatRows(pageTune.beatRows);
    state[0] = description.tickRate;
    state[1] = description.speed;
    state[2] = description.orderCount;
    state[3] = static_cast<int32_t>(description.lengthTicks);
    state[4] = description.repeated ? 1 : 0;
    state[5] = description.start.order;
    state[6] = description.start.pattern;
    state[7] = description.start.line;
}

// The status line of the tune fm_describe took, as `fmtune play --no-ui` prints it, for where the
// worklet's play stands, into fm_text; in fm_state[0] how far through its time the play is, in
// ten-thousandths, as the view's progress bar fills.
FM_EXPORT(fm_status)
void fm_status(double playedMs, int32_t order, int32_t pattern, int32_t line, int32_t repeats,
               double repeatMs) {
    const auto frameOf = [](double ms) {
        return static_cast<uint64_t>(std::llround(std::max(ms, 0.0) * PlayModel::frameRate / 1000));
    };
    PlaySnapshot where;
    where.frame = frameOf(playedMs);
    where.order = static_cast<uint8_t>(order);
    where.pattern = static_cast<int16_t>(pattern);
    where.line = static_cast<uint8_t>(line);
    where.repeats = static_cast<uint32_t>(std::max(repeats, 0));
    where.repeatFrame = frameOf(repeatMs);
    text = playStatusText(pageTune, where);
    state[0] = static_cast<int32_t>(std::lround(playFraction(pageTune, where) * 10000));
}

// A key of the page as the terminal's code (a character, or 0x1000 left, 0x1001 right, 0x1002
// Escape) at `nowMs` on the page's clock. Returns what the play is to do: 0 nothing more, 1 end,
// 2 back one order position, 3 on one, 4 not a key of the view; the settings go into fm_state,
// and in fm_state[8] the seconds the time keys (, . < >) asked the play to move by.
FM_EXPORT(fm_key) int32_t fm_key(int32_t key, double nowMs) {
    setPageNow(nowMs);
    const ViewAction action = keys.press(key);
    putKeySettings();
    state[8] = keys.takeSeekSeconds();
    switch (action) {
        case ViewAction::None:
            return 0;
        case ViewAction::Quit:
            return 1;
        case ViewAction::PreviousOrder:
            return 2;
        case ViewAction::NextOrder:
            return 3;
        case ViewAction::NotAKey:
            break;
    }
    return 4;
}

// The key settings at `nowMs` (a solo's wait runs out) into fm_state; `unpause` first when a new
// play starts.
FM_EXPORT(fm_key_settings) void fm_key_settings(double nowMs, uint32_t unpause) {
    setPageNow(nowMs);
    if (unpause != 0) {
        keys.setPaused(false);
    }
    putKeySettings();
}

// A browser key press (KeyboardEvent's key and code, and BrowserModifier flags) as the code the
// play view's key map (`editor` 0) or the editor (`editor` 1) takes; -1 for none.
FM_EXPORT(fm_key_code)
int32_t fm_key_code(const char* key, uint32_t keySize, const char* code, uint32_t codeSize,
                    uint32_t modifiers, uint32_t editor) {
    const std::string keyName(key, keySize);
    const std::string codeName(code, codeSize);
    return editor != 0 ? editorKeyOf(keyName, codeName, modifiers)
                       : playKeyOf(keyName, codeName, modifiers);
}

// What the page's JavaScript shares with the module, as JSON in fm_text: the player channels,
// the modifier flags fm_key_code takes, the names of what an editor key asks of the host
// (fm_edit_key's fm_state[1]), the most each kind of input may hold (a link is held to them
// as a file is) and the keys that type the grid's notes by semitone (the on-screen keyboard's).
FM_EXPORT(fm_page_constants) void fm_page_constants() {
    text = "{\"playerChannels\": " + std::to_string(playerChannelCount) +
           ", \"modifiers\": {\"shift\": " + std::to_string(browserShift) +
           ", \"ctrl\": " + std::to_string(browserCtrl) +
           ", \"alt\": " + std::to_string(browserAlt) +
           ", \"meta\": " + std::to_string(browserMeta) + "}, \"editRequests\": [" +
           editRequestNames() + "], \"limits\": {\"image\": " + std::to_string(maxImageBytes) +
           ", \"source\": " + std::to_string(maxSourceBytes) +
           ", \"log\": " + std::to_string(maxLogBytes) +
           ", \"peek\": " + std::to_string(inputPeekBytes) + "}, \"noteKeys\": \"" +
           editing::gridNoteKeys() + "\"}";
}

// A meter's length in `cells` for a peak, on the terminal view's scale.
FM_EXPORT(fm_meter_cells) uint32_t fm_meter_cells(uint32_t peak, uint32_t cells) {
    return meterCells(static_cast<uint16_t>(std::min<uint32_t>(peak, 0xFFFF)), cells);
}

// A checked image's VGM register log into fm_result.
FM_EXPORT(fm_vgm)
void fm_vgm(const uint8_t* image, uint32_t size, const char* name, uint32_t nameSize) {
    result = vgmOf(image, size, nameOf(name, nameSize));
}

// Before a dropped file is read: the first bytes to read, then the most the file may hold, then
// (past it) the line that refuses it, as the command line says it.
FM_EXPORT(fm_input_peek) uint32_t fm_input_peek() {
    return inputPeekBytes;
}

// 1 when a file's first bytes are gzip's: the page inflates it with the browser's own inflater.
FM_EXPORT(fm_gzipped) uint32_t fm_gzipped(const uint8_t* first, uint32_t size) {
    return logKindOf(first, size) == LogKind::Gzip ? 1 : 0;
}

FM_EXPORT(fm_input_limit)
uint32_t fm_input_limit(const uint8_t* first, uint32_t size, const char* name, uint32_t nameSize) {
    return static_cast<uint32_t>(inputLimit(first, size, nameOf(name, nameSize)));
}

// 1 when a file's first bytes or its name say it is an instrument bank (a signature, or an
// ending such as .op2), which the editor's instrument panel takes; then its limit and the line
// past it, as fmtune bank says them.
FM_EXPORT(fm_bank_file)
uint32_t fm_bank_file(const uint8_t* first, uint32_t size, const char* name, uint32_t nameSize) {
    return isBankFile(first, size, nameOf(name, nameSize)) ? 1 : 0;
}

FM_EXPORT(fm_bank_limit)
uint32_t fm_bank_limit(const uint8_t* first, uint32_t size, const char* name, uint32_t nameSize) {
    return static_cast<uint32_t>(bankInputLimit(first, size, nameOf(name, nameSize)));
}

FM_EXPORT(fm_bank_too_large)
void fm_bank_too_large(const char* name, uint32_t nameSize, double size, uint32_t limit,
                       const uint8_t* first, uint32_t firstSize) {
    text =
        bankTooLarge(nameOf(name, nameSize), static_cast<uint64_t>(size), limit, first, firstSize)
            .reason;
}

// A file past its kind's limit, said as the command line says it: a sound file by its first
// bytes is named as one, anything else is too large.
FM_EXPORT(fm_too_large)
void fm_too_large(const char* name, uint32_t nameSize, double size, uint32_t limit,
                  const uint8_t* first, uint32_t firstSize) {
    text = pastLimit(first, firstSize, nameOf(name, nameSize), static_cast<uint64_t>(size), limit)
               .reason;
}

// The effect reference the play view and the editor show behind e and F1, in fm_text (see
// effectReferenceJson).
FM_EXPORT(fm_effect_reference) void fm_effect_reference() {
    text = effectReferenceJson();
}

// A whole play for a file, as fmtune render renders it with the channels `audible` (bit p:
// player channel p) heard: open, then steps until fm_render_step returns 0. A stem is the play
// with its one channel heard, as fmtune render --stems makes it.
FM_EXPORT(fm_render_open)
void fm_render_open(const uint8_t* image, uint32_t size, uint32_t rate, uint32_t audible) {
    job = std::make_unique<WebRender>(image, size, rate,
                                      static_cast<uint16_t>(audible & allPlayerChannels));
}

FM_EXPORT(fm_render_open_log)
void fm_render_open_log(const uint8_t* bytes, uint32_t size, uint32_t rate, uint32_t audible) {
    job = std::make_unique<WebRender>(takeLogBytes(bytes, size).log, rate,
                                      static_cast<uint16_t>(audible & allPlayerChannels));
}

// Renders up to `frames` output frames of the play as 16-bit interleaved stereo into fm_result;
// returns how many, 0 at the end. fm_state[0] is the progress in 1/10000, fm_state[1] 1 when the
// play was cut at the longest render (then fm_render_notice says so).
FM_EXPORT(fm_render_step) uint32_t fm_render_step(uint32_t frames) {
    if (job == nullptr) {
        result.clear();
        return 0;
    }
    interleaved.resize(2 * static_cast<size_t>(frames));
    const size_t made = job->pull(interleaved.data(), frames);
    result.resize(4 * made);
    jobSamples.resize(2 * made);
    // As the native WAV writer stores floats, so that the synth's own samples come out unchanged.
    pcm16::fromFloats(interleaved.data(), 2 * made, jobSamples.data());
    std::memcpy(result.data(), jobSamples.data(), result.size());
    state[0] = static_cast<int32_t>(std::lround(std::min(1.0, job->progress()) * 10000));
    state[1] = job->cutAtLimit() ? 1 : 0;
    return static_cast<uint32_t>(made);
}

// The line the page shows under a file that was cut at the longest render.
FM_EXPORT(fm_render_notice)
void fm_render_notice(const char* name, uint32_t nameSize, uint32_t isLog) {
    text = cutAtLimitNotice(nameOf(name, nameSize), isLog != 0);
}

std::vector<uint8_t>& answerBytes() {
    return result;
}
std::string& answerText() {
    return text;
}
int32_t* answerState() {
    return state;
}
KeyMap& pageKeys() {
    return keys;
}
void setPageClock(double milliseconds) {
    setPageNow(milliseconds);
}
