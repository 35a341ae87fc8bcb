// Runs the fmtune binary the build made, as a user would: arguments, environment additions,
// standard input from a pipe the test writes to, standard output and error collected.
#ifndef FMTUNE_TESTS_HOST_NATIVE_SUPPORT_FMTUNE_PROCESS_H
#define FMTUNE_TESTS_HOST_NATIVE_SUPPORT_FMTUNE_PROCESS_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
    bool exited = false;  // false: ended by a signal
    int status = -1;      // exit status, or the signal
    std::string out;
    std::string err;
};

// A fresh empty directory for one test's files, removed with everything in it at the end.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

class FmtuneProcess {
  public:
    FmtuneProcess(const std::vector<std::string>& args, const Environment& environment = {});
    ~FmtuneProcess();
    FmtuneProcess(const FmtuneProcess&) = delete;
    FmtuneProcess& operator=(const FmtuneProcess&) = delete;

    void writeInput(const std::string& bytes);
    void closeInput();
    void signal(int number);
    // Waits for the end; a process still running after timeoutSeconds is killed and reported as
    // ended by SIGKILL.
    ProcessResult wait(double timeoutSeconds = 60);
    // What the process has written to standard error so far, while it runs.
    std::string errorSoFar() const;
    // After wait: what the process left unread on its standard input.
    std::string unreadInput();

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int inputReadEnd_ = -1;  // kept to see what the process did not read
    ScratchDirectory files_;
    std::string outPath_;
    std::string errPath_;
};

// Runs to the end with `input` on standard input (then its end).
ProcessResult runFmtune(const std::vector<std::string>& args, const std::string& input = "",
                        const Environment& environment = {});

std::vector<std::string> filesIn(const std::string& directory);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);
// The same, for text.
void writeText(const std::string& path, const std::string& text);
std::string textOf(const std::string& path);

#endif
