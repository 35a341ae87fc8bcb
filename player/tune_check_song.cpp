// Which blocks can play: the order list's walk names the patterns, and the entries that play
// name the channel riffs and give the instruments whose riffs start. Blocks nothing reaches are
// never read by the player, so their line records are not walked; they are reported instead.
#include "player/tune_check_walk.h"

namespace tune_check {

using namespace tune_image;

namespace {

// A riff-starting command names riff r of channel c as 10 * r + c.
constexpr uint8_t riffParameterBase = 10;
constexpr uint8_t riffParameterLimit = riffNumberLimit * riffParameterBase;

bool bitSet(const uint8_t* bits, uint8_t index) {
    return (bits[index >> 3] & (1u << (index & 7))) != 0;
}

void setBit(uint8_t* bits, uint8_t index) {
    bits[index >> 3] = static_cast<uint8_t>(bits[index >> 3] | (1u << (index & 7)));
}

}  // namespace

// The order walk does not depend on the patterns: each position is followed by the next one,
// whatever line jumps do, so the positions it reaches are known before anything plays.
void Checker::walkOrders() {
    if (orderCount_ == 0) {
        return;
    }
    uint8_t seen[orderPositions / 8] = {};
    uint8_t index = 0;
    for (;;) {
        if (index >= orderCount_) {
            index = 0;
        }
        setBit(orderReached_, index);
        uint8_t entry = data_[orderList_ + index];
        if ((entry & orderJumpMarker) != 0) {
            uint8_t target = entry & orderTargetMask;
            if (target >= orderCount_) {
                target = 0;
            }
            index = target;
            setBit(orderReached_, index);
            entry = data_[orderList_ + target] & orderTargetMask;
        }
        if (bitSet(seen, index)) {
            return;
        }
        setBit(seen, index);
        reachOrderEntry(index, entry);
        index = static_cast<uint8_t>(index + 1);
    }
}

// A position whose pattern the image lacks plays 64 silent lines: legal, and almost always a
// slip of the pen, so it is named at the entry that asks for it.
void Checker::reachOrderEntry(uint8_t position, uint8_t pattern) {
    if (pattern < patternNumberLimit && patternBlocks_[pattern] != 0) {
        patternState_[pattern] |= Reached;
        return;
    }
    ReasonText reason = warn(TuneFinding::PatternMissing, orderList_ + position);
    reason << "order position ";
    reason.decimal(position) << " plays pattern ";
    reason.decimal(pattern) << ", which the image does not hold";
}

void Checker::entryPlays(const BlockName& block, size_t entry) {
    const uint8_t channelByte = data_[entry];
    if (block.kind == BlockName::Pattern && (channelByte & entryColumnMask) >= playerChannelCount) {
        return;  // decoded and dropped: such a column names no channel
    }
    size_t q = entry + 1;
    if ((channelByte & entryHasNote) != 0) {
        ++q;
    }
    uint8_t instrument = 0;
    if ((channelByte & entryHasInstrument) != 0) {
        instrument = data_[q++];
    }
    uint8_t command = 0;
    uint8_t parameter = 0;
    if ((channelByte & entryHasCommand) != 0) {
        command = data_[q];
        parameter = data_[q + 1];
    }
    // A tone slide only aims: its entry gives no instrument, whatever it holds.
    if (command == commandToneSlide) {
        return;
    }
    if (instrument != 0 && instrument <= maxInstrumentNumber) {
        instrumentGiven(instrument, entry);
    }
    if (command == commandChannelRiff || command == commandTransposedChannelRiff) {
        riffStarted(parameter, entry);
    }
}

// An instrument no record defines leaves the channel on an empty slot, which sounds nothing.
void Checker::instrumentGiven(uint8_t instrument, size_t entry) {
    uint8_t& state = instrumentState_[instrument - 1];
    state |= Reached;
    if ((state & (Defined | Warned)) != 0) {
        return;
    }
    state |= Warned;
    ReasonText reason = warn(TuneFinding::InstrumentUndefined, entry);
    reason << "an entry gives instrument ";
    reason.hex2(instrument) << ", which no instrument record defines";
}

// A start of a riff the image lacks stops the channel's riff instead. Channel 0, and numbers
// from 100 on, name no riff on purpose: that is how a riff is stopped.
void Checker::riffStarted(uint8_t parameter, size_t entry) {
    const uint8_t channel = parameter % riffParameterBase;
    if (parameter >= riffParameterLimit || channel == 0) {
        return;
    }
    const uint8_t number = parameter / riffParameterBase;
    const uint8_t slot = static_cast<uint8_t>(number * riffChannels + channel - 1);
    uint8_t& state = riffState_[slot];
    state |= Reached;
    if (riffBlocks_[slot] != 0 || (state & Warned) != 0) {
        return;
    }
    state |= Warned;
    ReasonText reason = warn(TuneFinding::RiffMissing, entry);
    reason << "an entry starts riff ";
    reason.decimal(number) << " of channel ";
    reason.decimal(channel) << ", which the image does not hold";
}

bool Checker::walkReachedBlocks(bool& progress) {
    for (uint8_t number = 0; number < patternNumberLimit; ++number) {
        if ((patternState_[number] & (Reached | Walked)) == Reached &&
            patternBlocks_[number] != 0) {
            patternState_[number] |= Walked;
            progress = true;
            if (!walkBlock({BlockName::Pattern, number, 0}, patternBlocks_[number])) {
                return false;
            }
        }
    }
    for (uint8_t slot = 0; slot < riffSlots; ++slot) {
        if ((riffState_[slot] & (Reached | Walked)) == Reached && riffBlocks_[slot] != 0) {
            riffState_[slot] |= Walked;
            progress = true;
            const BlockName block{BlockName::ChannelRiff, static_cast<uint8_t>(slot / riffChannels),
                                  static_cast<uint8_t>(slot % riffChannels + 1)};
            if (!walkBlock(block, riffBlocks_[slot])) {
                return false;
            }
        }
    }
    for (uint8_t slot = 0; slot < instrumentSlots; ++slot) {
        // The riff starts only for an instrument with a chip voice and a riff speed.
        const bool starts = instrumentRiffs_[slot] != 0 && instrumentRiffSpeed_[slot] != 0 &&
                            instrumentAlgorithm_[slot] != noVoiceAlgorithm;
        if ((instrumentState_[slot] & (Reached | Walked)) == Reached && starts) {
            instrumentState_[slot] |= Walked;
            progress = true;
            const BlockName block{BlockName::InstrumentRiff, static_cast<uint8_t>(slot + 1), 0};
            if (!walkBlock(block, instrumentRiffs_[slot])) {
                return false;
            }
        }
    }
    return true;
}

bool Checker::walkSong() {
    walkOrders();
    bool progress = true;
    while (progress) {
        progress = false;
        if (!walkReachedBlocks(progress)) {
            return false;
        }
    }
    warnUnheardBlocks();
    return true;
}

void Checker::warnUnheardBlocks() {
    for (uint16_t position = 0; position < orderCount_; ++position) {
        if (!bitSet(orderReached_, static_cast<uint8_t>(position))) {
            ReasonText reason = warn(TuneFinding::OrderPositionUnreached, orderList_ + position);
            reason << "order position ";
            reason.decimal(position) << " is never reached";
        }
    }
    for (uint8_t number = 0; number < patternNumberLimit; ++number) {
        if (patternBlocks_[number] != 0 && (patternState_[number] & Walked) == 0) {
            ReasonText reason = warn(TuneFinding::PatternUnplayed, patternBlocks_[number] - 1);
            reason << "pattern ";
            reason.decimal(number) << " is played by no order position";
        }
    }
    for (uint8_t slot = 0; slot < riffSlots; ++slot) {
        if (riffBlocks_[slot] != 0 && (riffState_[slot] & Walked) == 0) {
            ReasonText reason = warn(TuneFinding::RiffUnstarted, riffBlocks_[slot] - 1);
            reason << "riff ";
            reason.decimal(slot / riffChannels) << " of channel ";
            reason.decimal(slot % riffChannels + 1u) << " is started by no entry that plays";
        }
    }
    for (uint8_t slot = 0; slot < instrumentSlots; ++slot) {
        if (instrumentRiffs_[slot] != 0 && (instrumentState_[slot] & Walked) == 0) {
            warnUnheardInstrumentRiff(static_cast<uint8_t>(slot + 1));
        }
    }
}

void Checker::warnUnheardInstrumentRiff(uint8_t number) {
    const uint8_t slot = static_cast<uint8_t>(number - 1);
    const TuneFinding finding =
        instrumentAlgorithm_[slot] == noVoiceAlgorithm ? TuneFinding::InstrumentRiffNoVoice
        : instrumentRiffSpeed_[slot] == 0              ? TuneFinding::InstrumentRiffSpeed0
                                                       : TuneFinding::InstrumentRiffNotGiven;
    ReasonText reason = warn(finding, instrumentRiffs_[slot]);
    reason << "riff of instrument ";
    reason.hex2(number) << " never plays: ";
    if (finding == TuneFinding::InstrumentRiffNoVoice) {
        reason << "the instrument has no chip voice";
    } else if (finding == TuneFinding::InstrumentRiffSpeed0) {
        reason << "its riff speed is 0";
    } else {
        reason << "no entry that plays gives the instrument";
    }
}

}  // namespace tune_check
