// The few machine services the DOS program uses, behind one small layer: on DOS it is inline
// assembly (platform_dos.cpp); the host tests put a simulated PC in its place, so the port
// driver, the timer service and the main function run unchanged on both.
#ifndef FMTUNE_HOST_DOS_PLATFORM_H
#define FMTUNE_HOST_DOS_PLATFORM_H

#include <stdint.h>

// A real-mode address: segment * 16 + offset.
struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

inline bool operator==(FarPointer a, FarPointer b) {
    return a.offset == b.offset && a.segment == b.segment;
}
inline bool operator!=(FarPointer a, FarPointer b) {
    return !(a == b);
}

uint8_t inputByte(uint16_t port);
void outputByte(uint16_t port, uint8_t value);

void disableInterrupts();
void enableInterrupts();

uint16_t readFarWord(FarPointer address);
void writeFarWord(FarPointer address, uint16_t value);

// DOS console input status: true when a keystroke waits. Returns at once.
bool consoleKeyWaiting();
// DOS console character input without echo: waits for and takes the next character.
uint8_t consoleReadKey();

// The command tail DOS leaves in the program segment prefix: `length` characters, as typed
// after the program's name.
const char* commandTail(uint8_t& length);

// DOS file services. Each returns false when DOS reports a failure, with DOS's error code.
bool openFileForReading(const char* name, uint16_t& handle, uint16_t& error);  // name ASCIIZ
bool readFile(uint16_t handle, uint8_t* buffer, uint16_t count, uint16_t& done, uint16_t& error);
void closeFile(uint16_t handle);
// True when an open handle is a character device (CON, NUL, AUX, ...), which DOS opens under
// any such name: reading CON would wait for the keyboard, and no device holds a tune.
bool isCharacterDevice(uint16_t handle);
// Text to standard output, which the command line can redirect.
void writeOutput(const char* text, uint16_t length);

// The room for a tune file: from the end of the program to the top of its 64 KiB segment.
// DOS only lends it after claimTuneFileSpace has grown the program's memory block.
uint8_t* tuneFileSpace();
uint16_t tuneFileCapacity();
bool claimTuneFileSpace();

// Where the program's interrupt entries sit, as they go into the vector table.
FarPointer tickInterruptEntry();
FarPointer breakInterruptEntry();

#endif
