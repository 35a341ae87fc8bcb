// A MIDI keyboard, read on a thread of its own and handed to the main loop message by message,
// each with the moment its last byte was read (for the key-to-sound figure). PORT is one of:
// - a path: a raw MIDI device (/dev/snd/midiC1D0, /dev/midi1), a named pipe, or a file of MIDI
//   bytes, read as a byte stream (midi/midi_stream_reader.h). A named pipe is held open for
//   writing too, so that a writer that closes and comes back is no end; a device that fails a
//   read (unplugged) is gone.
// - an ALSA sequencer port, through RtMidi: "client:port" (20:0), or a part of its name, as
//   `fmtune midi list` shows them. Its messages come through the same byte reader.
// The messages waiting are bounded: a keyboard faster than the loop loses its oldest.
#ifndef FMTUNE_HOST_NATIVE_DEVICES_MIDI_INPUT_H
#define FMTUNE_HOST_NATIVE_DEVICES_MIDI_INPUT_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/native/devices/play_peer.h"
#include "midi/midi_stream_reader.h"
#include "outcome/refusal.h"

class SequencerClient;
struct RtMidiLibrary;

class MidiInput : public PlayPeer {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t room = 256;

    MidiInput();
    ~MidiInput() override;
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    Refusal open(const std::string& port);
    void close();

    struct Timed {
        MidiMessage message;
        Clock::time_point readAt;
    };
    bool take(Timed& out);

    bool present() const override { return !gone_.load(std::memory_order_acquire); }
    std::string goneLine() const override;
    const std::string& name() const { return name_; }

  private:
    Refusal openPath(const std::string& path);
    Refusal openSequencer(const std::string& port);
    void readPath();
    void feed(const uint8_t* bytes, size_t count, Clock::time_point readAt);
    static void heard(double stamp, const unsigned char* message, size_t size, void* self);

    std::string name_;
    int fd_ = -1;
    int wake_[2] = {-1, -1};  // a byte here ends the reading thread
    std::thread reader_;
    std::unique_ptr<SequencerClient> sequencer_;
    const RtMidiLibrary* sequencerMidi_ = nullptr;
    MidiStreamReader bytes_;
    std::mutex mutex_;
    std::deque<Timed> waiting_;
    std::atomic<bool> gone_{false};
    std::string goneReason_;
};

// The sequencer's input ports as `fmtune midi list` shows them, one a line ("20:0  Keystation
// 49 MIDI 1"), or a refusal saying why there are none to list.
Refusal sequencerPorts(std::vector<std::string>& lines);

#endif
