/*
 * Turns the command-line options for an OPL board and a MIDI keyboard into peers that join a play.
 * take() parses and cross-checks the options first; the check functions then hold what is to be
 * played against an OPL2 board and, for a tune, set up the keyboard's channel; open() attaches the
 * peers and then starts the sound. During the play poll() carries keys to the device, and finish()
 * ends the board's work and words what was left out. Board and MIDI input are kept between plays,
 * so a later open() uses them again.
 */
#include "host/native/devices/live_peers.h"

#include "host/common/live_output/opl2_fit.h"

namespace {

// A whole number from..to, or none.
std::optional<int> numberIn(const std::string& text, int from, int to) {
    // Three digits at most keep std::stoi within range, and digits alone shut out signs and
    // spaces. For 1..9, "007" gives 7, while "10" and "-1" give none.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    return value >= from && value <= to ? std::optional<int>(value) : std::nullopt;
}

struct Options {
    const std::map<std::string, std::string>& values;
    bool has(const char* name) const { return values.count(name) != 0; }
    // An absent option and one with an empty value both come back empty; has() tells them apart.
    std::string value(const char* name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    }
};

Refusal needsOpl3(const Opl2Lacks& lacks, const std::string& name) {
    return Refusal::because(name + " needs an OPL3: an OPL2 board has " + lacks.words() +
                            " (--force plays it without them)");
}

}  // namespace

Refusal LivePeers::take(const std::map<std::string, std::string>& values) {
    const Options options{values};
    if (options.has("--opl")) {
        LinkAddress address;
        if (const Refusal refusal = parseLinkAddress(options.value("--opl"), address)) {
            return refusal;
        }
        board_ = address;
    }
    force_ = options.has("--force");
    // Must follow the parsing of --opl, which sets the board and protocol this depends on.
    if (force_ && !(board_ && board_->protocol == LinkProtocol::Opl2)) {
        return Refusal::because("--force is for a board on the opl2 protocol");
    }
    midiPort_ = options.value("--midi");
    if (options.has("--midi") && midiPort_.empty()) {
        return Refusal::because("--midi needs a port: a path, or one of fmtune midi list");
    }
    velocity_ = options.has("--velocity");
    if (options.has("--midi-channel")) {
        const std::optional<int> channel = numberIn(options.value("--midi-channel"), 1, 9);
        if (!channel) {
            return Refusal::because("--midi-channel takes a channel 1..9");
        }
        // Held as typed, 1..9, with 0 for no choice; keyboardBeside() takes one off for the
        // channel index.
        pickedChannel_ = *channel;
    }
    if (options.has("--midi-instrument")) {
        const std::optional<int> instrument = numberIn(options.value("--midi-instrument"), 1, 127);
        if (!instrument) {
            return Refusal::because("--midi-instrument takes an instrument 1..127");
        }
        instrument_ = static_cast<uint8_t>(*instrument);
    }
    if (!hasMidi() && (velocity_ || pickedChannel_ != 0 || options.has("--midi-instrument"))) {
        return Refusal::because("--velocity, --midi-channel and --midi-instrument go with --midi");
    }
    return Refusal();
}

Refusal LivePeers::checkTune(const uint8_t* image, const std::string& name) {
    if (board_ && board_->protocol == LinkProtocol::Opl2) {
        const Opl2Lacks lacks = opl2LacksOfTune(image);
        if (lacks.any() && !force_) {
            return needsOpl3(lacks, name);
        }
        // Stays set once a forced tune, instrument or log lacks something, so finish() reports
        // dropped writes even if a later one fits the board.
        forced_ = forced_ || lacks.any();
    }
    if (hasMidi()) {
        keyboardBeside(channelsTheTuneKeys(image));
    }
    return Refusal();
}

Refusal LivePeers::checkInstrument(const uint8_t* image, const std::string& name) {
    if (board_ && board_->protocol == LinkProtocol::Opl2) {
        const Opl2Lacks lacks = opl2LacksOfInstrument(image, 1);
        if (lacks.any() && !force_) {
            return needsOpl3(lacks, name);
        }
        forced_ = forced_ || lacks.any();
    }
    return Refusal();
}

