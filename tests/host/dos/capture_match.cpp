/*
 * Decides whether a register capture can have come from a known trace of writes. matchCapture
 * takes the capture's leading writes as an opening state, then replays the trace into a
 * HeldRegisters. Wherever a trace write equals the capture's first key-on, it compares the held
 * state with the opening, and if they agree followFrom goes on from a copy of that state. The
 * first place that accounts for the rest of the capture wins; otherwise the furthest run or the
 * last state conflict becomes the reason. parseTrace turns text into the trace.
 */
#include "tests/host/dos/capture_match.h"

#include <array>
#include <cstdio>
#include <sstream>

#include "chip/opl3_registers.h"

namespace {

using opl3::keyOnBit;
using opl3::registerCount;
using opl3::secondBank;
constexpr uint16_t modeRegister = opl3::opl3Enable;  // bit 0 turns the second bank's features on

// Looks at the low byte, so 0x0B0 and 0x1B0 both count, while 0xBD lies outside the range.
bool isKeyRegister(uint16_t reg) {
    const auto low = static_cast<uint8_t>(reg & 0xFF);
    return low >= 0xB0 && low <= 0xB8;
}

// Registers DOSBox writes into the opening when they are not zero. Where we cannot say (the
// timers, unused slot addresses) nothing is claimed; the key registers are never in it.
bool isInOpening(uint16_t reg) {
    const auto low = static_cast<uint8_t>(reg & 0xFF);
    if (isKeyRegister(reg)) {
        return false;
    }
    if ((low >= 0x20 && low <= 0x9F) || low >= 0xE0) {
        // Of the 32 addresses in an operator group, 18 belong to operators: offsets 0-5, 8-D and
        // 10-15. So 0x45 is claimed, and 0x46 is not.
        const auto slot = static_cast<uint8_t>(low & 0x1F);
        return slot <= 0x15 && (slot & 7) < 6;
    }
    if ((low >= 0xA0 && low <= 0xA8) || (low >= 0xC0 && low <= 0xC8)) {
        return true;
    }
    // 0x01 and 0x08 are claimed in both banks, but 0xBD in the first bank alone, since there the
    // whole register number is compared.
    return low == 0x01 || low == 0x08 || reg == 0x0BD || reg == 0x104 || reg == modeRegister;
}

std::string hexWrite(uint16_t reg, uint8_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%03x %02x", reg, value);
    return text;
}

std::string hexByte(uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

// What DOSBox holds of the registers. What it holds of a register before the program writes it
// differs from run to run, so that comes from the capture's opening alone; and DOSBox 0.74 keeps
// no record of second-bank writes made while the mode bit is clear.
struct HeldRegisters {
    std::array<uint8_t, registerCount> value{};
    // Until this is set, the zero in value means "not told", not a held zero.
    std::array<bool, registerCount> known{};
    bool opl3 = false;

    // The mode register passes whatever the mode; otherwise the second bank could not be opened.
    bool takes(uint16_t reg) const { return reg < secondBank || opl3 || reg == modeRegister; }
    void apply(uint16_t reg, uint8_t newValue) {
        if (!takes(reg)) {
            return;
        }
        value[reg] = newValue;
        known[reg] = true;
        if (reg == modeRegister) {
            opl3 = (newValue & 1) != 0;
        }
    }
};

struct Opening {
    // Stays 0 for a register the opening does not list, which followFrom takes as its held value.
    std::array<uint8_t, registerCount> value{};
    std::array<bool, registerCount> present{};
};

// The first register the opening and the held state disagree on, or -1.
int firstDisagreement(const HeldRegisters& held, const Opening& opening) {
    // Registers the trace has not set are skipped, as it says nothing of them. A listed one must
    // be equal; an unlisted one conflicts only if the opening would have shown it, so a held 0x040
    // = 20 missing from the opening is reported.
    for (size_t reg = 0; reg < registerCount; ++reg) {
        if (!held.known[reg]) {
            continue;
        }
        const bool listed = opening.present[reg];
        if ((listed && opening.value[reg] != held.value[reg]) ||
            (!listed && isInOpening(static_cast<uint16_t>(reg)) && held.value[reg] != 0)) {
            return static_cast<int>(reg);
        }
    }
    return -1;
}

struct Run {
    size_t matched = 0;
    std::string mismatch;
};

// Filters the trace from `place` on by what DOSBox holds and compares it with the capture's
// later writes. A register whose held value neither the trace nor the opening tells (a key
// register the program has not yet written as DOSBox takes it) may or may not see its first
// write logged.
Run followFrom(HeldRegisters held, const Opening& opening, const std::vector<TracedWrite>& trace,
               size_t place, const std::vector<LogWrite>& later) {
    // Fills the gaps the trace leaves: a listed register takes the opening's value, an unlisted
    // one that would have been shown takes 0. held is a copy, so the caller's replay is not
    // disturbed.
    for (size_t reg = 0; reg < registerCount; ++reg) {
        if (!held.known[reg] && (opening.present[reg] || isInOpening(static_cast<uint16_t>(reg)))) {
            held.value[reg] = opening.value[reg];
            held.known[reg] = true;
        }
    }
    Run run;
    for (size_t index = place; index < trace.size() && run.matched < later.size(); ++index) {
        const TracedWrite& write = trace[index];
        if (!held.takes(write.reg)) {
            continue;
        }
        const LogWrite& expected = later[run.matched];
        const bool same = expected.reg == write.reg && expected.value == write.value;
        // With the old value unknown, either outcome is allowed: an equal capture write is used
        // up, and a different one stays for the next trace write.
        if (!held.known[write.reg]) {
            held.apply(write.reg, write.value);
            if (same) {
                ++run.matched;
            }
            continue;
        }
        if (held.value[write.reg] == write.value) {
            continue;
        }
        held.apply(write.reg, write.value);
        if (!same) {
            run.mismatch = "capture write " + std::to_string(run.matched) + " is " +
                           hexWrite(expected.reg, expected.value) + " where the trace (tick " +
                           std::to_string(write.tick) + ") changes " +
                           hexWrite(write.reg, write.value);
            return run;
        }
        ++run.matched;
    }
    // The loop also ends once all later writes are matched, however long the trace goes on. An
    // empty mismatch is what tells matchCapture of success.
    if (run.matched < later.size()) {
        run.mismatch = "the trace ends " + std::to_string(later.size() - run.matched) +
                       " writes before the capture does";
    }
    return run;
}

}  // namespace

bool parseTrace(const std::string& text, std::vector<TracedWrite>& writes, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long tick = 0;
        unsigned reg = 0;
        unsigned value = 0;
        char word[8] = {};
        // Has to come before the register pattern: %x would take the "e" of "end" as a number and
        // the line would then be refused.
        if (std::sscanf(line.c_str(), "%lu %7s", &tick, word) == 2 && std::string(word) == "end") {
            continue;
        }
        // Ranges are checked before the narrowing casts below. Writes are appended to what the
        // caller passed, and those read before a bad line stay there.
        if (std::sscanf(line.c_str(), "%lu %x %x", &tick, &reg, &value) != 3 ||
            reg >= registerCount || value > 0xFF || tick > UINT32_MAX) {
            error = "unreadable trace line: " + line;
            return false;
        }
        writes.push_back(
            {static_cast<uint32_t>(tick), static_cast<uint16_t>(reg), static_cast<uint8_t>(value)});
    }
    return true;
}

