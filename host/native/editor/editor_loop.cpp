/*
 * Runs the editor on a terminal, from the offer of recovered text to the clean-up at the end.
 * runEditor makes the session first, settles the recovery question, and then builds the sound from
 * whatever text that left, so the order of those steps matters. After that, loop repeats one pass:
 * a key, the keyboard's and board's messages, EditorRun::poll, and a redraw when one is due. Keys
 * and MIDI messages both become edits that EditorRun acts on, while the session holds the text and
 * the notice that the screen shows. The loop ends by a quit or by a stop signal, and only the
 * first lets the recovery file go.
 */
#include "host/native/editor/editor_loop.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "authoring/tune_authoring.h"
#include "editing/commands/derived_sources.h"
#include "host/common/editor_view.h"
#include "host/native/devices/audio_output.h"
#include "host/native/editor/editor_run.h"
#include "host/native/terminal/stop_signals.h"
#include "host/native/terminal/terminal_screen.h"
#include "outcome/shown_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bounds the wait for a key, so that MIDI notes and the poll of the sound are not held up while
// nobody types.
constexpr int keyWaitMs = 10;
// Without keys the screen is redrawn at most about 20 times a second; a key redraws it at once.
constexpr std::chrono::milliseconds drawInterval{50};
// Half the play command's buffer: a typed note waits at most about 10 ms for the callback that
// sounds it, and the callback (a synth or two) still keeps up on a loaded machine.
constexpr uint16_t editorBufferFrames = 512;

enum class Recovered { Take, Drop, End };

// Stays set once the notice is given; otherwise every pass would put it up again over newer
// notices.
bool boardGoneSaid_ = false;

// Asks whether to take up what an editor that did not end cleanly left.
Recovered offerRecovery(TerminalScreen& screen, const std::string& name, const std::string& left) {
    const std::vector<std::string> text = {
        "fmtune edit  " + shownText(name, 80),
        "",
        "An editor that did not end cleanly left changes to this tune that were not saved:",
        "  " + shownText(left, 100),
        "",
        "  r   take them up (the file itself stays as it is until you save)",
        "  d   drop them",
        "  q   end here, leaving both as they are",
    };
    // Any other key, or a wait that ends without one, draws the question again at the width the
    // screen has by then.
    for (;;) {
        std::vector<ViewLine> lines;
        for (const std::string& line : text) {
            // The width is raised to at least 1 before the cast: a negative one would turn into a
            // huge size_t and the line would not be cut.
            lines.push_back(
                ViewLine{line.substr(0, static_cast<size_t>(std::max(screen.width(), 1))), {}});
        }
        screen.draw(lines);
        const int key = screen.readEditorKey(100);
        if (key == 'r' || key == 'R') {
            return Recovered::Take;
        }
        if (key == 'd' || key == 'D') {
            return Recovered::Drop;
        }
        // A stop signal counts as q, so neither the recovery file nor the tune is touched.
        if (key == 'q' || key == 'Q' || StopSignals::caught() != 0) {
            return Recovered::End;
        }
    }
}

// FMTUNE_EDIT_MEASURES names a file that gets the key-to-sound figures of the notes struck.
void writeMeasures(const std::vector<double>& latencies) {
    const char* file = std::getenv("FMTUNE_EDIT_MEASURES");
    if (file == nullptr || file[0] == '\0') {
        return;
    }
    // Appending gives each run a line of its own: latencies 4.5 and 6 add {"auditionLatencyMs":
    // [4.5, 6]}, and a run without notes adds an empty list.
    std::ofstream out(file, std::ios::app);
    out << "{\"auditionLatencyMs\": [";
    for (size_t i = 0; i < latencies.size(); ++i) {
        out << (i == 0 ? "" : ", ") << latencies[i];
    }
    out << "]}\n";
}

// Builds the source derived for the instruments rather than the song itself. LiveDevice starts
// with this image; later changes reach it through EditorRun::useInstruments.
TuneImage instrumentsImage(EditSession& session) {
    editing::TuneDocument& document = session.document();
    authoring::BuildResult built = authoring::buildTune(
        editing::instrumentsSource(document.outline(), document.text()), document.fileName());
    return std::make_shared<const std::vector<uint8_t>>(std::move(built.image));
}

