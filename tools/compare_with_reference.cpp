// Development helper: renders a register trace with our synth and compares it with a reference
// renderer's WAV of the same trace (16-bit stereo at 49716 Hz). Prints the first differing frame,
// the samples around it and the slots that were sounding there. Exit status 0 when identical over
// the common length, 1 when they differ, 2 on bad input.
//
//   compare_with_reference TRACE REFERENCE.wav
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "synth/opl3_synth.h"
#include "tools/register_trace.h"

namespace {

// Accepts only files with the data chunk's tag at byte 36, and does not look at the format fields.
// A file that cannot be opened reads as empty and fails the size test with the same message.
// Everything from byte 44 on counts as samples; an odd last byte is dropped.
bool readWavSamples(const std::string& path, std::vector<int16_t>& samples, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 36, "data", 4) != 0) {
        error = path + ": not a plain 44-byte-header WAV file";
        return false;
    }
    samples.resize((bytes.size() - 44) / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Going through uint8_t matters where char is signed: a low byte of 0x80 or more would
        // otherwise extend its sign over the high byte. Bytes 34 FF give 0xFF34, which is -204.
        const auto lo = static_cast<uint8_t>(bytes[44 + 2 * i]);
        const auto hi = static_cast<uint8_t>(bytes[45 + 2 * i]);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    }
    return true;
}

const char* phaseName(synth::EgPhase phase) {
    switch (phase) {
        case synth::EgPhase::Attack:
            return "attack";
        case synth::EgPhase::Decay:
            return "decay";
        case synth::EgPhase::Sustain:
            return "sustain";
        default:
            return "release";
    }
}

// The chip as it stands just before `frame` is computed.
void printSounding(const ParsedTrace& trace, uint64_t frame) {
    // The renderer stops at the first write whose frame is not below the trace length, so cutting
    // the length to `frame` leaves out the writes due at that very frame. The loop below applies
    // them by hand.
    ParsedTrace upTo = trace;
    upTo.frames = frame;
    // A new chip is needed, as the one in main has already run to the end of the trace.
    auto synth = std::make_unique<Opl3Synth>();
    renderRegisterTrace(upTo, *synth);
    for (const TimedWrite& w : trace.writes) {
        if (w.frame == frame) {
            synth->write(w.reg, w.value);
        }
    }
    std::printf("slots sounding before frame %llu:\n", static_cast<unsigned long long>(frame));
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        const Opl3Synth::SlotState st = synth->slotState(s);
        // Lists keyed slots even if they are silent, and released slots until they have faded out.
        if (st.keyed || st.attenuation != synth::routSilent) {
            std::printf("  slot %2u (channel %2u): %-7s rout %3u%s wave %u\n", s,
                        opl3::channelOfSlot(s), phaseName(st.phase), st.attenuation,
                        st.keyed ? " keyed" : "", st.waveform);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: compare_with_reference TRACE REFERENCE.wav\n", stderr);
        return 2;
    }
    std::string error;
    ParsedTrace trace;
    std::vector<int16_t> reference;
    // The WAV is read only if the trace was good, so the error text belongs to the first input
    // that failed.
    if (!readRegisterTrace(argv[1], trace, error) || !readWavSamples(argv[2], reference, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    auto synth = std::make_unique<Opl3Synth>();
    const std::vector<int16_t> ours = renderRegisterTrace(trace, *synth);
    // Both vectors hold left and right samples in turn, so half the shorter size is the number of
    // frames present in both.
    const size_t common = std::min(ours.size(), reference.size()) / 2;
    for (size_t f = 0; f < common; ++f) {
        if (ours[2 * f] == reference[2 * f] && ours[2 * f + 1] == reference[2 * f + 1]) {
            continue;
        }
        std::printf("first difference at frame %zu of %zu\n", f, common);
        std::printf("  frame      ours L  R     reference L  R\n");
        // Shows three frames either side of the difference, clipped to the common range. The test
        // on f avoids wrapping below zero in unsigned arithmetic: a difference at frame 1 prints
        // frames 0 to 4.
        for (size_t k = f >= 3 ? f - 3 : 0; k < std::min(common, f + 4); ++k) {
            std::printf("  %-9zu %6d %6d   %6d %6d%s\n", k, ours[2 * k], ours[2 * k + 1],
                        reference[2 * k], reference[2 * k + 1], k == f ? "  <" : "");
        }
        printSounding(trace, f);
        return 1;
    }
    std::printf("identical over %zu frames (ours %zu, reference %zu)\n", common, ours.size() / 2,
                reference.size() / 2);
    return 0;
}
