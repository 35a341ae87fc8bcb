/*
 * Probes descriptors 0 to 2 in ascending order, fills the closed ones, and records whether output
 * was among them; the record reads false until that pass has run.
 */
#include "host/native/files/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool outputClosed = false;

}  // namespace

void holdClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int standIn = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        // open returns the lowest free number, normally fd itself, which must then stay open.
        if (standIn >= 0 && standIn != fd) {
            ::dup2(standIn, fd);
            ::close(standIn);
        }
        if (fd == STDOUT_FILENO) {
            outputClosed = true;
        }
    }
}

bool standardOutputClosed() {
    return outputClosed;
}
