// Slots modulated by their own last two outputs must go frame after frame, and each frame waits
// on the one before through two table reads. So they go side by side, a slot a lane, up to eight
// lanes a group and up to three groups at once: the modulation of a group's slots (a multiply
// whose high half is the shift) and their phases from the accumulators in lanes, the table reads
// lane by lane, each group's and each slot's wait filled with the others' work. Levels come as a
// row of eight per frame, or as one row of eight that the slots' level steps move; the
// outputs go out as a row of eight per frame and are turned into each slot's own row eight frames
// at a time.
#include <algorithm>
#include <cstring>

#include "synth/opl3_envelope.h"
#include "synth/opl3_lanes.h"
#include "synth/opl3_operator.h"

namespace synth {

namespace {

constexpr unsigned pieceFrames = 64;  // frames of the lanes' rows of eight held at a time

// WebAssembly's lanes are taken apart and put together again at a cost the table reads of one
// group do not repay (a tune's slots render 15 % faster without them there, measured); its
// self-modulated slots go into lanes only two groups at a time.
#if defined(__wasm__)
constexpr unsigned fewestLanes = 9;
#else
constexpr unsigned fewestLanes = 1;
#endif
constexpr unsigned maxGroups = (opl3::channelCount + lanes - 1) / lanes;

struct FeedbackLanes {
    Lanes previous;    // each slot's output before its last
    Lanes current;     // its last output
    Lanes scale;       // 2^(feedback + 7): the product's high half is the sum >> (9 - feedback)
    Lanes wave;        // where the slot's waveform starts in the table of all eight
    Lanes phase;       // this frame's phases
    Accumulators low;  // the next frame's accumulators, lanes 0-3 and 4-7
    Accumulators high;
    Accumulators lowStep;
    Accumulators highStep;
    uint32_t* level;  // eight levels, then the next frame's `levelStep` entries on
    unsigned levelStep;
    // Where a slot's level steps up (levels not a row): by frame of the segment, the next one's
    // frame apart (past any segment when there is none left).
    const struct LevelStep* step;
    unsigned nextStep;
};

struct LevelStep {
    uint16_t frame;
    uint16_t lane;
};

inline Lanes phasesOfLanes(Accumulators low, Accumulators high) {
    const Accumulators lowPhases = (low >> 9) & 0x3FF;
    const Accumulators highPhases = (high >> 9) & 0x3FF;
    Sums first;
    Sums second;
    std::memcpy(&first, &lowPhases, sizeof first);
    std::memcpy(&second, &highPhases, sizeof second);
    return narrowClipped(first, second);
}

// n frames (up to pieceFrames) of `groups` groups of `count` lanes from frame `from` of the
// segment, the outputs of group g's frame from + f at out[g][f].
template <unsigned groups, unsigned count>
void runLanes(const Tables& t, FeedbackLanes* group, unsigned from, unsigned n,
              Lanes (*out)[pieceFrames]) {
    const uint16_t* waves = &t.wave[0][0];
    const int16_t* output = t.output;
    // The phases first, each group's frames in a row of eight, so that only the outputs and
    // each group's constants are held through the frames.
    Lanes phases[groups][pieceFrames];
    for (unsigned g = 0; g < groups; ++g) {
        FeedbackLanes& x = group[g];
        for (unsigned f = 0; f < n; ++f) {
            phases[g][f] = x.phase;
            x.phase = phasesOfLanes(x.low, x.high);
            x.low += x.lowStep;
            x.high += x.highStep;
        }
    }
    Lanes previous[groups];
    Lanes current[groups];
    uint32_t* level[groups];
    for (unsigned g = 0; g < groups; ++g) {
        previous[g] = group[g].previous;
        current[g] = group[g].current;
        level[g] = group[g].level;
    }
    for (unsigned f = 0; f < n; ++f) {
#pragma GCC unroll 3
        for (unsigned g = 0; g < groups; ++g) {
            FeedbackLanes& x = group[g];
            if (x.nextStep == from + f) {
                for (; x.step->frame == from + f; ++x.step) {
                    level[g][x.step->lane] += 8;
                }
                x.nextStep = x.step->frame;
            }
            const Lanes modulation = multiplyHigh(previous[g] + current[g], x.scale);
            const Lanes at = ((phases[g][f] + modulation) & 0x3FF) + x.wave;
            Lanes next = current[g];
#pragma GCC unroll 8
            for (unsigned k = 0; k < count; ++k) {
                next[k] = output[uint32_t{waves[static_cast<uint16_t>(at[k])]} + level[g][k]];
            }
            out[g][f] = next;
            previous[g] = current[g];
            current[g] = next;
            level[g] += x.levelStep;
        }
    }
    for (unsigned g = 0; g < groups; ++g) {
        group[g].previous = previous[g];
        group[g].current = current[g];
        group[g].level = level[g];
    }
}

using LaneRun = void (*)(const Tables&, FeedbackLanes*, unsigned, unsigned, Lanes (*)[pieceFrames]);
// By groups and lanes a group; two groups hold more than eight slots, three more than sixteen.
constexpr LaneRun laneRuns[maxGroups + 1][lanes + 1] = {
    {},
    {nullptr, runLanes<1, 1>, runLanes<1, 2>, runLanes<1, 3>, runLanes<1, 4>, runLanes<1, 5>,
     runLanes<1, 6>, runLanes<1, 7>, runLanes<1, 8>},
    {nullptr, nullptr, nullptr, nullptr, nullptr, runLanes<2, 5>, runLanes<2, 6>, runLanes<2, 7>,
     runLanes<2, 8>},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, runLanes<3, 6>, runLanes<3, 7>,
     runLanes<3, 8>},
};

// A few frames (as writes one at a time leave between them), where the lanes' set-up would cost
// more than the frames: each frame of every slot in turn, straight into its row.
void feedbackFrames(const Tables& t, const FeedbackSlot* slots, unsigned count, unsigned n) {
    struct Lane {
        int16_t* out;
        const uint16_t* wave;
        uint32_t accumulator;
        uint32_t start;
        uint32_t increment;
        int32_t scale;
        int32_t previous;
        int32_t current;
        uint32_t level;
        unsigned taken;  // level steps passed
        const SlotChunk* chunk;
    } lanes[opl3::channelCount];
    for (unsigned k = 0; k < count; ++k) {
        const FeedbackSlot& slot = slots[k];
        const SlotChunk& chunk = *slot.chunk;
        lanes[k] = Lane{slot.out,
                        t.wave[slot.waveform],
                        chunk.accumulator,
                        chunk.start,
                        chunk.increment,
                        int32_t{1} << slot.feedback,
                        slot.beforeLast,
                        slot.lastOut,
                        chunk.firstLevel,
                        0,
                        &chunk};
    }
    for (unsigned f = 0; f < n; ++f) {
        for (unsigned k = 0; k < count; ++k) {
            Lane& l = lanes[k];
            const SlotChunk& chunk = *l.chunk;
            if (chunk.level != nullptr) {
                l.level = chunk.level[f];
            } else {
                for (; l.taken < chunk.steps && chunk.stepFrames[l.taken] <= f; ++l.taken) {
                    l.level += 8;
                }
            }
            const uint32_t level = l.level;
            const int32_t modulation = ((l.previous + l.current) * l.scale) >> 9;
            const uint32_t a = f == 0 ? l.accumulator : l.start + f * l.increment;
            l.previous = l.current;
            l.current =
                t.output[l.wave[((a >> 9) + static_cast<uint32_t>(modulation)) & 0x3FF] + level];
            l.out[f] = static_cast<int16_t>(l.current);
        }
    }
}

// One or two slots, which lanes would mostly leave empty: each slot's state in registers, a
// stretch of frames at one level (or a row of levels) at a time.
template <unsigned count>
void feedbackFew(const Tables& t, const FeedbackSlot* slots, unsigned n) {
    const int16_t* output = t.output;
    const uint16_t* wave[count];
    int16_t* out[count];
    const uint16_t* row[count];  // the levels' row, or nullptr
    int32_t previous[count];
    int32_t current[count];
    int32_t scale[count];
    uint32_t accumulator[count];
    uint32_t increment[count];
    uint32_t level[count];
    unsigned taken[count];
    bool rows = false;
    for (unsigned k = 0; k < count; ++k) {
        const SlotChunk& chunk = *slots[k].chunk;
        wave[k] = t.wave[slots[k].waveform];
        out[k] = slots[k].out;
        row[k] = chunk.level;
        rows = rows || row[k] != nullptr;
        previous[k] = slots[k].beforeLast;
        current[k] = slots[k].lastOut;
        scale[k] = int32_t{1} << slots[k].feedback;
        accumulator[k] = chunk.accumulator;
        increment[k] = chunk.increment;
        level[k] = chunk.firstLevel;
        taken[k] = 0;
    }
    const auto frame = [&](unsigned k, unsigned f, uint32_t at) {
        const int32_t modulation = ((previous[k] + current[k]) * scale[k]) >> 9;
        previous[k] = current[k];
        current[k] =
            output[wave[k][((accumulator[k] >> 9) + static_cast<uint32_t>(modulation)) & 0x3FF] +
                   at];
        out[k][f] = static_cast<int16_t>(current[k]);
    };
    // Frame 0 reads the accumulator as it was; a key-on restarts it from there.
    for (unsigned k = 0; k < count; ++k) {
        frame(k, 0, row[k] != nullptr ? row[k][0] : level[k]);
        accumulator[k] = slots[k].chunk->start + increment[k];
    }
    for (unsigned f = 1; f < n;) {
        // Up to the next level step of either slot.
        unsigned end = n;
        for (unsigned k = 0; k < count; ++k) {
            const SlotChunk& chunk = *slots[k].chunk;
            for (; taken[k] < chunk.steps && chunk.stepFrames[taken[k]] <= f; ++taken[k]) {
                level[k] += 8;
            }
            if (taken[k] < chunk.steps) {
                end = std::min<unsigned>(end, chunk.stepFrames[taken[k]]);
            }
        }
        for (; f < end; ++f) {
#pragma GCC unroll 2
            for (unsigned k = 0; k < count; ++k) {
                frame(k, f, rows && row[k] != nullptr ? row[k][f] : level[k]);
                accumulator[k] += increment[k];
            }
        }
    }
}

}  // namespace

