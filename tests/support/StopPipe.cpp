#include "StopPipe.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace OrlanTest {

StopPipe::StopPipe() {
    if (::pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("stop pipe: no pipe");
}

StopPipe::~StopPipe() {
    ::close(ends_[0]);
    ::close(ends_[1]);
}

void StopPipe::raise() noexcept {
    const char stop = 1;
    while (::write(ends_[1], &stop, 1) < 0 && errno == EINTR) {
    }
}

int pollRestarting(pollfd* fds, nfds_t count, int timeoutMs) {
    for (;;) {
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready >= 0 || errno != EINTR)
            return ready;
    }
}

} // namespace OrlanTest
