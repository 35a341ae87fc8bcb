// The timer service: channel 0 of the interval timer raises vector 8 at the tune's rate, and
// every interrupt ticks the program's player once.
#ifndef FMTUNE_HOST_DOS_TICK_TIMER_H
#define FMTUNE_HOST_DOS_TICK_TIMER_H

#include <stdint.h>

#include "host/dos/platform.h"

namespace tick_timer {
constexpr uint32_t timerClock = 1193182;  // Hz
constexpr uint16_t countPort = 0x40;      // channel 0
constexpr uint16_t commandPort = 0x43;
constexpr uint16_t interruptControllerPort = 0x20;
constexpr uint8_t endOfInterrupt = 0x20;
constexpr uint8_t timerVector = 8;
// Channel 0, count low byte then high byte, mode 2 (rate generator), binary.
constexpr uint8_t tickMode = 0x34;
// 8254 read-back: latch channel 0's status, not its count.
constexpr uint8_t readBackStatus = 0xE2;
// Channel 0, low then high byte, mode 3 (square wave), binary: how the BIOS runs the clock.
constexpr uint8_t biosClockMode = 0x36;
constexpr uint16_t slowestCount = 0xFFFF;
}  // namespace tick_timer

// Result of the latest tick the interrupt made: 1 once the tune has come back to a position it
// already played. Written only by the interrupt; the main loop reads it afresh on every pass.
extern volatile uint8_t tuneRepeated;
// The real-mode interrupt vector table at 0000:0000.
extern const FarPointer vectorTable;
// The mode command for channel 0 that removal writes back.
extern uint8_t savedTimerByte;
// The vector-8 handler found at installation.
extern FarPointer savedTimerVector;

// The channel-0 count for `rate` ticks a second; always one the timer takes.
uint16_t timerCountFor(uint32_t rate);

void installTickTimer(uint32_t rate);
void removeTickTimer();
void setTimerDivisor(uint16_t divisor);
FarPointer readVector(uint8_t number);
void writeVector(uint8_t number, FarPointer handler);

// What the vector-8 entry runs once it has saved the interrupted code's registers and moved to
// the program's own stack and segments.
extern "C" void serviceTickInterrupt();

#endif
