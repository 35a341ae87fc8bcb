// The machine services on a real-mode PC under DOS. Only this file and the assembly sources
// know they run on DOS; everything else goes through platform.h.
#include "host/dos/platform.h"

#include <stdint.h>

extern "C" void tickInterrupt();
extern "C" void breakInterrupt();

uint8_t inputByte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

void outputByte(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

// The memory clobbers keep the compiler from moving loads and stores across the boundary.
void disableInterrupts() {
    asm volatile("cli" : : : "memory");
}

void enableInterrupts() {
    asm volatile("sti" : : : "memory");
}

uint16_t readFarWord(FarPointer address) {
    uint16_t value;
    asm volatile(
        "pushw %%es\n\t"
        "mov %w1, %%es\n\t"
        "mov %%es:(%w2), %w0\n\t"
        "popw %%es"
        : "=r"(value)
        : "r"(address.segment), "b"(address.offset)
        : "memory");
    return value;
}

void writeFarWord(FarPointer address, uint16_t value) {
    asm volatile(
        "pushw %%es\n\t"
        "mov %w0, %%es\n\t"
        "mov %w2, %%es:(%w1)\n\t"
        "popw %%es"
        :
        : "r"(address.segment), "b"(address.offset), "r"(value)
        : "memory");
}

bool consoleKeyWaiting() {
    uint16_t ax = 0x0B00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return static_cast<uint8_t>(ax) != 0;
}

uint8_t consoleReadKey() {
    uint16_t ax = 0x0800;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return static_cast<uint8_t>(ax);
}

namespace {

uint16_t codeSegment() {
    uint16_t segment;
    asm("mov %%cs, %w0" : "=r"(segment));
    return segment;
}

// The program is linked for one segment, so every code address fits in 16 bits.
FarPointer entryOf(void (*entry)()) {
    return FarPointer{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(entry)), codeSegment()};
}

}  // namespace

FarPointer tickInterruptEntry() {
    return entryOf(tickInterrupt);
}

FarPointer breakInterruptEntry() {
    return entryOf(breakInterrupt);
}
