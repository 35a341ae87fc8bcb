/*
 * Each command is planned against the outline and the text as they stand, applied as byte changes
 * and kept on an undo stack; undo and redo move steps between that stack and a second one. A
 * change of the text ends in changed(), which drops the cached outline and raises the revision, so
 * outline() and build() do their work again only when next asked. A reference got from outline()
 * is therefore good only until the next change.
 */
#include "editing/commands/tune_document.h"

#include <type_traits>
#include <utility>

#include "editing/commands/command_plans.h"

namespace editing {

namespace {

// Where a command acts, for the cursor to go back to on undo.
std::optional<CellPlace> placeOf(const EditCommand& command) {
    return std::visit(
        [](const auto& c) -> std::optional<CellPlace> {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, EnterNote> || std::is_same_v<C, EnterNoteOff> ||
                          std::is_same_v<C, EnterDigit> || std::is_same_v<C, PasteCells>) {
                return c.at;
            } else if constexpr (std::is_same_v<C, ClearCells> || std::is_same_v<C, InsertRows> ||
                                 std::is_same_v<C, DeleteRows> || std::is_same_v<C, Transpose> ||
                                 std::is_same_v<C, SetInstrument>) {
                // An area is remembered by its top left cell, whichever corner the cursor was in.
                return CellPlace{c.area.block, c.area.firstRow, c.area.firstColumn};
            } else {
                return std::nullopt;
            }
        },
        command);
}

}  // namespace

TuneDocument::TuneDocument(std::string text, std::string fileName)
    : text_(std::move(text)),
      fileName_(std::move(fileName)),
      savedText_(text_),
      outline_(std::make_unique<SourceOutline>(text_)) {}

void TuneDocument::setFileName(std::string fileName) {
    fileName_ = std::move(fileName);
    // Build messages carry the file name, so the cached result is out of date though the text and
    // its revision are the same.
    builtRevision_ = UINT64_MAX;
}

void TuneDocument::changed() {
    outline_.reset();
    ++revision_;
}

const SourceOutline& TuneDocument::outline() const {
    if (outline_ == nullptr) {
        outline_ = std::make_unique<SourceOutline>(text_);
    }
    return *outline_;
}

EditOutcome TuneDocument::apply(const EditCommand& command, bool joinLast) {
    EditOutcome outcome;
    TextChange change;
    const PlanContext context{outline(), text_};
    std::visit([&](const auto& c) { plan(context, c, change, outcome); }, command);
    if (outcome.refusal) {
        return outcome;
    }
    Step step;
    step.change = applyChange(text_, change);
    step.place = placeOf(command);
    // A command that changes no bytes leaves no step, so undo does not spend a press on it and the
    // steps waiting for redo stay.
    if (step.change.empty()) {
        return outcome;
    }
    outcome.changed = true;
    // Joins only while nothing waits for redo; otherwise a fresh step is made, and that drops the
    // waiting ones. The forward and backward changes grow in pairs, and the joined step keeps the
    // place of its first command.
    if (joinLast && !done_.empty() && undone_.empty()) {
        AppliedChange& last = done_.back().change;
        for (size_t i = 0; i < step.change.forward.size(); ++i) {
            last.forward.push_back(std::move(step.change.forward[i]));
            last.backward.push_back(std::move(step.change.backward[i]));
        }
        changed();
        return outcome;
    }
    done_.push_back(std::move(step));
    undone_.clear();
    changed();
    return outcome;
}

bool TuneDocument::replaceAll(const std::string& text) {
    TextChange change;
    change.replace(0, text_.size(), text);
    Step step;
    step.change = applyChange(text_, change);
    if (step.change.empty()) {
        return false;
    }
    done_.push_back(std::move(step));
    undone_.clear();
    changed();
    return true;
}

bool TuneDocument::undo(std::optional<CellPlace>* place) {
    if (done_.empty()) {
        return false;
    }
    Step step = std::move(done_.back());
    done_.pop_back();
    undoChange(text_, step.change);
    if (place != nullptr) {
        *place = step.place;
    }
    undone_.push_back(std::move(step));
    // An undo raises the revision too, so build() runs again even for a text it has built before.
    changed();
    return true;
}

bool TuneDocument::redo(std::optional<CellPlace>* place) {
    if (undone_.empty()) {
        return false;
    }
    Step step = std::move(undone_.back());
    undone_.pop_back();
    redoChange(text_, step.change);
    if (place != nullptr) {
        *place = step.place;
    }
    done_.push_back(std::move(step));
    changed();
    return true;
}

const authoring::BuildResult& TuneDocument::build() {
    if (builtRevision_ != revision_) {
        built_ = authoring::buildTune(text_, fileName_);
        builtRevision_ = revision_;
    }
    return built_;
}

}  // namespace editing
