/*
 * Runs the fmtune binary as a child process and gives tests the files and directories they work
 * with. Input reaches the child through a pipe, while its output and errors go to files in a
 * scratch directory, so they can be read during the run or after it. The constructor starts the
 * child, wait reaps it and collects the result, and the destructor kills and reaps a child that
 * was never waited for. The process id and the pipe's write end turn to -1 once used up, and the
 * other methods test for that.
 */
#include "tests/host/native/support/fmtune_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

FmtuneProcess::FmtuneProcess(const std::vector<std::string>& args, const Environment& environment) {
    // Files and not pipes: the child can write as much as it likes without blocking on a reader.
    outPath_ = files_.file("stdout");
    errPath_ = files_.file("stderr");
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // The child must drop its own copy of the write end; while it held one, its standard input
        // would never reach the end.
        dup2(pipeEnds[0], 0);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        // Set after the fork, so the test process keeps its own environment.
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        // argv points into `binary` and `copies`, so both have to stay alive and unchanged until
        // execv; the array must end in a null pointer.
        std::vector<char*> argv;
        std::string binary = FMTUNE_BINARY;
        argv.push_back(binary.data());
        std::vector<std::string> copies(args);
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stream flushing inherited
        // from the test process, and the test sees status 127.
        _exit(127);
    }
    // The parent keeps the read end as well, so bytes the child left unread can still be fetched
    // by unreadInput, even after the child has gone.
    inputReadEnd_ = pipeEnds[0];
    input_ = pipeEnds[1];
    // A test that stops writing early must not get SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
}

FmtuneProcess::~FmtuneProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    closeInput();
    if (inputReadEnd_ >= 0) {
        close(inputReadEnd_);
    }
}

std::string FmtuneProcess::unreadInput() {
    std::string unread;
    char buffer[256];
    // A zero timeout asks only what is there now; a plain read on an empty pipe would block while
    // the write end is open.
    pollfd waiting{inputReadEnd_, POLLIN, 0};
    while (poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0) {
        const ssize_t got = read(inputReadEnd_, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        unread.append(buffer, static_cast<size_t>(got));
    }
    return unread;
}

void FmtuneProcess::writeInput(const std::string& bytes) {
    if (input_ >= 0 && !bytes.empty()) {
        (void)::write(input_, bytes.data(), bytes.size());
    }
}

void FmtuneProcess::closeInput() {
    // Closing twice does nothing, so a test, wait and the destructor can each call this.
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

void FmtuneProcess::signal(int number) {
    // The guard matters: kill with -1 would signal every process the user may signal, and -1 is
    // what wait leaves here.
    if (pid_ > 0) {
        kill(pid_, number);
    }
}

ProcessResult FmtuneProcess::wait(double timeoutSeconds) {
    ProcessResult result;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int64_t>(timeoutSeconds * 1000));
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child runs, so the loop looks again every 5 ms until the
        // deadline. A child killed there is reaped with a blocking wait and shows up as not
        // exited, with SIGKILL as its status.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Once reaped, the id may be given to another process, so it must not be signalled again.
    pid_ = -1;
    closeInput();
    result.exited = WIFEXITED(status);
    // An exit code if the child exited, otherwise the number of the signal that ended it; `exited`
    // tells which.
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    result.out = slurp(outPath_);
    result.err = slurp(errPath_);
    return result;
}

std::string FmtuneProcess::errorSoFar() const {
    return slurp(errPath_);
}

ProcessResult runFmtune(const std::vector<std::string>& args, const std::string& input,
                        const Environment& environment) {
    FmtuneProcess process(args, environment);
    process.writeInput(input);
    process.closeInput();
    return process.wait();
}

ScratchDirectory::ScratchDirectory() {
    std::string pattern = ::testing::TempDir() + "fmtune-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    path_ = name.data();
}

namespace {

// Folders within it too (a state folder a test made), never what a link in it names.
void removeTree(const std::string& path) {
    for (const std::string& name : filesIn(path)) {
        const std::string inside = path + "/" + name;
        struct stat status {};
        // lstat describes a link itself where stat would follow it, so a link to a folder takes
        // the unlink branch.
        if (lstat(inside.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            removeTree(inside);
        } else {
            unlink(inside.c_str());
        }
    }
    // rmdir takes only an empty directory, hence the contents first.
    rmdir(path.c_str());
}

}  // namespace

ScratchDirectory::~ScratchDirectory() {
    removeTree(path_);
}

std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    // readdir promises no order; sorting lets tests compare the whole list. A directory that
    // cannot be opened gives an empty one.
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string& path) {
    // A file that cannot be opened reads as empty, the same as one with no bytes.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string textOf(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}
