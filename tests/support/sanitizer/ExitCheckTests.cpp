// The leak check at exit of a test executable over a loaded module's
// thread-local block, wherever in a page the block lands.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "TestPaths.h"

namespace {

// What a child that did not land where the runtime misreads exits with; it skips the leak check.
const int landedElsewhere = 3;
// The small blocks a child allocates first, held so the check sees them reachable.
void* held[1024];

// Each child moves the main thread's first use of the module's thread-local one
// small block further, until its block starts 16 bytes into a page.
TEST(SanitizedExit, TheLeakCheckEndsCleanlyWithAModulesThreadLocalSixteenBytesIntoAPage) {
    void* module = ::dlopen(TestPaths::threadLocalModule(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto slot = reinterpret_cast<void** (*)()>(::dlsym(module, "threadLocalSlot"));
    ASSERT_NE(slot, nullptr);
    bool landed = false;
    for (int before = 0; before < 1024 && !landed; ++before) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            for (int i = 0; i < before; ++i)
                held[i] = std::malloc(8);
            if (reinterpret_cast<std::uintptr_t>(slot()) % 4096 != 16)
                ::_exit(landedElsewhere);
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << " after " << before << " blocks";
        if (WEXITSTATUS(status) == landedElsewhere)
            continue;
        landed = true;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "after " << before << " blocks";
    }
    EXPECT_TRUE(landed);
}

} // namespace
