/*
 * Turns a text trace of timed register writes into stereo samples. Reading a file hands its text
 * to the parser, which checks each line and keeps the writes in time order; the renderer relies on
 * that order to alternate between generating frames and applying writes. The checksum function
 * reduces the resulting samples to one number that does not depend on the host's byte order.
 */
#include "tools/register_trace.h"

#include <array>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "chip/opl3_registers.h"
#include "synth/opl3_synth.h"

namespace {

// Takes digits only, with hex letters in lower case, and leaves value untouched on failure.
// Testing the limit after each digit also prevents overflow: with limits of at most 2^40 here, one
// more multiplication stays far below 2^64.
bool parseNumber(const std::string& word, int base, uint64_t limit, uint64_t& value) {
    if (word.empty()) {
        return false;
    }
    uint64_t v = 0;
    for (char c : word) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return false;
        }
        v = v * static_cast<uint64_t>(base) + digit;
        if (v > limit) {
            return false;
        }
    }
    value = v;
    return true;
}

}  // namespace

// The trace is reset first, so after a failure it holds just the writes before the bad line. Blank
// lines and comments count towards the line number in messages. Splitting on whitespace also
// discards the carriage return of a CRLF line.
bool parseRegisterTrace(const std::string& text, ParsedTrace& trace, std::string& error) {
    trace = ParsedTrace{};
    std::istringstream lines(text);
    std::string line;
    unsigned number = 0;
    bool lengthGiven = false;
    const uint64_t frameLimit = uint64_t{1} << 40;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string first, second, third, extra;
        // The fourth word exists only to detect surplus text on a line.
        words >> first >> second >> third >> extra;
        auto fail = [&](const char* why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (first.empty()) {
            continue;
        }
        if (first[0] == '#') {
            // Needs a space after the '#'; without it the line is an ordinary comment. If the
            // length is given more than once, the last one holds.
            if (second == "frames") {
                uint64_t frames = 0;
                if (!parseNumber(third, 10, frameLimit, frames)) {
                    return fail("'# frames' needs a frame count");
                }
                trace.frames = frames;
                lengthGiven = true;
            }
            continue;
        }
        uint64_t frame = 0;
        if (!parseNumber(first, 10, frameLimit, frame) || !extra.empty() || third.empty()) {
            return fail("expected 't RRR VV' or 't end B'");
        }
        // Equal frames are allowed, since several registers are often written at one moment. Only
        // stored writes are compared, not the 'end' lines.
        if (!trace.writes.empty() && frame < trace.writes.back().frame) {
            return fail("frames go back in time");
        }
        // Such a line has had its frame number checked, but it adds no write and does not extend
        // the trace.
        if (second == "end") {
            continue;
        }
        uint64_t reg = 0;
        uint64_t value = 0;
        if (second.size() != 3 || third.size() != 2 ||
            !parseNumber(second, 16, opl3::registerCount - 1, reg) ||
            !parseNumber(third, 16, 0xFF, value)) {
            return fail("expected a 3-digit register up to 1ff and a 2-digit value");
        }
        trace.writes.push_back(
            TimedWrite{frame, static_cast<uint16_t>(reg), static_cast<uint8_t>(value)});
    }
    if (!lengthGiven) {
        // Without a stated length, one second of sound follows the last write, or makes up the
        // whole trace if there are none.
        trace.frames =
            (trace.writes.empty() ? 0 : trace.writes.back().frame) + Opl3Synth::sampleRate;
    }
    return true;
}

bool readRegisterTrace(const std::string& path, ParsedTrace& trace, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!parseRegisterTrace(text.str(), trace, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// The synth is used in the state it arrives in and keeps its final state. With writes at frames 0,
// 0 and 100 and a length of 150, both first writes are applied, 100 frames are generated, the
// third write is applied and the last 50 frames follow.
std::vector<int16_t> renderRegisterTrace(const ParsedTrace& trace, Opl3Synth& synth) {
    std::vector<int16_t> out(static_cast<size_t>(trace.frames) * 2);
    uint64_t done = 0;
    for (const TimedWrite& w : trace.writes) {
        if (w.frame >= trace.frames) {
            // Since the writes are in time order, all the remaining ones lie past the end as well.
            break;
        }
        if (w.frame > done) {
            // The offset counts samples, two per frame, while the length passed is in frames.
            synth.generate(out.data() + 2 * done, static_cast<size_t>(w.frame - done));
            done = w.frame;
        }
        synth.write(w.reg, w.value);
    }
    if (trace.frames > done) {
        synth.generate(out.data() + 2 * done, static_cast<size_t>(trace.frames - done));
    }
    return out;
}

// The common reflected CRC-32, fed with the low byte of each sample first. The count is in single
// samples, not stereo frames, and a count of zero gives 0.
uint32_t crc32OfSamples(const int16_t* samples, size_t count) {
    // Built once, on the first call; each entry is the effect of shifting one byte value through
    // eight bit steps.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        for (uint8_t byte : {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}) {
            crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
        }
    }
    return crc ^ 0xFFFFFFFFu;
}
