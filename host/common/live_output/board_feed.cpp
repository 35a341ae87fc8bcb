/*
 * Merges the tapped writes of two chips into one stream for a single board. play_ and audition_
 * record what each chip holds, board_ what has been sent, and owners_ says which of the two a
 * channel follows. Each tapped write enters through take, is recorded for its chip, and goes out
 * only if that chip owns the register; a key-on can first move the channel to its chip through
 * claim. A complete snapshot replaces the play's record and the board is then brought up to it by
 * differences.
 */
#include "host/common/live_output/board_feed.h"

#include "chip/opl3_registers.h"
#include "voice/opl3_layout.h"

namespace {

constexpr uint16_t operatorGroups[] = {opl3::operatorFlagsGroup, opl3::operatorLevelGroup,
                                       opl3::attackDecayGroup, opl3::sustainReleaseGroup,
                                       opl3::waveformGroup};
constexpr uint16_t channelGroups[] = {opl3::frequencyLowGroup, opl3::keyBlockGroup,
                                      opl3::feedbackConnectionGroup};
constexpr uint8_t channelCount = 9;

// Takes the low byte, so that the key registers of both banks match. A key-off gives false, so
// releasing a note never claims a channel.
bool keyOn(uint16_t reg, uint8_t value) {
    const uint16_t low = reg & 0xFF;
    return low >= opl3::keyBlockGroup && low <= opl3::keyBlockGroup + 8 &&
           (value & opl3::keyOnBit) != 0;
}

bool keyRegister(uint16_t reg) {
    const uint16_t low = reg & 0xFF;
    return low >= opl3::keyBlockGroup && low <= opl3::keyBlockGroup + 8;
}

}  // namespace

BoardFeed::BoardFeed(const std::vector<LinkWrite>& known) {
    for (const LinkWrite& write : known) {
        board_[write.reg & 0x1FF] = write.value;
    }
    // All three records start equal, so that later comparisons find only what has really been
    // written since.
    play_ = board_;
    audition_ = board_;
    // Registers that the loops below do not reach keep noChannel and are treated as chip-wide.
    channelOf_.fill(noChannel);
    for (uint8_t channel = 0; channel < channelCount; ++channel) {
        for (uint16_t group : operatorGroups) {
            for (uint16_t offset : operatorOffsets[channel]) {
                channelOf_[opl3::operatorRegister(group, offset)] = channel;
            }
        }
        for (uint16_t group : channelGroups) {
            // A player channel has a register in each of its two halves, and both map to it, so
            // that they change owner together.
            channelOf_[opl3::channelRegister(group, firstHalfOffset[channel])] = channel;
            channelOf_[opl3::channelRegister(group, secondHalfOffset[channel])] = channel;
        }
    }
    owners_.fill(Owner::Play);
}

uint8_t BoardFeed::wanted(uint16_t reg) const {
    if (reg == opl3::fourOperatorEnable) {
        // Starts from one chip's whole value, then takes each pair's bit from that channel's
        // owner. With play 0x01, audition 0x02 and only the channel of bit 0x02 owned by the
        // audition, the result is 0x03.
        uint8_t value = hasPlay_ ? play_[reg] : audition_[reg];
        for (uint8_t channel = 0; channel < voice::pairedChannels; ++channel) {
            const uint8_t bit = voice::fourOperatorBit(channel);
            const uint8_t from = owners_[channel] == Owner::Play ? play_[reg] : audition_[reg];
            value = static_cast<uint8_t>((value & ~bit) | (from & bit));
        }
        return value;
    }
    const uint8_t channel = channelOf_[reg];
    if (channel == noChannel) {
        return hasPlay_ ? play_[reg] : audition_[reg];
    }
    return owners_[channel] == Owner::Play ? play_[reg] : audition_[reg];
}

void BoardFeed::send(uint64_t frame, uint16_t reg, uint8_t value, bool catchUp,
                     std::vector<BoardWrite>& out) {
    // After the constructor board_ changes only here, together with the write sent out; a write
    // that went round this would spoil the comparisons that decide what to send.
    board_[reg] = value;
    out.push_back({frame, {reg, value}, catchUp});
}

void BoardFeed::take(const TappedWrite& tapped, std::vector<BoardWrite>& out) {
    const uint16_t reg = tapped.reg & 0x1FF;
    switch (tapped.kind) {
        case TappedWrite::Kind::Play:
            // While a snapshot is coming in, play_ is part old chip and part new, so the play's
            // writes are left out until it is complete.
            if (snapshotLeft_ == 0) {
                fromPlay(tapped.frame, reg, tapped.value, out);
            }
            break;
        case TappedWrite::Kind::Audition:
            fromAudition(tapped.frame, reg, tapped.value, out);
            break;
        case TappedWrite::Kind::Replaced:
            // Also starts afresh if an earlier snapshot was still unfinished: 512 registers are
            // expected, from 0 upwards.
            snapshotLeft_ = registers;
            snapshotNext_ = 0;
            snapshotWritten_ = false;
            break;
        case TappedWrite::Kind::Snapshot:
            // A snapshot cut short by writes the tap dropped is followed by a whole one.
            if (snapshotLeft_ == 0 || reg != snapshotNext_) {
                snapshotLeft_ = 0;
                break;
            }
            play_[reg] = tapped.value;
            snapshotWritten_ = snapshotWritten_ || tapped.value != 0;
            ++snapshotNext_;
            if (--snapshotLeft_ == 0) {
                // Set before the board is brought there, since wanted picks the chip-wide
                // registers by it.
                hasPlay_ = true;
                // A chip that holds nothing yet is one whose load is still to come through the
                // tap: the board goes there with it, not through power-on's zeros first.
                if (snapshotWritten_) {
                    bringBoardTo(tapped.frame, out);
                }
            }
            break;
    }
}

