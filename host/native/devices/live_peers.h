// What a live play may have besides the audio device, for fmtune play and fmtune edit alike: a
// real OPL chip on a serial link (--opl serial:DEVICE[,BAUD][,PROTOCOL][,both][,reset]), which
// hears the play's writes through the live mix's register tap, and a MIDI keyboard (--midi
// PORT), whose notes reach the mix as every live note does. Without --opl the software chip
// plays on the audio device; with it the board plays, and the software chip too with `both`;
// with the board alone the mix runs on the monotonic clock, its sound unheard.
#ifndef FMTUNE_HOST_NATIVE_DEVICES_LIVE_PEERS_H
#define FMTUNE_HOST_NATIVE_DEVICES_LIVE_PEERS_H

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/common/live_input/midi_play_notes.h"
#include "host/native/devices/audio_output.h"
#include "host/native/devices/live_device.h"
#include "host/native/devices/midi_input.h"
#include "host/native/devices/serial_board.h"
#include "opl_link/link_address.h"
#include "playback/logs/register_log.h"

class LivePeers {
  public:
    // The command line's options by long name (--opl, --force, --midi, --velocity,
    // --midi-channel, --midi-instrument); a usage error when they are malformed.
    Refusal take(const std::map<std::string, std::string>& options);

    bool hasBoard() const { return board_.has_value(); }
    bool hasMidi() const { return !midiPort_.empty(); }
    bool velocity() const { return velocity_; }

    // Before a play opens anything: a tune or log the board cannot play, unless forced, and the
    // channel notes from the keyboard go to.
    Refusal checkTune(const uint8_t* image, const std::string& name);
    Refusal checkLog(const RegisterLog& log, const std::string& name);
    // fmtune bank play, before anything sounds: an instrument (instrument 1 of `image`, heard on
    // its own) the board cannot play, unless forced; then, once for the bank, the keyboard's
    // channel beside `busy` (bit c: player channel c plays the phrases).
    Refusal checkInstrument(const uint8_t* image, const std::string& name);
    void keyboardBeside(uint16_t busy);
    // The player channel the keyboard's notes go to (after a check).
    uint8_t keyboardChannel() const { return notes_ ? notes_->channel() : 0; }

    // The board and the keyboard opened, the board on the device's tap (before its play
    // starts), then the sound: the device, or the clock.
    Refusal open(LiveDevice& device, AudioOutput& output, uint16_t bufferFrames);
    // The same in two steps, for a host that goes on without an audio device.
    Refusal openPeers(LiveDevice& device, AudioOutput& output, uint16_t bufferFrames);
    Refusal openSound(LiveDevice& device, AudioOutput& output, uint16_t bufferFrames);
    // Once a poll: the keyboard's notes to the device (over a play, MidiPlayNotes); a line to
    // show when there is one.
    std::string poll(LiveDevice& device);
    MidiInput* midi() { return midi_.get(); }
    SerialBoard* board() { return serial_.get(); }
    // Between the plays of a list: the board silenced after one, as finish() silences it, and
    // kept open; the next openPeers puts it on the next play's tap and the keyboard on its
    // sound, without opening either again.
    void endPlay();
    // After the play (or the list): the board silenced and closed; a closing line, or empty.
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
