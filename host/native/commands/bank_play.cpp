// fmtune bank play: a bank's instruments heard on the audio device, one after another, each on
// the live mixer's audition chip as the editor's notes are, with no play at all. The live peers
// are play's: a board hears the audition chip's writes (--opl), and a keyboard (--midi) plays
// the instrument heard on a channel beside the phrase's. With a keyboard, bank play does not
// end after the last phrase: that instrument stays on the keyboard until a key, since the
// musician came to play it.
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
#include "host/native/devices/live_peers.h"
#include "host/native/terminal/key_input.h"
#include "host/native/terminal/stop_signals.h"
#include "outcome/shown_text.h"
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

// The phrases' channel; the keyboard's is another.
constexpr uint8_t phraseChannel = 0;

// What a wait looks at: the keys, the device and the live peers.
struct Waiting {
    KeyInput& keys;
    const AudioOutput& output;
    LiveDevice& device;
    LivePeers& peers;
};

// Waits `milliseconds` (or, with `untilKey`, for as long as it takes), the keyboard's notes and
// the board's notices taken meanwhile, unless a key, an interrupt or the device's end comes
// first: false then.
bool wait(const Waiting& w, uint32_t milliseconds, bool untilKey = false) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (untilKey || Clock::now() < until) {
        if (w.keys.takeKey(pollMilliseconds) || StopSignals::caught() != 0 || !w.output.running()) {
            return false;
        }
        const std::string notice = w.peers.poll(w.device);
        if (!notice.empty()) {
            sayLine("fmtune bank play: %s\n", notice.c_str());
        }
        w.device.freeRetired();
    }
    return true;
}

std::string instrumentName(const TakenBank& taken, size_t index) {
    const authoring::Bytes& name = taken.bank.instruments[index].record.name;
    return taken.name + " instrument " + std::to_string(index + 1) + " \"" +
           shownText(std::string(name.begin(), name.end()), 60) + "\"";
}

int play(const TakenBank& taken, const std::vector<size_t>& picked, LivePeers& peers) {
    for (size_t index : picked) {
        const TuneImage image = imageOf(taken.bank.instruments[index]);
        if (const Refusal refusal =
                peers.checkInstrument(image->data(), instrumentName(taken, index))) {
            sayLine("fmtune bank play: %s\n", refusal.reason.c_str());
            return exitFailed;
        }
    }
    peers.keyboardBeside(1u << phraseChannel);
    LiveDevice device(imageOf(taken.bank.instruments[picked.front()]));
    AudioOutput output;
    if (const Refusal refusal = peers.open(device, output, AudioOutput::defaultBufferFrames)) {
        sayLine("fmtune bank play: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    KeyInput keys;
    const Waiting waiting{keys, output, device, peers};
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
            note.channel = phraseChannel;
            note.note = step.note;
            note.instrument = 1;
            device.note(note, Clock::now());
            going = wait(waiting, step.milliseconds);
            if (!going) {
                break;
            }
        }
        device.note(NoteEvent::keyOff(phraseChannel), Clock::now());
        going = going && wait(waiting, releaseMilliseconds);
    }
    if (going && peers.hasMidi()) {
        std::printf("the keyboard plays it on channel %d: a key ends\n",
                    peers.keyboardChannel() + 1);
        std::fflush(stdout);
        going = wait(waiting, 0, true);
    }
    if (!going) {
        // A key or an interrupt: the notes are let go and their release heard a moment.
        device.note(NoteEvent::keyOff(phraseChannel), Clock::now());
        if (peers.hasMidi()) {
            device.note(NoteEvent::keyOff(peers.keyboardChannel()), Clock::now());
        }
        wait(waiting, releaseMilliseconds / 2);
    }
    const bool lost = !output.running();
    output.close();
    const std::string last = peers.finish();
    if (lost) {
        sayLine("fmtune bank play: %s\n", output.lostLine().c_str());
        return exitFailed;
    }
    if (!last.empty()) {
        sayLine("fmtune bank play: %s\n", last.c_str());
    }
    return exitOk;
}

}  // namespace

int playBank(const TakenBank& taken, const std::vector<size_t>& picked, LivePeers& peers) {
    int status = exitOk;
    int signal = 0;
    {
        StopSignals signals;
        status = play(taken, picked, peers);
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
