// A PC as the DOS program sees it, standing in for the platform layer in host tests. It records
// every port access in order and models what the program relies on: the OPL3's index and data
// ports with their delays, timer channel 0, the interrupt controller's end of interrupt, the
// interrupt vector table, the DOS console with its break handling, and the timer interrupt
// reaching whatever vector 8 points to.
#ifndef FMTUNE_TESTS_HOST_DOS_SIMULATED_PC_H
#define FMTUNE_TESTS_HOST_DOS_SIMULATED_PC_H

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/dos/platform.h"

struct PortAccess {
    enum Direction : uint8_t { In, Out };
    Direction direction;
    uint16_t port;
    uint8_t value;
    bool operator==(const PortAccess& other) const {
        return direction == other.direction && port == other.port && value == other.value;
    }
};

inline PortAccess out(uint16_t port, uint8_t value) {
    return {PortAccess::Out, port, value};
}
inline PortAccess in(uint16_t port, uint8_t value) {
    return {PortAccess::In, port, value};
}

struct ChipWrite {
    uint16_t reg;
    uint8_t value;
    bool operator==(const ChipWrite& other) const {
        return reg == other.reg && value == other.value;
    }
};

// Thrown out of a console service when DOS's own break handling ends the program.
struct EndedByBreak {};

class SimulatedPc {
  public:
    // The machine the platform layer talks to; tests point it at their own.
    static SimulatedPc* current;

    // Where vector 8 and vector 0x23 point before the program runs.
    static constexpr FarPointer biosTimerHandler = {0xFEA5, 0xF000};
    static constexpr FarPointer dosBreakHandler = {0x1234, 0x0070};

    SimulatedPc();

    // Everything the program did, in order.
    std::vector<PortAccess> ports;
    std::vector<ChipWrite> chipWrites;
    std::vector<std::string> faults;  // accesses a real machine would not have survived

    // Timer channel 0. `timerMode` holds bits 5..0 of the last mode command.
    uint8_t timerMode = 0x36;  // as the BIOS programs it
    uint32_t timerCount = 0x10000;
    bool timerHasReadBack = true;  // false: an 8253
    uint16_t runningCount = 0x4321;
    std::vector<uint32_t> loadedCounts;
    // Runs when a count has been loaded: the moment a timer interrupt may fall due.
    std::function<void()> afterCountLoaded;

    // Interrupts.
    bool interruptsEnabled = true;
    unsigned endOfInterrupts = 0;
    unsigned biosTimerInterrupts = 0;
    unsigned programTimerInterrupts = 0;
    // Raised when vector 8 next runs: at once if interrupts are enabled, else when they are.
    void raiseTimerInterrupt();
    std::function<void()> onEndOfInterrupt;

    // Vector table.
    FarPointer vector(uint8_t number) const;
    void setVector(uint8_t number, FarPointer handler);

    // Console.
    std::deque<uint8_t> keys;
    unsigned keyTests = 0;
    unsigned keyReads = 0;
    void pressKey(uint8_t character) { keys.push_back(character); }
    void pressCtrlBreak() { ctrlBreakPending_ = true; }
    // Runs after each key test has found its answer: time passing between two passes of a
    // polling loop, in which interrupts arrive and keys are pressed.
    std::function<void()> afterKeyTest;

    // Platform layer.
    uint8_t inputByte(uint16_t port);
    void outputByte(uint16_t port, uint8_t value);
    void disableInterrupts() { interruptsEnabled = false; }
    void enableInterrupts();
    uint16_t readFarWord(FarPointer address);
    void writeFarWord(FarPointer address, uint16_t value);
    bool consoleKeyWaiting();
    uint8_t consoleReadKey();

    // DOS's command tail and files. A file in `unreadable` opens but fails to read with that
    // DOS error; names not in `files` fail to open with `openError`.
    std::string commandTail;
    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, uint16_t> unreadable;
    // Names that open as character devices (CON, NUL, ...); reading one is a fault, since CON
    // would wait for the keyboard.
    std::set<std::string> devices;
    uint16_t openError = 2;  // file not found
    unsigned filesOpen = 0;
    std::string output;  // standard output
    // The room beside the program for a tune file, and whether DOS lends it.
    std::vector<uint8_t> tuneFileSpace = std::vector<uint8_t>(17000);
    bool memoryAvailable = true;
    bool tuneFileSpaceClaimed = false;

    const char* tail(uint8_t& length);
    bool openFile(const char* name, uint16_t& handle, uint16_t& error);
    bool readFile(uint16_t handle, uint8_t* buffer, uint16_t count, uint16_t& done,
                  uint16_t& error);
    void closeFile(uint16_t handle);
    bool isDevice(uint16_t handle) const;

    // The addresses the program's interrupt entries have on this machine.
    static constexpr FarPointer tickEntry = {0x0140, 0x1000};
    static constexpr FarPointer breakEntry = {0x0180, 0x1000};

  private:
    void fault(const std::string& what);
    void writeOpl(uint16_t port, uint8_t value);
    void writeTimerCommand(uint8_t value);
    void writeTimerCount(uint8_t value);
    uint8_t readTimerCount();
    void deliverTimerInterrupt();
    bool takeBreak();

    uint8_t lowMemory_[1024] = {};
    // OPL3: the index latched on each bank's index port; delay reads owed before the next access.
    int latchedIndex_[2] = {-1, -1};
    int oplDelayOwed_ = 0;
    // Timer channel 0 programming: whether the next count byte is the low one.
    bool countLowNext_ = true;
    uint8_t countLow_ = 0;
    int latchedStatus_ = -1;
    bool readHighNext_ = false;
    // Interrupt controller.
    bool timerInService_ = false;
    bool timerInterruptPending_ = false;
    bool ctrlBreakPending_ = false;
    // Open files by handle: name and read position.
    std::map<uint16_t, std::pair<std::string, size_t>> handles_;
    uint16_t nextHandle_ = 5;
};

#endif
