// Any input ends in bounded time and memory: limits by kind checked before reading, one read
// from one descriptor (so pipes and standard input work), odd files refused with their reason.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/native/support/fmtune_process.h"
#include "tune/builtin_tune.h"

namespace {

std::string shell(const std::string& command, int& status) {
    ScratchDirectory scratch;
    const std::string err = scratch.file("err");
    status = std::system(("(" + command + ") 2> " + err + " > /dev/null").c_str());
    const std::vector<uint8_t> said = readFile(err);
    return std::string(said.begin(), said.end());
}

std::vector<uint8_t> builtIn() {
    return std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize);
}

// Endless and huge inputs are refused at their kind's limit, before they are read whole; a
// memory limit far below what reading them would take shows they are not.
TEST(InputLimits, EndlessAndHugeInputsAreRefusedAtTheirKindsLimit) {
    ScratchDirectory scratch;
    const std::string sparse = scratch.file("huge.bin");
    writeFile(sparse, builtIn());
    ASSERT_EQ(::truncate(sparse.c_str(), off_t{2} << 30), 0);  // 2 GB, mostly holes
    const std::string bigSource = scratch.file("big.tune");
    writeFile(bigSource, std::vector<uint8_t>(5 << 20, ' '));
    const struct {
        std::string file;
        std::string says;
    } cases[] = {
        {"/dev/zero", "too large: more than 65536 bytes, where a tune image holds at most 65536"},
        {sparse, "too large: 2147483648 bytes, where a tune image holds at most 65536"},
        {bigSource, "too large: 5242880 bytes, where tune source holds at most 4194304"},
    };
#ifdef FMTUNE_SANITIZED
    const std::string limit;  // the sanitizers' shadow memory needs more than any sane limit
#else
    const std::string limit = "ulimit -v 262144; ";  // 256 MiB of address space
#endif
    for (const auto& c : cases) {
        for (const char* command : {"check", "info", "render -o x.wav", "trace --ticks 1"}) {
            SCOPED_TRACE(std::string(command) + " " + c.file);
            int status = 0;
            const auto start = std::chrono::steady_clock::now();
            const std::string err = shell(limit + "cd " + scratch.path() + " && " + FMTUNE_BINARY +
                                              " " + command + " " + c.file,
                                          status);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ASSERT_TRUE(WIFEXITED(status)) << err;
            EXPECT_EQ(WEXITSTATUS(status), 1) << err;
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
            EXPECT_LT(seconds, 30.0) << "a refusal is not a long wait";
        }
    }
}

// A pipe, a process substitution and standard input are read once, as a file is.
TEST(InputLimits, PipesAndStandardInputAreReadOnceAsFilesAre) {
    ScratchDirectory scratch;
    writeFile(scratch.file("t.bin"), builtIn());
    const ProcessResult fromFile = runFmtune({"trace", scratch.file("t.bin"), "--ticks", "30"});
    ASSERT_EQ(fromFile.status, 0);
    const ProcessResult fromStandardInput =
        runFmtune({"trace", "-", "--ticks", "30"},
                  std::string(builtinTuneImage, builtinTuneImage + builtinTuneSize));
    EXPECT_EQ(fromStandardInput.status, 0) << fromStandardInput.err;
    EXPECT_EQ(fromStandardInput.out, fromFile.out);
    int status = 0;
    const std::string err =
        shell(std::string("bash -c '") + FMTUNE_BINARY + " trace <(cat " + scratch.file("t.bin") +
                  ") --ticks 30 > " + scratch.file("out.txt") + "'",
              status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    const std::vector<uint8_t> out = readFile(scratch.file("out.txt"));
    EXPECT_EQ(std::string(out.begin(), out.end()), fromFile.out);
}

// A FIFO that nobody writes to is refused after a while rather than waited on for ever, and a
// directory is not read as an empty file.
TEST(InputLimits, ASilentFifoAndADirectoryAreRefused) {
    ScratchDirectory scratch;
    const std::string fifo = scratch.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ProcessResult silent = runFmtune({"info", fifo});
    EXPECT_EQ(silent.status, 1);
    EXPECT_NE(silent.err.find("nothing came in 10 s"), std::string::npos) << silent.err;
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"build", scratch.path(), "-o", scratch.file("x.bin")},
             {"info", scratch.path()},
             {"check", scratch.path()}}) {
        SCOPED_TRACE(command[0]);
        const ProcessResult directory = runFmtune(command);
        EXPECT_NE(directory.status, 0);
        EXPECT_NE(directory.err.find("it is a directory"), std::string::npos) << directory.err;
    }
    EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"fifo"});
}

}  // namespace
