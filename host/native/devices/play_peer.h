// Something a live play needs besides its sound: a board on a serial link, a MIDI keyboard on a
// raw device. When one goes away the play ends as when the audio device does, with the peer's
// one line saying what went.
#ifndef FMTUNE_HOST_NATIVE_DEVICES_PLAY_PEER_H
#define FMTUNE_HOST_NATIVE_DEVICES_PLAY_PEER_H

#include <string>

class PlayPeer {
  public:
    virtual ~PlayPeer() = default;
    virtual bool present() const = 0;
    // "the OPL board on /dev/ttyUSB0 went away (Input/output error)"
    virtual std::string goneLine() const = 0;
};

#endif
