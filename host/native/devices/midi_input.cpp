/*
 * Turns the bytes of a raw path or an ALSA sequencer port into whole MIDI messages queued for the
 * main loop. A path is read by a thread that polls its descriptor, a sequencer port through
 * RtMidi's callback. Both end in feed(), which runs the bytes through one stream reader and queues
 * each message with its read time under the mutex, and take() hands them out one by one. close()
 * ends the thread before it closes the descriptors that thread uses.
 */
#include "host/native/devices/midi_input.h"

#include "host/native/devices/rtmidi_library.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// The wake pipe cuts the wait short, so close() need not sit out this time.
constexpr int pollMilliseconds = 100;
const char noSequencer[] =
    "no ALSA sequencer here (no /dev/snd/seq): name a raw MIDI device or a named pipe by its "
    "path instead";

// The lambda takes an unsigned char because tolower() is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// RtMidi's ALSA port names end in the sequencer's "client:port".
std::string addressOf(const std::string& name) {
    // "Keystation 49 MIDI 1 20:0" gives "20:0"; a name without a space gives an empty string.
    const size_t space = name.rfind(' ');
    return space == std::string::npos ? std::string() : name.substr(space + 1);
}

// Asked before RtMidi is loaded, so a machine without the sequencer gets the hint in noSequencer
// and no loader error.
bool sequencerHere() {
    struct stat info {};
    return ::stat("/dev/snd/seq", &info) == 0;
}

}  // namespace

// As many messages as RtMidi holds for a reader by default; ours are taken at once by heard().
constexpr unsigned sequencerQueue = 100;

// One client on the ALSA sequencer, freed with its owner. A fault is RtMidi's own message.
class SequencerClient {
  public:
    // The function table is kept by reference and must outlive the client. A failed creation shows
    // in ok(), which callers test.
    explicit SequencerClient(const RtMidiLibrary& midi) : midi_(midi) {
        device_ = midi_.inCreate(RTMIDI_API_LINUX_ALSA, "fmtune", sequencerQueue);
    }
    ~SequencerClient() {
        if (device_ != nullptr) {
            midi_.inFree(device_);
        }
    }
    SequencerClient(const SequencerClient&) = delete;
    SequencerClient& operator=(const SequencerClient&) = delete;

    RtMidiInPtr device() const { return device_; }
    bool ok() const { return device_ != nullptr && device_->ok; }
    std::string fault() const {
        return device_ != nullptr && device_->msg != nullptr ? device_->msg : "no sequencer client";
    }
    std::vector<std::string> portNames() const {
        std::vector<std::string> names;
        const unsigned count = midi_.portCount(device_);
        // ok() is tested before each name, so a fault in the count or in a name ends the loop. The
        // list may then be short, and callers test ok() before using it.
        for (unsigned i = 0; ok() && i < count; ++i) {
            names.push_back(midi_.nameOf(device_, i));
        }
        return names;
    }

  private:
    const RtMidiLibrary& midi_;
    RtMidiInPtr device_ = nullptr;
};

MidiInput::MidiInput() = default;

MidiInput::~MidiInput() {
    close();
}

Refusal MidiInput::open(const std::string& port) {
    name_ = port;
    struct stat info {};
    // A slash decides for a path even when nothing exists there, so the refusal speaks of the
    // path. "20:0" goes to the sequencer unless the working directory has a file of that name.
    if (port.find('/') != std::string::npos || ::stat(port.c_str(), &info) == 0) {
        return openPath(port);
    }
    return openSequencer(port);
}

Refusal MidiInput::openPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return Refusal::because("cannot open " + path + ": " + std::strerror(errno));
    }
    // A named pipe opened for writing as well never reads as ended while nobody writes.
    const int mode = S_ISFIFO(info.st_mode) ? O_RDWR : O_RDONLY;
    // O_NONBLOCK keeps a read that finds no bytes from holding the thread, which close() would
    // then wait for. O_NOCTTY keeps a terminal device from becoming the process's controlling
    // terminal.
    fd_ = ::open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        return Refusal::because("cannot open " + path + ": " + std::strerror(errno));
    }
    // Made before the thread starts, as readPath() polls it from its first pass. If this fails,
    // fd_ stays open until close().
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        return Refusal::because(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    reader_ = std::thread([this] { readPath(); });
    return Refusal();
}

