/*
 * Turns a path or a block of bytes into a named tune image, or an error. An empty path gives the
 * built-in tune; otherwise the file is read whole and looksLikeTuneSource() decides between
 * building it as text and taking it as an image. Both of those ways end in checkTuneBytes(), and
 * image is filled only when that returns no error, so callers can go by error alone.
 */
#include "host/native/files/tune_source.h"

#include "authoring/tune_authoring.h"
#include "host/native/files/tune_file.h"
#include "tune/builtin_tune.h"

namespace {

// Bytes from 0x80 up pass, which lets UTF-8 through without checking that it is well formed.
bool isText(const std::vector<uint8_t>& bytes) {
    for (const uint8_t b : bytes) {
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F) {
            return false;
        }
    }
    return true;
}

// The first word after blank lines and comments.
std::string firstWord(const std::vector<uint8_t>& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const char c = static_cast<char>(bytes[i]);
        if (c == ';') {
            // Stops on the line end, which the next turn skips as blank.
            while (i < bytes.size() && bytes[i] != '\n') {
                ++i;
            }
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            ++i;
        } else {
            break;
        }
    }
    std::string word;
    // A ';' ends the word as a blank does: a comment line followed by "  riff;x" gives "riff".
    while (i < bytes.size() && bytes[i] > ' ' && bytes[i] != ';') {
        word += static_cast<char>(bytes[i++]);
    }
    return word;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool looksLikeTuneSource(const std::vector<uint8_t>& bytes, const std::string& name) {
    if (bytes.empty() || !isText(bytes)) {
        return false;
    }
    // The name decides before the content, so a .tune file with a wrong first word goes to the
    // builder rather than to the image check.
    if (endsWith(name, ".tune")) {
        return true;
    }
    // An image's signature is printable too, so an image cut short inside it is text; a source
    // starts with a section.
    const std::string word = firstWord(bytes);
    for (const char* keyword : {"tune", "instrument", "order", "pattern", "riff"}) {
        if (word == keyword) {
            return true;
        }
    }
    return false;
}

TuneSource tuneFromBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
    TuneSource tune;
    tune.name = name;
    if (!looksLikeTuneSource(bytes, name)) {
        tune.error = checkTuneBytes(bytes, name);
        if (tune.error.empty()) {
            tune.image = bytes;
        }
        return tune;
    }
    tune.fromSource = true;
    const std::string text(bytes.begin(), bytes.end());
    authoring::BuildResult built = authoring::buildTune(text, name);
    if (!built.ok) {
        tune.error = built.error;
        return tune;
    }
    // What the builder makes is meant to pass, but the players only ever see checked images.
    tune.error = checkTuneBytes(built.image, name);
    if (tune.error.empty()) {
        tune.image = std::move(built.image);
    }
    return tune;
}

TuneSource loadTuneSource(const std::string& path) {
    if (path.empty()) {
        TuneSource builtin;
        builtin.image.assign(builtinTuneImage, builtinTuneImage + builtinTuneSize);
        builtin.name = "built-in tune";
        return builtin;
    }
    TuneSource tune;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, tune.error)) {
        // tuneFromBytes(), which otherwise sets the name, is not reached.
        tune.name = path;
        return tune;
    }
    return tuneFromBytes(bytes, path);
}
