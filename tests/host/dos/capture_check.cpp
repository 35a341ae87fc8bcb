// Checks audio that DOSBox captured from the DOS program: raw interleaved signed 16-bit
// little-endian stereo, as SDL's disk audio driver writes it.
//
//   dos_capture_check --capture FILE [--rate HZ] [--min-rms R] [--first-note-of TUNE_FILE]
//                     [--max-semitones S] [--report-seconds N]
//
// It finds where the sound starts, measures the loudness from there on and, given the tune the
// program carries, compares the strongest pitch just after the start with the first note the
// player keys. --report-seconds prints loudness and pitch for each of the first N seconds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chip/opl3_registers.h"
#include "host/native/files/input_file.h"
#include "player/tune_player.h"
#include "tests/support/audio_analysis.h"
#include "voice/opl3_layout.h"

namespace {

constexpr double chipClock = 49716.0;  // Hz of the OPL3's sample clock
// The onset is found in whole blocks, so it is a multiple of 1024 frames; at 44100 Hz that is a
// step of about 23 ms.
constexpr size_t blockFrames = 1024;
constexpr double silence = 0.003;

// The first key-on the player sends, and the pitch it sounds at.
struct FirstNote {
    bool found = false;
    uint32_t tick = 0;
    uint16_t frequencyNumber = 0;
    uint8_t block = 0;
    // F-number times clock over 2^(20 - block): F-number 580 in block 4 gives 580 * 49716 / 65536,
    // about 440 Hz. The block comes from three bits, which keeps the shift between 13 and 20.
    double hertz() const {
        return frequencyNumber * chipClock / static_cast<double>(1u << (20 - block));
    }
};

// Serves as the context of the player's write callback. The shadow starts at zero, so a channel's
// first write with the key bit set already counts as a key-on.
struct NoteFinder {
    uint8_t shadow[opl3::registerCount] = {};
    uint32_t tick = 0;
    FirstNote note;
    static void write(void* context, uint16_t reg, uint8_t value) {
        auto* finder = static_cast<NoteFinder*>(context);
        const uint8_t group = static_cast<uint8_t>(reg & 0xF0);
        const uint8_t half = static_cast<uint8_t>(reg & 0x0F);
        // A key-on is the key bit going from clear to set; rewriting the register while the key is
        // held, as a pitch change does, is no new note. Masking with 0xF0 drops the bank bit, so
        // channels of both banks count, and the limit of 8 leaves out 0xBD.
        const bool keyOn = group == opl3::keyBlockGroup && half <= 8 &&
                           (value & opl3::keyOnBit) != 0 &&
                           (finder->shadow[reg] & opl3::keyOnBit) == 0;
        if (keyOn && !finder->note.found) {
            // The low eight bits of the F-number were written earlier to the register 0x10 below,
            // in the same bank. With 0x44 there and 0x31 written here, the F-number is 0x144 and
            // the block 4.
            const uint16_t low = finder->shadow[reg - 0x10];
            finder->note.found = true;
            finder->note.tick = finder->tick;
            finder->note.frequencyNumber = static_cast<uint16_t>(((value & 3) << 8) | low);
            finder->note.block = static_cast<uint8_t>((value >> 2) & 7);
        }
        // Stored after the edge test, which needs the value the register held before this write.
        finder->shadow[reg] = value;
    }
};

// The player gets a pointer without a length, so the image must be a whole tune; main calls this
// after readInput has accepted the file.
FirstNote firstNoteOf(const std::vector<uint8_t>& image) {
    NoteFinder finder;
    TunePlayer player;
    player.load(image.data(), &NoteFinder::write, &finder);
    // The callback copies finder.tick while tick() runs, so the note carries the tick that keyed
    // it. The cap ends the search in a tune that keys nothing.
    for (finder.tick = 1; finder.tick <= 100000 && !finder.note.found; ++finder.tick) {
        player.tick();
    }
    return finder.note;
}

// A file that cannot be opened yields no samples, which main then reports as a silent capture.
// Bytes after the last whole four-byte frame are dropped.
std::vector<float> readCapture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    const size_t frames = bytes.size() / 4;
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Plain char may be signed; without the cast a low byte of 0x80 or more would sign-extend
        // and overwrite the high byte.
        const auto low = static_cast<uint8_t>(bytes[2 * i]);
        const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
    return audio_analysis::toMono(samples.data(), frames, 2);
}

// Clips to what exists: of 10 samples, from 8 with count 5 gives two, and from 10 gives none. The
// sum of from and count must not overflow.
std::vector<float> slice(const std::vector<float>& samples, size_t from, size_t count) {
    if (from >= samples.size()) {
        return {};
    }
    const size_t end = std::min(samples.size(), from + count);
    return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(from),
                              samples.begin() + static_cast<std::ptrdiff_t>(end));
}

