/*
 * Turns the bytes a user supplies into a checked tune image, a register log or a refusal. A host
 * can first ask inputLimit, with the opening bytes, how much to read; takeInput then sorts the
 * whole input, holds it to the limit of its kind and passes it to the matching reader. Source is
 * built into an image and then goes through the same check as an image read from a file. Results,
 * warnings and refusal collect in one TakenInput, whose refusal has to be looked at before its
 * image or log is used.
 */
#include "host/common/file_intake.h"

#include <utility>

#include "authoring/tune_authoring.h"
#include "host/common/audio_signature.h"
#include "playback/intake/tune_intake.h"
#include "tune/builtin_tune.h"

namespace {

// Bytes of 0x80 and above pass, so accented text in UTF-8 or an older encoding still counts as
// text. A single control byte other than tab, line feed or carriage return decides against it.
bool isText(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) {
            return false;
        }
    }
    return true;
}

// The first word after blank lines and comments.
std::string firstWord(const uint8_t* bytes, size_t size) {
    size_t i = 0;
    while (i < size) {
        if (bytes[i] == ';') {
            while (i < size && bytes[i] != '\n' && bytes[i] != '\r') {
                ++i;
            }
        } else if (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r' ||
                   bytes[i] == '\f') {
            ++i;
        } else {
            break;
        }
    }
    std::string word;
    // The word ends at a blank, a control byte or a ';', so "order;first" gives "order". Input of
    // nothing but blanks and comments gives an empty word, which matches no section.
    while (i < size && bytes[i] > ' ' && bytes[i] != ';') {
        word += static_cast<char>(bytes[i++]);
    }
    return word;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An image's signature is printable too, so an image cut short inside it is text; source is
// told from it by starting with a section.
bool looksLikeSource(const uint8_t* bytes, size_t size, const std::string& name) {
    // The comparison is case-sensitive: a name ending in ".TUNE" is judged by its content.
    if (endsWith(name, ".tune")) {
        return true;
    }
    if (!isText(bytes, size)) {
        return false;
    }
    const std::string word = firstWord(bytes, size);
    for (const char* keyword : {"tune", "instrument", "order", "pattern", "riff"}) {
        if (word == keyword) {
            return true;
        }
    }
    return false;
}

// An image's signature is never examined, so a tune may start with any bytes: a sound file's are
// named only when the check refuses what follows them.
void takeImage(std::vector<uint8_t> bytes, TakenInput& input) {
    // Has to run before the next line, which moves the bytes away.
    const char* audio = audioFormatOf(bytes.data(), bytes.size());
    TakenImage taken = takeTuneImage(std::move(bytes), input.name);
    if (taken.refusal) {
        input.refusal =
            audio != nullptr ? audioFileRefusal(input.name, audio) : std::move(taken.refusal);
        return;
    }
    input.image = std::move(taken.image);
    // For an image built from source these warnings are left out; takeSource has already added the
    // builder's own, which come with their place in the source.
    if (input.kind == InputKind::Image) {
        for (const std::string& warning : taken.warnings) {
            input.warnings.push_back(input.name + ": warning: " + warning);
        }
    }
}

void takeSource(const std::vector<uint8_t>& bytes, TakenInput& input) {
    const authoring::BuildResult built =
        authoring::buildTune(std::string(bytes.begin(), bytes.end()), input.name);
    if (built.refusal) {
        input.refusal = built.refusal;
        return;
    }
    for (const authoring::SourceWarning& warning : built.warnings) {
        input.warnings.push_back(warning.text);
    }
    input.beatRows = built.beatRows;
    // What the builder makes is meant to pass, but the players only ever see checked images.
    takeImage(built.image, input);
}

}  // namespace

InputKind kindOfInput(const uint8_t* bytes, size_t size, const std::string& name) {
    // The first bytes go before the name: a file starting as a register log is a log even when it
    // is called "x.tune".
    switch (logKindOf(bytes, size)) {
        case LogKind::Vgm:
        case LogKind::Dro:
            return InputKind::Log;
        case LogKind::Gzip:
            return InputKind::Gzip;
        case LogKind::NotALog:
            break;
    }
    return looksLikeSource(bytes, size, name) ? InputKind::Source : InputKind::Image;
}

size_t inputLimit(const uint8_t* first, size_t size, const std::string& name) {
    if (logKindOf(first, size) != LogKind::NotALog) {
        return maxLogBytes;
    }
    // Only the opening bytes are known here, and the first section word may come after them, so
    // any text gets the larger source limit. A text of 100 KiB with no section word is thus read
    // in full, then refused by takeInput against the 64 KiB of an image.
    return endsWith(name, ".tune") || isText(first, size) ? maxSourceBytes : maxImageBytes;
}

Refusal tooLarge(const std::string& name, uint64_t size, size_t limit) {
    // The kind is told from the limit alone, so `limit` must be one of the three constants; any
    // other value would be called a tune image.
    const char* kind = limit == maxLogBytes      ? "a register log"
                       : limit == maxSourceBytes ? "tune source"
                                                 : "a tune image";
    const std::string held = size != 0 ? std::to_string(size) + " bytes"
                                       : "more than " + std::to_string(limit) + " bytes";
    return Refusal::because(name + ": too large: " + held + ", where " + kind + " holds at most " +
                            std::to_string(limit));
}

Refusal pastLimit(const uint8_t* first, size_t firstSize, const std::string& name, uint64_t size,
                  size_t limit) {
    if (const char* audio = audioFormatOf(first, firstSize)) {
        return audioFileRefusal(name, audio);
    }
    return tooLarge(name, size, limit);
}

TakenInput takeInput(std::vector<uint8_t> bytes, const std::string& name, bool inflated) {
    TakenInput input;
    input.name = name;
    if (bytes.empty()) {
        input.refusal = Refusal::because(name + ": the file is empty");
        return input;
    }
    // Inflated bytes skip the sorting, so source or an image packed in gzip goes to the log reader
    // and is not taken as a tune.
    input.kind = inflated ? InputKind::Log : kindOfInput(bytes.data(), bytes.size(), name);
    const size_t limit = input.kind == InputKind::Image    ? maxImageBytes
                         : input.kind == InputKind::Source ? maxSourceBytes
                                                           : maxLogBytes;
    // Comes before any reader runs, so none is given more than its kind allows, even by a host
    // that didn't ask inputLimit.
    if (bytes.size() > limit) {
        input.refusal = pastLimit(bytes.data(), bytes.size(), name, bytes.size(), limit);
        return input;
    }
    switch (input.kind) {
        case InputKind::Gzip:
            // The host inflates before it gets here; gzip inside gzip is not a log.
            input.refusal = unreadableLog(
                name, inflated ? "gzip'd, but not a VGM file" : "compressed: inflate it first");
            break;
        case InputKind::Log: {
            TakenLog taken = takeRegisterLog(std::move(bytes), name, inflated);
            input.refusal = std::move(taken.refusal);
            input.log = std::move(taken.log);
            input.compressed = inflated;
            break;
        }
        case InputKind::Source:
            takeSource(bytes, input);
            break;
        case InputKind::Image:
            takeImage(std::move(bytes), input);
            break;
    }
    return input;
}

// The bytes are copied because takeInput owns and moves what it is given, while the built-in array
// has to stay as it is for the next call.
TakenInput builtInTune() {
    return takeInput(std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize),
                     "built-in tune");
}
