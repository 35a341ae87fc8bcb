// OutputFile: a file that appears whole, under its name, only when committed.
#include "host/native/files/output_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/host/native/support/fmtune_process.h"

namespace {

TEST(OutputFile, AppearsOnlyOnCommitAndReplacesTheOldFile) {
    ScratchDirectory scratch;
    const std::string target = scratch.file("out.bin");
    writeFile(target, {1, 2, 3});
    {
        OutputFile file(target);
        // A Refusal is true when something went wrong, so false here means success.
        ASSERT_FALSE(file.create());
        const uint8_t bytes[] = {9, 8};
        ASSERT_FALSE(file.write(bytes, sizeof bytes));
        EXPECT_EQ(readFile(target), (std::vector<uint8_t>{1, 2, 3})) << "changed before commit";
        // The old target and the temporary file beside it, which holds the new bytes until commit.
        EXPECT_EQ(filesIn(scratch.path()).size(), 2u);
        ASSERT_FALSE(file.commit());
    }
    // Read after the object is gone, so this also shows that its destructor leaves a committed
    // file in place.
    EXPECT_EQ(readFile(target), (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"out.bin"});
}

TEST(OutputFile, LeavesNothingWithoutCommit) {
    ScratchDirectory scratch;
    {
        OutputFile file(scratch.file("out.bin"));
        ASSERT_FALSE(file.create());
        const uint8_t byte = 1;
        ASSERT_FALSE(file.write(&byte, 1));
    }
    // Leaving the scope destroyed the uncommitted file, and the temporary one must go with it.
    EXPECT_TRUE(filesIn(scratch.path()).empty());
}

TEST(OutputFile, NamesTheFileWhenItCannotBeCreated) {
    OutputFile file("no-such-directory/out.wav");
    const Refusal refusal = file.create();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the system's own wording open.
    EXPECT_EQ(refusal.reason.rfind("no-such-directory/out.wav: cannot create: ", 0), 0u)
        << refusal.reason;
}

}  // namespace
