// How each command becomes a change of the text: planned against the outline of the text as it
// stands, or refused with the reason. One overload a command; the cell commands are in
// cell_plans.cpp, the order list's in order_plans.cpp, sections in section_plans.cpp and
// instrument fields in instrument_plans.cpp.
#ifndef FMTUNE_EDITING_COMMANDS_COMMAND_PLANS_H
#define FMTUNE_EDITING_COMMANDS_COMMAND_PLANS_H

#include <string>

#include "editing/commands/edit_commands.h"
#include "editing/text/source_outline.h"
#include "editing/text/text_change.h"

namespace editing {

// What a plan may read. Both members are references, so the outline and the text must outlive the
// context, and being const they can't be altered through it. The two have to agree: an outline
// taken before the last change describes a text that is gone. Once a change has been applied, take
// a new outline and build a new context; the reference members also keep one context from being
// assigned over another.
struct PlanContext {
    const SourceOutline& outline;
    const std::string& text;
};

// Each fills `change` and the outcome's `made` and `remark`, or sets its refusal.
void plan(const PlanContext& context, const EnterNote& command, TextChange& change,
          EditOutcome& outcome);
// Nothing is returned, so a caller can tell a planned change from a refused one only by the
// outcome, and has to look there before applying `change`.
void plan(const PlanContext& context, const EnterNoteOff& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const EnterDigit& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const ClearCells& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const PasteCells& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const InsertRows& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const DeleteRows& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const Transpose& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const SetInstrument& command, TextChange& change,
          EditOutcome& outcome);

// A plan only describes its change and leaves the context's text as it was. Two order commands in
// a row therefore need two contexts, the second built from the text with the first change applied.
void plan(const PlanContext& context, const SetOrderEntry& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const InsertOrderEntry& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const DeleteOrderEntry& command, TextChange& change,
          EditOutcome& outcome);

// The command's static type picks the overload at compile time. A new command needs its
// declaration here and a definition in one of the source files; with the declaration alone, a call
// compiles but fails to link.
void plan(const PlanContext& context, const AddPattern& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const ClonePattern& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const DeletePattern& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const SetPatternRows& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const AddRiff& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const CloneRiff& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const DeleteRiff& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const AddInstrument& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const CloneInstrument& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const DeleteInstrument& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const ReplaceLine& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const PutInstrument& command, TextChange& change,
          EditOutcome& outcome);

// The command is const here as in the other overloads, so whatever a plan has to report goes
// through `change` and `outcome`, both owned by the caller.
void plan(const PlanContext& context, const SetInstrumentField& command, TextChange& change,
          EditOutcome& outcome);
void plan(const PlanContext& context, const RenameInstrument& command, TextChange& change,
          EditOutcome& outcome);

}  // namespace editing

#endif
