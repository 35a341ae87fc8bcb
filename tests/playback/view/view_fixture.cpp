/*
 * Holds a small looping tune as source text and compiles it to an image afresh on each call.
 */
#include "tests/playback/view/view_fixture.h"

#include <gtest/gtest.h>

#include "authoring/tune_authoring.h"

namespace view_fixture {

// The first pass enters position 1 at speed 5, set by 0F05 in pattern 0; later passes enter it at
// speed 4, left by 0F04 in pattern 2.
const char source[] = R"(tune
    signature "view fixture"
    speed 4
    rate 131
    description "Fixture in A"

instrument 01 "Bass"
    algorithm 0
    feedback 5 0
    volume 60
    op 1  ..S.    1   0     0     15     4       4       8    0
    op 2  ..S.    1   0    16     15     5       6       8    0

instrument 02 "Lead"
    algorithm 0
    volume 50
    op 1  ..S.    1   0     0     15     2       2       6    0
    op 2  ..S.    2   0    20     15     3       3       6    0

order 0 1 2 jump 1

pattern 0
00 | A-2 01 .... | A-4 02 .... | ... .. 0F05 | | | | | |
08 | E-2 ++ .... | C-5 ++ .... | | | | | | |
0F | ... .. 0D00 | | | | | | | |

pattern 1
00 | A-2 01 .... | E-5 02 0C30 | | | | | | |
04 | === .. .... | D-5 ++ 0A02 | | | | | | |
1F | ... .. 0F03 | | | | | | | |

pattern 2
00 | F-2 01 .... | C-5 02 .... | | | | | | |
10 | G-2 ++ 0F04 | B-4 ++ 0302 | | | | | | |
)";

// The expectation reports a refusal without ending the test, so built.image is returned even then.
std::vector<uint8_t> image() {
    const authoring::BuildResult built = authoring::buildTune(source, "fixture.tune");
    EXPECT_FALSE(built.refusal) << built.refusal.reason;
    return built.image;
}

}  // namespace view_fixture
