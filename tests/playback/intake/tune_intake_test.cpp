/*
 * Checks what happens to a tune's bytes on their way in. An accepted image is passed on unchanged,
 * and a refused one yields a single line built from the file's name and the check's findings. The
 * expected texts come from calling the checks directly, so rewording a reason doesn't break these
 * tests.
 */
#include "playback/intake/tune_intake.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "playback/timing/tune_timing.h"
#include "player/tune_check.h"
#include "tests/support/test_tunes.h"
#include "tests/support/tune_image_builder.h"
#include "tune/builtin_tune.h"

namespace {

std::vector<uint8_t> builtin() {
    return std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize);
}

TEST(TakeTuneImage, KeepsAnAcceptedImageAsItIs) {
    const TakenImage taken = takeTuneImage(builtin(), "tune.bin");
    EXPECT_FALSE(taken.refusal);
    EXPECT_EQ(taken.image, builtin());
    EXPECT_TRUE(taken.warnings.empty());
}

// The line carries the name, the check's own reason and its offset in hex, whatever is wrong.
TEST(TakeTuneImage, RefusesWithTheNameTheChecksReasonAndItsOffset) {
    const std::vector<uint8_t> whole = builtin();
    // No bytes at all, then two cuts of the built-in tune, which must therefore be at least 3000
    // bytes long.
    const std::vector<std::vector<uint8_t>> refused = {
        {},
        std::vector<uint8_t>(whole.begin(), whole.begin() + 3000),
        std::vector<uint8_t>(whole.begin(), whole.begin() + 40),
    };
    for (const std::vector<uint8_t>& bytes : refused) {
        SCOPED_TRACE(bytes.size());
        const TuneCheck check = checkTuneImage(bytes.data(), bytes.size());
        ASSERT_FALSE(check.accepted);
        char offset[32];
        // The closing bracket is part of the format, so an offset of 40 ends the line as "(offset
        // 0x28)".
        std::snprintf(offset, sizeof offset, "0x%x)", static_cast<unsigned>(check.offset));
        const TakenImage taken = takeTuneImage(bytes, "dir/broken.bin");
        EXPECT_EQ(taken.refusal.reason, std::string("dir/broken.bin: not a playable tune: ") +
                                            check.reason + " (offset " + offset);
        EXPECT_EQ(taken.refusal.offset, check.offset);
        EXPECT_TRUE(taken.image.empty());
    }
}

TEST(TickRateRefusal, NamesTheFileOnlyWhenTheRateCannotBePlayed) {
    EXPECT_FALSE(tickRateRefusal(builtinTuneImage, "built-in tune"));
    // All three field values are refused with the reason given for a rate of 0, so 1 and 2 count
    // as no rate too.
    for (const uint16_t field : {uint16_t{0}, uint16_t{1}, uint16_t{2}}) {
        SCOPED_TRACE(field);
        test_tune::Tune tune = test_tunes::singleNoteTune(1, 4);
        tune.rate = field;
        const std::vector<uint8_t> image = test_tune::encodeTune(tune);
        // The structural check accepts these images, so only the rate check stands between them
        // and playback.
        ASSERT_TRUE(checkTuneImage(image.data(), image.size()).accepted);
        EXPECT_EQ(tickRateRefusal(image.data(), "zero.bin").reason,
                  "zero.bin: " + checkTickRate(0).reason);
    }
}

}  // namespace