// Sets up the translation of MIDI messages to notes, replacing that of an earlier tune. A picked
// channel 3 becomes index 2; without a pick the first channel absent from `busy` is used, and
// index 8, the ninth, when there is none.
void LivePeers::keyboardBeside(uint16_t busy) {
    if (!hasMidi()) {
        return;
    }
    MidiPlaySettings settings;
    settings.instrument = instrument_;
    settings.velocity = velocity_;
    // A tune that keys all nine leaves the keyboard the last, note by note.
    settings.channel = pickedChannel_ != 0 ? static_cast<uint8_t>(pickedChannel_ - 1)
                                           : firstFreeChannel(busy).value_or(8);
    notes_.emplace(settings);
}

Refusal LivePeers::checkLog(const RegisterLog& log, const std::string& name) {
    if (hasMidi()) {
        return Refusal::because(name +
                                " is a register log, which has no instruments for a "
                                "keyboard: --midi plays over tunes");
    }
    if (board_ && board_->protocol == LinkProtocol::Opl2) {
        const Opl2Lacks lacks = opl2LacksOfLog(log);
        if (lacks.any() && !force_) {
            return needsOpl3(lacks, name);
        }
        forced_ = forced_ || lacks.any();
    }
    return Refusal();
}

Refusal LivePeers::open(LiveDevice& device, AudioOutput& output, uint16_t bufferFrames) {
    // Peers come first because opening the sound starts the callbacks at once: the register tap
    // must be requested by then, or the board could miss the play's first writes.
    if (const Refusal refusal = openPeers(device, output, bufferFrames)) {
        return refusal;
    }
    return openSound(device, output, bufferFrames);
}

Refusal LivePeers::openPeers(LiveDevice& device, AudioOutput& output, uint16_t bufferFrames) {
    if (hasMidi()) {
        if (midi_ == nullptr) {
            midi_ = std::make_unique<MidiInput>();
            if (const Refusal refusal = midi_->open(midiPort_)) {
                return refusal;
            }
        }
        // Told on each open, also for an input already open, as the output is the caller's and may
        // be a new one.
        output.needAlso(midi_.get());
    }
    if (board_) {
        if (serial_ == nullptr) {
            serial_ = std::make_unique<SerialBoard>(*board_, LiveMixer::frameRate, bufferFrames);
            if (const Refusal refusal = serial_->open()) {
                return refusal;
            }
        } else {
            // A board left open by an earlier play is only told that another begins.
            serial_->beginPlay();
        }
        device.setTap(serial_->tap());
        output.needAlso(serial_.get());
    }
    return Refusal();
}

Refusal LivePeers::openSound(LiveDevice& device, AudioOutput& output, uint16_t bufferFrames) {
    // With the board as the only thing heard there is no sound device to pull buffers, so a clock
    // thread drives the same callback.
    if (board_ && !board_->alsoSoftware) {
        return output.openClock(LiveMixer::frameRate, LiveDevice::fill, &device, bufferFrames);
    }
    return output.open(LiveMixer::frameRate, LiveDevice::fill, &device, bufferFrames);
}

std::string LivePeers::poll(LiveDevice& device) {
    // Until keyboardBeside() has set up the translation, messages are left in the input.
    if (midi_ != nullptr && notes_) {
        MidiInput::Timed timed;
        while (midi_->take(timed)) {
            if (const std::optional<NoteEvent> note = notes_->take(timed.message)) {
                // Passes on when the message was read, not the time of this poll, so the
                // key-to-sound figure includes the wait for the main loop.
                device.note(*note, timed.readAt);
            }
        }
    }
    return serial_ != nullptr ? serial_->takeNotice() : std::string();
}

void LivePeers::endPlay() {
    if (serial_ != nullptr) {
        serial_->endPlay();
    }
}

std::string LivePeers::finish() {
    if (serial_ == nullptr) {
        return {};
    }
    serial_->finish();
    // Dropped writes are worth a line only when --force let through something the board lacks;
    // otherwise the result is empty.
    if (forced_ && serial_->dropped() > 0) {
        return "left out " + std::to_string(serial_->dropped()) +
               " writes the OPL2 board has no place for";
    }
    return {};
}
