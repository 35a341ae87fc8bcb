// The order list's entries, each a word of an 'order' line (or 'jump N', two), changed where
// they stand.
#include "editing/commands/command_plans.h"
#include "editing/text/section_text.h"

namespace editing {

namespace {

// Checked on insertion; replacing or deleting an entry cannot make the list longer.
constexpr size_t maxOrderEntries = 255;

// The top bit marks a jump and the low seven bits hold its target: 0x85 gives `jump 5`, while 0x05
// gives `5`.
std::string entryText(uint8_t entry) {
    return (entry & 0x80) != 0 ? "jump " + std::to_string(entry & 0x7F) : std::to_string(entry);
}

Refusal noPosition(size_t position, size_t count) {
    return Refusal::because("order position " + std::to_string(position) + " is not there: the " +
                            "order list has " + std::to_string(count) + " entries");
}

}  // namespace

void plan(const PlanContext& context, const SetOrderEntry& command, TextChange& change,
          EditOutcome& outcome) {
    const std::vector<OrderWord>& entries = context.outline.orderEntries();
    if (command.position >= entries.size()) {
        outcome.refusal = noPosition(command.position, entries.size());
        return;
    }
    // A jump's span covers both of its words, so a number can take the place of `jump 5` and the
    // other way round.
    const OrderWord& word = entries[command.position];
    change.replace(word.at, word.end - word.at, entryText(command.entry));
}

void plan(const PlanContext& context, const InsertOrderEntry& command, TextChange& change,
          EditOutcome& outcome) {
    const std::vector<OrderWord>& entries = context.outline.orderEntries();
    // Unlike the other two commands, this one accepts a position equal to the count, which means
    // appending.
    if (command.position > entries.size()) {
        outcome.refusal = noPosition(command.position, entries.size());
        return;
    }
    if (entries.size() >= maxOrderEntries) {
        outcome.refusal = Refusal::because("the order list holds at most 255 entries");
        return;
    }
    const std::string text = entryText(command.entry);
    // Before an existing entry the space goes after the new text, and at the end it goes before.
    // Inserting 7 at position 1 of `order 3 4` gives `order 3 7 4`. With no entries at all, the
    // new one follows the last order line's content, or a new order section is made if there is
    // none.
    if (command.position < entries.size()) {
        change.insert(entries[command.position].at, text + " ");
    } else if (!entries.empty()) {
        change.insert(entries.back().end, " " + text);
    } else if (const Section* order = context.outline.lastOf(SectionKind::Order)) {
        change.insert(context.outline.lines()[order->headerLine].contentEnd, " " + text);
    } else {
        insertSection(context.outline, SectionKind::Order, 0, {"order " + text}, change);
    }
}

void plan(const PlanContext& context, const DeleteOrderEntry& command, TextChange& change,
          EditOutcome& outcome) {
    const std::vector<OrderWord>& entries = context.outline.orderEntries();
    if (command.position >= entries.size()) {
        outcome.refusal = noPosition(command.position, entries.size());
        return;
    }
    const OrderWord& word = entries[command.position];
    // The spaces before the entry go with it, so that the rest reads as it did.
    size_t from = word.at;
    // The start of the entry's own line bounds the walk back, so an earlier line is not touched.
    // Deleting the 4 from `order 3 4 5` takes ` 4` and leaves `order 3 5`.
    const size_t lineStart = context.outline.lines()[word.line].start;
    while (from > lineStart && (context.text[from - 1] == ' ' || context.text[from - 1] == '\t')) {
        --from;
    }
    change.erase(from, word.end - from);
}

}  // namespace editing