void MidiInput::readPath() {
    uint8_t buffer[512];
    for (;;) {
        // Built anew each pass with revents at zero, so after an interrupted poll the tests below
        // see no event and the loop goes round.
        pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int polled = ::poll(watched, 2, pollMilliseconds);
        if (polled < 0 && errno != EINTR) {
            return;
        }
        // Tested before the device, so a keyboard that never stops sending cannot hold off
        // close().
        if ((watched[1].revents & POLLIN) != 0) {
            return;
        }
        // Any event on the device goes on to read(), not just POLLIN: a hang-up or an error is
        // told by what read() returns.
        if (polled <= 0 || watched[0].revents == 0) {
            continue;
        }
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got > 0) {
            feed(buffer, static_cast<size_t>(got), Clock::now());
        } else if (got == 0) {
            // A file of bytes has been read to its end; a device that ends has gone.
            struct stat info {};
            if (fstat(fd_, &info) == 0 && !S_ISREG(info.st_mode)) {
                // Written before the release store, so a thread that sees gone_ set through
                // present() also sees the reason.
                goneReason_ = "it ended";
                gone_.store(true, std::memory_order_release);
            }
            return;
        } else if (errno != EAGAIN && errno != EINTR) {
            goneReason_ = std::strerror(errno);
            gone_.store(true, std::memory_order_release);
            return;
        }
    }
}

// Runs on the reading thread or on RtMidi's. The stream reader keeps its state between calls, so a
// message split over two reads is queued by the second, with the second's time.
void MidiInput::feed(const uint8_t* bytes, size_t count, Clock::time_point readAt) {
    std::lock_guard<std::mutex> lock(mutex_);
    MidiMessage message;
    for (size_t i = 0; i < count; ++i) {
        if (bytes_.feed(bytes[i], message)) {
            if (waiting_.size() == room) {
                waiting_.pop_front();
            }
            waiting_.push_back({message, readAt});
        }
    }
}

// RtMidi hands back as `self` the pointer given to setCallback. Its own stamp is ignored, so both
// sources are timed on the same clock.
void MidiInput::heard(double, const unsigned char* message, size_t size, void* self) {
    auto* input = static_cast<MidiInput*>(self);
    input->feed(message, size, Clock::now());
}

Refusal MidiInput::openSequencer(const std::string& port) {
    if (!sequencerHere()) {
        return Refusal::because("no MIDI port \"" + port + "\": " + noSequencer);
    }
    std::string fault;
    const RtMidiLibrary* midi = RtMidiLibrary::get(fault);
    if (midi == nullptr) {
        return Refusal::because("the ALSA sequencer: " + fault);
    }
    auto client = std::make_unique<SequencerClient>(*midi);
    const std::vector<std::string> names = client->portNames();
    if (!client->ok()) {
        return Refusal::because("the ALSA sequencer: " + client->fault());
    }
    const std::string wanted = lower(port);
    // The first match in port order wins. The index doubles as RtMidi's port number because
    // portNames() lists the ports in that order.
    for (unsigned i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (addressOf(name) == port || lower(name).find(wanted) != std::string::npos) {
            // Sysex, timing and active sensing messages are left out. The callback is set before
            // the port opens, so no message lands in RtMidi's own queue instead.
            midi->ignoreTypes(client->device(), true, true, true);
            midi->setCallback(client->device(), heard, this);
            midi->openPort(client->device(), i, "fmtune in");
            if (!client->ok()) {
                return Refusal::because("the ALSA sequencer: " + client->fault());
            }
            // The members are set only once the port is open; on the refusals above, the local
            // pointer frees the client.
            name_ = name;
            sequencerMidi_ = midi;
            sequencer_ = std::move(client);
            return Refusal();
        }
    }
    return Refusal::because("no MIDI port \"" + port + "\" (fmtune midi list shows them)");
}

bool MidiInput::take(Timed& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.empty()) {
        return false;
    }
    out = waiting_.front();
    waiting_.pop_front();
    return true;
}

std::string MidiInput::goneLine() const {
    return "the MIDI device " + name_ + " went away (" + goneReason_ + ")";
}

// A second call finds nothing to do: the thread is no longer joinable, the descriptors are -1 and
// the client is null.
void MidiInput::close() {
    if (reader_.joinable()) {
        const uint8_t stop = 1;
        // A pipe with room always takes the one byte.
        while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        reader_.join();
    }
    const auto closeOne = [](int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    };
    closeOne(fd_);
    closeOne(wake_[0]);
    closeOne(wake_[1]);
    // sequencerMidi_ is set together with sequencer_, so this one test covers both.
    if (sequencer_ != nullptr) {
        sequencerMidi_->closePort(sequencer_->device());
        sequencer_.reset();
    }
}

Refusal sequencerPorts(std::vector<std::string>& lines) {
    if (!sequencerHere()) {
        return Refusal::because(noSequencer);
    }
    std::string fault;
    const RtMidiLibrary* midi = RtMidiLibrary::get(fault);
    if (midi == nullptr) {
        return Refusal::because("the ALSA sequencer: " + fault);
    }
    const SequencerClient client(*midi);
    const std::vector<std::string> names = client.portNames();
    if (!client.ok()) {
        return Refusal::because("the ALSA sequencer: " + client.fault());
    }
    for (const std::string& name : names) {
        const std::string address = addressOf(name);
        // The address moves from the end of the name to the front. A name without a space has an
        // empty address and is kept whole.
        lines.push_back(address + "  " + name.substr(0, name.size() - address.size()));
    }
    return Refusal();
}
