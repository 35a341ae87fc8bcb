// A small tune in source form for the view and loop tests: an intro position and two looped
// positions, a line jump that ends one pattern early, and a speed change inside the loop (and
// another in the intro) so that the second pass is timed by what the first one left behind.
#ifndef FMTUNE_TESTS_PLAYBACK_VIEW_VIEW_FIXTURE_H
#define FMTUNE_TESTS_PLAYBACK_VIEW_VIEW_FIXTURE_H

#include <cstdint>
#include <vector>

namespace view_fixture {

extern const char source[];

// Built with the tune compiler; the test fails when it does not build.
std::vector<uint8_t> image();

}  // namespace view_fixture

#endif