void feedbackOutputs(const Tables& t, const FeedbackSlot* slots, unsigned count, unsigned n) {
    if (count == 0 || n == 0) {
        return;
    }
    if (count == 1) {
        feedbackFew<1>(t, slots, n);
        return;
    }
    if (count == 2) {
        feedbackFew<2>(t, slots, n);
        return;
    }
    if (n < 16 || count < fewestLanes) {
        feedbackFrames(t, slots, count, n);
        return;
    }
    // As many groups as eight lanes need, the slots shared out evenly among them (the last group
    // may have a lane to spare, which computes nothing anybody reads).
    const unsigned groups = (count + lanes - 1) / lanes;
    const unsigned perGroup = (count + groups - 1) / groups;
    FeedbackLanes group[maxGroups] = {};
    uint32_t levels[maxGroups][lanes] = {};
    bool levelRows = false;
    for (unsigned k = 0; k < count; ++k) {
        const FeedbackSlot& slot = slots[k];
        const SlotChunk& chunk = *slot.chunk;
        FeedbackLanes& x = group[k / perGroup];
        const unsigned lane = k % perGroup;
        x.previous[lane] = slot.beforeLast;
        x.current[lane] = slot.lastOut;
        x.scale[lane] = static_cast<int16_t>(1 << (slot.feedback + 7));
        x.wave[lane] = static_cast<int16_t>(slot.waveform * 1024);
        x.phase[lane] = static_cast<int16_t>((chunk.accumulator >> 9) & 0x3FF);
        (lane < 4 ? x.low : x.high)[lane % 4] = chunk.start + chunk.increment;
        (lane < 4 ? x.lowStep : x.highStep)[lane % 4] = chunk.increment;
        levels[k / perGroup][lane] = chunk.firstLevel;
        levelRows = levelRows || chunk.level != nullptr;
    }
    int16_t* outRows[opl3::channelCount];
    for (unsigned k = 0; k < count; ++k) {
        outRows[k] = slots[k].out;
    }
    // Where any slot's levels are a row, every slot's are made one, to go as rows of eight.
    if (levelRows) {
        for (unsigned k = 0; k < count; ++k) {
            const SlotChunk& chunk = *slots[k].chunk;
            if (chunk.level == nullptr) {
                uint16_t* row = slots[k].levelRow;
                forEachLevel(chunk, n, [&](unsigned a, unsigned b, uint16_t level) {
                    fillInEights(row, a, b, level);
                });
            }
        }
    }
    const LaneRun run = laneRuns[groups][perGroup];
    Lanes out[maxGroups][pieceFrames];
    uint32_t rowsOfEight[maxGroups][pieceFrames][lanes];
    // Each group's level steps in frame order.
    LevelStep steps[maxGroups][lanes * maxLevelSteps + 1];
    constexpr uint16_t noStep = 0xFFFF;
    if (!levelRows) {
        for (unsigned g = 0; g < groups; ++g) {
            const unsigned first = g * perGroup;
            const unsigned last = std::min(count, first + perGroup);
            unsigned taken[lanes] = {};
            LevelStep* step = steps[g];
            for (;;) {
                unsigned lane = lanes;
                unsigned frame = n;
                for (unsigned k = first; k < last; ++k) {
                    const SlotChunk& chunk = *slots[k].chunk;
                    if (taken[k - first] < chunk.steps &&
                        chunk.stepFrames[taken[k - first]] < frame) {
                        frame = chunk.stepFrames[taken[k - first]];
                        lane = k - first;
                    }
                }
                if (lane == lanes) {
                    break;
                }
                *step++ = LevelStep{static_cast<uint16_t>(frame), static_cast<uint16_t>(lane)};
                ++taken[lane];
            }
            *step = LevelStep{noStep, 0};
            group[g].level = levels[g];
            group[g].levelStep = 0;
            group[g].step = steps[g];
            group[g].nextStep = steps[g][0].frame;
        }
    }
    // The lanes no slot takes stay 0 (set here once: a fill of the whole array in the loop costs
    // more than the transposition).
    Lanes columns[lanes] = {};
    for (unsigned piece = 0; piece < n; piece += pieceFrames) {
        const unsigned frames = std::min(pieceFrames, n - piece);
        if (levelRows) {
            for (unsigned g = 0; g < groups; ++g) {
                for (unsigned f = 0; f < frames; f += lanes) {
                    for (unsigned lane = 0; lane < perGroup && g * perGroup + lane < count;
                         ++lane) {
                        const FeedbackSlot& slot = slots[g * perGroup + lane];
                        const uint16_t* row =
                            slot.chunk->level != nullptr ? slot.chunk->level : slot.levelRow;
                        columns[lane] = lanesAt(reinterpret_cast<const int16_t*>(row) + piece + f);
                    }
                    Lanes rows[lanes];
                    transpose(columns, rows);
                    for (unsigned j = 0; j < lanes; ++j) {
                        Steps row;
                        std::memcpy(&row, &rows[j], sizeof row);
                        const auto wide = __builtin_convertvector(row, WideSteps);
                        std::memcpy(rowsOfEight[g][f + j], &wide, sizeof wide);
                    }
                }
                group[g].level = rowsOfEight[g][0];
                group[g].levelStep = lanes;
                group[g].step = nullptr;
                group[g].nextStep = noStep;
            }
        }
        run(t, group, piece, frames, out);
        // The rows of eight back into each slot's row, eight frames at a time.
        for (unsigned g = 0; g < groups; ++g) {
            const unsigned taking = std::min(perGroup, count - g * perGroup);
            int16_t* const* const to = outRows + g * perGroup;
            for (unsigned f = 0; f < frames; f += lanes) {
                Lanes rows[lanes];
                std::memcpy(rows, out[g] + f, sizeof rows);
                Lanes slotRows[lanes];
                transpose(rows, slotRows);
                if (frames - f >= lanes) {
                    for (unsigned lane = 0; lane < taking; ++lane) {
                        std::memcpy(to[lane] + piece + f, &slotRows[lane], sizeof slotRows[lane]);
                    }
                } else {
                    for (unsigned lane = 0; lane < taking; ++lane) {
                        for (unsigned j = 0; j < frames - f; ++j) {
                            to[lane][piece + f + j] = slotRows[lane][j];
                        }
                    }
                }
            }
        }
    }
}

}  // namespace synth
