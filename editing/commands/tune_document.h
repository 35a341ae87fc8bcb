// A tune being edited: its source text, which is the document itself, with every command
// applied to it as a change of its bytes and a history of those changes to go back and forth
// through without limit. What the text builds to, or the first fault that stops it, is known for
// every state it reaches. Nothing here touches a file, a terminal or a device.
#ifndef FMTUNE_EDITING_COMMANDS_TUNE_DOCUMENT_H
#define FMTUNE_EDITING_COMMANDS_TUNE_DOCUMENT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authoring/tune_authoring.h"
#include "editing/commands/edit_commands.h"
#include "editing/text/source_outline.h"
#include "editing/text/text_change.h"

namespace editing {

class TuneDocument {
  public:
    // `fileName` names the source in build messages, as FILE:LINE:COL.
    TuneDocument(std::string text, std::string fileName);

    const std::string& text() const { return text_; }
    // Made again on the first look after a change, so that a host can act on a change (sound a
    // note, say) before paying for it.
    const SourceOutline& outline() const;
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string fileName);

    // `joinLast`: the change joins the one before it into one step of the history, for a key
    // that runs two commands (a new pattern and its place in the order list) or a number typed
    // digit by digit.
    EditOutcome apply(const EditCommand& command, bool joinLast = false);
    // The whole text replaced, as one step that undo takes back: a text taken up from elsewhere,
    // such as what an editor that did not end cleanly left.
    bool replaceAll(const std::string& text);
    // Each gives back where the change it took back (or made again) was, when it was in a block.
    bool undo(std::optional<CellPlace>* place = nullptr);
    bool redo(std::optional<CellPlace>* place = nullptr);
    size_t undoCount() const { return done_.size(); }
    size_t redoCount() const { return undone_.size(); }

    // The text as built, once per state of the text.
    const authoring::BuildResult& build();
    // Counts every change, undos and redos too, so that a host can tell a state from the last.
    uint64_t revision() const { return revision_; }

    // Whether the text differs from what was last saved (or opened).
    bool modified() const { return text_ != savedText_; }
    void markSaved() { savedText_ = text_; }

  private:
    struct Step {
        AppliedChange change;
        std::optional<CellPlace> place;
    };
    void changed();

    std::string text_;
    std::string fileName_;
    std::string savedText_;
    mutable std::unique_ptr<SourceOutline> outline_;
    std::vector<Step> done_;
    std::vector<Step> undone_;
    uint64_t revision_ = 0;
    uint64_t builtRevision_ = UINT64_MAX;
    authoring::BuildResult built_;
};

}  // namespace editing

#endif
