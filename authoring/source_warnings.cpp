#include "authoring/source_warnings.h"

#include <cstdio>

#include "authoring/pattern_length.h"
#include "authoring/source_syntax.h"

namespace authoring {

namespace {

using syntax::hex2;
using Part = Landmark::Part;

constexpr uint8_t riffParameterBase = 10;  // 1B and 1D name riff r of channel c as 10 r + c

SourcePlace placeOr(SourcePlace place, SourcePlace otherwise) {
    return place.line != 0 ? place : otherwise;
}

std::string riffName(uint8_t identity) {
    return "riff " + std::to_string(identity >> 4) + " of channel " + std::to_string(identity & 15);
}

std::string instrumentRiffName(uint8_t number) {
    return "the riff of instrument " + hex2(number);
}

// What a landmark points at, in the source's terms, and where the source wrote it.
class Located {
  public:
    // Keeps references only, so both arguments must outlive the object; here it is a local in the
    // functions that use it.
    Located(const TuneModel& tune, const Landmark& mark) : tune_(tune), mark_(mark) {}

    // The block kind decides which list `item` indexes: patterns, instruments or riffs. blockName
    // and blockPlace must choose the same way, or a message would name one block and point at
    // another. The indexes are not checked against the lists.
    const Block& block() const {
        switch (mark_.kind) {
            case BlockKind::Pattern:
                return tune_.patterns[mark_.item].block;
            case BlockKind::InstrumentRiff:
                return tune_.instruments[mark_.item].riff;
            case BlockKind::ChannelRiff:
                break;
        }
        return tune_.riffs[mark_.item].block;
    }
    std::string blockName() const {
        switch (mark_.kind) {
            case BlockKind::Pattern:
                return "pattern " + std::to_string(tune_.patterns[mark_.item].number);
            case BlockKind::InstrumentRiff:
                return instrumentRiffName(tune_.instruments[mark_.item].number);
            case BlockKind::ChannelRiff:
                break;
        }
        return riffName(tune_.riffs[mark_.item].identity);
    }
    SourcePlace blockPlace() const {
        switch (mark_.kind) {
            case BlockKind::Pattern:
                return tune_.patterns[mark_.item].place;
            case BlockKind::InstrumentRiff:
                return tune_.instruments[mark_.item].riffPlace;
            case BlockKind::ChannelRiff:
                break;
        }
        return tune_.riffs[mark_.item].place;
    }
    const LineRecord& record() const { return block()[mark_.record]; }
    // Meaningful only for a landmark that points at an entry; for a row landmark, use record.
    const Entry& entry() const { return record().entries[mark_.entry]; }
    SourcePlace recordPlace() const { return placeOr(record().place, blockPlace()); }