CaptureMatch matchCapture(const std::vector<LogWrite>& capture,
                          const std::vector<TracedWrite>& trace) {
    CaptureMatch result;
    Opening opening;
    size_t split = 0;
    // The opening runs up to the first key register write. Within it a later time or a repeated
    // register means that logging has already begun, which only a key-on may start.
    for (; split < capture.size() && !isKeyRegister(capture[split].reg); ++split) {
        const LogWrite& write = capture[split];
        if (write.time != 0 || opening.present[write.reg]) {
            result.reason = "the opening state ends without a key-on (write " +
                            std::to_string(split) + ", " + hexWrite(write.reg, write.value) + ")";
            return result;
        }
        opening.present[write.reg] = true;
        opening.value[write.reg] = write.value;
    }
    result.openingWrites = split;
    if (split == capture.size()) {
        result.reason = "the capture holds no key register write";
        return result;
    }
    const std::vector<LogWrite> later(capture.begin() + static_cast<std::ptrdiff_t>(split),
                                      capture.end());
    result.laterWrites = later.size();
    if ((later[0].value & keyOnBit) == 0) {
        result.reason =
            "the capture starts at " + hexWrite(later[0].reg, later[0].value) + ", not at a key-on";
        return result;
    }

    HeldRegisters held;
    Run best;
    size_t bestPlace = 0;
    std::string stateReason =
        "no write of the trace is the capture's first, " + hexWrite(later[0].reg, later[0].value);
    for (size_t place = 0; place < trace.size(); ++place) {
        const TracedWrite& write = trace[place];
        // held is the state just before this write, because apply comes at the end of the loop
        // body; the opening has to be compared with that state.
        if (write.reg == later[0].reg && write.value == later[0].value && held.takes(write.reg)) {
            const int reg = firstDisagreement(held, opening);
            if (reg >= 0) {
                const auto at = static_cast<uint16_t>(reg);
                stateReason = "at tick " + std::to_string(write.tick) + " the trace has " +
                              hexWrite(at, held.value[at]) + ", the opening state " +
                              hexByte(opening.present[at] ? opening.value[at] : 0);
            } else {
                const Run run = followFrom(held, opening, trace, place, later);
                if (run.mismatch.empty()) {
                    result.matched = true;
                    result.tracePlace = place;
                    result.traceTick = write.tick;
                    return result;
                }
                // An empty mismatch means no run has failed yet. On equal counts the earlier place
                // is kept.
                if (best.mismatch.empty() || run.matched > best.matched) {
                    best = run;
                    bestPlace = place;
                }
            }
        }
        held.apply(write.reg, write.value);
    }
    if (best.mismatch.empty()) {
        result.reason = "no place in the trace holds the opening state: " + stateReason;
    } else {
        result.reason = "best place tick " + std::to_string(trace[bestPlace].tick) + ": " +
                        std::to_string(best.matched) + " writes match, then " + best.mismatch;
    }
    return result;
}
