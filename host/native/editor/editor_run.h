// One run of fmtune edit on a terminal: the session, its sound and its file, and what becomes of
// each key. The screen's loop (editor_loop.cpp) reads the keys and draws; this acts on them.
#ifndef FMTUNE_HOST_NATIVE_EDITOR_EDITOR_RUN_H
#define FMTUNE_HOST_NATIVE_EDITOR_EDITOR_RUN_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/common/edit_session.h"
#include "host/common/editor_view.h"
#include "host/native/devices/live_device.h"
#include "host/native/editor/edited_file.h"
#include "host/native/editor/editor_writes.h"

class EditorRun {
  public:
    using Clock = std::chrono::steady_clock;

    // `sounding`: the audio device is open.
    EditorRun(EditSession& session, LiveDevice& audio, EditedFile& file, bool sounding);

    // A key's action, pressed at `keyTime`.
    void act(const EditAction& action, Clock::time_point keyTime);
    // Every pass of the loop: the play's state into the session, the controls to the sound, and
    // a look at the file on disk now and then.
    void poll();
    // A song that plays takes the grid to the pattern it plays.
    void follow(const EditorSound& sound);
    bool quitting() const { return quitting_; }
    // The user asked for the end: nothing is left to recover.
    bool endedAsAsked() const { return endedAsAsked_; }
    std::vector<double>& latencies() { return latencies_; }

  private:
    // What a question the run asked is about, for the key that answers it.
    enum class Asked : uint8_t { Nothing, ChangedOnDisk, ReplaceFile, WriteOver };

    void afterChange();
    void useInstruments();
    void openBank(const std::string& path);
    void request(const editing::EditKeyResult& edit);
    void answer(int key);
    void startPlay(editing::EditRequest kind);
    TuneImage buildForPlay(editing::EditRequest kind);
    void saveAsked(bool thenQuit);
    bool save();
    void saveAs(const std::string& path, bool replaceAsked);
    void reload();
    void lookAtDisk();
    void write(const editing::EditKeyResult& edit);
    void writeOver();
    void quit();

    EditSession& session_;
    LiveDevice& audio_;
    EditedFile& file_;
    bool sounding_;
    std::string instruments_;  // the source the audition chip's instruments were built from
    editing::EditRequest playing_ = editing::EditRequest::None;
    TuneImage playImage_;
    bool quitting_ = false;
    bool endedAsAsked_ = false;
    std::string recoveryFault_;
    Asked asked_ = Asked::Nothing;
    std::string askedName_;  // ReplaceFile: the name to save as; WriteOver: the file to write
    editing::EditRequest askedWrite_ = editing::EditRequest::None;  // WriteOver: which
    bool quitAfterSave_ = false;
    EditedFile::OnDisk toldOnDisk_ = EditedFile::OnDisk::AsRead;
    Clock::time_point nextLook_{};
    std::vector<double> latencies_;
    EditorWrites writes_;
};

#endif
