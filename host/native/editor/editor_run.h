// One run of fmtune edit on a terminal: the session, its sound and its files, and what becomes of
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
#include "host/native/editor/source_files.h"

class EditorRun {
  public:
    // `path` empty: a tune with no name yet. `sounding`: the audio device is open.
    EditorRun(EditSession& session, LiveDevice& audio, std::string path, bool sounding);

    // A key's action, pressed at `keyTime`.
    void act(const EditAction& action, std::chrono::steady_clock::time_point keyTime);
    // Every pass of the loop: the play's state into the session, the controls to the sound.
    void poll();
    // A song that plays takes the grid to the pattern it plays.
    void follow(const EditorSound& sound);
    bool quitting() const { return quitting_; }
    // The user asked for the end: nothing is left to recover.
    bool endedAsAsked() const { return endedAsAsked_; }
    RecoveryFile& recovery() { return recovery_; }
    std::vector<double>& latencies() { return latencies_; }

  private:
    void afterChange();
    void request(const editing::EditKeyResult& edit);
    void startPlay(editing::EditRequest kind);
    TuneImage buildForPlay(editing::EditRequest kind);
    bool save(const std::string& path);
    void quit();

    EditSession& session_;
    LiveDevice& audio_;
    std::string path_;
    bool sounding_;
    RecoveryFile recovery_;
    std::string instruments_;  // the source the audition chip's instruments were built from
    editing::EditRequest playing_ = editing::EditRequest::None;
    TuneImage playImage_;
    bool quitting_ = false;
    bool endedAsAsked_ = false;
    std::string recoveryFault_;
    std::vector<double> latencies_;
};

#endif
