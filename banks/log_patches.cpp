/*
 * Recovers instruments from a log of OPL3 register writes. Each write updates a copy of the
 * registers, and a key-on takes a snapshot of its voice, which waits for a short window so that a
 * second half keyed with it can be found. Settled snapshots become records, and records that
 * differ only in their carriers' level are merged into one patch with a count of notes. Writes
 * must come in order of time, and finish() must follow the last one, or the key-ons still waiting
 * are lost.
 */
#include "banks/log_patches.h"

#include <cstdio>

#include "banks/patch_mapping.h"
#include "chip/opl3_registers.h"
#include "voice/opl3_layout.h"

namespace banks {

namespace {

constexpr unsigned channelsPerBank = 9;
// The widest pull between two halves that our detune makes: a pair of key-ons further apart is
// two instruments.
constexpr int widestDetune = 15;
constexpr uint8_t rhythmBit = 0x20;
constexpr uint8_t drumKeys = 0x1F;

// Operators lie in groups of three modulators, then their three carriers: channel 4 has its
// modulator at 8 + 1 = 9 and its carrier 3 further, at 12.
unsigned modulatorOffset(unsigned channel) {
    return 8 * (channel / 3) + channel % 3;
}

// The record's bytes that make it one instrument: all but the carriers' attenuation.
std::vector<uint8_t> identityOf(const authoring::Instrument& record) {
    std::vector<uint8_t> key = {record.voice, record.feedback, record.detune};
    const uint8_t algorithm = record.algorithm();
    for (size_t op = 0; op < 4; ++op) {
        for (size_t b = 0; b < 5; ++b) {
            uint8_t byte = record.operators[op][b];
            // A carrier's level is mostly the note's volume, so only its key scaling counts. A
            // modulator's level shapes the timbre and stays whole.
            if (b == voice::levelByte && carrierMask[algorithm][op] != 0) {
                byte &= opl3::levelKeyScaleMask;
            }
            key.push_back(byte);
        }
    }
    return key;
}

}  // namespace

// Writes a player makes for one note come within a millisecond of each other, however the log's
// clock spreads them.
PatchCollector::PatchCollector(uint32_t timeRate, size_t mostPatches)
    : window_(timeRate >= 1000 ? timeRate / 1000 : 1), most_(mostPatches) {}

// Reads the registers as they stand now, so it has to be called at the key-on, before later writes
// change the voice.
TwoOpVoice PatchCollector::voiceOf(unsigned bank, unsigned channel) const {
    const uint16_t base = bank != 0 ? opl3::secondBank : 0;
    const uint16_t modulator = static_cast<uint16_t>(base + modulatorOffset(channel));
    const uint16_t groups[5] = {opl3::operatorFlagsGroup, opl3::operatorLevelGroup,
                                opl3::attackDecayGroup, opl3::sustainReleaseGroup,
                                opl3::waveformGroup};
    const bool opl3Mode = (registers_[opl3::opl3Enable] & opl3::opl3ModeOn) != 0;
    const bool waveforms =
        opl3Mode || (registers_[opl3::testAndWaveformEnable] & opl3::waveformSelectEnable) != 0;
    TwoOpVoice voice;
    for (size_t g = 0; g < 5; ++g) {
        voice.modulator[g] = registers_[groups[g] + modulator];
        voice.carrier[g] = registers_[groups[g] + modulator + 3];
    }
    // The waveform that sounds: none but the sine without waveform selection, four on an OPL2.
    for (OperatorImage* image : {&voice.modulator, &voice.carrier}) {
        (*image)[voice::waveformByte] =
            waveforms ? opl3::waveformOf((*image)[voice::waveformByte], opl3Mode) : 0;
    }
    // The outputs are where the player sends the voice, not part of the instrument.
    voice.channel = registers_[opl3::feedbackConnectionGroup + base + channel] &
                    (opl3::feedbackBits | opl3::connectionBit);
    return voice;
}

void PatchCollector::write(uint64_t time, uint16_t reg, uint8_t value) {
    resolveBefore(time, false);
    reg &= 0x1FF;
    // The old value is needed to see the key bit rise: a write that changes the pitch of a held
    // note has the bit set too, but starts nothing.
    const uint8_t old = registers_[reg];
    registers_[reg] = value;
    const unsigned low = reg & 0xFF;
    if (low >= opl3::keyBlockGroup && low < opl3::keyBlockGroup + channelsPerBank &&
        (old & opl3::keyOnBit) == 0 && (value & opl3::keyOnBit) != 0) {
        keyOn(time, reg >> 8, low - opl3::keyBlockGroup);
    }
    if (reg == opl3::rhythmAndDepth && (value & rhythmBit) != 0) {
        // Only bits that were clear before count as strikes: 0x21 followed by 0x31 gives 0x10, one
        // drum.
        const unsigned struck = value & ~old & drumKeys;
        for (unsigned bits = struck; bits != 0; bits &= bits - 1) {
            ++rhythmStrikes_;
        }
    }
}

void PatchCollector::keyOn(uint64_t time, unsigned bank, unsigned channel) {
    const bool opl3Mode = (registers_[opl3::opl3Enable] & opl3::opl3ModeOn) != 0;
    const uint8_t pairs = registers_[opl3::fourOperatorEnable];
    const auto paired = [&](unsigned lower) {
        // Three bits for each bank: channel 2 of bank 1 has bit 5.
        return opl3Mode && (pairs >> (bank * 3 + lower) & 1) != 0;
    };
    // The upper channel of a 4-op pair has no key of its own.
    if (channel >= 3 && channel < 6 && paired(channel - 3)) {
        return;
    }
    const uint16_t base = bank != 0 ? opl3::secondBank : 0;
    KeyOn on;
    on.time = time;
    on.bank = bank;
    on.channel = channel;
    on.fourOp = channel < 3 && paired(channel);
    on.voice = voiceOf(bank, channel);
    if (on.fourOp) {
        on.upper = voiceOf(bank, channel + 3);
    }
    const uint8_t keyBlock = registers_[opl3::keyBlockGroup + base + channel];
    on.frequency =
        opl3::frequencyOf(registers_[opl3::frequencyLowGroup + base + channel], keyBlock);
    on.block = opl3::blockOf(keyBlock);
    pending_.push_back(on);
}

// Settles the key-ons whose window has passed, or the whole list when all is set, in which case
// time is ignored. The list is in order of time, so the first one still young enough ends the
// loop. At 44100 ticks a second the window is 44, and a key-on exactly 44 old still waits.
void PatchCollector::resolveBefore(uint64_t time, bool all) {
    size_t done = 0;
    for (; done < pending_.size(); ++done) {
        if (!all && pending_[done].time + window_ >= time) {
            break;
        }
        resolve(pending_[done]);
    }
    // Removed only after the loop, since resolve() walks the same list and holds references into
    // it. A partner further on is marked taken and passed over when its turn comes.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
}

void PatchCollector::resolve(KeyOn& on) {
    if (on.taken) {
        return;
    }
    // Set before the search below, which would otherwise meet this key-on itself as a candidate.
    on.taken = true;
    const unsigned channel = on.bank * channelsPerBank + on.channel;
    if (on.fourOp) {
        OplPatch patch;
        patch.kind = VoiceKind::FourOp;
        patch.first = on.voice;
        patch.second = on.upper;
        take(patch, LogPatch::Voice::FourOp, on.time, channel, channel + 3);
        return;
    }
    // The other half of one voice: channels n and n + 3 of a bank not paired as 4-op, or
    // channel k of both banks (6..8), keyed within the window, at one block, the upper one at
    // most our detune above the lower.
    for (KeyOn& other : pending_) {
        // Written as sums because the times are unsigned and a difference could wrap below zero.
        const bool near = other.time + window_ >= on.time && on.time + window_ >= other.time;
        if (other.taken || other.fourOp || !near || other.block != on.block) {
            continue;
        }
        const auto halves = [](const KeyOn& lower, const KeyOn& upper) {
            return (upper.bank == lower.bank && lower.channel < 3 &&
                    upper.channel == lower.channel + 3) ||
                   (lower.bank == 0 && upper.bank == 1 && lower.channel >= 6 &&
                    upper.channel == lower.channel);
        };
        const bool below = halves(on, other);
        if (!below && !halves(other, on)) {
            continue;
        }
        const KeyOn& lower = below ? on : other;
        const KeyOn& upper = below ? other : on;
        // Frequency numbers compare directly only because the blocks are known to be equal here.
        const int apart = upper.frequency - lower.frequency;
        if (apart < 0 || apart > widestDetune) {
            continue;
        }
        other.taken = true;
        OplPatch patch;
        patch.kind = VoiceKind::DoubleVoice;
        // The higher half becomes the first voice and the lower the second, with negative steps:
        // frequencies 500 and 503 give -3.
        patch.first = upper.voice;
        patch.second = lower.voice;
        patch.secondVoiceSteps = -apart;
        take(patch, LogPatch::Voice::TwoHalves, lower.time < upper.time ? lower.time : upper.time,
             lower.bank * channelsPerBank + lower.channel,
             upper.bank * channelsPerBank + upper.channel);
        return;
    }
    // No partner was found, so the key-on stands alone, with one channel given for both.
    OplPatch patch;
    patch.first = on.voice;
    take(patch, LogPatch::Voice::TwoOp, on.time, channel, channel);
}

// Turns a patch into a record and either counts it as one more note of a known instrument or adds
// it as a new one. The voice kind, channels and time kept are those of the first note found.
void PatchCollector::take(const OplPatch& patch, LogPatch::Voice voice, uint64_t time,
                          unsigned channel, unsigned other) {
    LogPatch found;
    found.record = recordOf(patch, found.dropped);
    const std::vector<uint8_t> identity = identityOf(found.record);
    const auto known = known_.find(identity);
    if (known != known_.end()) {
        LogPatch& same = patches_[known->second];
        ++same.notes;
        const uint8_t algorithm = same.record.algorithm();
        for (size_t op = 0; op < 4; ++op) {
            uint8_t& level = same.record.operators[op][voice::levelByte];
            const uint8_t heard = found.record.operators[op][voice::levelByte];
            // Keeps the loudest level heard, where less attenuation is louder: levels 20 and then
            // 12 leave 12. Carriers are compared one by one, so the result can join levels from
            // different notes.
            if (carrierMask[algorithm][op] != 0 &&
                opl3::totalLevelOf(heard) < opl3::totalLevelOf(level)) {
                level = heard;
            }
        }
        return;
    }
    // The limit stops new instruments only; those already known go on counting notes.
    if (patches_.size() >= most_) {
        ++pastLimit_;
        return;
    }
    found.voice = voice;
    found.channel = channel;
    found.otherChannel = other;
    found.firstTime = time;
    found.notes = 1;
    // The size before the push is the index the new patch will have.
    known_.emplace(identity, patches_.size());
    patches_.push_back(std::move(found));
}

void PatchCollector::finish() {
    resolveBefore(0, true);
}

authoring::Bytes patchName(const LogPatch& patch, uint32_t timeRate, const std::string& title) {
    // At 1000 ticks a second, time 83450 is 8345 hundredths and prints as 1:23.45. A rate of 0
    // gives time 0 instead of a division by zero.
    const uint64_t hundredths = timeRate == 0 ? 0 : patch.firstTime * 100 / timeRate;
    char text[48];
    std::snprintf(text, sizeof text, "ch%u %llu:%02llu.%02llu", patch.channel + 1,
                  static_cast<unsigned long long>(hundredths / 6000),
                  static_cast<unsigned long long>(hundredths / 100 % 60),
                  static_cast<unsigned long long>(hundredths % 100));
    std::string name = text;
    if (!title.empty()) {
        name += " " + title;
    }
    return authoring::Bytes(name.begin(), name.end());
}

}  // namespace banks
