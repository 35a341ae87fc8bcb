// fmtune bank play: a bank's instruments heard on the audio device, one after another, each on
// the live mixer's audition chip as the editor's notes are, with no play at all.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/common/bank_output.h"
#include "host/common/live_mix/note_event.h"
#include "host/native/commands/bank_play.h"
#include "host/native/commands/commands.h"
#include "host/native/devices/audio_output.h"
#include "host/native/devices/live_device.h"
#include "host/native/terminal/key_input.h"
#include "host/native/terminal/stop_signals.h"
#include "player/tune_image.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the last note's release is heard before the next instrument, and after the last.
constexpr uint32_t releaseMilliseconds = 500;
// How often a wait looks at the keys and the device.
constexpr int pollMilliseconds = 20;

TuneImage imageOf(const banks::BankInstrument& instrument) {
    return std::make_shared<const std::vector<uint8_t>>(auditionImage(instrument.record));
}

// Waits `milliseconds`, unless a key, an interrupt or the device's end comes first: false then.
bool wait(KeyInput& keys, const AudioOutput& output, uint32_t milliseconds) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until) {
        if (keys.takeKey(pollMilliseconds) || StopSignals::caught() != 0 || !output.running()) {
            return false;
        }
    }
    return true;
}

int play(const TakenBank& taken, const std::vector<size_t>& picked) {
    LiveDevice device(imageOf(taken.bank.instruments[picked.front()]));
    AudioOutput output;
    if (const Refusal refusal = output.open(LiveMixer::frameRate, LiveDevice::fill, &device)) {
        sayLine("fmtune bank play: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    KeyInput keys;
    bool going = true;
    for (size_t k = 0; k < picked.size() && going; ++k) {
        const banks::BankInstrument& instrument = taken.bank.instruments[picked[k]];
        std::printf("%s\n", listingLine(taken, picked[k]).c_str());
        std::fflush(stdout);
        if (instrument.record.algorithm() == tune_image::noVoiceAlgorithm) {
            continue;
        }
        if (k > 0) {
            device.useInstruments(imageOf(instrument));
        }
        for (const AuditionStep& step : auditionPhrase(instrument)) {
            NoteEvent note;
            note.note = step.note;
            note.instrument = 1;
            device.note(note, Clock::now());
            going = wait(keys, output, step.milliseconds);
            device.freeRetired();
            if (!going) {
                break;
            }
        }
        device.note(NoteEvent::keyOff(0), Clock::now());
        going = going && wait(keys, output, releaseMilliseconds);
    }
    if (!going) {
        // A key or an interrupt: the note is let go and its release heard a moment.
        device.note(NoteEvent::keyOff(0), Clock::now());
        wait(keys, output, releaseMilliseconds / 2);
    }
    const bool lost = !output.running();
    output.close();
    if (lost) {
        sayLine("fmtune bank play: the audio device went away\n");
        return exitFailed;
    }
    return exitOk;
}

}  // namespace

int playBank(const TakenBank& taken, const std::vector<size_t>& picked) {
    int status = exitOk;
    int signal = 0;
    {
        StopSignals signals;
        status = play(taken, picked);
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
