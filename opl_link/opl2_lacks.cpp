/*
 * Tells which OPL3 register writes a single OPL2 can take. opl2Carries judges one write by the
 * mode it is handed, which opl3ModeAfter works out from write to write. Opl2Check follows a whole
 * stream with a mode of its own and gathers what the stream used into flags that stay set, which
 * words() joins into a phrase.
 */
#include "opl_link/opl2_lacks.h"

#include <vector>

#include "chip/opl3_registers.h"

namespace {

constexpr uint16_t lastKeyBlock = opl3::keyBlockGroup + 8;
constexpr uint8_t fourOperatorPairs = 0x3F;  // bits 0..5 of 0x104
constexpr uint8_t upperWaveformBit = 0x04;   // waveforms 4..7

bool waveformRegister(uint16_t reg) {
    // Dropping the bank bit makes this match in both banks, so callers test the bank themselves.
    const uint16_t low = reg & 0xFF;
    return low >= opl3::waveformGroup && low <= opl3::waveformGroup + opl3::lastOperatorOffset;
}

}  // namespace

bool opl3ModeAfter(LinkWrite write, bool opl3Mode) {
    return write.reg == opl3::opl3Enable ? (write.value & opl3::opl3ModeOn) != 0 : opl3Mode;
}

bool opl2Carries(LinkWrite write, bool opl3Mode) {
    if ((write.reg & opl3::secondBank) != 0) {
        return false;
    }
    return !(opl3Mode && waveformRegister(write.reg) && (write.value & upperWaveformBit) != 0);
}

void Opl2Check::see(LinkWrite write) {
    opl3Mode_ = opl3ModeAfter(write, opl3Mode_);
    const bool second = (write.reg & opl3::secondBank) != 0;
    const uint16_t low = write.reg & 0xFF;
    if (second && low >= opl3::keyBlockGroup && low <= lastKeyBlock &&
        (write.value & opl3::keyOnBit) != 0) {
        lacks_.secondBankNotes = true;
    }
    if (opl3Mode_ && write.reg == opl3::fourOperatorEnable &&
        (write.value & fourOperatorPairs) != 0) {
        lacks_.fourOperatorVoices = true;
    }
    // Upper waveforms in the second bank are not counted here; a note keyed there sets its own
    // flag.
    if (opl3Mode_ && !second && waveformRegister(write.reg) &&
        (write.value & upperWaveformBit) != 0) {
        lacks_.upperWaveforms = true;
    }
}

std::string Opl2Lacks::words() const {
    std::vector<std::string> parts;
    if (secondBankNotes) {
        parts.push_back("no second register bank (notes on chip channels 10-18)");
    }
    if (fourOperatorVoices) {
        parts.push_back("no four-operator voices");
    }
    if (upperWaveforms) {
        parts.push_back("no waveforms 4-7");
    }
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            // Three parts read "a, b and c": only the last one is joined with "and".
            text += i + 1 == parts.size() ? " and " : ", ";
        }
        text += parts[i];
    }
    return text;
}
