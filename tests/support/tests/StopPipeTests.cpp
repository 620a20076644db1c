#include "StopPipe.h"

#include <poll.h>

#include <gtest/gtest.h>

namespace {

bool raised(const OrlanTest::StopPipe& pipe) {
    pollfd ready = {pipe.readEnd(), POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN);
}

// A stop raised more often than the pipe holds bytes once ended the process, or blocked the destructor for ever.
TEST(StopPipe, RaisingPastAFullPipeNeitherBlocksNorFails) {
    OrlanTest::StopPipe pipe;
    EXPECT_FALSE(raised(pipe));
    for (int i = 0; i < 1 << 17; ++i)
        pipe.raise();
    EXPECT_TRUE(raised(pipe));
}

} // namespace
