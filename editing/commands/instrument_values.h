// An instrument's fields as its section in the text gives them, read by the compiler itself, so
// that what the instrument panel shows is what builds.
#ifndef FMTUNE_EDITING_COMMANDS_INSTRUMENT_VALUES_H
#define FMTUNE_EDITING_COMMANDS_INSTRUMENT_VALUES_H

#include <cstdint>
#include <string>

#include "authoring/tune_model.h"
#include "editing/commands/edit_commands.h"
#include "editing/text/source_outline.h"
#include "outcome/refusal.h"

namespace editing {

struct InstrumentRead {
    bool written = false;
    authoring::Instrument instrument;  // its record, when it reads
    Refusal refusal;                   // the first fault of its section, at its place in the text
};

// The last section of that number, which is the record the player ends up with for the fields
// it gives.
InstrumentRead readInstrument(const SourceOutline& outline, const std::string& text,
                              uint8_t number);

// A field's value in a record, and the most it can be.
unsigned fieldValue(const authoring::Instrument& instrument, InstrumentField field, uint8_t op);
unsigned fieldLimit(InstrumentField field);
// How the panel names a field: "algorithm", "attack".
const char* fieldName(InstrumentField field);
bool isOperatorField(InstrumentField field);

// The fields the chip takes as an attenuation, 0 loudest (an operator's level 0..63, its sustain
// level 0..15), are shown and typed as a musician means a level: louder up, the most the field
// holds at its loudest; the text keeps the chip's value.
bool isAttenuation(InstrumentField field);
// A field's value as the panel shows and takes it, from the value the text holds, and back; the
// same value for fields that are not attenuations.
unsigned shownValue(InstrumentField field, unsigned stored);
unsigned storedValue(InstrumentField field, unsigned shown);

}  // namespace editing

#endif
