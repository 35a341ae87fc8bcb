/*
 * Turns the text after --opl into a device, a speed, a protocol and two switches. What follows the
 * prefix is split at commas; the first field is the device, and each later one is recognised by
 * its form. The result is built in a local address and copied to the caller only once every field
 * is accepted, so a refusal leaves `out` untouched.
 */
#include "opl_link/link_address.h"

#include <vector>

namespace {

constexpr char prefix[] = "serial:";
constexpr uint32_t fastestBaud = 4000000;

// Empty fields are kept: "a,,b" gives "a", "" and "b", and empty text gives one empty field, so
// fields[0] exists for the parser.
std::vector<std::string> fieldsOf(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

Refusal parseLinkAddress(const std::string& text, LinkAddress& out) {
    const std::string form = "serial:DEVICE[,BAUD][,opl3|opl2][,both][,reset]";
    if (text == "both") {
        return Refusal::because("--opl both names the board too: --opl serial:DEVICE,both");
    }
    if (text.compare(0, sizeof prefix - 1, prefix) != 0) {
        return Refusal::because("--opl takes " + form + ", not \"" + text + "\"");
    }
    const std::vector<std::string> fields = fieldsOf(text.substr(sizeof prefix - 1));
    LinkAddress address;
    address.device = fields[0];
    if (address.device.empty()) {
        return Refusal::because("--opl serial: needs a device, as in serial:/dev/ttyUSB0");
    }
    // The two switches start false and so record their own repeats; speed and protocol have usable
    // defaults and need separate flags.
    bool baudGiven = false;
    bool protocolGiven = false;
    for (size_t i = 1; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        if (allDigits(field) && !baudGiven) {
            // Seven digits at most: no serial port is faster, and the number cannot overflow.
            const unsigned long baud = field.size() <= 7 ? std::stoul(field) : fastestBaud + 1;
            // Eight digits or more arrive here as 4000001 and are refused, leading zeros included:
            // 00115200 does not pass.
            if (baud == 0 || baud > fastestBaud) {
                return Refusal::because("--opl: " + field + " baud is no serial port's speed");
            }
            address.baud = static_cast<uint32_t>(baud);
            baudGiven = true;
        } else if ((field == "opl3" || field == "opl2") && !protocolGiven) {
            address.protocol = field == "opl3" ? LinkProtocol::Opl3 : LinkProtocol::Opl2;
            protocolGiven = true;
        } else if (field == "both" && !address.alsoSoftware) {
            address.alsoSoftware = true;
        } else if (field == "reset" && !address.hardReset) {
            address.hardReset = true;
        } else {
            return Refusal::because("--opl: \"" + field +
                                    "\" is not a speed, opl3, opl2, both or "
                                    "reset (or is given twice), in " +
                                    form);
        }
    }
    out = address;
    return Refusal();
}
