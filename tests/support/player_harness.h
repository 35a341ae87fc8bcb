// A player under test with a writer that records every register write in order.
#ifndef FMTUNE_TESTS_SUPPORT_PLAYER_HARNESS_H
#define FMTUNE_TESTS_SUPPORT_PLAYER_HARNESS_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "player/tune_player.h"
#include "tests/support/tune_image_builder.h"

namespace test_tune {

struct Write {
    uint16_t reg;
    uint8_t value;
    bool operator==(const Write& other) const { return reg == other.reg && value == other.value; }
};

inline std::ostream& operator<<(std::ostream& out, const Write& write) {
    const char* digits = "0123456789abcdef";
    return out << '(' << digits[(write.reg >> 8) & 15] << digits[(write.reg >> 4) & 15]
               << digits[write.reg & 15] << ", " << digits[write.value >> 4]
               << digits[write.value & 15] << ')';
}

class PlayerHarness {
  public:
    PlayerHarness() : player_(std::make_unique<TunePlayer>()) {}

    TunePlayer& player() { return *player_; }
    std::vector<Write>& writes() { return writes_; }
    void clearWrites() { writes_.clear(); }

    // Encodes and loads the tune; the image lives as long as the harness.
    void load(const Tune& tune) { loadImage(encodeTune(tune)); }
    void loadImage(std::vector<uint8_t> image) {
        image_ = std::move(image);
        player_->load(image_.data(), &PlayerHarness::record, this);
    }
    const std::vector<uint8_t>& image() const { return image_; }

    // Ticks n times and returns the writes of those ticks only.
    std::vector<Write> tick(int n = 1) {
        clearWrites();
        for (int i = 0; i < n; ++i) {
            lastTickResult_ = player_->tick();
        }
        return writes_;
    }
    bool lastTickResult() const { return lastTickResult_; }

    static void record(void* context, uint16_t reg, uint8_t value) {
        auto* harness = static_cast<PlayerHarness*>(context);
        harness->writes_.push_back({reg, value});
        harness->contexts_.push_back(context);
    }
    const std::vector<void*>& contexts() const { return contexts_; }

  private:
    std::unique_ptr<TunePlayer> player_;
    std::vector<uint8_t> image_;
    std::vector<Write> writes_;
    std::vector<void*> contexts_;
    bool lastTickResult_ = false;
};

// The registers written, in order, with their values, for writes to one register group.
inline std::vector<Write> writesTo(const std::vector<Write>& writes, uint16_t reg) {
    std::vector<Write> found;
    for (const Write& write : writes) {
        if (write.reg == reg)
            found.push_back(write);
    }
    return found;
}

// An instrument with a plain two-operator voice that tests can vary.
inline Instrument simpleInstrument(uint8_t number, uint8_t algorithm = 0) {
    Instrument instrument;
    instrument.number = number;
    instrument.name = "test";
    instrument.algorithm = algorithm;
    for (int i = 0; i < 4; ++i) {
        instrument.operators[i].flags = static_cast<uint8_t>(0x20 | (i + 1));
        instrument.operators[i].level = static_cast<uint8_t>(0x40 | (i * 4));
        instrument.operators[i].attackDecay = static_cast<uint8_t>(0xF1 + i);
        instrument.operators[i].sustainRelease = static_cast<uint8_t>(0x25 + i);
        instrument.operators[i].waveform = static_cast<uint8_t>(i);
    }
    return instrument;
}

}  // namespace test_tune

#endif
