// The list of files a play goes through: which of how many, and the steps through it.
#include "host/common/playlist.h"

#include <gtest/gtest.h>

namespace {

TEST(Playlist, StepsOnAndBackAndEndsPastTheLast) {
    Playlist list({"a.tune", "b.vgm", "c.tune"});
    EXPECT_EQ(list.current(), "a.tune");
    EXPECT_EQ(list.place(), "1/3");
    EXPECT_TRUE(list.step(-1));  // back from the first: the first again
    EXPECT_EQ(list.place(), "1/3");
    EXPECT_TRUE(list.step(2));
    EXPECT_EQ(list.current(), "c.tune");
    EXPECT_EQ(list.place(), "3/3");
    EXPECT_TRUE(list.step(-1));
    EXPECT_EQ(list.current(), "b.vgm");
    EXPECT_TRUE(list.step(1));
    EXPECT_FALSE(list.step(1)) << "past the last, the list is done";
    EXPECT_EQ(list.current(), "c.tune");
}

TEST(Playlist, OneFileOrNoneNeedsNoPlace) {
    Playlist none({});
    EXPECT_EQ(none.size(), 1u);
    EXPECT_EQ(none.current(), "") << "the built-in tune";
    EXPECT_EQ(none.place(), "");
    EXPECT_FALSE(none.step(1));
    EXPECT_EQ(Playlist({"a.tune"}).place(), "");
}

}  // namespace
