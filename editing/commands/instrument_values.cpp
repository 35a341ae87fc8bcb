/*
 * Reads one instrument out of the tune's text and turns its record into the numbers a panel shows,
 * and back. readInstrument gives the compiler's parser the section alone, so a fault elsewhere in
 * the text does not matter. fieldValue then unpacks a field from the record's packed bytes, and
 * fieldLimit gives the ceiling that shownValue needs to turn an attenuation round. The functions
 * share no state, but fieldName and isOperatorField depend on the order of InstrumentField's
 * values.
 */
#include "editing/commands/instrument_values.h"

#include <algorithm>

#include "authoring/source_parser.h"
#include "editing/text/section_text.h"

namespace editing {

InstrumentRead readInstrument(const SourceOutline& outline, const std::string& text,
                              uint8_t number) {
    InstrumentRead read;
    const Section* section = outline.instrument(number);
    if (section == nullptr) {
        return read;
    }
    read.written = true;
    // The slice stops before the section's riff: with riffLine at index 20 the last line taken is
    // 19, so a fault in the riff does not keep the fields from reading.
    const size_t last =
        section->riffLine != noLine ? section->riffLine - 1 : lastContentLine(outline, *section);
    const OutlineLine& first = outline.lines()[section->headerLine];
    const size_t end = outline.lines()[last].end;
    const authoring::ParsedSource parsed =
        authoring::parseSource(text.substr(first.start, end - first.start));
    if (parsed.refusal) {
        const int line = parsed.refusal.line + static_cast<int>(section->headerLine);
        read.refusal = Refusal::atPlace(line, parsed.refusal.column, parsed.refusal.reason);
    } else if (!parsed.tune.instruments.empty()) {
        read.instrument = parsed.tune.instruments.back();
    }
    return read;
}

bool isOperatorField(InstrumentField field) {
    return field >= InstrumentField::Tremolo;
}

unsigned fieldValue(const authoring::Instrument& instrument, InstrumentField field, uint8_t op) {
    // op runs 1..4; the mask wraps other numbers into the four operators, so 5 reads the first and
    // 0 the last.
    const auto& bytes = instrument.operators[static_cast<size_t>((op - 1) & 3)];
    switch (field) {
        case InstrumentField::Algorithm:
            return instrument.algorithm();
        case InstrumentField::Panning12:
            return (instrument.voice >> 3) & 3u;
        case InstrumentField::Panning34:
            return (instrument.voice >> 5) & 3u;
        case InstrumentField::Feedback12:
            return instrument.feedback & 15u;
        case InstrumentField::Feedback34:
            return instrument.feedback >> 4u;
        case InstrumentField::Detune:
            return instrument.detune >> 4u;
        case InstrumentField::RiffSpeed:
            return instrument.detune & 15u;
        case InstrumentField::Volume:
            return instrument.volume;
        case InstrumentField::Tremolo:
            // A first byte of A3 gives tremolo 1, vibrato 0, sustained 1, key scale rate 0 and
            // multiplier 3.
            return (bytes[0] >> 7) & 1u;
        case InstrumentField::Vibrato:
            return (bytes[0] >> 6) & 1u;
        case InstrumentField::Sustained:
            return (bytes[0] >> 5) & 1u;
        case InstrumentField::KeyScaleRate:
            return (bytes[0] >> 4) & 1u;
        case InstrumentField::Multiplier:
            return bytes[0] & 15u;
        case InstrumentField::KeyScaleLevel:
            return bytes[1] >> 6u;
        case InstrumentField::Level:
            return bytes[1] & 63u;
        case InstrumentField::Attack:
            return bytes[2] >> 4u;
        case InstrumentField::Decay:
            return bytes[2] & 15u;
        case InstrumentField::SustainLevel:
            return bytes[3] >> 4u;
        case InstrumentField::Release:
            return bytes[3] & 15u;
        case InstrumentField::Wave:
            return bytes[4];
    }
    return 0;
}

unsigned fieldLimit(InstrumentField field) {
    switch (field) {
        case InstrumentField::Algorithm:
            return 7;
        case InstrumentField::Panning12:
        case InstrumentField::Panning34:
        case InstrumentField::KeyScaleLevel:
            return 3;
        case InstrumentField::Volume:
        case InstrumentField::Wave:
            return 255;
        case InstrumentField::Tremolo:
        case InstrumentField::Vibrato:
        case InstrumentField::Sustained:
        case InstrumentField::KeyScaleRate:
            return 1;
        case InstrumentField::Level:
            return 63;
        default:
            return 15;
    }
}

const char* fieldName(InstrumentField field) {
    // In the enum's order, since the field's number is the index.
    static const char* const names[] = {
        "algorithm", "panning 1-2",    "panning 3-4", "feedback 1-2",    "feedback 3-4",
        "detune",    "riff-speed",     "volume",      "tremolo",         "vibrato",
        "sustained", "key scale rate", "multiplier",  "key scale level", "level",
        "attack",    "decay",          "sustain",     "release",         "wave"};
    return names[static_cast<size_t>(field)];
}

bool isAttenuation(InstrumentField field) {
    return field == InstrumentField::Level || field == InstrumentField::SustainLevel;
}

unsigned shownValue(InstrumentField field, unsigned stored) {
    const unsigned limit = fieldLimit(field);
    // The cap keeps the unsigned subtraction from wrapping when the number is above the limit. A
    // level of 10 shows as 63 - 10 = 53, and storedValue turns 53 back into 10.
    return isAttenuation(field) ? limit - std::min(stored, limit) : stored;
}

unsigned storedValue(InstrumentField field, unsigned shown) {
    return shownValue(field, shown);  // the same turn, either way
}

}  // namespace editing
