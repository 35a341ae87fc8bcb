/*
 * Runs parseLinkAddress on tables of option texts. Accepted texts must fill in the device, speed,
 * protocol and two flags; refused ones must give an exact message, so rewording a message means
 * changing the table too.
 */
#include "opl_link/link_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LinkAddress, FieldsAfterTheDeviceInAnyOrder) {
    struct Case {
        std::string text;
        std::string device;
        uint32_t baud;
        LinkProtocol protocol;
        bool both;
        bool reset;
    };
    // The first case pins the defaults: 115200 baud, OPL3 and both flags off. The last puts the
    // speed after a flag, which shows that fields are told apart by content and not by place.
    const Case cases[] = {
        {"serial:/dev/ttyUSB0", "/dev/ttyUSB0", 115200, LinkProtocol::Opl3, false, false},
        {"serial:/dev/ttyACM1,57600", "/dev/ttyACM1", 57600, LinkProtocol::Opl3, false, false},
        {"serial:/dev/ttyUSB0,opl2,reset", "/dev/ttyUSB0", 115200, LinkProtocol::Opl2, false, true},
        {"serial:COM,both,1000000,opl3", "COM", 1000000, LinkProtocol::Opl3, true, false},
    };
    for (const Case& c : cases) {
        // A new address for each case, so no field carries over from the one before.
        LinkAddress address;
        ASSERT_FALSE(parseLinkAddress(c.text, address)) << c.text;
        EXPECT_EQ(address.device, c.device);
        EXPECT_EQ(address.baud, c.baud);
        EXPECT_EQ(address.protocol, c.protocol);
        EXPECT_EQ(address.alsoSoftware, c.both);
        EXPECT_EQ(address.hardReset, c.reset);
    }
}

TEST(LinkAddress, RefusesWhatNamesNoBoardOrNoSpeed) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // Twenty nines don't fit in 64 bits, yet the message must quote them as typed. With opl2,opl3
    // the second protocol is the one refused, since the two share one field.
    const Case cases[] = {
        {"both", "--opl both names the board too: --opl serial:DEVICE,both"},
        {"/dev/ttyUSB0",
         "--opl takes serial:DEVICE[,BAUD][,opl3|opl2][,both][,reset], not "
         "\"/dev/ttyUSB0\""},
        {"serial:", "--opl serial: needs a device, as in serial:/dev/ttyUSB0"},
        {"serial:/dev/x,0", "--opl: 0 baud is no serial port's speed"},
        {"serial:/dev/x,99999999999999999999",
         "--opl: 99999999999999999999 baud is no serial "
         "port's speed"},
        {"serial:/dev/x,opl4",
         "--opl: \"opl4\" is not a speed, opl3, opl2, both or reset (or is "
         "given twice), in serial:DEVICE[,BAUD][,opl3|opl2][,both][,reset]"},
        {"serial:/dev/x,opl2,opl3",
         "--opl: \"opl3\" is not a speed, opl3, opl2, both or reset (or "
         "is given twice), in "
         "serial:DEVICE[,BAUD][,opl3|opl2][,both][,reset]"},
    };
    for (const Case& c : cases) {
        LinkAddress address;
        EXPECT_EQ(parseLinkAddress(c.text, address).reason, c.reason) << c.text;
    }
}

}  // namespace
