// KeyInput off a terminal: what play reads as keys when its input is a pipe or a file.
#include "host/native/terminal/key_input.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Off a terminal every byte is a key and the end of input is none.
TEST(KeyInput, BytesOnAPipeAreKeysItsEndIsNot) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    KeyInput keys(ends[0]);
    EXPECT_FALSE(keys.isTerminal());
    EXPECT_FALSE(keys.takeKey(0));
    ASSERT_EQ(write(ends[1], "ab", 2), 2);
    EXPECT_TRUE(keys.takeKey(100));
    EXPECT_TRUE(keys.takeKey(100)) << "one key took more than one byte";
    EXPECT_FALSE(keys.takeKey(0));
    close(ends[1]);
    EXPECT_FALSE(keys.takeKey(100));
    EXPECT_FALSE(keys.takeKey(0));
    close(ends[0]);
}

}  // namespace
