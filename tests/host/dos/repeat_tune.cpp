#include "tests/host/dos/repeat_tune.h"

#include "tests/support/tune_image_builder.h"

std::vector<uint8_t> repeatTuneImage() {
    using namespace test_tune;
    Instrument sine;
    sine.number = 1;
    sine.name = "sine";
    sine.algorithm = 0;
    // Operator 0 is the carrier of a two-operator voice: held at full level while keyed.
    sine.operators[0] = {0x21, 0x00, 0xF0, 0x0F, 0};
    // Operator 1 modulates it; at full attenuation it leaves a pure sine.
    sine.operators[1] = {0x01, 0x3F, 0xF0, 0x0F, 0};

    Tune tune;
    tune.signature = "fmtune DOS test";
    tune.speed = static_cast<uint8_t>(repeat_tune::ticksPerLine);
    tune.rate = 131;  // 52 ticks a second
    tune.instruments = {sine};
    tune.orders = {0};
    tune.patterns = {
        {0, {{0, {{0, note(10, 4), 1}}}, {32, {{0, note(5, 5), 1}}}, {60, {{0, keyOff()}}}}}};
    return encodeTune(tune);
}

std::vector<uint8_t> corruptTuneImage() {
    std::vector<uint8_t> image = test_tune::encodeTune(test_tune::Tune{});
    image.resize(image.size() - 2);  // both list terminators
    image.insert(image.end(), {0x00, 0x02, 0x00, 0x00, 0xC0, 0xFF, 0xFF});
    return image;
}