void BoardFeed::fromPlay(uint64_t frame, uint16_t reg, uint8_t value,
                         std::vector<BoardWrite>& out) {
    // Recorded even when the audition owns the channel and nothing is sent: claim reads it from
    // here when the play strikes again.
    play_[reg] = value;
    hasPlay_ = true;
    const uint8_t channel = channelOf_[reg];
    if (channel != noChannel && keyOn(reg, value)) {
        // The claim comes before the send below, so that the instrument reaches the board ahead of
        // the key-on, and the ownership test then passes for it.
        claim(channel, Owner::Play, reg, frame, out);
    }
    if (reg == opl3::fourOperatorEnable || channel == noChannel ||
        owners_[channel] == Owner::Play) {
        // 0x104 is shared between owners, so the merged value goes out, not the play's own byte.
        send(frame, reg, reg == opl3::fourOperatorEnable ? wanted(reg) : value, false, out);
    }
}

void BoardFeed::fromAudition(uint64_t frame, uint16_t reg, uint8_t value,
                             std::vector<BoardWrite>& out) {
    audition_[reg] = value;
    const uint8_t channel = channelOf_[reg];
    if (channel != noChannel && keyOn(reg, value)) {
        claim(channel, Owner::Audition, reg, frame, out);
    }
    if (reg == opl3::fourOperatorEnable) {
        // Once there is a play, a bit for a channel the play owns changes nothing in the merged
        // value, so such a write sends nothing.
        if (wanted(reg) != board_[reg]) {
            send(frame, reg, wanted(reg), false, out);
        }
    } else if ((channel == noChannel ? !hasPlay_ : owners_[channel] == Owner::Audition) &&
               value != board_[reg]) {
        // A write of what the board holds changes nothing on a chip; unsent, the audition
        // chip's load, which repeats the board's reset write by write, costs the link nothing
        // and is not taken for ticks it is too slow for.
        send(frame, reg, value, false, out);
    }
}

// The channel's registers as its new owner's chip holds them, the keys last, so that nothing
// sounds before its instrument is in place; the key-on that claimed it follows.
void BoardFeed::claim(uint8_t channel, Owner owner, uint16_t claimedBy, uint64_t frame,
                      std::vector<BoardWrite>& out) {
    if (owners_[channel] == owner) {
        return;
    }
    // The owner changes first, because wanted, used below for 0x104, reads it.
    owners_[channel] = owner;
    const auto& source = owner == Owner::Play ? play_ : audition_;
    for (int keysPass = 0; keysPass < 2; ++keysPass) {
        for (uint16_t reg = 0; reg < registers; ++reg) {
            // The claiming register is left out, as its caller deals with it after the claim; sent
            // here, the key-on would come before the pair's bit in 0x104.
            if (reg != claimedBy && channelOf_[reg] == channel &&
                keyRegister(reg) == (keysPass == 1) && source[reg] != board_[reg]) {
                send(frame, reg, source[reg], true, out);
            }
        }
    }
    // Only paired channels have a bit in 0x104, and it may differ between the old owner's chip and
    // the new one's.
    if (channel < voice::pairedChannels &&
        wanted(opl3::fourOperatorEnable) != board_[opl3::fourOperatorEnable]) {
        send(frame, opl3::fourOperatorEnable, wanted(opl3::fourOperatorEnable), true, out);
    }
}

// 0x105 first, so that the second bank answers; the keys last.
void BoardFeed::bringBoardTo(uint64_t frame, std::vector<BoardWrite>& out) {
    if (wanted(opl3::opl3Enable) != board_[opl3::opl3Enable]) {
        send(frame, opl3::opl3Enable, wanted(opl3::opl3Enable), true, out);
    }
    for (int keysPass = 0; keysPass < 2; ++keysPass) {
        for (uint16_t reg = 0; reg < registers; ++reg) {
            // Compares with wanted, not play_: a channel the audition owns keeps its registers, so
            // a note played live goes on through the play's change of chip. 0x105 was dealt with
            // above.
            if (reg != opl3::opl3Enable && keyRegister(reg) == (keysPass == 1) &&
                wanted(reg) != board_[reg]) {
                send(frame, reg, wanted(reg), true, out);
            }
        }
    }
}
