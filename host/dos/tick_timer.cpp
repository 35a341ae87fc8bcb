#include "host/dos/tick_timer.h"

#include "host/dos/platform.h"
#include "host/dos/program_player.h"

using namespace tick_timer;

volatile uint8_t tuneRepeated;
const FarPointer vectorTable = {0, 0};
uint8_t savedTimerByte;
FarPointer savedTimerVector;

namespace {

// The mode channel 0 should be left in once the program is done: the operating mode the
// machine runs it in, read back from the timer, but with the count taken low byte then high
// byte in binary, because that is how removal loads 0xFFFF. A one-shot mode would stop the
// clock, so only the two periodic modes (2 and 3, also coded as 6 and 7) are kept; anything
// else, including what an 8253 without read-back answers, falls back to the BIOS's mode 3.
uint8_t keptTimerMode() {
    outputByte(commandPort, readBackStatus);
    const uint8_t status = inputByte(countPort);
    const uint8_t operatingMode = static_cast<uint8_t>(status & 0x0E);
    // Bit 2 is the middle bit of the mode number, set in modes 2, 3, 6 and 7 only.
    const bool periodic = (operatingMode & 0x04) != 0;
    return periodic ? static_cast<uint8_t>(0x30 | operatingMode) : biosClockMode;
}

FarPointer vectorWord(uint8_t number, uint8_t word) {
    return FarPointer{static_cast<uint16_t>(vectorTable.offset + number * 4u + word * 2u),
                      vectorTable.segment};
}

}  // namespace

uint16_t timerCountFor(uint32_t rate) {
    // No tune plays at 0 ticks a second, nor faster than one timer clock a tick (the -1 of a
    // rejected image arrives here as 4294967295): the timer then runs as slowly as it can, the
    // way the BIOS runs it, and there is no division by zero.
    if (rate == 0 || rate > timerClock) {
        return slowestCount;
    }
    const uint32_t count = timerClock / rate;
    // Rates of 1..18 need more than 16 bits; the slowest count, 18.2 Hz, comes nearest.
    if (count > 0xFFFF) {
        return slowestCount;
    }
    // The rate generator takes no count below 2.
    if (count < 2) {
        return 2;
    }
    return static_cast<uint16_t>(count);
}

void setTimerDivisor(uint16_t divisor) {
    outputByte(countPort, static_cast<uint8_t>(divisor & 0xFF));
    outputByte(countPort, static_cast<uint8_t>(divisor >> 8));
}

FarPointer readVector(uint8_t number) {
    return FarPointer{readFarWord(vectorWord(number, 0)), readFarWord(vectorWord(number, 1))};
}

void writeVector(uint8_t number, FarPointer handler) {
    writeFarWord(vectorWord(number, 0), handler.offset);
    writeFarWord(vectorWord(number, 1), handler.segment);
}

void installTickTimer(uint32_t rate) {
    disableInterrupts();
    savedTimerByte = keptTimerMode();
    outputByte(commandPort, tickMode);
    setTimerDivisor(timerCountFor(rate));
    savedTimerVector = readVector(timerVector);
    writeVector(timerVector, tickInterruptEntry());
    enableInterrupts();
}

void removeTickTimer() {
    disableInterrupts();
    writeVector(timerVector, savedTimerVector);
    outputByte(commandPort, static_cast<uint8_t>(savedTimerByte & 0x3F));
    setTimerDivisor(slowestCount);
    enableInterrupts();
}

extern "C" void serviceTickInterrupt() {
    tuneRepeated = programPlayer.tick() ? 1 : 0;
    // Last, so that the controller holds the next timer interrupt back until this tick is done.
    outputByte(interruptControllerPort, endOfInterrupt);
}
