// Writes the bank fuzzer's seeds: a bank of each format, made from its documented layout by the
// tests' fixture writer, each after the byte that picks its reader (and once after one that has
// the file told by its looks).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/banks/bank_fixtures.h"

using namespace bank_fixtures;

namespace {

// Leaves a seed whose first byte is the pick, so a bank byte at offset n sits at n + 1 in the
// seed. The folder must already exist, since fopen makes none, and an old seed of that name is
// replaced.
void writeSeed(const std::string& path, uint8_t pick, const Bytes& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // The order matters: a failed open stops the chain before fputc could use the null stream, and
    // the pick goes out ahead of the bank's bytes.
    if (out == nullptr || std::fputc(pick, out) == EOF ||
        std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(out);
}

Voice voice(unsigned seed, unsigned connection) {
    Voice v = sampleVoice(seed, true);
    // The mask keeps bits 1 to 3, the feedback, and clears bit 0 for the connection: 0x3B with
    // connection 1 gives 0x0A | 1 = 0x0B. The connection has to be 0 or 1, as a larger one would
    // spill into the feedback.
    v.channel = static_cast<uint8_t>((v.channel & 0x0E) | connection);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_bank_corpus DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Must stay clear of the picks that name a reader, 0 to 9 below.
    const uint8_t told = 0xFF;
    writeSeed(dir + "/piano.sbi", 0, sbi("Piano", pianoVoice()));
    writeSeed(dir + "/short.sbi", told, sbi("Short", voice(1, 1), 49, 0x1D));
    writeSeed(dir + "/two.ibk", 1,
              ibk({{"One", voice(2, 0), {}}, {"Drum", voice(3, 1), {6, 0xF4, 60, 0, 0}}}));
    writeSeed(
        dir + "/three.bnk", 2,
        adlibBank({{"zeta", voice(4, 0)}, {"Alpha", voice(5, 1), 1, 6}, {"mid", voice(6, 0)}}));
    writeSeed(dir + "/drums.bnk", told, adlibBank({{"BD", voice(7, 0), 0, 0, 35}}, 0));
    writeSeed(dir + "/piano.ins", 3, adlibIns(pianoVoice()));
    writeSeed(dir + "/early.ins", told, adlibIns(voice(8, 0), 54));
    writeSeed(dir + "/two.tim", 4, adlibTimbres({"one", "two"}, {voice(9, 0), voice(10, 1)}));
    std::vector<Op2Record> gm(3);
    gm[0].name = "Piano";
    gm[0].one = voice(11, 0);
    gm[1].name = "Pad";
    gm[1].one = voice(12, 0);
    gm[1].two = voice(13, 1);
    gm[1].flags = 0x0004;
    gm[1].fineTune = 120;
    gm[2].name = "Fixed";
    gm[2].one = voice(14, 0);
    gm[2].flags = 0x0001;
    gm[2].note = 60;
    writeSeed(dir + "/gm.op2", 5, op2(gm));
    writeSeed(dir + "/gm.tmb", 6, tmb({{0, voice(15, 0), -12, 0}, {170, voice(16, 1), 40, 3}}));
    // The fourth entry sets no voice, only a name and flags. Entry 1 is also written on its own as
    // four.opli, so a change of order here changes that seed too.
    std::vector<WoplEntry> melodic(4);
    melodic[0].name = "2-op";
    melodic[0].one = voice(17, 0);
    melodic[1].name = "4-op";
    melodic[1].flags = 0x01;
    melodic[1].one = voice(18, 1);
    melodic[1].two = voice(19, 0);
    melodic[2].name = "pseudo";
    melodic[2].flags = 0x03;
    melodic[2].one = voice(20, 0);
    melodic[2].two = voice(21, 1);
    melodic[2].detune = -3;
    melodic[3].name = "blank";
    melodic[3].flags = 0x04;
    std::vector<WoplEntry> drums(1);
    drums[0].name = "kick";
    drums[0].one = voice(22, 0);
    drums[0].drumKey = 36;
    drums[0].flags = 0x08;
    writeSeed(dir + "/small-v3.wopl", 7, wopl(3, {melodic}, {drums}, 1, 2));
    // The same melodic bank as the version 3 seed, but with no drum bank.
    writeSeed(dir + "/small-v1.wopl", told, wopl(1, {melodic}, {}));
    writeSeed(dir + "/four.opli", 8, opli(melodic[1]));
    // Only the middle entry passes true, and it alone fills the second voice.
    writeSeed(dir + "/timbres.ad", 9,
              ail({{0, 0, voice(23, 0), {}, false, -12},
                   {1, 0, voice(24, 1), voice(25, 1), true, 0},
                   {36, 127, voice(26, 0), {}, false, 0}}));
    return 0;
}