  private:
    const TuneModel& tune_;
    const Landmark& mark_;
};

struct Said {
    SourcePlace place;
    std::string message;
};

Said aboutRow(const TuneModel& tune, const Landmark& mark, TuneFinding finding) {
    const Located at(tune, mark);
    const std::string row = "row " + hex2(at.record().line);
    // The other finding that say lets through to this function is worded by the code below.
    if (finding == TuneFinding::JumpHidesEntries) {
        return {at.recordPlace(), at.blockName() + ": " + row +
                                      " is a jump, read in place of the row and never played, so "
                                      "the rest of it never sounds"};
    }
    std::string message = at.blockName() + ": " + row + " and the rows after it never play";
    // Looks for the cause in the record stored just before this one, which may be several rows
    // earlier since empty rows need no record. The first record of a block has none before it,
    // hence the test against 0.
    if (mark.kind == BlockKind::Pattern && mark.record > 0) {
        const LineRecord& before = at.block()[mark.record - 1];
        for (const Entry& entry : before.entries) {
            if (jumpsOut(entry)) {
                message += " (row " + hex2(before.line) + " ends the pattern)";
                // One mention is enough, even if several entries of that row jump.
                break;
            }
        }
    }
    return {at.recordPlace(), message};
}

Said aboutEntry(const TuneModel& tune, const Landmark& mark, TuneFinding finding) {
    const Located at(tune, mark);
    const Entry& entry = at.entry();
    if (finding == TuneFinding::InstrumentUndefined) {
        const std::string number = hex2(entry.instrument);
        return {placeOr(entry.instrumentPlace, at.recordPlace()),
                "instrument " + number + " is not defined (no 'instrument " + number +
                    "' section): notes with it are silent"};
    }
    // The parameter is decimal in its make-up though printed in hex: 17 is 23, so riff 2 of
    // channel 3. The two numbers are then packed as 23 hex, the identity form that riffName takes.
    const uint8_t riff = static_cast<uint8_t>(entry.parameter / riffParameterBase);
    const uint8_t channel = static_cast<uint8_t>(entry.parameter % riffParameterBase);
    return {placeOr(entry.commandPlace, at.recordPlace()),
            hex2(entry.command) + hex2(entry.parameter) + " starts " +
                riffName(static_cast<uint8_t>(riff << 4 | channel)) +
                ", which is not written; the channel's riff stops instead"};
}

Said aboutInstrumentRiff(const TuneModel& tune, const Landmark& mark, TuneFinding finding) {
    const Instrument& instrument = tune.instruments[mark.item];
    const std::string name = instrumentRiffName(instrument.number) + " never plays: ";
    // Falls back to the instrument's own place when its riff has none recorded.
    const SourcePlace place = placeOr(instrument.riffPlace, instrument.place);
    switch (finding) {
        case TuneFinding::InstrumentRiffReplaced:
            return {place,
                    name + "a later 'instrument " + hex2(instrument.number) + "' replaces it"};
        case TuneFinding::InstrumentRiffNoVoice:
            return {place, name + "algorithm 7 has no chip voice"};
        case TuneFinding::InstrumentRiffSpeed0:
            // Points at the riff-speed setting itself where its place is known, since that is the
            // line to edit.
            return {placeOr(instrument.riffSpeedPlace, place), name + "its riff-speed is 0"};
        // Findings without a case of their own get the "no cell that plays" wording, so a new kind
        // of instrument riff finding needs its case above.
        default:
            break;
    }
    return {place, name + "no cell that plays gives instrument " + hex2(instrument.number)};
}

Said aboutBlock(const TuneModel& tune, const Landmark& mark, TuneFinding finding) {
    // say sends only patterns and channel riffs here, so what is not a pattern below indexes the
    // riffs.
    if (mark.part == Part::Pattern) {
        const PatternBlock& pattern = tune.patterns[mark.item];
        const std::string name = "pattern " + std::to_string(pattern.number);
        return {pattern.place, finding == TuneFinding::PatternReplaced
                                   ? name + " never plays: a later '" + name + "' replaces it"
                                   : name + " is played by no order position"};
    }
    const RiffBlock& riff = tune.riffs[mark.item];
    const std::string name = riffName(riff.identity);
    if (finding == TuneFinding::RiffReplaced)
        return {riff.place, name + " never plays: a later one replaces it"};
    // The reverse of the split in aboutEntry: identity 23 gives 2 * 10 + 3 = 23, printed as 17, so
    // the message names 1B17 and 1D17.
    const std::string parameter =
        hex2(static_cast<uint8_t>((riff.identity >> 4) * riffParameterBase + (riff.identity & 15)));
    return {riff.place, name + " is started by no cell that plays (1B" + parameter + " or 1D" +
                            parameter + " starts it)"};
}

Said aboutOrderEntry(const TuneModel& tune, const Landmark& mark, TuneFinding finding) {
    // The list of places may be shorter than the order list; a position past its end gets an empty
    // place instead of a read out of bounds.
    const SourcePlace place =
        mark.item < tune.orderPlaces.size() ? tune.orderPlaces[mark.item] : SourcePlace{};
    const std::string position = "order position " + std::to_string(mark.item);
    if (finding == TuneFinding::OrderPositionUnreached)
        return {place, position + " is never reached"};
    // Drops bit 7 to leave the pattern number: 85 gives pattern 5.
    const unsigned pattern = tune.orders[mark.item] & 0x7Fu;
    return {place, position + " plays pattern " + std::to_string(pattern) +
                       ", which is not written: 64 rows of silence"};
}

// The landmark a finding points at, when the source has one for it: findings about bytes that
// source cannot write (bytes after the lists, instruments numbered past 7F, riffs of channel 0)
// have none.
bool say(const TuneModel& tune, const Landmark& mark, TuneFinding finding, Said& said) {
    switch (mark.part) {
        case Part::Row:
            // Other findings can share an offset with a row. They are turned away so that the
            // caller reports them by offset and not with a message about something else.
            if (finding != TuneFinding::RecordsNeverPlay &&
                finding != TuneFinding::JumpHidesEntries) {
                return false;
            }
            said = aboutRow(tune, mark, finding);
            return true;
        case Part::Entry:
            // The same filter for entries: aboutEntry would word any finding but the first of
            // these two as a missing riff.
            if (finding != TuneFinding::InstrumentUndefined && finding != TuneFinding::RiffMissing)
                return false;
            said = aboutEntry(tune, mark, finding);
            return true;
        case Part::InstrumentRiff:
            said = aboutInstrumentRiff(tune, mark, finding);
            return true;
        case Part::Pattern:
        case Part::ChannelRiff:
            said = aboutBlock(tune, mark, finding);
            return true;
        case Part::OrderEntry:
            said = aboutOrderEntry(tune, mark, finding);
            return true;
        // No message is written for an instrument as a whole, so it ends as false, with `said`
        // left as it was.
        case Part::Instrument:
            break;
    }
    return false;
}

}  // namespace

// Keeps the order of the check's warnings. Each result carries the bare message with its line and
// column, and also the full text in the form "file:12:5: warning: ...".
std::vector<SourceWarning> locateWarnings(const TuneModel& tune, const Landmarks& landmarks,
                                          const TuneCheck& check, const std::string& fileName) {
    std::vector<SourceWarning> warnings;
    for (uint8_t w = 0; w < check.keptWarnings(); ++w) {
        const TuneWarning& found = check.warnings[w];
        const auto mark = landmarks.find(found.offset);
        Said said;
        // The lookup must be tested first, since the end iterator has no landmark to pass on. If
        // either test fails, the check's own reason is used with the image offset, placed at 1:1.
        if (mark == landmarks.end() || !say(tune, mark->second, found.finding, said)) {
            char offset[32];
            std::snprintf(offset, sizeof offset, " at offset 0x%x of the image",
                          static_cast<unsigned>(found.offset));
            said = {{1, 1}, std::string(found.reason) + offset};
        }
        const SourcePlace place = placeOr(said.place, {1, 1});
        warnings.push_back({place.line, place.column, said.message,
                            fileName + ":" + std::to_string(place.line) + ":" +
                                std::to_string(place.column) + ": warning: " + said.message});
    }
    // The check counts more warnings than it keeps when there are too many. With 20 counted and 16
    // kept, the last entry reads "and 4 more warnings".
    if (check.warningCount > check.keptWarnings()) {
        const unsigned more = static_cast<unsigned>(check.warningCount - check.keptWarnings());
        const std::string message =
            "and " + std::to_string(more) + (more == 1 ? " more warning" : " more warnings");
        // Line and column 0 show that this entry belongs to no place, and its text gives the file
        // name alone.
        warnings.push_back({0, 0, message, fileName + ": warning: " + message});
    }
    return warnings;
}

}  // namespace authoring
