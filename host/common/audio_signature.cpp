#include "host/common/audio_signature.h"

#include <cstring>

namespace {

bool startsWith(const uint8_t* bytes, size_t size, size_t at, const char* text) {
    const size_t length = std::strlen(text);
    return size >= at + length && std::memcmp(bytes + at, text, length) == 0;
}

// An ID3v2 tag, which leads most MP3 files: "ID3", a major version 2..4, a revision, flags, and a
// size in four bytes of seven bits each.
bool isId3Tag(const uint8_t* bytes, size_t size) {
    if (!startsWith(bytes, size, 0, "ID3") || size < 10 || bytes[3] < 2 || bytes[3] > 4) {
        return false;
    }
    for (size_t i = 6; i < 10; ++i) {
        if ((bytes[i] & 0x80) != 0) {
            return false;
        }
    }
    return true;
}

// An MPEG audio frame header (layers I to III) with no field at a reserved value; an MP3 without
// a tag starts with one.
bool isMpegFrame(const uint8_t* bytes, size_t size) {
    if (size < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) {
        return false;
    }
    const unsigned version = (bytes[1] >> 3) & 3u;
    const unsigned layer = (bytes[1] >> 1) & 3u;
    const unsigned bitrate = bytes[2] >> 4;
    const unsigned rate = (bytes[2] >> 2) & 3u;
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

}  // namespace

const char* audioFormatOf(const uint8_t* bytes, size_t size) {
    if ((startsWith(bytes, size, 0, "RIFF") || startsWith(bytes, size, 0, "RF64") ||
         startsWith(bytes, size, 0, "BW64")) &&
        startsWith(bytes, size, 8, "WAVE")) {
        return "WAV";
    }
    if (startsWith(bytes, size, 0, "fLaC")) {
        return "FLAC";
    }
    if (startsWith(bytes, size, 0, "OggS")) {
        return "Ogg";
    }
    if (startsWith(bytes, size, 0, "FORM") &&
        (startsWith(bytes, size, 8, "AIFF") || startsWith(bytes, size, 8, "AIFC"))) {
        return "AIFF";
    }
    if (startsWith(bytes, size, 0, "MThd") ||
        (startsWith(bytes, size, 0, "RIFF") && startsWith(bytes, size, 8, "RMID"))) {
        return "MIDI";
    }
    if (isId3Tag(bytes, size) || isMpegFrame(bytes, size)) {
        return "MP3";
    }
    return nullptr;
}

Refusal audioFileRefusal(const std::string& name, const char* format) {
    // The article goes by how the name is said: "an MP3", "an Ogg", "a WAV".
    const bool vowel = std::strcmp(format, "MP3") == 0 || std::strcmp(format, "Ogg") == 0 ||
                       std::strcmp(format, "AIFF") == 0;
    const std::string what = std::strcmp(format, "MIDI") == 0
                                 ? "a MIDI file"
                                 : std::string(vowel ? "an " : "a ") + format + " audio file";
    return Refusal::because(name + ": " + what + ", not a tune or register log");
}
