#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ThreadMessageQueue.h"

using std::chrono::milliseconds;

namespace {

// Timers of the test move only when the test says so.
struct ManualClock {
    ManualClock() { OrlanMsgQueue::useManualClock(); }
    ~ManualClock() { OrlanMsgQueue::useSteadyClock(); }
    void advance(int ms) { OrlanMsgQueue::advanceManualClock(milliseconds(ms)); }
};

void makeQueue() {
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

bool peek(MSG& msg, UINT filterMin = 0, UINT filterMax = 0, HWND window = nullptr) {
    return PeekMessageA(&msg, window, filterMin, filterMax, PM_REMOVE) != 0;
}

// A thread with a queue that stays until release; it reports its id first.
class QueueThread {
public:
    QueueThread() {
        thread_ = std::thread([this] {
            makeQueue();
            id_.set_value(GetCurrentThreadId());
            released_.get_future().wait();
        });
        threadId = id_.get_future().get();
    }
    ~QueueThread() { end(); }
    void end() {
        if (thread_.joinable()) {
            released_.set_value();
            thread_.join();
        }
    }
    DWORD threadId = 0;

private:
    std::promise<DWORD> id_;
    std::promise<void> released_;
    std::thread thread_;
};

std::vector<LPARAM> dispatched;
LRESULT recordWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    dispatched.push_back(lParam);
    return static_cast<LRESULT>(message + wParam);
}

} // namespace

TEST(RegisterWindowMessage, SameNameGivesSameId) {
    UINT id = RegisterWindowMessageA("TelvornAsyncServiceMessage");
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageA("TelvornAsyncServiceMessage"), id);
    EXPECT_EQ(RegisterWindowMessageA("telvornasyncservicemessage"), id);
    std::thread([id] { EXPECT_EQ(RegisterWindowMessageA("TelvornAsyncServiceMessage"), id); }).join();
    UINT other = RegisterWindowMessageA("TelvornAsyncServiceMessage2");
    EXPECT_NE(other, id);
    EXPECT_NE(other, 0u);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
}

TEST(RegisterWindowMessage, GivesZeroWhenAllIdsAreTaken) {
    // In a child process: the table stays full for the rest of its life.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<UINT> ids;
            for (int i = 0; i <= 0x4000; ++i) {
                UINT id = RegisterWindowMessageA(("m" + std::to_string(i)).c_str());
                if (id == 0)
                    break;
                ids.push_back(id);
            }
            bool full = ids.size() > 7 && ids.back() == 0xFFFF && RegisterWindowMessageA("one more") == 0 &&
                        RegisterWindowMessageA("m7") == ids[7];
            std::exit(full ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ThreadMessageQueue, PostingNeedsAQueueThatStillExists) {
    DWORD id = 0;
    std::thread([&] { id = GetCurrentThreadId(); }).join();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(PostThreadMessageA(id, WM_USER, 0, 0), 0);

    QueueThread thread;
    EXPECT_NE(PostThreadMessageA(thread.threadId, WM_USER, 1, 2), 0);
    thread.end();
    EXPECT_EQ(PostThreadMessageA(thread.threadId, WM_USER, 1, 2), 0);
}

TEST(ThreadMessageQueue, HoldsAtMostTenThousandMessages) {
    QueueThread thread;
    for (int i = 0; i < 10000; ++i)
        ASSERT_NE(PostThreadMessageA(thread.threadId, WM_USER, i, 0), 0) << i;
    EXPECT_EQ(PostThreadMessageA(thread.threadId, WM_USER, 0, 0), 0);
}

TEST(ThreadMessageQueue, MessagesComeInOrderWithinTheFilter) {
    makeQueue();
    DWORD self = GetCurrentThreadId();
    ASSERT_NE(PostThreadMessageA(self, WM_USER + 1, 10, 0), 0);
    ASSERT_NE(PostThreadMessageA(self, WM_USER + 2, 20, 0), 0);
    ASSERT_NE(PostThreadMessageA(self, WM_USER + 1, 11, 0), 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 20u);
    ASSERT_TRUE(peek(msg, WM_USER + 2, WM_USER + 5));
    EXPECT_EQ(msg.wParam, 20u);
    EXPECT_FALSE(peek(msg, WM_USER + 2, WM_USER + 5));
    ASSERT_NE(PostThreadMessageA(self, WM_QUIT, 0, 0), 0);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.wParam, 10u);
    EXPECT_EQ(msg.hwnd, nullptr);
    // WM_QUIT passes any filter; GetMessage reports it with 0.
    ASSERT_EQ(GetMessageA(&msg, nullptr, WM_USER + 7, WM_USER + 7), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_FALSE(peek(msg));
}

TEST(ThreadMessageQueue, GetMessageWaitsForAPostFromAnotherThread) {
    std::promise<DWORD> ready;
    std::promise<MSG> got;
    std::thread reader([&] {
        makeQueue();
        ready.set_value(GetCurrentThreadId());
        MSG msg;
        GetMessageA(&msg, nullptr, 0, 0);
        got.set_value(msg);
    });
    DWORD id = ready.get_future().get();
    ASSERT_NE(PostThreadMessageA(id, WM_USER + 3, 7, -7), 0);
    MSG msg = got.get_future().get();
    reader.join();
    EXPECT_EQ(msg.message, WM_USER + 3);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.lParam, -7);
}

