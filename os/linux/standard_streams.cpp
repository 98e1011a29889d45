#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/standard_streams.h"

namespace quillmate {

void ensureStandardStreamsOpen() {
    // In this order every lower descriptor is already open, so open gives the missing one;
    // it stays open for the program's life as that stream.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDWR);
}

}  // namespace quillmate
