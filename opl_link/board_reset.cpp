#include "opl_link/board_reset.h"

#include "chip/opl3_registers.h"

namespace {

constexpr uint16_t sweepFirst = opl3::operatorFlagsGroup;  // 0x20
constexpr uint16_t sweepLast = 0xF5;
// Attack, decay, sustain and release at 15 in the sweep: an operator keyed on by accident
// dies at once rather than ringing.
constexpr uint16_t envelopeFirst = opl3::attackDecayGroup;  // 0x60
constexpr uint16_t envelopeLast = 0x9F;

}  // namespace

std::vector<LinkWrite> boardResetWrites(LinkProtocol protocol) {
    const bool bothBanks = protocol == LinkProtocol::Opl3;
    std::vector<LinkWrite> writes;
    for (uint16_t reg = sweepFirst; reg <= sweepLast; ++reg) {
        const uint8_t value = reg >= envelopeFirst && reg <= envelopeLast ? 0xFF : 0x00;
        writes.push_back({reg, value});
        if (bothBanks) {
            writes.push_back({opl3::inSecondBank(reg), value});
        }
    }
    writes.push_back({opl3::testAndWaveformEnable, opl3::waveformSelectEnable});
    writes.push_back({opl3::noteSelect, 0x00});
    writes.push_back({opl3::rhythmAndDepth, 0x00});
    if (bothBanks) {
        writes.push_back({opl3::fourOperatorEnable, 0x00});
        writes.push_back({opl3::opl3Enable, opl3::opl3ModeOn});
    }
    return writes;
}
