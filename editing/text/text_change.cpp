#include "editing/text/text_change.h"

#include <algorithm>
#include <utility>

namespace editing {

void TextChange::replace(size_t at, size_t length, std::string text) {
    planned_.push_back({at, length, std::move(text)});
}

AppliedChange applyChange(std::string& text, const TextChange& change) {
    std::vector<TextEdit> edits = change.planned();
    // From the end back. At one place a replacement goes first, so that an insertion there lands
    // before its new text rather than inside what it replaces; insertions at one place go in
    // backwards, so that they read in the order they were planned.
    std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
        return a.at > b.at || (a.at == b.at && a.length > 0 && b.length == 0);
    });
    for (size_t i = 0; i + 1 < edits.size(); ++i) {
        if (edits[i].at == edits[i + 1].at && edits[i].length == 0 && edits[i + 1].length == 0) {
            // stable_sort kept planning order among equals; reverse each run of equal insertions.
            size_t end = i + 1;
            while (end + 1 < edits.size() && edits[end + 1].at == edits[i].at &&
                   edits[end + 1].length == 0) {
                ++end;
            }
            std::reverse(edits.begin() + static_cast<std::ptrdiff_t>(i),
                         edits.begin() + static_cast<std::ptrdiff_t>(end + 1));
            i = end;
        }
    }
    AppliedChange applied;
    for (TextEdit& edit : edits) {
        std::string old = text.substr(edit.at, edit.length);
        if (old == edit.text) {
            continue;
        }
        text.replace(edit.at, edit.length, edit.text);
        applied.backward.push_back({edit.at, edit.text.size(), std::move(old)});
        applied.forward.push_back(std::move(edit));
    }
    return applied;
}

void undoChange(std::string& text, const AppliedChange& change) {
    for (size_t i = change.backward.size(); i-- > 0;) {
        const TextEdit& edit = change.backward[i];
        text.replace(edit.at, edit.length, edit.text);
    }
}

void redoChange(std::string& text, const AppliedChange& change) {
    for (const TextEdit& edit : change.forward) {
        text.replace(edit.at, edit.length, edit.text);
    }
}

}  // namespace editing
