// Writes a handful of well-formed tunes as the fuzzer's starting corpus.
#include <cstdio>
#include <string>

#include "tests/support/tune_image_builder.h"

using namespace test_tune;

namespace {

// Encodes the tune and writes it under a name without an extension. The directory must exist, and
// a failed open or short write ends the program with status 1, unlike the 2 that main returns for
// wrong arguments.
void write(const std::string& directory, const std::string& name, const Tune& tune) {
    const std::vector<uint8_t> image = encodeTune(tune);
    const std::string path = directory + "/" + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(out);
}

// Sets the same name and detune for each seed voice; fields not named here keep what Instrument
// gives them.
Instrument voice(uint8_t number, uint8_t algorithm) {
    Instrument instrument;
    instrument.number = number;
    instrument.name = "seed";
    instrument.algorithm = algorithm;
    instrument.detune = 5;
    return instrument;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seed_corpus DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];

    Tune plain;
    // Orders and speed are not set, so this seed goes out with Tune's own defaults for them.
    plain.instruments = {voice(1, 0)};
    plain.patterns = {{0, Block{{0, {Entry{0, note(1, 4), 1}}}, {8, {Entry{0, keyOff()}}}}}};
    write(directory, "plain", plain);

    Tune riffs;
    Instrument riffed = voice(2, 4);
    riffed.riffSpeed = 3;
    // The flag is set by hand beside the block; filling riff does not set it here.
    riffed.hasRiff = true;
    riffed.riff = Block{{0, {Entry{1, note(5, 3), -1, 22, 3}, Entry{3, -1, -1, 31, 40}}},
                        {2, {Entry{0, -1, -1, 13, 0}}}};
    riffs.instruments = {voice(1, 2), riffed};
    // The first two orders are the numbers of the two patterns below.
    riffs.orders = {0, 1, 0x80};
    riffs.patterns = {
        {0, Block{{0, {Entry{0, note(5, 4), 2, 29, 11}, Entry{4, note(3, 3), 1, 3, 20}}},
                  {10, {Entry{1, -1, -1, 13, 32}}}}},
        {1, Block{{0, {Entry{8, reuse(note(9, 2)), -1, 10, 60}}}}}};
    riffs.riffs = {
        {1, 1, Block{{0, {Entry{0, note(1, 3), -1, 1, 9}}}, {1, {Entry{0, -1, -1, 27, 11}}}}}};
    write(directory, "riffs", riffs);

    Tune slides;
    slides.speed = 2;
    // The voices are numbered 1 and 7, so the numbers in use have a gap; the entries below name
    // both.
    slides.instruments = {voice(1, 6), voice(7, 7)};
    slides.patterns = {
        {0, Block{{0, {Entry{6, note(12, 7), 1, 1, 100}, Entry{7, note(1, 0), 1, 2, 100}}},
                  {1, {Entry{6, -1, 7, 5, 55}, Entry{2, -1, -1, 15, 0}}}}}};
    write(directory, "slides", slides);
    return 0;
}