// The first block of audio that is not silent.
size_t findOnset(const std::vector<float>& samples) {
    // A last block shorter than 1024 frames is not looked at, so sound confined to it counts as
    // silence. Returning the size means no onset was found.
    for (size_t at = 0; at + blockFrames <= samples.size(); at += blockFrames) {
        if (audio_analysis::rms(slice(samples, at, blockFrames)) > silence) {
            return at;
        }
    }
    return samples.size();
}

int usage() {
    std::fputs(
        "usage: dos_capture_check --capture FILE [--rate HZ] [--min-rms R]\n"
        "                         [--first-note-of TUNE_FILE] [--max-semitones S]\n"
        "                         [--report-seconds N]\n",
        stderr);
    // Exit code 2 marks a wrong command line, apart from 1 for a failed check.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string capturePath;
    std::string tunePath;
    double rate = 44100;
    double minRms = 0.01;
    double maxSemitones = 0.3;
    int reportSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so an argument with nothing after it is an error whatever it
        // says.
        if (i + 1 >= argc) {
            return usage();
        }
        const char* value = argv[++i];
        if (arg == "--capture") {
            capturePath = value;
        } else if (arg == "--first-note-of") {
            tunePath = value;
        } else if (arg == "--rate") {
            rate = std::atof(value);
        } else if (arg == "--min-rms") {
            minRms = std::atof(value);
        } else if (arg == "--max-semitones") {
            maxSemitones = std::atof(value);
        } else if (arg == "--report-seconds") {
            reportSeconds = std::atoi(value);
        } else {
            return usage();
        }
    }
    if (capturePath.empty() || rate <= 0) {
        return usage();
    }

    const std::vector<float> samples = readCapture(capturePath);
    const size_t onset = findOnset(samples);
    std::printf("capture: %.2f s, sound from %.2f s\n", static_cast<double>(samples.size()) / rate,
                static_cast<double>(onset) / rate);
    if (onset >= samples.size()) {
        std::puts("FAIL: the capture is silent");
        return 1;
    }
    const std::vector<float> sound = slice(samples, onset, samples.size());
    const double loudness = audio_analysis::rms(sound);
    std::printf("rms from the start of the sound: %.4f, peak %.4f\n", loudness,
                audio_analysis::peak(sound));
    bool ok = true;
    // A low level does not end the run: the pitch check still prints its numbers, and the exit
    // code carries the failure.
    if (loudness < minRms) {
        std::printf("FAIL: rms %.4f is below %.4f\n", loudness, minRms);
        ok = false;
    }

    const auto second = static_cast<size_t>(rate);
    for (int s = 0; s < reportSeconds; ++s) {
        const std::vector<float> part = slice(sound, static_cast<size_t>(s) * second, second);
        // Stops once less than half a second is left; at 44100 Hz a rest of 22050 frames is still
        // reported, one of 22049 is not.
        if (part.size() < second / 2) {
            break;
        }
        std::printf("  second %2d: rms %.4f, strongest %7.1f Hz\n", s, audio_analysis::rms(part),
                    audio_analysis::strongestFrequency(part, rate));
    }

    if (!tunePath.empty()) {
        const TakenInput tune = readInput(tunePath);
        if (tune.refusal || tune.isLog()) {
            std::printf("FAIL: %s is not a tune: %s\n", tunePath.c_str(),
                        tune.refusal.reason.c_str());
            return 1;
        }
        const FirstNote note = firstNoteOf(tune.image);
        if (!note.found) {
            std::puts("FAIL: the tune keys no note");
            return 1;
        }
        // A tenth of a second past the attack, one second of the note.
        const std::vector<float> window = slice(sound, second / 10, second);
        const double measured = audio_analysis::strongestFrequency(window, rate);
        const double expected = note.hertz();
        const double off = audio_analysis::semitonesBetween(measured, expected);
        std::printf(
            "first note: F-number %u, block %u, keyed on tick %u: expected %.1f Hz, "
            "measured %.1f Hz (%+.3f semitones)\n",
            static_cast<unsigned>(note.frequencyNumber), static_cast<unsigned>(note.block),
            static_cast<unsigned>(note.tick), expected, measured, off);
        // Written as a negated comparison so that a NaN distance fails too; a plain greater-than
        // test would let it pass.
        if (!(std::fabs(off) <= maxSemitones)) {
            std::printf("FAIL: more than %.2f semitones off\n", maxSemitones);
            ok = false;
        }
    }
    std::puts(ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
