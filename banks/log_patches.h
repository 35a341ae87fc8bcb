// The instruments a register log plays, found from its writes alone: at every key-on, the
// operator and channel registers of the voice it keys (a 2-op channel, a 4-op pair, or two
// channels keyed together at one pitch as the two halves of one voice), each distinct patch
// once. A patch at another carrier level is the same instrument, since carrier levels follow
// the volume: each keeps the loudest level it was heard at. Fed the writes in order by whoever
// reads the log; nothing here knows a log format.
#ifndef FMTUNE_BANKS_LOG_PATCHES_H
#define FMTUNE_BANKS_LOG_PATCHES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "authoring/tune_model.h"
#include "banks/opl_patch.h"

namespace banks {

struct LogPatch {
    enum class Voice : uint8_t { TwoOp, FourOp, TwoHalves };
    authoring::Instrument record;
    std::vector<std::string> dropped;  // what of the patch the record could not hold
    Voice voice = Voice::TwoOp;
    unsigned channel = 0;       // the chip channel first keyed, 0..17 (bank 1 from 9)
    unsigned otherChannel = 0;  // FourOp and TwoHalves: the other channel of the voice
    uint64_t firstTime = 0;     // on the log's clock
    size_t notes = 0;
};

class PatchCollector {
  public:
    // On a log clock of `timeRate` ticks a second. At most `mostPatches` distinct patches are
    // kept; notes of any more are only counted.
    explicit PatchCollector(uint32_t timeRate, size_t mostPatches = 4096);

    // The log's writes, in order, with their times on its clock.
    void write(uint64_t time, uint16_t reg, uint8_t value);
    // After the last write.
    void finish();

    const std::vector<LogPatch>& patches() const { return patches_; }
    // Notes whose patch did not fit under the limit.
    size_t notesPastTheLimit() const { return pastLimit_; }
    // Drum strikes in rhythm mode, which no instrument record holds.
    size_t rhythmStrikes() const { return rhythmStrikes_; }

  private:
    struct KeyOn {
        uint64_t time = 0;
        unsigned bank = 0;
        unsigned channel = 0;  // in its bank
        bool fourOp = false;
        TwoOpVoice voice;
        TwoOpVoice upper;  // fourOp: channel + 3
        uint16_t frequency = 0;
        uint8_t block = 0;
        bool taken = false;
    };

    void keyOn(uint64_t time, unsigned bank, unsigned channel);
    TwoOpVoice voiceOf(unsigned bank, unsigned channel) const;
    // Takes the key-ons that nothing to come can pair with any more: all, at the end.
    void resolveBefore(uint64_t time, bool all);
    void resolve(KeyOn& on);
    void take(const OplPatch& patch, LogPatch::Voice voice, uint64_t time, unsigned channel,
              unsigned other);

    std::array<uint8_t, 0x200> registers_{};
    uint64_t window_ = 1;
    std::vector<KeyOn> pending_;  // in time order
    std::vector<LogPatch> patches_;
    std::map<std::vector<uint8_t>, size_t> known_;
    size_t most_;
    size_t pastLimit_ = 0;
    size_t rhythmStrikes_ = 0;
};

// "ch3 0:01.25": the channel (from 1) and the time it was first keyed; with the log's title
// after it when the log has one.
authoring::Bytes patchName(const LogPatch& patch, uint32_t timeRate, const std::string& title);

}  // namespace banks

#endif
