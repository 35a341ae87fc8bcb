// Writes the log fuzzers' seed corpora: a few small, well-formed VGM files (plain and for the
// gzip fuzzer compressed) and DOSBox captures of both versions, over the features the readers
// know.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/log_builder.h"

using log_builder::Dro;
using log_builder::Vgm;

namespace {

// The folder has to exist already, since fopen creates a file but no directories. A failed open or
// a short write ends the whole program with status 1, which leaves the files written earlier in
// place.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // The null test stands first so that fwrite is not reached with a file that did not open.
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(out);
}

void writeGzip(const std::string& path, const std::vector<uint8_t>& bytes) {
    gzFile out = gzopen(path.c_str(), "wb9");
    // gzwrite returns how many uncompressed bytes it took, so the result is compared with the
    // input's size and not with that of the file on disk.
    if (out == nullptr || gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())) !=
                              static_cast<int>(bytes.size())) {
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
        std::exit(1);
    }
    gzclose(out);
}

// Puts the same note on both register banks, with the loop point between them, so that the loop
// has writes before and after it.
Vgm busyVgm() {
    Vgm vgm;
    for (const auto& write : log_builder::noteWrites(0)) {
        vgm.opl3(write.first, write.second);
    }
    vgm.wait(735).loopHere();
    for (const auto& write : log_builder::noteWrites(0x100)) {
        vgm.opl3(write.first, write.second);
    }
    // These raw commands carry one, two, three and four operand bytes in turn; a reader that skips
    // one by the wrong length loses its place in what follows.
    vgm.raw({0x50, 0x9F}).raw({0x52, 0x2A, 0x00}).raw({0xC0, 1, 2, 3}).raw({0xE0, 0, 0, 0, 0});
    vgm.dataBlock(0x00, 5).raw({0x83}, 3).wait(882).wait(7).wait(40000);
    vgm.tags("Seed", "Fuzz", "fmtune");
    return vgm;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_log_corpus DIRECTORY (gets vgm/, dro/ and gzip/)\n");
        return 2;
    }
    const std::string root = argv[1];
    writeFile(root + "/vgm/opl3-loop-tags.vgm", busyVgm().build());
    Vgm opl2;
    opl2.version = 0x151;
    opl2.ymf262Clock = 0;
    opl2.ym3812Clock = 3579545;
    opl2.dataStart = 0x80;
    opl2.opl2(0x20, 1).opl2(0xB0, 0x31).wait(100);
    writeFile(root + "/vgm/opl2-151.vgm", opl2.build());
    Vgm old;
    old.version = 0x110;
    old.dataStart = 0x40;
    old.opl3(0x105, 1).raw({0x40, 1}).wait(10);
    writeFile(root + "/vgm/version-110.vgm", old.build());

    writeGzip(root + "/gzip/opl3-loop-tags.vgz", busyVgm().build());
    writeGzip(root + "/gzip/opl2-151.vgz", opl2.build());

    Dro v2;
    v2.hardwareType = 1;
    for (const auto& write : log_builder::noteWrites(0)) {
        v2.write(write.first, write.second);
    }
    v2.delay(20).write(0x105, 1).write(0x1B0, 0x31).delay(700);
    writeFile(root + "/dro/version-2.dro", v2.build());
    // Copied after version 2 is written out, so this log keeps those writes and delays and adds
    // its own. The delay of 70000 is more than 16 bits can hold.
    Dro v1 = v2;
    v1.major = 0;
    v1.minor = 1;
    v1.write(0x01, 0x20).delay(70000);
    writeFile(root + "/dro/version-1.dro", v1.build());
    // The log is the same as in the file before, with this one flag changed.
    v1.oneByteHardwareType = true;
    writeFile(root + "/dro/version-1-short-type.dro", v1.build());
    return 0;
}
