/*
 * Reads a whole tune file through DOS and hands out its image only once the structural check has
 * accepted it. Opening, the device test, claiming the file space and reading run in that order,
 * and a failure at any step ends the attempt with one line of explanation. The image stays in the
 * file space and the check's result in a static object, so the caller owns neither.
 */
#include "host/dos/tune_file_reader.h"

#include "host/dos/console_text.h"
#include "host/dos/platform.h"
#include "player/tune_check.h"

namespace {

// Static: the check's result would take a large share of the program's stack.
TuneCheck fileCheck;

// DOS's error codes for the file services.
constexpr uint16_t fileNotFound = 2;
constexpr uint16_t pathNotFound = 3;
constexpr uint16_t tooManyOpenFiles = 4;
constexpr uint16_t accessDenied = 5;

const char* dosErrorText(uint16_t error) {
    switch (error) {
        case fileNotFound:
            return "file not found";
        case pathNotFound:
            return "path not found";
        case tooManyOpenFiles:
            return "too many open files";
        case accessDenied:
            return "access denied";
        default:
            return nullptr;
    }
}

// Leaves the line open so that a caller can add a cause or a number; whoever calls it must finish
// with writeLineEnd.
void writeFault(const char* name, const char* what) {
    writeText("FMTUNE: ");
    writeText(name);
    writeText(": ");
    writeText(what);
}

void reportDosError(const char* name, const char* what, uint16_t error) {
    writeFault(name, what);
    const char* text = dosErrorText(error);
    // An error without a text of its own still shows its number: 6 comes out as "DOS error 6".
    if (text != nullptr) {
        writeText(text);
    } else {
        writeText("DOS error ");
        writeDecimal(error);
    }
    writeLineEnd();
}

enum class ReadOutcome : uint8_t { Read, Failed, TooLarge };

// Fills the file space; a file that still has a byte left when it is full is too large.
ReadOutcome readWhole(uint16_t handle, uint16_t& size, uint16_t& error) {
    uint8_t* space = tuneFileSpace();
    const uint16_t capacity = tuneFileCapacity();
    size = 0;
    for (;;) {
        uint16_t done = 0;
        const uint16_t wanted = static_cast<uint16_t>(capacity - size);
        // A request for zero bytes would yield nothing and look like the end of the file, so a
        // full space is probed with one byte read elsewhere. With a capacity of 40000, a file of
        // 40000 bytes probes 0 and is Read; one of 40001 probes 1 and is TooLarge.
        if (wanted == 0) {
            uint8_t probe = 0;
            if (!readFile(handle, &probe, 1, done, error)) {
                return ReadOutcome::Failed;
            }
            return done == 0 ? ReadOutcome::Read : ReadOutcome::TooLarge;
        }
        if (!readFile(handle, space + size, wanted, done, error)) {
            return ReadOutcome::Failed;
        }
        // Only a read that yields nothing ends the file; a short one just moves size on. An empty
        // file is Read with size 0 and left to the check.
        if (done == 0) {
            return ReadOutcome::Read;
        }
        size = static_cast<uint16_t>(size + done);
    }
}

bool readIntoSpace(const char* name, uint16_t& size) {
    uint16_t handle = 0;
    uint16_t error = 0;
    if (!openFileForReading(name, handle, error)) {
        reportDosError(name, "cannot open: ", error);
        return false;
    }
    // A name such as CON opens like a file, but reading it would wait for the keyboard.
    if (isCharacterDevice(handle)) {
        closeFile(handle);
        writeFault(name, "a device, not a tune file");
        writeLineEnd();
        return false;
    }
    // The claim has to succeed before readWhole writes into the space.
    if (!claimTuneFileSpace()) {
        closeFile(handle);
        writeFault(name, "not enough memory to read a tune file");
        writeLineEnd();
        return false;
    }
    const ReadOutcome outcome = readWhole(handle, size, error);
    // Closed before the outcome is examined, so none of the returns below leaves the handle open.
    closeFile(handle);
    if (outcome == ReadOutcome::Failed) {
        reportDosError(name, "cannot read: ", error);
        return false;
    }
    if (outcome == ReadOutcome::TooLarge) {
        writeFault(name, "too large: a tune file may have at most ");
        writeDecimal(tuneFileCapacity());
        writeText(" bytes");
        writeLineEnd();
        return false;
    }
    return true;
}

}  // namespace

const uint8_t* readTuneFile(const char* name) {
    uint16_t size = 0;
    if (!readIntoSpace(name, size)) {
        return nullptr;
    }
    checkTuneImage(tuneFileSpace(), size, fileCheck);
    if (!fileCheck.accepted) {
        writeFault(name, fileCheck.reason);
        writeLineEnd();
        return nullptr;
    }
    return tuneFileSpace();
}
