// The part of RtMidi's C interface the MIDI input uses, opened on first use (host/native/devices/
// shared_library.h): only a MIDI port named on the command line needs the ALSA sequencer. The
// declarations come from RtMidi's own header, so the types are checked against it at build time.
#ifndef FMTUNE_HOST_NATIVE_DEVICES_RTMIDI_LIBRARY_H
#define FMTUNE_HOST_NATIVE_DEVICES_RTMIDI_LIBRARY_H

#include <rtmidi_c.h>

#include <string>

struct RtMidiLibrary {
    decltype(&::rtmidi_in_create) inCreate = nullptr;
    decltype(&::rtmidi_in_free) inFree = nullptr;
    decltype(&::rtmidi_get_port_count) portCount = nullptr;
    decltype(&::rtmidi_get_port_name) portName = nullptr;
    decltype(&::rtmidi_in_ignore_types) ignoreTypes = nullptr;
    decltype(&::rtmidi_in_set_callback) setCallback = nullptr;
    decltype(&::rtmidi_open_port) openPort = nullptr;
    decltype(&::rtmidi_close_port) closePort = nullptr;

    // The library, loaded the first time it is asked for; null when it cannot be, and `fault`
    // then says why in the loader's words.
    static const RtMidiLibrary* get(std::string& fault);

    // Port `index`'s name ("Keystation 49:Keystation 49 MIDI 1 20:0"), empty on a fault.
    std::string nameOf(RtMidiPtr device, unsigned index) const;
};

#endif
