// Small VGM files and DOSBox raw OPL captures made to order, for the log readers' tests and the
// fuzzers' seeds. Each builder remembers the writes it emitted and when, so that a test can
// hold what a reader returns against what was meant.
#ifndef FMTUNE_TESTS_SUPPORT_LOG_BUILDER_H
#define FMTUNE_TESTS_SUPPORT_LOG_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace log_builder {

struct TimedWrite {
    uint64_t time;  // samples (VGM) or milliseconds (capture)
    uint16_t reg;
    uint8_t value;
    bool operator==(const TimedWrite& other) const {
        return time == other.time && reg == other.reg && value == other.value;
    }
};

void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

class Vgm {
  public:
    uint32_t version = 0x171;
    uint32_t ym3812Clock = 0;
    uint32_t ymf262Clock = 14318180;
    uint32_t otherClockField = 0;  // a header offset given otherClock, for logs of other chips
    uint32_t otherClock = 0;
    uint32_t dataStart = 0x100;  // where the commands begin (0x40 below version 1.50)
    // When set, the header's total samples; else the sum of the waits.
    bool totalGiven = false;
    uint32_t total = 0;
    std::string title, game, author;
    bool tagged = false;

    Vgm& opl3(uint16_t reg, uint8_t value);  // 0x5E, or 0x5F for bit 8
    Vgm& opl2(uint8_t reg, uint8_t value);   // 0x5A
    // Waits with the shortest commands that add up to `samples`.
    Vgm& wait(uint32_t samples);
    // Any bytes as they are, e.g. another chip's command; `samples` is what they wait.
    Vgm& raw(const std::vector<uint8_t>& bytes, uint32_t samples = 0);
    Vgm& dataBlock(uint8_t type, uint32_t size);
    Vgm& loopHere();
    Vgm& tags(const std::string& title_, const std::string& game_, const std::string& author_);

    std::vector<uint8_t> build() const;
    const std::vector<TimedWrite>& writes() const { return writes_; }
    uint64_t samples() const { return samples_; }
    size_t loopWriteIndex() const { return loopWriteIndex_; }
    uint64_t loopSample() const { return loopSample_; }

  private:
    std::vector<uint8_t> commands_;
    std::vector<TimedWrite> writes_;
    uint64_t samples_ = 0;
    bool looped_ = false;
    size_t loopCommand_ = 0;
    size_t loopWriteIndex_ = 0;
    uint64_t loopSample_ = 0;
};

class Dro {
  public:
    uint16_t major = 2, minor = 0;
    uint8_t hardwareType = 2;
    bool givenLengthMs = false;  // else the sum of the delays
    uint32_t lengthMs = 0;
    bool oneByteHardwareType = false;  // version 1.0 files of some DOSBox versions

    Dro& write(uint16_t reg, uint8_t value);  // bit 8: the second bank (chip)
    Dro& delay(uint32_t ms);
    std::vector<uint8_t> build() const;
    const std::vector<TimedWrite>& writes() const { return writes_; }
    uint64_t milliseconds() const { return ms_; }

  private:
    struct Event {
        bool isDelay;
        uint32_t ms;
        uint16_t reg;
        uint8_t value;
    };
    std::vector<uint8_t> buildVersion1() const;
    std::vector<uint8_t> buildVersion2() const;
    std::vector<Event> events_;
    std::vector<TimedWrite> writes_;
    uint64_t ms_ = 0;
};

// A plain note on channel 0 of bank 0 or 1: operators, frequency, key on.
std::vector<std::pair<uint16_t, uint8_t>> noteWrites(uint16_t bank);

}  // namespace log_builder

#endif
