// A pipe that tells a thread blocked in poll to stop: the thread polls readEnd
// for POLLIN, the owner raises it. Raising never blocks and never fails, so a
// destructor can raise it.
#pragma once

#include <poll.h>

namespace OrlanTest {

class StopPipe {
public:
    StopPipe();
    ~StopPipe();
    StopPipe(const StopPipe&) = delete;
    StopPipe& operator=(const StopPipe&) = delete;

    int readEnd() const { return ends_[0]; }
    // Once raised, readEnd stays readable: nobody reads from it. A full pipe is raised already.
    void raise() noexcept;

private:
    int ends_[2] = {-1, -1};
};

// poll that goes on waiting when a signal interrupts it.
int pollRestarting(pollfd* fds, nfds_t count, int timeoutMs);

} // namespace OrlanTest
