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

// DOS service numbers in AH (AL 0: open for reading only).
constexpr uint16_t dosOpenFile = 0x3D00;
constexpr uint16_t dosReadFile = 0x3F00;
constexpr uint16_t dosCloseFile = 0x3E00;
constexpr uint16_t dosWriteFile = 0x4000;
constexpr uint16_t dosResizeMemory = 0x4A00;
constexpr uint16_t dosDeviceInformation = 0x4400;  // IOCTL: the handle's information word in DX
constexpr uint16_t characterDeviceBit = 0x0080;
constexpr uint16_t standardOutput = 1;

// Placed by the linker script; only their addresses mean something.
extern "C" const uint8_t __psp_command_tail[];
extern "C" uint8_t __tune_file_space[];
extern "C" const uint8_t __tune_file_capacity[];
extern "C" const uint8_t __segment_paragraphs[];

const char* commandTail(uint8_t& length) {
    length = __psp_command_tail[0];
    return reinterpret_cast<const char*>(__psp_command_tail + 1);
}

bool openFileForReading(const char* name, uint16_t& handle, uint16_t& error) {
    uint16_t ax = dosOpenFile;
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %b1" : "+a"(ax), "=qm"(failed) : "d"(name) : "memory", "cc");
    handle = ax;
    error = ax;
    return failed == 0;
}

bool readFile(uint16_t handle, uint8_t* buffer, uint16_t count, uint16_t& done, uint16_t& error) {
    uint16_t ax = dosReadFile;
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %b1"
                 : "+a"(ax), "=qm"(failed)
                 : "b"(handle), "c"(count), "d"(buffer)
                 : "memory", "cc");
    done = failed == 0 ? ax : 0;
    error = ax;
    return failed == 0;
}

void closeFile(uint16_t handle) {
    uint16_t ax = dosCloseFile;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
}

bool isCharacterDevice(uint16_t handle) {
    uint16_t ax = dosDeviceInformation;
    uint16_t information = 0;
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %b1"
                 : "+a"(ax), "=qm"(failed), "=d"(information)
                 : "b"(handle)
                 : "memory", "cc");
    return failed == 0 && (information & characterDeviceBit) != 0;
}

void writeOutput(const char* text, uint16_t length) {
    uint16_t ax = dosWriteFile;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "b"(standardOutput), "c"(length), "d"(text)
                 : "memory", "cc");
}

uint8_t* tuneFileSpace() {
    return __tune_file_space;
}

uint16_t tuneFileCapacity() {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__tune_file_capacity));
}

// ES still holds the program segment prefix's segment, as DOS started the program.
bool claimTuneFileSpace() {
    uint16_t ax = dosResizeMemory;
    uint16_t paragraphs = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__segment_paragraphs));
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %b1"
                 : "+a"(ax), "=qm"(failed), "+b"(paragraphs)
                 :
                 : "memory", "cc");
    return failed == 0;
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
