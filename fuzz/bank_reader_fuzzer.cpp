// Arbitrary bytes through the bank readers. The first byte picks the reader: below ten, the
// format of that number reads the rest whatever it looks like; else the rest is told by its
// signature or layout as any file is. A refusal must name a byte inside the input. What a
// reader takes must give a tune source section for every instrument that builds, and must
// write back in its own format to bytes that read again.
#include <cstdlib>
#include <string>
#include <vector>

#include "authoring/source_printer.h"
#include "authoring/tune_authoring.h"
#include "banks/bank_reader.h"
#include "banks/bank_writer.h"
#include "banks/instrument_sound.h"

namespace {

constexpr unsigned formatCount = 10;

void checkRefusal(const Refusal& refusal, size_t size) {
    if (!refusal.hasOffset() || refusal.offset > size) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t pick = data[0];
    ++data;
    --size;
    const banks::ReadBank read =
        pick < formatCount ? banks::readBankAs(static_cast<banks::BankFormat>(pick), data, size)
                           : banks::readBank(data, size);
    if (read.refusal) {
        checkRefusal(read.refusal, size);
        return 0;
    }
    std::vector<banks::BankInstrument> listed;
    for (const banks::BankInstrument& instrument : read.bank.instruments) {
        if (instrument.unused) {
            continue;
        }
        banks::soundDescription(instrument.record);
        // A few of them through the source builder: enough to meet every kind of name.
        if (listed.size() < 4) {
            authoring::Instrument numbered = instrument.record;
            numbered.number = 1;
            const authoring::BuildResult built =
                authoring::buildTune(authoring::printInstrumentSection(numbered), "bank.tune");
            if (built.refusal) {
                std::abort();
            }
        }
        listed.push_back(instrument);
    }
    if (listed.empty()) {
        return 0;
    }
    const banks::WrittenBank written = banks::writeBank(listed, read.bank.format);
    if (written.refusal) {
        return 0;  // more than the format takes, or two for one place
    }
    const banks::ReadBank again =
        banks::readBankAs(read.bank.format, written.bytes.data(), written.bytes.size());
    if (again.refusal) {
        std::abort();
    }
    return 0;
}
