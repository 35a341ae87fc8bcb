/*
 * Prints port accesses, chip writes and far pointers in fixed-width hex, so that failed
 * expectations can be read; the three public operators share the Hex helper.
 */
#include "tests/host/dos/dos_machine_test.h"

#include <iomanip>

namespace {

struct Hex {
    unsigned value;
    int digits;
};

std::ostream& operator<<(std::ostream& out, Hex hex) {
    // Base and fill persist on a stream, unlike the width, so both are put back for later output.
    return out << "0x" << std::hex << std::setw(hex.digits) << std::setfill('0') << hex.value
               << std::dec << std::setfill(' ');
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const PortAccess& access) {
    return out << (access.direction == PortAccess::In ? "in " : "out ") << Hex{access.port, 3}
               << " " << Hex{access.value, 2};
}

std::ostream& operator<<(std::ostream& out, const ChipWrite& write) {
    return out << "reg " << Hex{write.reg, 3} << " = " << Hex{write.value, 2};
}

std::ostream& operator<<(std::ostream& out, const FarPointer& pointer) {
    return out << Hex{pointer.segment, 4} << ":" << Hex{pointer.offset, 4};
}
