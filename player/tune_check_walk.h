// The structural check's walker, shared by its two halves: tune_check.cpp walks the header and
// the lists the way load reads them and follows the song from block to block;
// tune_check_blocks.cpp walks one block's line records the way the sequencer reads them.
#ifndef FMTUNE_PLAYER_TUNE_CHECK_WALK_H
#define FMTUNE_PLAYER_TUNE_CHECK_WALK_H

#include "player/tune_check.h"
#include "player/tune_check_text.h"
#include "player/tune_image.h"
#include "voice/opl3_layout.h"

namespace tune_check {

constexpr uint8_t instrumentSlots = tune_image::maxInstrumentNumber;
constexpr uint8_t riffChannels = tune_image::maxRiffChannel;
constexpr uint8_t riffSlots = tune_image::riffNumberLimit * riffChannels;
constexpr uint16_t orderPositions = 256;

// Which block a walk is in, for the reason texts.
struct BlockName {
    enum Kind : uint8_t { Pattern, ChannelRiff, InstrumentRiff } kind;
    uint8_t number;   // pattern, riff or instrument number
    uint8_t channel;  // riff channel
};

// A block's data: [start, end) of the image.
struct BlockSpan {
    size_t start;
    size_t end;
};

// What one walk of a block's line records found about what it can be heard of.
struct BlockReach {
    size_t heardEnd;   // end of the furthest line record that plays
    bool endedOnLast;  // that record is the block's last (its line byte has bit 7 set)
};

// How a walk reads a line record: past it, playing its entries, or only to learn whether it
// lies whole in the block (a record nothing reads may run past it).
enum class RecordRead : uint8_t { Skip, Play, Probe };

// Per-number state of the song walk, as bits. Defined: an instrument record fills the slot.
// Warned: the song asks for a pattern, riff or instrument the image lacks, and was told so.
enum SlotState : uint8_t { Unused = 0, Reached = 1, Walked = 2, Defined = 4, Warned = 8 };

class Checker {
  public:
    Checker(const uint8_t* data, size_t size, TuneCheck& result)
        : data_(data), size_(size), result_(result) {}

    bool run();

  private:
    bool has(size_t position, size_t count) const {
        return position <= size_ && count <= size_ - position;
    }
    ReasonText fail(size_t offset);
    ReasonText failIn(const BlockName& block, size_t offset);
    ReasonText warn(TuneFinding finding, size_t offset);
    ReasonText warnIn(TuneFinding finding, const BlockName& block, size_t offset);

    // tune_check.cpp: what load reads.
    bool checkHeader();
    bool checkInstruments();
    bool checkInstrumentRecord(size_t record, uint8_t number);
    void noteInstrumentRiff(uint8_t number, uint8_t voice, uint8_t detuneByte, size_t riffAt);
    bool checkOrderList();
    bool checkPatterns();
    bool checkRiffs();
    bool checkBlockBounds(const BlockName& block, size_t at);
    void warnTrailingBytes();

    // tune_check.cpp: which blocks the song can reach.
    void walkOrders();
    bool walkReachedBlocks(bool& progress);
    void reachOrderEntry(uint8_t position, uint8_t pattern);
    bool walkSong();
    void warnUnheardBlocks();
    void warnUnheardInstrumentRiff(uint8_t number);

    // tune_check_blocks.cpp: what the sequencer reads.
    bool walkBlock(const BlockName& block, size_t at);
    bool walkPattern(const BlockName& block, const BlockSpan& span, BlockReach& reach);
    bool walkRiff(const BlockName& block, const BlockSpan& span, BlockReach& reach);
    bool riffLineStep(const BlockName& block, const BlockSpan& span, uint8_t playing,
                      size_t& position, bool& hasPosition, BlockReach& reach, bool& revived);
    bool setsRiffSpeed(size_t entry, size_t end) const;
    bool endsPattern(size_t entry, size_t end) const;
    void readJumpRecord(const BlockName& block, const BlockSpan& span, size_t record,
                        BlockReach& reach);
    bool riffJumpTarget(const BlockName& block, const BlockSpan& span, uint8_t line,
                        size_t position, int16_t& target);
    bool seekLine(const BlockName& block, const BlockSpan& span, uint8_t line, size_t& position,
                  bool& hasPosition);
    bool recordEnd(const BlockName& block, const BlockSpan& span, size_t record, RecordRead read,
                   size_t& end);
    bool lineByteAt(const BlockName& block, const BlockSpan& span, size_t at);
    void entryPlays(const BlockName& block, size_t entry);
    void instrumentGiven(uint8_t instrument, size_t entry);
    void riffStarted(uint8_t parameter, size_t entry);
    void warnUnplayedRest(const BlockName& block, const BlockSpan& span, const BlockReach& reach);

    const uint8_t* data_;
    size_t size_;
    TuneCheck& result_;
    size_t p_ = 0;

    // Offsets of the 16-bit length in front of each block load keeps; 0 for none, since no
    // block can start inside the header.
    uint32_t patternBlocks_[tune_image::patternNumberLimit] = {};
    uint32_t riffBlocks_[riffSlots] = {};
    uint32_t instrumentRiffs_[instrumentSlots] = {};
    // What the last record of each instrument leaves in its slot for starting its riff.
    uint8_t instrumentAlgorithm_[instrumentSlots] = {};
    uint8_t instrumentRiffSpeed_[instrumentSlots] = {};

    uint8_t patternState_[tune_image::patternNumberLimit] = {};
    uint8_t riffState_[riffSlots] = {};
    uint8_t instrumentState_[instrumentSlots] = {};  // Reached: some entry that plays gives it
    uint8_t orderReached_[orderPositions / 8] = {};  // one bit per order position
    size_t orderList_ = 0;
    uint8_t orderCount_ = 0;
};

}  // namespace tune_check

#endif
