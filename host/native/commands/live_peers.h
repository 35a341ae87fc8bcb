// What a live play may have besides the audio device, for fmtune play and fmtune edit alike: a
// real OPL chip on a serial link (--opl serial:DEVICE[,BAUD][,PROTOCOL][,both][,reset]), which
// hears the play's writes through the live mix's register tap, and a MIDI keyboard (--midi
// PORT), whose notes reach the mix as every live note does. Without --opl the software chip
// plays on the audio device; with it the board plays, and the software chip too with `both`;
// with the board alone the mix runs on the monotonic clock, its sound unheard.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_LIVE_PEERS_H
#define FMTUNE_HOST_NATIVE_COMMANDS_LIVE_PEERS_H

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "host/common/live_input/midi_play_notes.h"
#include "host/native/commands/command_options.h"
#include "host/native/devices/audio_output.h"
#include "host/native/devices/live_device.h"
#include "host/native/devices/midi_input.h"
#include "host/native/devices/serial_board.h"
#include "opl_link/link_address.h"
#include "playback/logs/register_log.h"

class LivePeers {
  public:
    // The options every live command takes, and those of play alone.
    static constexpr KnownOption boardOption{"--opl", nullptr, true};
    static constexpr KnownOption forceOption{"--force", nullptr, false};
    static constexpr KnownOption midiOption{"--midi", nullptr, true};
    static constexpr KnownOption velocityOption{"--velocity", nullptr, false};
    static constexpr KnownOption channelOption{"--midi-channel", nullptr, true};
    static constexpr KnownOption instrumentOption{"--midi-instrument", nullptr, true};

    // A usage error when the options are malformed.
    Refusal take(const CommandOptions& options);

    bool hasBoard() const { return board_.has_value(); }
    bool hasMidi() const { return !midiPort_.empty(); }
    bool velocity() const { return velocity_; }

    // Before a play opens anything: a tune or log the board cannot play, unless forced, and the
    // channel notes from the keyboard go to.
    Refusal checkTune(const uint8_t* image, const std::string& name);
    Refusal checkLog(const RegisterLog& log, const std::string& name);

    // The board and the keyboard opened, the board on the device's tap (before its play
    // starts), then the sound: the device, or the clock.
    Refusal open(LiveDevice& device, AudioOutput& output, uint16_t bufferFrames);
    // Once a poll: the keyboard's notes to the device (over a play, MidiPlayNotes); a line to
    // show when there is one.
    std::string poll(LiveDevice& device);
    MidiInput* midi() { return midi_.get(); }
    SerialBoard* board() { return serial_.get(); }
    // After the play: the board silenced and closed; a closing line, or empty.
    std::string finish();

  private:
    std::optional<LinkAddress> board_;
    bool force_ = false;
    std::string midiPort_;
    bool velocity_ = false;
    int pickedChannel_ = 0;  // 1..9, 0: the first the tune leaves free
    uint8_t instrument_ = 1;
    std::optional<MidiPlayNotes> notes_;
    std::unique_ptr<SerialBoard> serial_;
    std::unique_ptr<MidiInput> midi_;
    bool forced_ = false;  // the stream needs what an OPL2 lacks, and plays without it
};

#endif