// The keyboard's notes, each through the editor's keys as a typed note goes, and what the board
// has to say.
void takeMidi(EditSession& session, EditorRun& run, LiveDevice& audio, LivePeers& peers,
              MidiEditing& midi) {
    if (MidiInput* input = peers.midi()) {
        MidiInput::Timed timed;
        std::vector<NoteEvent> notes;
        // Takes every message that waits, not one a pass, so that a chord is not spread over
        // several passes. Each keeps the time it was read, from which its latency is counted.
        while (input->take(timed)) {
            notes.clear();
            const editing::EditKeyResult edit = midi.take(session.keys(), timed.message, notes);
            // The notes go out before the edit is acted on, because an edit can build instruments
            // or a whole song and would delay them.
            for (const NoteEvent& note : notes) {
                audio.note(note, timed.readAt);
            }
            if (!edit.notice.empty()) {
                session.setNotice(edit.notice);
            }
            run.act(EditAction{edit, ViewAction::None}, timed.readAt);
        }
    }
    const std::string notice = peers.poll(audio);
    if (!notice.empty()) {
        session.setNotice(notice);
    }
    if (peers.board() != nullptr && !peers.board()->present() && !boardGoneSaid_) {
        boardGoneSaid_ = true;
        session.setNotice(peers.board()->goneLine() + ": editing goes on");
    }
}

void loop(TerminalScreen& screen, EditSession& session, EditorRun& run, LiveDevice& audio,
          LivePeers& peers, MidiEditing& midi) {
    Clock::time_point nextDraw = Clock::now();
    // A quit takes effect here, at the next test, so the pass that asked for it still polls and
    // draws.
    while (!run.quitting() && StopSignals::caught() == 0) {
        const int key = screen.readEditorKey(keyWaitMs);
        // Without a keyboard this key falls through to the session like any other.
        if (MidiEditing::isRecordingKey(key) && peers.hasMidi()) {
            session.setNotice(midi.toggleRecording(), NoticeKind::Info);
        } else if (key >= 0) {
            // Read before press, so that the time the session spends on the key is part of the
            // measured latency.
            const Clock::time_point keyTime = Clock::now();
            run.act(session.press(key), keyTime);
        }
        takeMidi(session, run, audio, peers, midi);
        run.poll();
        if (key >= 0 || Clock::now() >= nextDraw) {
            // The order counts here: the channels that fit and the followed pattern are set before
            // the layout uses them, and the page fit is handed back after the layout has filled it
            // in.
            session.playKeys().setVisibleChannels(channelsThatFit(screen.width()));
            EditorSound sound;
            sound.playing = audio.playing();
            sound.play = audio.tuneSnapshot();
            sound.peaks = sound.play.peaks;
            sound.peaksMeasured = true;
            run.follow(sound);
            PageFit fit;
            screen.draw(layoutEditor(session, sound, screen.width(), screen.height(), &fit));
            session.playKeys().setPageFit(fit);
            // Counted from the end of the drawing, so a slow terminal does not leave the loop with
            // redraws already overdue.
            nextDraw = Clock::now() + drawInterval;
        }
    }
}

}  // namespace

Refusal runEditor(const OpenedSource& opened, EditedFile& file, const LeftRecovery& left,
                  LivePeers& peers, MidiEditSettings midiSettings) {
    const std::string name = file.named() ? file.path() : std::string("untitled.tune");
    {
        TerminalScreen screen(TerminalScreen::Keys::Editor);
        EditSession session(opened.text, name, [] { return Clock::now(); });
        // Recovered text equal to the file's is no loss, so nothing is asked.
        if (left.text && *left.text != opened.text) {
            const Recovered answer = offerRecovery(screen, name, file.recovery().path());
            if (answer == Recovered::End) {
                return Refusal();
            }
            // Changes the document alone. It comes before LiveDevice is made, so the first
            // instruments are those of the recovered text.
            if (answer == Recovered::Take) {
                session.document().replaceAll(*left.text);
            } else {
                file.recovery().remove();
            }
        }
        LiveDevice audio(instrumentsImage(session));
        AudioOutput output;
        // A board or keyboard that was asked for and fails ends the run here. The output is
        // declared after the device, so it is also destroyed first on this path.
        if (const Refusal refusal = peers.openPeers(audio, output, editorBufferFrames)) {
            return refusal;
        }
        // A missing sound device is no reason to end: the refusal is kept, and EditorRun is told
        // that nothing sounds.
        const Refusal noDevice = peers.openSound(audio, output, editorBufferFrames);
        EditorRun run(session, audio, file, !noDevice);
        // One notice is shown at a time, so the chain picks the weightiest: read-only, then no
        // recovery, then no sound.
        if (!file.heldBy().empty()) {
            session.setNotice(name + ": " + file.heldBy() +
                              " is editing it: read-only here; Ctrl-G saves a copy elsewhere");
        } else if (file.unkept()) {
            session.setNotice("changes are not kept for recovery: " + file.unkept().reason);
        } else if (noDevice) {
            // The refusal names the device and what to do instead; the editor goes on without.
            session.setNotice(noDevice.reason + "; editing without sound");
        }
        MidiEditing midi(midiSettings);
        loop(screen, session, run, audio, peers, midi);
        output.close();
        peers.finish();
        // An end by signal leaves endedAsAsked false, and the recovery file stays to be offered
        // next time.
        if (run.endedAsAsked()) {
            file.recovery().remove();
        }
        writeMeasures(run.latencies());
    }
    return Refusal();
}
