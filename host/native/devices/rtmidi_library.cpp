#include "host/native/devices/rtmidi_library.h"

#include <vector>

#include "host/native/devices/shared_library.h"

namespace {

bool findAll(SharedLibrary& library, RtMidiLibrary& f) {
    return library.find("rtmidi_in_create", f.inCreate) &&
           library.find("rtmidi_in_free", f.inFree) &&
           library.find("rtmidi_get_port_count", f.portCount) &&
           library.find("rtmidi_get_port_name", f.portName) &&
           library.find("rtmidi_in_ignore_types", f.ignoreTypes) &&
           library.find("rtmidi_in_set_callback", f.setCallback) &&
           library.find("rtmidi_open_port", f.openPort) &&
           library.find("rtmidi_close_port", f.closePort);
}

}  // namespace

const RtMidiLibrary* RtMidiLibrary::get(std::string& fault) {
    // Found on the first port, and never let go (shared_library.h says why).
    return functionsOf(FMTUNE_RTMIDI_SONAME, findAll, fault);
}

std::string RtMidiLibrary::nameOf(RtMidiPtr device, unsigned index) const {
    // Asked twice: first for the room the name needs (its final zero included), then for it.
    int room = 0;
    if (portName(device, index, nullptr, &room) < 0 || !device->ok || room <= 0) {
        return std::string();
    }
    std::vector<char> name(static_cast<size_t>(room) + 1, '\0');
    int size = room;
    if (portName(device, index, name.data(), &size) < 0 || !device->ok) {
        return std::string();
    }
    return std::string(name.data());
}
