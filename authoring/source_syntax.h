// The spellings that the tune source and the dumper share: note names, cell fields, panning
// names, operator flag letters and quoted byte strings. Each spelling has one reader and one
// writer here, so the compiler and the dumper cannot drift apart.
#ifndef FMTUNE_AUTHORING_SOURCE_SYNTAX_H
#define FMTUNE_AUTHORING_SOURCE_SYNTAX_H

#include <cstdint>
#include <optional>
#include <string>

#include "authoring/tune_model.h"

namespace authoring::syntax {

constexpr char commentMark = ';';
constexpr const char* emptyNote = "...";
constexpr const char* keyOffNote = "===";
constexpr const char* emptyInstrument = "..";
constexpr const char* reuseInstrument = "++";
constexpr const char* emptyCommand = "....";
constexpr char openLastBitMark = '~';        // a channel riff entry whose last-entry bit is clear
constexpr const char* channelPrefix = "ch";  // a pattern list entry's channel, ch1..ch9
// The header's description holds the title, then this, then the author.
constexpr uint8_t creditsSeparator = '\n';

// Grid columns per block kind: nine channels, five operator selectors, one riff column.
int gridColumns(BlockKind kind);

// The note field of a cell: "C-4" style names for notes 1..12 (sounding pitch, so note 12 of
// octave block 3 is C-4), "===" for a plain key off, "%HH" for any other value 00..7F.
// Bit 7 of the note byte is not part of the note field.
std::string noteText(uint8_t noteValue);
std::optional<uint8_t> parseNote(const std::string& text);

// 0..15 for a hex digit of either case, else -1.
int hexDigit(char c);

// Two hex digits, upper case.
std::string hex2(uint8_t value);
std::optional<uint8_t> parseHex2(const std::string& text);
std::optional<uint16_t> parseHex4(const std::string& text);
// A decimal number without sign or leading junk, at most `limit`.
std::optional<uint32_t> parseDecimal(const std::string& text, uint32_t limit);

// Panning values 0..3: both, right (output B only), left (output A only), none.
const char* panningName(uint8_t value);
std::optional<uint8_t> parsePanning(const std::string& text);

// Operator byte 0 flags, as four letters T V S K or dots: tremolo, vibrato, sustain, key scale
// rate (bits 7..4).
std::string operatorFlagsText(uint8_t flags);
std::optional<uint8_t> parseOperatorFlags(const std::string& text);

// A double-quoted string of bytes: printable ASCII stands for itself, \" \\ and \xHH escape.
std::string quote(const Bytes& bytes);

}  // namespace authoring::syntax

#endif
