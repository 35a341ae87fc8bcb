// An edit of tune source text as the editor makes it: byte ranges of the text replaced, nothing
// else touched, so that what the author wrote around an edit (comments, layout, line ends) stays
// as it was. A change is planned against one text and applied at once; what it replaced is kept,
// so that it can be taken back exactly.
#ifndef FMTUNE_EDITING_TEXT_TEXT_CHANGE_H
#define FMTUNE_EDITING_TEXT_TEXT_CHANGE_H

#include <cstddef>
#include <string>
#include <vector>

namespace editing {

// `length` bytes at `at` replaced by `text`.
struct TextEdit {
    size_t at = 0;
    size_t length = 0;
    std::string text;
};

// Replacements planned against one text, none overlapping another. Two insertions at one place
// keep the order in which they were planned.
class TextChange {
  public:
    void replace(size_t at, size_t length, std::string text);
    void insert(size_t at, std::string text) { replace(at, 0, std::move(text)); }
    void erase(size_t at, size_t length) { replace(at, length, std::string()); }
    bool empty() const { return planned_.empty(); }
    const std::vector<TextEdit>& planned() const { return planned_; }

  private:
    std::vector<TextEdit> planned_;
};

// A change as it was applied: the edits in the order applied, each at its place in the text as
// it stood then, and for each what it replaced.
struct AppliedChange {
    std::vector<TextEdit> forward;
    std::vector<TextEdit> backward;  // backward[i] undoes forward[i]

    bool empty() const { return forward.empty(); }
};

// Applies the planned edits from the end of the text back, so that each one's place is still
// where it was planned. Edits that would change nothing are left out.
AppliedChange applyChange(std::string& text, const TextChange& change);

// Takes an applied change back, or applies it again after that.
void undoChange(std::string& text, const AppliedChange& change);
void redoChange(std::string& text, const AppliedChange& change);

}  // namespace editing

#endif
