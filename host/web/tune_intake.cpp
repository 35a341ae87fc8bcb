#include "host/web/tune_intake.h"

#include <cstdio>
#include <cstring>

#include "authoring/tune_authoring.h"
#include "host/web/play_engine.h"
#include "player/player_view.h"
#include "player/tune_check.h"
#include "player/tune_player.h"

namespace {

// The first bytes of the register logs a reader may later be added for: VGM, gzip (VGZ) and DRO.
bool isRegisterLog(const uint8_t* bytes, size_t size) {
    if (size >= 4 && std::memcmp(bytes, "Vgm ", 4) == 0) {
        return true;
    }
    if (size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
        return true;
    }
    return size >= 8 && std::memcmp(bytes, "DBRAWOPL", 8) == 0;
}

// Source is text: tabs, line ends and printable bytes only (UTF-8 in strings and comments is
// fine). Every tune image holds control bytes in its header and blocks, so a corrupt image is
// still taken as an image and gets the check's reason rather than a parser's.
bool looksLikeText(const uint8_t* bytes, size_t size) {
    if (size == 0) {
        return false;
    }
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F) {
            return false;
        }
    }
    return true;
}

void discardWrite(void*, uint16_t, uint8_t) {}

std::string checkedImage(std::vector<uint8_t> bytes, const std::string& name, Intake& intake) {
    const TuneCheck check = checkTuneImage(bytes.data(), bytes.size());
    if (!check.accepted) {
        char offset[32];
        std::snprintf(offset, sizeof offset, " (offset 0x%x)", static_cast<unsigned>(check.offset));
        return name + ": not a playable tune: " + check.reason + offset;
    }
    // A well-formed tune can still have no tick rate; the players refuse it with this line.
    TunePlayer player;
    player.load(bytes.data(), discardWrite, nullptr);
    const TickRateVerdict rate = checkTickRate(PlayerView(player).tickRate());
    if (!rate.playable) {
        return name + ": " + rate.reason;
    }
    intake.image = std::move(bytes);
    return std::string();
}

}  // namespace

IntakeKind sniffKind(const uint8_t* bytes, size_t size) {
    if (isRegisterLog(bytes, size)) {
        return IntakeKind::RegisterLog;
    }
    return looksLikeText(bytes, size) ? IntakeKind::TuneSource : IntakeKind::TuneImage;
}

Intake takeFile(const uint8_t* bytes, size_t size, const std::string& name) {
    Intake intake;
    intake.kind = sniffKind(bytes, size);
    switch (intake.kind) {
        case IntakeKind::RegisterLog:
            intake.error = name + ": register logs cannot be played here yet";
            break;
        case IntakeKind::TuneSource: {
            const std::string text(reinterpret_cast<const char*>(bytes), size);
            authoring::BuildResult built = authoring::buildTune(text, name);
            if (!built.ok) {
                intake.error = built.error;
                break;
            }
            intake.error = checkedImage(std::move(built.image), name, intake);
            break;
        }
        case IntakeKind::TuneImage:
            intake.error = checkedImage(std::vector<uint8_t>(bytes, bytes + size), name, intake);
            break;
    }
    return intake;
}
