/*
 * Converts between chip register images and instrument records, one function for each direction,
 * appending to `dropped` a note of what the target cannot hold. recordOf switches on the patch's
 * kind, fills operators, feedback and algorithm, and hands the two-channel kinds to fourOpRecord
 * and doubleVoiceRecord. patchOf first notes the record fields that have no place in a patch, then
 * picks a shape by algorithm and by the room the format has, falling back to the second half as a
 * 2-op voice. The directions mirror each other, so a change to operator order, feedback nibbles or
 * detune sign in one needs the same change in the other.
 */
#include "banks/patch_mapping.h"

#include <algorithm>

#include "authoring/source_syntax.h"
#include "banks/formats/byte_fields.h"
#include "player/tune_image.h"

namespace banks {

namespace {

// Our operator numbers: 0, 1 the carrier and modulator of the second half; 2, 3 those of the
// first half.
constexpr size_t secondCarrier = 0;
constexpr size_t secondModulator = 1;
constexpr size_t firstCarrier = 2;
constexpr size_t firstModulator = 3;

// Our detune: the halves pulled apart by at most this many F-number steps.
constexpr int widestDetune = 15;
// recordOf gives each record this volume, and reportRecordFields notes any other, so a voice read
// from a bank can be written back without a volume note.
constexpr uint8_t fullVolume = 64;

// The mask keeps the result in 0..7 whatever bits 7..4 hold: a channel image of 0x3B gives
// feedback 5, and connectionOf gives 1.
uint8_t feedbackOf(const TwoOpVoice& voice) {
    return static_cast<uint8_t>((voice.channel >> 1) & 7);
}
uint8_t connectionOf(const TwoOpVoice& voice) {
    return voice.channel & 1;
}

// The record takes feedback and connection from the channel image, so the top four bits would
// vanish unnoticed without this; 0x3B is reported as 0x30 in hexByte's form.
void reportOutputBits(const TwoOpVoice& voice, const char* field,
                      std::vector<std::string>& dropped) {
    if ((voice.channel & 0xF0) != 0) {
        dropped.push_back(std::string(field) + "=" + hexByte(voice.channel & 0xF0));
    }
}

// Mind the argument order: the second half comes first and lands in the low nibble. Feedback 5 for
// the second half and 2 for the first give 0x25. The whole byte is replaced, so a later call
// overrides an earlier one.
void setFeedback(authoring::Instrument& record, uint8_t secondHalf, uint8_t firstHalf) {
    record.feedback = static_cast<uint8_t>(firstHalf << 4 | secondHalf);
}

// Replaces the algorithm bits alone, leaving the panning bits of the same byte as they were. The
// algorithm is not masked, so it must fit the field.
void setAlgorithm(authoring::Instrument& record, uint8_t algorithm) {
    record.voice =
        static_cast<uint8_t>((record.voice & ~tune_image::voiceAlgorithmMask) | algorithm);
}

// Builds a channel image with bits 7..4 clear. Record feedback is a nibble but the chip field has
// three bits, so 12 becomes 4; reportRecordFields has already noted such a loss.
TwoOpVoice voiceOf(const OperatorImage& modulator, const OperatorImage& carrier, uint8_t feedback,
                   uint8_t connection) {
    TwoOpVoice voice;
    voice.modulator = modulator;
    voice.carrier = carrier;
    voice.channel = static_cast<uint8_t>((feedback & 7) << 1 | (connection & 1));
    return voice;
}

bool isZero(const OperatorImage& image) {
    return allZero(image.data(), image.size());
}

// to_string supplies the minus sign itself; zero gets no sign.
std::string signedText(int value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

void fourOpRecord(const OplPatch& patch, authoring::Instrument& record,
                  std::vector<std::string>& dropped) {
    record.operators[firstModulator] = patch.first.modulator;
    record.operators[firstCarrier] = patch.first.carrier;
    record.operators[secondModulator] = patch.second.modulator;
    record.operators[secondCarrier] = patch.second.carrier;
    const uint8_t lower = connectionOf(patch.first);
    const uint8_t upper = connectionOf(patch.second);
    setFeedback(record, feedbackOf(patch.second), feedbackOf(patch.first));
    // The connection bits of channels n and n + 3 decide: 0,0 is algorithm 2, 1,0 is 3, 0,1 is 4
    // and 1,1 is 6. Except for 0,1, the feedback pair set just above stands.
    if (lower == 0 && upper == 0) {
        setAlgorithm(record, 2);
    } else if (lower == 1 && upper == 0) {
        setAlgorithm(record, 3);
    } else if (lower == 0) {
        // Two FM pairs at one pitch. Off the 4-op pairing the second half's feedback would be
        // heard, which on the chip it is not: it is left at 0.
        setAlgorithm(record, 4);
        setFeedback(record, 0, feedbackOf(patch.first));
        if (feedbackOf(patch.second) != 0) {
            dropped.push_back("feedback of operators 3-4=" +
                              std::to_string(feedbackOf(patch.second)) + " (unheard in 4-op)");
        }
    } else {
        setAlgorithm(record, 6);
        dropped.push_back("4-op arrangement 1,1 not representable (read as algorithm 6)");
    }
}

void doubleVoiceRecord(const OplPatch& patch, authoring::Instrument& record,
                       std::vector<std::string>& dropped) {
    const uint8_t one = connectionOf(patch.first);
    const uint8_t two = connectionOf(patch.second);
    // Algorithm 5 has its FM pair on the second half: an additive voice 1 with an FM voice 2
    // changes places.
    const bool swapped = one == 1 && two == 0;
    // As in fourOpRecord, `upper` is what goes to the second half (operators 1-2) and `lower` what
    // goes to the first. After a swap, patchOf gives the voices back in exchanged order, the FM
    // one as voice 1.
    const TwoOpVoice& upper = swapped ? patch.second : patch.first;
    const TwoOpVoice& lower = swapped ? patch.first : patch.second;
    record.operators[secondModulator] = upper.modulator;
    record.operators[secondCarrier] = upper.carrier;
    record.operators[firstModulator] = lower.modulator;
    record.operators[firstCarrier] = lower.carrier;
    setFeedback(record, feedbackOf(upper), feedbackOf(lower));
    // Equal connections give 6 when both are additive and 4 when both are FM; unequal ones give 5,
    // which the swap above has made fit.
    setAlgorithm(record, one == two ? (one == 1 ? 6 : 4) : 5);
    // Our detune puts the first half below the second; how far the first half's voice sounds
    // above the other's:
    const int lowerAbove = swapped ? -patch.secondVoiceSteps : patch.secondVoiceSteps;
    // The clamp keeps the spread within the high nibble of detune; the low nibble, the riff speed,
    // stays 0.
    const int spread = std::min(lowerAbove < 0 ? -lowerAbove : lowerAbove, widestDetune);
    record.detune = static_cast<uint8_t>(spread << 4);
    // Detune has no sign, so only a first half below the second by at most 15 steps is exact.
    // Unswapped, -6 steps becomes detune 6 with no note, +6 also becomes 6 but is reported, and
    // -20 is reported as detune 15.
    if (lowerAbove > 0 || -lowerAbove > widestDetune) {
        dropped.push_back("voice 2 pitch=" + signedText(patch.secondVoiceSteps) +
                          " steps (as detune " + std::to_string(spread) + ")");
    }
}

// The voice of a record that a format cannot store whole: the second half's pair.
OplPatch secondHalfOnly(const authoring::Instrument& record, uint8_t connection,
                        std::vector<std::string>& dropped) {
    // The kind stays at its default, TwoOp. The caller passes the connection that the second half
    // has under the record's algorithm.
    OplPatch patch;
    patch.first = voiceOf(record.operators[secondModulator], record.operators[secondCarrier],
                          record.feedback & 15, connection);
    dropped.push_back("operators 3-4 (algorithm " + std::to_string(record.algorithm()) +
                      " needs more than one 2-op voice)");
    return patch;
}

// Notes what is lost whichever shape patchOf picks. Detune is left to patchOf, since a double
// voice can hold it.
void reportRecordFields(const authoring::Instrument& record, std::vector<std::string>& dropped) {
    const uint8_t second = (record.voice >> tune_image::voiceSecondPanningShift) & 3;
    const uint8_t first = (record.voice >> tune_image::voiceFirstPanningShift) & 3;
    if (second != 0 || first != 0) {
        dropped.push_back(std::string("panning=") + authoring::syntax::panningName(second) + " " +
                          authoring::syntax::panningName(first));
    }
    if (record.hasRiff) {
        dropped.push_back("instrument riff");
    }
    // With no voice, the remaining checks do not apply; patchOf reports the opaque bytes of such a
    // record itself.
    if (record.algorithm() == tune_image::noVoiceAlgorithm) {
        return;
    }
    if (record.volume != fullVolume) {
        dropped.push_back("volume=" + std::to_string(record.volume));
    }
    if ((record.detune & 15) != 0) {
        dropped.push_back("riff-speed=" + std::to_string(record.detune & 15));
    }
    // Half 0 is the low nibble, operators 1-2. A nibble reaches 15 but the register field stops at
    // 7, so 12 is reported as kept as 4.
    for (int half = 0; half < 2; ++half) {
        const unsigned feedback = half == 0 ? record.feedback & 15u : record.feedback >> 4u;
        if (feedback > 7) {
            dropped.push_back(std::string("feedback of operators ") + (half == 0 ? "1-2" : "3-4") +
                              "=" + std::to_string(feedback) + " (kept as " +
                              std::to_string(feedback & 7) + ")");
        }
    }
}

}  // namespace

bool TwoOpVoice::isZero() const {
    // The qualifier is needed because the member isZero hides the free function of that name. Bits
    // 7..4 of the channel image count too, so 0x30 there alone makes the voice nonzero.
    return banks::isZero(modulator) && banks::isZero(carrier) && channel == 0;
}

authoring::Instrument recordOf(const OplPatch& patch, std::vector<std::string>& dropped) {
    authoring::Instrument record;
    record.volume = fullVolume;
    switch (patch.kind) {
        case VoiceKind::TwoOp:
            record.operators[secondModulator] = patch.first.modulator;
            record.operators[secondCarrier] = patch.first.carrier;
            setFeedback(record, feedbackOf(patch.first), 0);
            // The connection bit is itself the algorithm number here: 0 for FM, 1 for additive.
            setAlgorithm(record, connectionOf(patch.first));
            reportOutputBits(patch.first, "0xC0 bits 7..4", dropped);
            break;
        case VoiceKind::FourOp:
            fourOpRecord(patch, record, dropped);
            reportOutputBits(patch.first, "0xC0 bits 7..4", dropped);
            reportOutputBits(patch.second, "second 0xC0 bits 7..4", dropped);
            break;
        case VoiceKind::DoubleVoice:
            doubleVoiceRecord(patch, record, dropped);
            reportOutputBits(patch.first, "0xC0 bits 7..4", dropped);
            reportOutputBits(patch.second, "second 0xC0 bits 7..4", dropped);
            break;
        case VoiceKind::Blank:
            setAlgorithm(record, tune_image::noVoiceAlgorithm);
            // Stray bits 7..4 of either channel image are caught by this test as well, so a blank
            // needs no reportOutputBits call.
            if (!patch.first.isZero() || !patch.second.isZero()) {
                dropped.push_back("operator data of a blank instrument");
            }
            break;
    }
    return record;
}

OplPatch patchOf(const authoring::Instrument& record, VoiceRoom room,
                 std::vector<std::string>& dropped) {
    reportRecordFields(record, dropped);
    const auto& op = record.operators;
    const uint8_t fb0 = record.feedback & 15;
    const uint8_t fb1 = static_cast<uint8_t>(record.feedback >> 4);
    const int detune = record.detune >> 4;
    const uint8_t algorithm = record.algorithm();
    OplPatch patch;
    // To be called on each path that plays a voice without storing detune; the double voice at the
    // end stores it and so skips this.
    const auto reportDetune = [&] {
        if (detune != 0) {
            dropped.push_back("detune=" + std::to_string(detune));
        }
    };
    switch (algorithm) {
        case 0:
        case 1:
            patch.first = voiceOf(op[secondModulator], op[secondCarrier], fb0, algorithm);
            // Algorithms 0 and 1 use the second half alone, yet data left in the first half is
            // still reported, as the patch has no place for it.
            if (!isZero(op[firstModulator]) || !isZero(op[firstCarrier]) || fb1 != 0) {
                dropped.push_back("unused operators 3-4");
            }
            reportDetune();
            return patch;
        case 2:
        case 3:
            if (!room.fourOp) {
                reportDetune();
                // Under both algorithms 2 and 3 the second half has connection 0; they differ in
                // the first half's connection.
                return secondHalfOnly(record, 0, dropped);
            }
            patch.kind = VoiceKind::FourOp;
            patch.first = voiceOf(op[firstModulator], op[firstCarrier], fb1, algorithm == 3);
            patch.second = voiceOf(op[secondModulator], op[secondCarrier], fb0, 0);
            reportDetune();
            return patch;
        case 4:
            // Two FM pairs at one pitch with no feedback on the second are a 4-op voice; with
            // either, the pair of voices says more where a format has it.
            if (room.fourOp && (!room.doubleVoice || (fb0 == 0 && detune == 0))) {
                patch.kind = VoiceKind::FourOp;
                patch.first = voiceOf(op[firstModulator], op[firstCarrier], fb1, 0);
                // Connection 1 on this channel, with 0 on the other, is what fourOpRecord reads
                // back as algorithm 4. Feedback is written as 0 to match its reading too.
                patch.second = voiceOf(op[secondModulator], op[secondCarrier], 0, 1);
                if (fb0 != 0) {
                    dropped.push_back("feedback of operators 1-2=" + std::to_string(fb0));
                }
                reportDetune();
                return patch;
            }
            break;
        // An FM pair beside an additive pair has no 4-op arrangement here, so even a format with
        // 4-op room but no double voices gets just the second half.
        case 5:
            break;
        case 6:
            // Double voices are preferred where the format has them. The 1,1 arrangement is read
            // back as algorithm 6, and both directions add a note.
            if (!room.doubleVoice && room.fourOp) {
                patch.kind = VoiceKind::FourOp;
                patch.first = voiceOf(op[firstModulator], op[firstCarrier], fb1, 1);
                patch.second = voiceOf(op[secondModulator], op[secondCarrier], fb0, 1);
                dropped.push_back("algorithm 6 (written as 4-op arrangement 1,1)");
                reportDetune();
                return patch;
            }
            break;
        default:
            // Without room for a blank, the patch stays a default TwoOp whose register images are
            // all zero.
            if (room.blank) {
                patch.kind = VoiceKind::Blank;
            } else {
                dropped.push_back("no chip voice (algorithm 7; written as a silent 2-op voice)");
            }
            if (!allZero(record.opaque.data(), record.opaque.size())) {
                dropped.push_back("opaque bytes of algorithm 7");
            }
            return patch;
    }
    // Algorithms 4..6 as two voices, or what of them a 2-op format holds.
    if (!room.doubleVoice) {
        reportDetune();
        return secondHalfOnly(record, algorithm == 6 ? 1 : 0, dropped);
    }
    patch.kind = VoiceKind::DoubleVoice;
    // The connections for voices 1 and 2 are 0,0 for algorithm 4, 0,1 for 5 and 1,1 for 6, undoing
    // the choice made in doubleVoiceRecord.
    patch.first = voiceOf(op[secondModulator], op[secondCarrier], fb0, algorithm == 6);
    patch.second = voiceOf(op[firstModulator], op[firstCarrier], fb1, algorithm >= 5);
    // Detune lowers the first half, which is voice 2 here: detune 6 gives -6 steps, which
    // doubleVoiceRecord turns back into 6 without a note.
    patch.secondVoiceSteps = -detune;
    return patch;
}

}  // namespace banks
