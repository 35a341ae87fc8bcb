/*
 * Writes the tune to a sound or VGM file on a second thread, and holds the part of EditorRun that
 * asks for it. EditorRun::write asks before replacing a file, writeOver builds the text and calls
 * start, and the thread leaves its outcome for takeOutcome, which EditorRun::poll calls each pass.
 * running_ belongs to the calling thread; done_, cancel_ and the locked outcome_ are what the two
 * threads share.
 */
#include "host/native/editor/editor_writes.h"

#include <sys/stat.h>

#include <vector>

#include "host/common/export_tags.h"
#include "host/native/editor/editor_run.h"
#include "host/native/files/output_file.h"
#include "host/native/files/sound_output.h"
#include "playback/exports/vgm_export.h"
#include "playback/intake/tune_intake.h"
#include "playback/model/render_session.h"

namespace {

// As fmtune render: the synth's frames in blocks, resampled to the default rate.
constexpr size_t blockFrames = 4096;
constexpr uint32_t fileRate = 44100;

}  // namespace

EditorWrites::~EditorWrites() {
    // The render looks at this between blocks, so the join waits for about one block; a VGM export
    // does not look and is waited for to its end.
    cancel_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

Refusal EditorWrites::start(TuneImage image, const std::string& name, const std::string& path,
                            EditorWriteKind kind) {
    // Stays true until takeOutcome has fetched the result, so a new write cannot overwrite an
    // outcome not yet told.
    if (running_) {
        return Refusal::because("a file is being written: F12 again once it is done");
    }
    if (const Refusal rate = tickRateRefusal(image->data(), name)) {
        return rate;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    running_ = true;
    // Reset before the thread starts; a done_ left from the last write would make takeOutcome join
    // at once and stall the editor.
    done_.store(false);
    // The captures are copies, and the shared image stays alive while the thread reads it,
    // whatever the editor builds meanwhile.
    thread_ = std::thread([this, image, name, path, kind] { write(image, name, path, kind); });
    return {};
}

void EditorWrites::write(const TuneImage& image, const std::string& name, const std::string& path,
                         EditorWriteKind kind) {
    Refusal refusal;
    if (kind == EditorWriteKind::Vgm) {
        const VgmExport log = exportVgm(image->data(), exportTags(image->data(), name), {});
        refusal = writeFileAtomically(path, log.file);
    } else {
        RenderSession session(image->data(), RenderOptions{});
        SoundOutput output(path);
        refusal = output.open(
            kind == EditorWriteKind::Flac ? SoundFileFormat::Flac : SoundFileFormat::Wav,
            PlayModel::frameRate, fileRate, 0, session.mostFrames());
        // Two floats for each frame: 2 * 4096 = 8192.
        std::vector<float> block(2 * blockFrames);
        while (!refusal && !session.finished()) {
            if (cancel_.load(std::memory_order_relaxed)) {
                refusal = Refusal::because("stopped");
                break;
            }
            const size_t frames = session.render(block.data(), blockFrames);
            refusal = output.write(block.data(), frames, session.finished());
        }
        // A stopped or failed render skips finish, and its reason becomes the outcome.
        if (!refusal) {
            refusal = output.finish();
        }
    }
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    outcome_ = refusal ? "nothing written: " + refusal.reason : "wrote " + path;
    // The release pairs with the acquire in takeOutcome, so whoever sees done_ also sees the
    // outcome. It comes last, which keeps the join there short.
    done_.store(true, std::memory_order_release);
}

std::string EditorWrites::takeOutcome() {
    if (!running_ || !done_.load(std::memory_order_acquire)) {
        return "";
    }
    thread_.join();
    running_ = false;
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    return outcome_;
}

// F12's answer: the text as it builds written to the file asked for, after asking when the file is
// there already.
void EditorRun::write(const editing::EditKeyResult& edit) {
    // Set before the question, because writeOver reads both, whether it runs now or after the
    // answer.
    askedName_ = edit.fileName;
    askedWrite_ = edit.request;
    struct stat there {};
    if (::stat(edit.fileName.c_str(), &there) == 0) {
        asked_ = Asked::WriteOver;
        session_.keys().askChoice(edit.fileName +
                                  " is there already: o write over it, other keys: back");
        return;
    }
    writeOver();
}

void EditorRun::writeOver() {
    // Built here and not when the question was put, so the file gets the text as it stands at the
    // answer.
    const authoring::BuildResult& built = session_.document().build();
    if (built.refusal) {
        session_.setNotice("nothing written: " + built.refusal.reason);
        return;
    }
    const EditorWriteKind kind =
        askedWrite_ == editing::EditRequest::WriteVgm    ? EditorWriteKind::Vgm
        : askedWrite_ == editing::EditRequest::WriteFlac ? EditorWriteKind::Flac
                                                         : EditorWriteKind::Wav;
    const TuneImage image = std::make_shared<const std::vector<uint8_t>>(built.image);
    if (const Refusal refusal = writes_.start(image, file_.path(), askedName_, kind)) {
        session_.setNotice("nothing written: " + refusal.reason);
        return;
    }
    session_.setNotice("writing " + askedName_ + " ...", NoticeKind::Info);
}
