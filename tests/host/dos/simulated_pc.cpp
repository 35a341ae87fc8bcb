/*
 * Implements the program's platform calls on the machine in SimulatedPc::current, which must be
 * set before the program makes its first call. Port accesses are logged and routed by port number
 * to the OPL3, timer or interrupt controller model, whose state decides what later accesses may
 * do. Interrupts run synchronously: raising one, or enabling interrupts with one pending, calls
 * the handler from inside that call. Broken rules are collected as faults while the run goes on,
 * and tests steer time through callbacks.
 */
#include "tests/host/dos/simulated_pc.h"

#include <algorithm>
#include <cstdio>

#include "host/dos/program_driver.h"
#include "host/dos/tick_timer.h"

SimulatedPc* SimulatedPc::current = nullptr;

namespace {

constexpr uint16_t oplBank0Index = 0x388;
constexpr uint16_t oplBank1Data = 0x38B;
constexpr uint16_t timerCount0 = 0x40;
constexpr uint16_t timerCommand = 0x43;
constexpr uint16_t interruptController = 0x20;
constexpr uint8_t ctrlC = 0x03;

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

SimulatedPc::SimulatedPc() {
    // Set directly in the table, since writeFarWord would report vector 8 changing while
    // interrupts are enabled.
    setVector(8, biosTimerHandler);
    setVector(0x23, dosBreakHandler);
}

void SimulatedPc::fault(const std::string& what) {
    faults.push_back(what);
}

FarPointer SimulatedPc::vector(uint8_t number) const {
    const unsigned at = number * 4u;
    return FarPointer{static_cast<uint16_t>(lowMemory_[at] | (lowMemory_[at + 1] << 8)),
                      static_cast<uint16_t>(lowMemory_[at + 2] | (lowMemory_[at + 3] << 8))};
}

void SimulatedPc::setVector(uint8_t number, FarPointer handler) {
    const unsigned at = number * 4u;
    lowMemory_[at] = static_cast<uint8_t>(handler.offset & 0xFF);
    lowMemory_[at + 1] = static_cast<uint8_t>(handler.offset >> 8);
    lowMemory_[at + 2] = static_cast<uint8_t>(handler.segment & 0xFF);
    lowMemory_[at + 3] = static_cast<uint8_t>(handler.segment >> 8);
}

uint8_t SimulatedPc::inputByte(uint16_t port) {
    uint8_t value = 0xFF;  // nothing answers on an unused port
    if (port == oplBank0Index) {
        value = 0x00;  // status: no chip timer has expired
        // Each status read pays off one owed delay, and extra reads do no harm because the debt
        // stops at zero.
        if (oplDelayOwed_ > 0) {
            --oplDelayOwed_;
        }
    } else if (port == timerCount0) {
        value = readTimerCount();
    } else {
        fault("input from port " + hex(port));
    }
    ports.push_back(in(port, value));
    return value;
}

void SimulatedPc::outputByte(uint16_t port, uint8_t value) {
    ports.push_back(out(port, value));
    if (port >= oplBank0Index && port <= oplBank1Data) {
        writeOpl(port, value);
    } else if (port == timerCommand || port == timerCount0) {
        // An interrupt between the mode command and the count bytes would find the timer half
        // programmed, so interrupts must stay off throughout.
        if (interruptsEnabled) {
            fault("timer programmed with interrupts enabled");
        }
        if (port == timerCommand) {
            writeTimerCommand(value);
        } else {
            writeTimerCount(value);
        }
    } else if (port == interruptController) {
        if (value != 0x20) {
            fault("interrupt controller command " + hex(value));
            return;
        }
        ++endOfInterrupts;
        timerInService_ = false;
        if (onEndOfInterrupt) {
            onEndOfInterrupt();
        }
    } else {
        fault("output to port " + hex(port));
    }
}

// Port bit 0 tells data from index and bit 1 gives the bank. The delay debt is one counter for
// both banks, so a write to bank 1 too soon after one to bank 0 is a fault as well. For register
// 0x105, index 0x05 on 0x38A leaves one read owed; data on 0x38B is then recorded as 0x105 and
// leaves three.
void SimulatedPc::writeOpl(uint16_t port, uint8_t value) {
    if (oplDelayOwed_ > 0) {
        fault("OPL3 accessed " + std::to_string(oplDelayOwed_) + " delay read(s) too early");
    }
    const int bank = (port & 2) != 0 ? 1 : 0;
    if ((port & 1) == 0) {
        latchedIndex_[bank] = value;
        oplDelayOwed_ = 1;
        return;
    }
    if (latchedIndex_[bank] < 0) {
        fault("OPL3 data written before any index on port " + hex(port));
        return;
    }
    chipWrites.push_back({static_cast<uint16_t>((bank << 8) | latchedIndex_[bank]), value});
    oplDelayOwed_ = 3;
}

// Bits 7..6 choose the channel, bits 5..4 the byte access and the rest how it counts. 0x36 thus
// means channel 0, low byte then high byte, mode 3.
void SimulatedPc::writeTimerCommand(uint8_t value) {
    const uint8_t channel = static_cast<uint8_t>(value >> 6);
    if (channel == 3) {
        // Read-back; an 8253 does not have it and ignores the command here.
        if (timerHasReadBack && (value & 0x02) != 0 && (value & 0x10) == 0) {
            // Reached when the command selects channel 0 (bit 1) and leaves bit 4 clear, which
            // asks for the status; the next read of port 0x40 returns it.
            latchedStatus_ = 0x80 | timerMode;  // output high, count loaded
        }
        return;
    }
    if (channel != 0) {
        fault("timer channel " + std::to_string(channel) + " programmed");
        return;
    }
    if ((value & 0x30) == 0) {
        return;  // count latch: the program never reads the count
    }
    timerMode = static_cast<uint8_t>(value & 0x3F);
    // A new mode restarts the byte pair, so a low byte left over from an unfinished load is not
    // paired with the next one.
    countLowNext_ = true;
}

void SimulatedPc::writeTimerCount(uint8_t value) {
    const uint8_t access = static_cast<uint8_t>((timerMode >> 4) & 3);
    uint32_t count;
    // With access 3 the first byte is only kept, and nothing is loaded until the second: 0x34 then
    // 0x12 loads 0x1234.
    if (access == 3 && countLowNext_) {
        countLow_ = value;
        countLowNext_ = false;
        return;
    }
    if (access == 3) {
        count = static_cast<uint32_t>(countLow_ | (value << 8));
        countLowNext_ = true;
    } else if (access == 2) {
        count = static_cast<uint32_t>(value << 8);
    } else {
        count = value;
    }
    // The counter treats zero as 65536, its longest period.
    timerCount = count == 0 ? 0x10000 : count;
    loadedCounts.push_back(timerCount);
    if (afterCountLoaded) {
        afterCountLoaded();
    }
}

uint8_t SimulatedPc::readTimerCount() {
    if (latchedStatus_ >= 0) {
        const uint8_t status = static_cast<uint8_t>(latchedStatus_);
        latchedStatus_ = -1;
        return status;
    }
    // Without a latch the read returns a byte of the running count, low and high in turn.
    const uint8_t value = static_cast<uint8_t>(readHighNext_ ? runningCount >> 8 : runningCount);
    readHighNext_ = !readHighNext_;
    return value;
}

// Blocked interrupts share one pending flag, so several raised while interrupts are off or one is
// in service reach the handler as one, from enableInterrupts.
void SimulatedPc::raiseTimerInterrupt() {
    if (!interruptsEnabled || timerInService_) {
        timerInterruptPending_ = true;
        return;
    }
    deliverTimerInterrupt();
}

void SimulatedPc::enableInterrupts() {
    interruptsEnabled = true;
    if (timerInterruptPending_ && !timerInService_) {
        // Cleared first, because the handler may cause the next interrupt to be raised, and that
        // one must not be lost.
        timerInterruptPending_ = false;
        deliverTimerInterrupt();
    }
}

void SimulatedPc::deliverTimerInterrupt() {
    // The processor clears the interrupt flag on entry; IRET puts it back.
    interruptsEnabled = false;
    timerInService_ = true;
    // Looked up on each delivery, so hooking or restoring vector 8 takes effect from the next
    // interrupt. Only the program's own handler is required to send an end of interrupt; the BIOS
    // handler is taken to have done so.
    const FarPointer handler = vector(8);
    if (handler == tickEntry) {
        ++programTimerInterrupts;
        serviceTickInterrupt();
        if (timerInService_) {
            fault("timer interrupt returned without an end of interrupt");
        }
    } else if (handler == biosTimerHandler) {
        ++biosTimerInterrupts;
        timerInService_ = false;
    } else {
        fault("vector 8 points to " + hex(handler.segment) + ":" + hex(handler.offset));
        timerInService_ = false;
    }
    if (interruptsEnabled) {
        fault("interrupts enabled inside the timer interrupt");
    }
    interruptsEnabled = true;
}

// Only the first 1024 bytes, the vector table, exist here. The second byte must fit too, so 0x3FE
// is the last address that works.
uint16_t SimulatedPc::readFarWord(FarPointer address) {
    const uint32_t linear = address.segment * 16u + address.offset;
    if (linear + 1 >= sizeof lowMemory_) {
        fault("far read at " + hex(linear));
        return 0;
    }
    return static_cast<uint16_t>(lowMemory_[linear] | (lowMemory_[linear + 1] << 8));
}

void SimulatedPc::writeFarWord(FarPointer address, uint16_t value) {
    const uint32_t linear = address.segment * 16u + address.offset;
    if (linear + 1 >= sizeof lowMemory_) {
        fault("far write at " + hex(linear));
        return;
    }
    // A vector is written as two words, and an interrupt between them would jump through a mix of
    // old and new halves.
    if (linear / 4 == 8 && interruptsEnabled) {
        fault("vector 8 changed with interrupts enabled");
    }
    lowMemory_[linear] = static_cast<uint8_t>(value & 0xFF);
    lowMemory_[linear + 1] = static_cast<uint8_t>(value >> 8);
}

// DOS looks for Ctrl-C at the head of the input and for a pending Ctrl-Break in its console
// services, takes it, and calls vector 0x23. DOS's own handler ends the program; one that
// returns with IRET makes DOS run the interrupted service again.
bool SimulatedPc::takeBreak() {
    // Ctrl-Break is taken before a typed Ctrl-C, one per call. A Ctrl-C behind another key stays
    // queued until it reaches the head.
    if (ctrlBreakPending_) {
        ctrlBreakPending_ = false;
    } else if (!keys.empty() && keys.front() == ctrlC) {
        keys.pop_front();
    } else {
        return false;
    }
    const FarPointer handler = vector(0x23);
    if (handler == breakEntry) {
        // Stands in for the program's break handler; returning true sends the calling service
        // round its loop to look again.
        breakRequested = 1;
        return true;
    }
    if (handler != dosBreakHandler) {
        fault("vector 0x23 points to " + hex(handler.segment) + ":" + hex(handler.offset));
    }
    throw EndedByBreak{};
}

bool SimulatedPc::consoleKeyWaiting() {
    ++keyTests;
    while (takeBreak()) {
    }
    // The answer is fixed before the callback runs, so a key pressed there is first seen by the
    // next test. If a key arrives with interrupt 10, the next test finds it, its callback raises
    // interrupt 11, and only then does the program learn of the key.
    const bool waiting = !keys.empty();
    if (afterKeyTest) {
        afterKeyTest();
    }
    return waiting;
}

uint8_t SimulatedPc::consoleReadKey() {
    ++keyReads;
    while (takeBreak()) {
    }
    if (keys.empty()) {
        fault("key read with no key waiting: DOS would wait here for ever");
        return 0;
    }
    const uint8_t key = keys.front();
    keys.pop_front();
    return key;
}

const char* SimulatedPc::tail(uint8_t& length) {
    if (commandTail.size() > 126) {
        fault("a command tail longer than DOS allows");
    }
    length = static_cast<uint8_t>(commandTail.size());
    return commandTail.c_str();
}

bool SimulatedPc::openFile(const char* name, uint16_t& handle, uint16_t& error) {
    if (files.count(name) == 0 && devices.count(name) == 0) {
        error = openError;
        return false;
    }
    // Handles count upward and are not reused on close, so using one after closing it is reported.
    handle = nextHandle_++;
    handles_[handle] = {name, 0};
    ++filesOpen;
    return true;
}

// Reads on from the handle's own position and returns false with a DOS error code, or true with
// the byte count in `done`. A 1000-byte file read 600 bytes at a time gives 600, then 400, then 0,
// which marks the end.
bool SimulatedPc::readFile(uint16_t handle, uint8_t* buffer, uint16_t count, uint16_t& done,
                           uint16_t& error) {
    const auto open = handles_.find(handle);
    if (open == handles_.end()) {
        fault("read from a handle that is not open");
        error = 6;
        return false;
    }
    if (devices.count(open->second.first) != 0) {
        fault("a read from a character device, which may wait for ever");
        error = 5;
        return false;
    }
    const auto failing = unreadable.find(open->second.first);
    if (failing != unreadable.end()) {
        error = failing->second;
        return false;
    }
    const std::vector<uint8_t>& bytes = files[open->second.first];
    size_t& position = open->second.second;
    const size_t available = bytes.size() - position;
    done = static_cast<uint16_t>(available < count ? available : count);
    const bool inSpace = buffer >= tuneFileSpace.data() &&
                         buffer + done <= tuneFileSpace.data() + tuneFileSpace.size();
    // The space exists from the start in this model, so this check is what shows that the program
    // asked DOS for it before filling it. An empty read touches nothing and passes.
    if (done > 0 && inSpace && !tuneFileSpaceClaimed) {
        fault("a read into memory the program has not claimed from DOS");
    }
    std::copy(bytes.begin() + static_cast<long>(position),
              bytes.begin() + static_cast<long>(position + done), buffer);
    position += done;
    return true;
}

bool SimulatedPc::isDevice(uint16_t handle) const {
    const auto open = handles_.find(handle);
    return open != handles_.end() && devices.count(open->second.first) != 0;
}

void SimulatedPc::closeFile(uint16_t handle) {
    if (handles_.erase(handle) == 0) {
        fault("close of a handle that is not open");
        return;
    }
    --filesOpen;
}

// The platform layer, on the simulated machine.

uint8_t inputByte(uint16_t port) {
    return SimulatedPc::current->inputByte(port);
}
void outputByte(uint16_t port, uint8_t value) {
    SimulatedPc::current->outputByte(port, value);
}
void disableInterrupts() {
    SimulatedPc::current->disableInterrupts();
}
void enableInterrupts() {
    SimulatedPc::current->enableInterrupts();
}
uint16_t readFarWord(FarPointer address) {
    return SimulatedPc::current->readFarWord(address);
}
void writeFarWord(FarPointer address, uint16_t value) {
    SimulatedPc::current->writeFarWord(address, value);
}
bool consoleKeyWaiting() {
    return SimulatedPc::current->consoleKeyWaiting();
}
uint8_t consoleReadKey() {
    return SimulatedPc::current->consoleReadKey();
}
FarPointer tickInterruptEntry() {
    return SimulatedPc::tickEntry;
}
FarPointer breakInterruptEntry() {
    return SimulatedPc::breakEntry;
}
const char* commandTail(uint8_t& length) {
    return SimulatedPc::current->tail(length);
}
bool openFileForReading(const char* name, uint16_t& handle, uint16_t& error) {
    return SimulatedPc::current->openFile(name, handle, error);
}
bool readFile(uint16_t handle, uint8_t* buffer, uint16_t count, uint16_t& done, uint16_t& error) {
    return SimulatedPc::current->readFile(handle, buffer, count, done, error);
}
bool isCharacterDevice(uint16_t handle) {
    return SimulatedPc::current->isDevice(handle);
}

void closeFile(uint16_t handle) {
    SimulatedPc::current->closeFile(handle);
}
void writeOutput(const char* text, uint16_t length) {
    SimulatedPc::current->output.append(text, length);
}
uint8_t* tuneFileSpace() {
    return SimulatedPc::current->tuneFileSpace.data();
}
uint16_t tuneFileCapacity() {
    return static_cast<uint16_t>(SimulatedPc::current->tuneFileSpace.size());
}
bool claimTuneFileSpace() {
    SimulatedPc& pc = *SimulatedPc::current;
    // Remembered for the check in readFile; a refusal leaves the space unclaimed, even after an
    // earlier success.
    pc.tuneFileSpaceClaimed = pc.memoryAvailable;
    return pc.memoryAvailable;
}
