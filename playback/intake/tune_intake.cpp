/*
 * Turns bytes from outside into a checked tune image or a parsed register log, or into a refusal
 * that begins with the given name. An image is handed over only after the structural check accepts
 * it; whether its tick rate can be played is a separate question, to be asked afterwards. Logs go
 * to the shared reader, whose refusals are reworded here with the name and offset.
 */
#include "playback/intake/tune_intake.h"

#include <cstdio>
#include <utility>

#include "playback/log_readers/log_reader.h"
#include "playback/timing/tune_timing.h"
#include "player/player_view.h"
#include "player/tune_check.h"
#include "player/tune_player.h"

namespace {

// Loading a player needs a place for its register writes; only the rate is wanted here.
void discardWrite(void*, uint16_t, uint8_t) {}

}  // namespace

TakenImage takeTuneImage(std::vector<uint8_t> bytes, const std::string& name) {
    TakenImage taken;
    const TuneCheck check = checkTuneImage(bytes.data(), bytes.size());
    if (!check.accepted) {
        char offset[32];
        std::snprintf(offset, sizeof offset, " (offset 0x%x)", static_cast<unsigned>(check.offset));
        taken.refusal =
            Refusal::at(check.offset, name + ": not a playable tune: " + check.reason + offset);
        return taken;
    }
    // Moved only once accepted, so a refused image stays empty.
    taken.image = std::move(bytes);
    taken.warnings = warningLines(check);
    return taken;
}

std::vector<std::string> warningLines(const TuneCheck& check) {
    std::vector<std::string> lines;
    for (uint8_t w = 0; w < check.keptWarnings(); ++w) {
        char offset[32];
        std::snprintf(offset, sizeof offset, " at offset 0x%x",
                      static_cast<unsigned>(check.warnings[w].offset));
        lines.push_back(std::string(check.warnings[w].reason) + offset);
    }
    // With 10 warnings found and 8 kept, the last line reads "and 2 more warnings".
    if (check.warningCount > check.keptWarnings()) {
        const unsigned more = static_cast<unsigned>(check.warningCount - check.keptWarnings());
        lines.push_back("and " + std::to_string(more) +
                        (more == 1 ? " more warning" : " more warnings"));
    }
    return lines;
}

Refusal tickRateRefusal(const uint8_t* image, const std::string& name) {
    // The rate as a loaded player reads it from the header, which is what every player plays at.
    TunePlayer player;
    player.load(image, discardWrite, nullptr);
    const Refusal rate = checkTickRate(PlayerView(player).tickRate());
    // A Refusal tests true when it holds one, so a playable rate returns the empty one.
    return rate ? Refusal::because(name + ": " + rate.reason) : Refusal{};
}

Refusal unreadableLog(const std::string& name, const std::string& reason) {
    return Refusal::because(name + ": not a readable register log: " + reason);
}

std::string logOffsetText(size_t offset, bool inflated) {
    char text[64];
    std::snprintf(text, sizeof text, " (offset 0x%zx%s)", offset,
                  inflated ? " of the inflated data" : "");
    return text;
}

TakenLog takeRegisterLog(std::vector<uint8_t> bytes, const std::string& name, bool inflated) {
    TakenLog taken;
    // Only VGM files are gzip'd in practice; a capture or anything else inside is refused.
    if (inflated && logKindOf(bytes.data(), bytes.size()) != LogKind::Vgm) {
        taken.refusal = unreadableLog(name, "gzip'd, but not a VGM file");
        return taken;
    }
    // The bytes are given away here, so the check of their kind has to come first.
    const Refusal refusal = readRegisterLog(std::move(bytes), taken.log);
    if (refusal) {
        taken.refusal =
            unreadableLog(name, refusal.reason + logOffsetText(refusal.offset, inflated));
        // The reworded refusal is made from text alone, so the offset is set again for callers
        // that read it as a number.
        taken.refusal.offset = refusal.offset;
        // A refused read can leave the log half filled; callers get an empty one instead.
        taken.log = RegisterLog();
    }
    return taken;
}