TEST(ThreadTimer, FiresWhenDueAndOnlyWhenNoPostedMessageWaits) {
    ManualClock clock;
    makeQueue();
    UINT_PTR id = SetTimer(nullptr, 0, 100, nullptr);
    ASSERT_NE(id, 0u);
    MSG msg;
    clock.advance(99);
    EXPECT_FALSE(peek(msg));
    clock.advance(1);
    ASSERT_NE(PostThreadMessageA(GetCurrentThreadId(), WM_USER, 1, 0), 0);
    ASSERT_NE(PostThreadMessageA(GetCurrentThreadId(), WM_USER, 2, 0), 0);
    ASSERT_TRUE(peek(msg));
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_TRUE(peek(msg));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(peek(msg));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, id);
    EXPECT_EQ(msg.hwnd, nullptr);
    // A timer repeats, once per retrieval however late that is.
    EXPECT_FALSE(peek(msg));
    clock.advance(350);
    ASSERT_TRUE(peek(msg, WM_TIMER, WM_TIMER));
    EXPECT_FALSE(peek(msg));
    clock.advance(100);
    EXPECT_FALSE(peek(msg, WM_USER, WM_USER));
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_NE(KillTimer(nullptr, id), 0);
    EXPECT_EQ(KillTimer(nullptr, id), 0);
    EXPECT_FALSE(peek(msg));
}

TEST(ThreadTimer, ElapseIsHeldToTheSystemMinimumAndCanBeRearmed) {
    ManualClock clock;
    makeQueue();
    UINT_PTR shortTimer = SetTimer(nullptr, 0, 1, nullptr);
    UINT_PTR other = SetTimer(nullptr, 0, 50, nullptr);
    EXPECT_NE(shortTimer, other);
    MSG msg;
    clock.advance(9);
    EXPECT_FALSE(peek(msg));
    clock.advance(1);
    ASSERT_TRUE(peek(msg));
    EXPECT_EQ(msg.wParam, shortTimer);
    KillTimer(nullptr, shortTimer);
    // Re-arming an existing id restarts it with the new elapse.
    clock.advance(30);
    EXPECT_EQ(SetTimer(nullptr, other, 40, nullptr), other);
    clock.advance(39);
    EXPECT_FALSE(peek(msg));
    clock.advance(1);
    ASSERT_TRUE(peek(msg));
    EXPECT_EQ(msg.wParam, other);
    KillTimer(nullptr, other);
    // Window timers and timer procedures are not offered.
    EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(16), 1, 10, nullptr), 0u);
    EXPECT_EQ(SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {}), 0u);
}

TEST(ThreadTimer, WaitingGetMessageWakesWhenTheTimerFalls) {
    ManualClock clock;
    std::promise<UINT_PTR> armed;
    std::promise<MSG> got;
    std::thread reader([&] {
        armed.set_value(SetTimer(nullptr, 0, 250, nullptr));
        MSG msg;
        GetMessageA(&msg, nullptr, 0, 0);
        got.set_value(msg);
    });
    UINT_PTR id = armed.get_future().get();
    clock.advance(250);
    MSG msg = got.get_future().get();
    reader.join();
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, id);
}

TEST(ThreadTimer, SteadyClockTimerFiresNoEarlierThanItsElapse) {
    makeQueue();
    auto start = std::chrono::steady_clock::now();
    UINT_PTR id = SetTimer(nullptr, 0, 20, nullptr);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(20));
    EXPECT_EQ(msg.wParam, id);
    KillTimer(nullptr, id);
}

TEST(MessageWindow, ReceivesItsMessagesThroughDispatch) {
    dispatched.clear();
    HWND window = CreateMessageWindow(recordWindowMessage);
    ASSERT_NE(window, nullptr);
    // Posted from another thread, taken and dispatched on the owner's.
    std::thread([window] { EXPECT_NE(PostMessageA(window, WM_USER + 9, 1, 42), 0); }).join();
    ASSERT_NE(PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 5), 0);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, window, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(TranslateMessage(&msg), 0);
    EXPECT_EQ(DispatchMessageA(&msg), static_cast<LRESULT>(WM_USER + 10));
    EXPECT_EQ(dispatched, std::vector<LPARAM>{42});
    ASSERT_TRUE(peek(msg));
    EXPECT_EQ(msg.lParam, 5);
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_EQ(dispatched.size(), 1u);

    // Only the owner destroys it; then it takes no more messages.
    std::thread([window] { EXPECT_EQ(DestroyWindow(window), 0); }).join();
    ASSERT_NE(PostMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_NE(DestroyWindow(window), 0);
    EXPECT_FALSE(peek(msg));
    EXPECT_EQ(PostMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetMessageA(&msg, window, 0, 0), -1);
}

TEST(MessageWindow, GoesWithItsThread) {
    HWND window = nullptr;
    std::thread([&] { window = CreateMessageWindow(recordWindowMessage); }).join();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(PostMessageA(window, WM_USER, 0, 0), 0);
}
