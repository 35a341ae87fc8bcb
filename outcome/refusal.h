// The one way fmtune says no, in every room that has strings: why, as a line a user reads, and
// where in the input, when that is known. An empty reason is no refusal, so a function that may
// refuse returns one of these, and a result that carries more holds one named `refusal`. Nothing
// throws: a refusal travels as a value. The player core, which has no strings, keeps its own
// verdict (TuneCheck), and the intake words it as a Refusal.
#ifndef FMTUNE_OUTCOME_REFUSAL_H
#define FMTUNE_OUTCOME_REFUSAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

struct Refusal {
    static constexpr size_t noOffset = SIZE_MAX;

    std::string reason;
    size_t offset = noOffset;  // a byte of the input
    int line = 0;              // a place in source text, from 1; 0 when none
    int column = 0;

    bool refused() const { return !reason.empty(); }
    explicit operator bool() const { return refused(); }
    bool hasOffset() const { return offset != noOffset; }

    static Refusal because(std::string why) {
        Refusal refusal;
        refusal.reason = std::move(why);
        return refusal;
    }
    static Refusal at(size_t where, std::string why) {
        Refusal refusal = because(std::move(why));
        refusal.offset = where;
        return refusal;
    }
    static Refusal atPlace(int atLine, int atColumn, std::string why) {
        Refusal refusal = because(std::move(why));
        refusal.line = atLine;
        refusal.column = atColumn;
        return refusal;
    }
};

#endif
