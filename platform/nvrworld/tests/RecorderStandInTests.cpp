// The SDK stand-in's alarm channel, relays, recording search, playback and voice
// talk over one world: what each call answers, what it journals, and that every
// sending thread has left its callback when its close or stop returns.
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HCNetSDK.h"
#include "HikvisionNvrCopy.h"
#include "NvrWorld.h"
#include "TempFolder.h"
#include "WaitUntil.h"

namespace {

using namespace std::chrono_literals;

// The stream path is pasted in unescaped, so it must hold no quotes or backslashes. The tests rely
// on these details: three alarm entries, two searching answers before any result, and two files
// with a gap from 10:30 to 11:00, of which only "a" has a stream.
std::string worldWith(const std::string& stream) {
    return R"({"devices": [{"serial": "HK0001", "mac": "44-19-b6-00-00-01", "ipv4": "192.0.2.11",
      "model": "DS-7608NI", "activated": true, "user": "admin", "password": "Secret123", "sdkPort": 8000,
      "alarmInputs": [{"after": 0, "input": 2}, {"after": 1, "signalLost": true}, {"after": 1, "input": 0}],
      "recordings": {"33": {"searching": 2, "files": [
        {"begin": "2024-05-01T10:00:00", "end": "2024-05-01T10:30:00", "name": "a", "stream": ")" +
           stream + R"("},
        {"begin": "2024-05-01T11:00:00", "end": "2024-05-01T11:30:00", "name": "b"}]}}}]})";
}

// Records the alarm reports that the SDK's sending thread delivers. The lock guards seen; inside
// and login are atomic because the test and the sender use them without it.
struct Messages {
    std::mutex lock;
    std::vector<std::pair<std::int32_t, std::int32_t>> seen; // type, input
    std::atomic<int> inside{0};
    std::atomic<int> login{-1};

    static void onMessage(int command, NET_DVR_ALARMER* alarmer, char* alarm, unsigned int length, void* user) {
        auto* self = static_cast<Messages*>(user);
        ++self->inside;
        // Stretches the callback so that a test can catch it inside and close the channel at that
        // moment.
        std::this_thread::sleep_for(5ms);
        std::int32_t type = 0, input = 0;
        // The type is in the first four bytes and the input in the next four. They are copied out
        // because a char pointer promises no alignment for an int.
        std::memcpy(&type, alarm, 4);
        std::memcpy(&input, alarm + 4, 4);
        EXPECT_EQ(command, COMM_ALARM_V30);
        EXPECT_EQ(length, 268u);
        EXPECT_EQ(alarmer->loginId, self->login.load());
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->seen.emplace_back(type, input);
        }
        // Must stay the last step: the tests take zero to mean that the callback has finished with
        // this object.
        --self->inside;
    }
};

// The threads of this process.
std::size_t taskCount() {
    // Linux lists one entry here for each thread, the main one included, so only differences
    // between two counts mean anything.
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

class RecorderStandIn : public ::testing::Test {
protected:
    // The callback is registered before any alarm channel can be opened, and messages.login is
    // filled in before a test starts one, since each report is checked against it.
    RecorderStandIn() : folder("recorder") {
        stream = folder.file("a.mpg");
        // A pack header, a system header, then two video PES packets: the header is what comes before them.
        bytes = std::string("\x00\x00\x01\xba", 4) + std::string(10, 'p') + std::string("\x00\x00\x01\xbb", 4) +
                std::string(8, 's');
        // 4 + 10 + 4 + 8 = 26 bytes. The literals above are given explicit lengths because they
        // contain NUL bytes, at which a plain C string would end.
        header = bytes.size();
        // Each packet is a start code, a length of 5 and five letters, 11 bytes in all, so 33000
        // bytes follow the header. The changing letters make lost or swapped chunks show up in the
        // comparison.
        for (int i = 0; i < 3000; ++i)
            bytes += std::string("\x00\x00\x01\xe0\x00\x05", 6) + std::string(5, static_cast<char>('a' + i % 26));
        std::ofstream(stream, std::ios::binary) << bytes;
        world.reset(new OrlanTest::NvrWorldFile(folder, worldWith(stream)));
        EXPECT_TRUE(NET_DVR_Init());
        EXPECT_TRUE(NET_DVR_SetDVRMessageCallBack_V30(&Messages::onMessage, &messages));
        NET_DVR_DEVICEINFO_V30 info{};
        login = NET_DVR_Login_V30("192.0.2.11", 8000, "admin", "Secret123", &info);
        EXPECT_GE(login, 0);
        messages.login = login;
    }
    // The body runs before the members are destroyed, so every sender has ended while messages,
    // world and folder are still there.
    ~RecorderStandIn() override { NET_DVR_Cleanup(); }

    OrlanTest::TempFolder folder;
    std::string stream;
    std::string bytes;
    std::size_t header = 0;
    std::unique_ptr<OrlanTest::NvrWorldFile> world;
    Messages messages;
    int login = -1;
};

TEST_F(RecorderStandIn, TheAlarmChannelPlaysItsTimelineAndCloseWaitsForIt) {
    const int handle = NET_DVR_SetupAlarmChan_V30(login);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] {
        std::lock_guard<std::mutex> guard(messages.lock);
        return messages.seen.size() == 3;
    }));
    // Reports come in the order of the timeline. The lost signal is reported as type 2 with input
    // 0, the two input entries as type 0 with their own number.
    EXPECT_EQ(messages.seen, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 2}, {2, 0}, {0, 0}}));
    EXPECT_TRUE(NET_DVR_CloseAlarmChan_V30(handle));
    // The handle is spent after the first close, and a login id that was never given gets no
    // channel.
    EXPECT_FALSE(NET_DVR_CloseAlarmChan_V30(handle));
    EXPECT_EQ(NET_DVR_SetupAlarmChan_V30(login + 100), -1);

    // Closed while a report is inside the callback: the close returns after it.
    const int again = NET_DVR_SetupAlarmChan_V30(login);
    // A newly opened channel plays the timeline from its start again, so a report is sure to come.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return messages.inside.load() == 1; }));
    EXPECT_TRUE(NET_DVR_CloseAlarmChan_V30(again));
    EXPECT_EQ(messages.inside.load(), 0);

    // The world names no relays, so the value read back can only have been written by this call.
    EXPECT_TRUE(NET_DVR_SetAlarmOut(login, 2, 1));
    EXPECT_TRUE(NvrWorld::read()["devices"][0]["relays"][2].asBool());
}

// NET_DVR_Cleanup, which the driver calls before the stand-in unloads, ends every sender itself rather than
// leaving it to the stand-in's static at exit.
TEST_F(RecorderStandIn, TheAlarmChannelCleanupEndsASenderStillWaiting) {
    std::string slow = worldWith(stream);
    const std::string first = R"({"after": 0, "input": 2})";
    // Moves the first entry far into the future, so the sender is still waiting when the clean-up
    // comes. The text must match worldWith exactly: if it is not found, replace throws
    // std::out_of_range.
    slow.replace(slow.find(first), first.size(), R"({"after": 60000, "input": 2})");
    // Emptied first, because reset(new ...) builds the new object before it destroys the old one,
    // and both work in the same folder.
    world.reset();
    world.reset(new OrlanTest::NvrWorldFile(folder, slow));
    // A sanitizer's own thread starts with the process's first other one: not counted.
    std::thread([] {}).join();
    const std::size_t threads = taskCount();
    ASSERT_GE(NET_DVR_SetupAlarmChan_V30(login), 0);
    // An open alarm channel costs exactly one thread. The clean-up must wake and end it without
    // waiting for the entry, which the equal count and the empty list below show.
    EXPECT_EQ(taskCount(), threads + 1);
    EXPECT_TRUE(NET_DVR_Cleanup());
    EXPECT_EQ(taskCount(), threads);
    EXPECT_TRUE(messages.seen.empty());
}

TEST_F(RecorderStandIn, FindAnswersSearchingThenTheFilesOfTheRange) {
    // 1002 means still searching, 1000 a file, 1001 that nothing was found and 1003 that there are
    // no more files. A file counts when it overlaps the range: from 10:29:59 one second of "a" is
    // enough, while 10:30:00 to 11:00:00 only touches the end of "a" and the start of "b" and
    // finds neither. A reversed range finds nothing either.
    const struct {
        const char* from;
        const char* to;
        std::vector<int> answers;
    } cases[] = {{"2024-05-01T09:00:00", "2024-05-01T12:00:00", {1002, 1002, 1000, 1000, 1003}},
                 {"2024-05-01T10:29:59", "2024-05-01T10:45:00", {1002, 1002, 1000, 1003}},
                 {"2024-05-01T10:30:00", "2024-05-01T11:00:00", {1002, 1002, 1001}},
                 {"2024-05-01T12:00:00", "2024-05-01T09:00:00", {1002, 1002, 1001}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        NET_DVR_FILECOND condition{};
        condition.channel = 33;
        std::sscanf(c.from, "%u-%u-%uT%u:%u:%u", &condition.startTime.year, &condition.startTime.month,
                    &condition.startTime.day, &condition.startTime.hour, &condition.startTime.minute,
                    &condition.startTime.second);
        std::sscanf(c.to, "%u-%u-%uT%u:%u:%u", &condition.stopTime.year, &condition.stopTime.month,
                    &condition.stopTime.day, &condition.stopTime.hour, &condition.stopTime.minute,
                    &condition.stopTime.second);
        const int find = NET_DVR_FindFile_V30(login, &condition);
        ASSERT_GE(find, 0);
        std::vector<int> answers;
        NET_DVR_FINDDATA_V30 result{};
        // The longest case takes five answers; the limit keeps a search without an end from
        // hanging the test.
        for (int i = 0; i < 10; ++i) {
            answers.push_back(NET_DVR_FindNextFile_V30(find, &result));
            if (answers.back() != NET_DVR_ISFINDING && answers.back() != NET_DVR_FILE_SUCCESS)
                break;
            // The first two answers are "searching", so the third is the first file, which is "a"
            // in both cases that find something.
            if (answers.back() == NET_DVR_FILE_SUCCESS && answers.size() == 3) {
                EXPECT_EQ(result.startTime.hour, 10u);
                EXPECT_EQ(result.stopTime.minute, 30u);
                EXPECT_STREQ(result.fileName, "a");
            }
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_TRUE(NET_DVR_FindClose_V30(find));
        EXPECT_FALSE(NET_DVR_FindClose_V30(find));
    }
}

// Collects playback chunks from the sending thread. The lock guards chunks, and slow makes each
// callback last 20 ms so that pause and stop can meet one in progress.
struct ReceivedMedia {
    std::mutex lock;
    std::vector<std::pair<unsigned int, std::string>> chunks;
    std::atomic<bool> slow{false};
    std::atomic<int> inside{0};

    static void onData(int, unsigned int type, unsigned char* data, unsigned int size, void* user) {
        auto* self = static_cast<ReceivedMedia*>(user);
        ++self->inside;
        // The wait comes before the chunk is stored, so a chunk inside the callback is not yet
        // part of count().
        if (self->slow)
            std::this_thread::sleep_for(20ms);
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->chunks.emplace_back(type, std::string(reinterpret_cast<char*>(data), size));
        }
        --self->inside;
    }
    std::size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return chunks.size();
    }
};

TEST_F(RecorderStandIn, PlaybackSendsHeaderThenChunksFromThePlayCommandOn) {
    // The range begins inside "a" and runs past the end of "b". The data is still expected to be
    // the whole stream of "a", since "b" has none.
    NET_DVR_TIME from{2024, 5, 1, 10, 10, 0};
    NET_DVR_TIME to{2024, 5, 1, 18, 10, 0};
    ReceivedMedia received;
    const int handle = NET_DVR_PlayBackByTime(login, 33, &from, &to, nullptr);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(NET_DVR_SetPlayDataCallBack_V40(handle, &ReceivedMedia::onData, &received));
    std::this_thread::sleep_for(20ms);
    // Setting the callback must not start the sending; only the start command below does.
    EXPECT_EQ(received.count(), 0u);
    EXPECT_TRUE(NET_DVR_PlayBackControl(handle, NET_DVR_PLAYNORMAL, 0, nullptr));
    EXPECT_TRUE(NET_DVR_PlayBackControl(handle, NET_DVR_PLAYSTART, 0, nullptr));
    // One chunk for the header, then the rest in pieces of 8192 rounded up: (33000 + 8191) / 8192
    // = 5, so 6 chunks in all.
    const std::size_t chunks = 1 + (bytes.size() - header + 8191) / 8192;
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return received.count() == chunks; }));
    std::string joined;
    for (std::size_t i = 0; i < received.chunks.size(); ++i) {
        EXPECT_EQ(received.chunks[i].first, i == 0 ? 1u : 2u);
        if (i == 0) {
            EXPECT_EQ(received.chunks[i].second.size(), header);
        }
        joined += received.chunks[i].second;
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_TRUE(NET_DVR_RefreshPlay(handle));
    EXPECT_FALSE(NET_DVR_PlayBackControl(handle, 99, 0, nullptr));
    EXPECT_TRUE(NET_DVR_StopPlayBack(handle));
    EXPECT_FALSE(NET_DVR_StopPlayBack(handle));

    // Paused, nothing more comes; stopped while a chunk is inside the callback, the stop waits for it.
    ReceivedMedia slow;
    slow.slow = true;
    const int second = NET_DVR_PlayBackByTime(login, 33, &from, &to, nullptr);
    ASSERT_TRUE(NET_DVR_SetPlayDataCallBack_V40(second, &ReceivedMedia::onData, &slow));
    NET_DVR_PlayBackControl(second, NET_DVR_PLAYSTART, 0, nullptr);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return slow.count() >= 2; }));
    NET_DVR_PlayBackControl(second, NET_DVR_PLAYPAUSE, 0, nullptr);
    // A chunk that was already inside when the pause came may still finish, so the count is taken
    // only once the callback is empty. The 60 ms that follow would be enough for about three more
    // slow chunks.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return slow.inside.load() == 0; }));
    const std::size_t paused = slow.count();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(slow.count(), paused);
    NET_DVR_PlayBackControl(second, NET_DVR_PLAYRESTART, 0, nullptr);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return slow.inside.load() == 1; }));
    EXPECT_TRUE(NET_DVR_StopPlayBack(second));
    EXPECT_EQ(slow.inside.load(), 0);
    // Fewer than all 6 chunks shows that the stop cut the playback short and did not wait for its
    // end.
    EXPECT_LT(slow.count(), chunks);

    // This range lies after both files. The playback still opens and can be stopped, so a valid
    // handle does not mean that there is anything to play.
    NET_DVR_TIME later{2024, 5, 1, 12, 0, 0};
    NET_DVR_TIME end{2024, 5, 1, 20, 0, 0};
    const int none = NET_DVR_PlayBackByTime(login, 33, &later, &end, nullptr);
    ASSERT_GE(none, 0);
    EXPECT_TRUE(NET_DVR_StopPlayBack(none));
}

TEST_F(RecorderStandIn, VoiceTalkKeepsEveryFrameOfItsChannel) {
    const int voice = NET_DVR_StartVoiceCom_MR_V30(login, 2, nullptr, nullptr);
    ASSERT_GE(voice, 0);
    // 0xff is negative where char is signed. The expected "01ff" shows that each byte becomes
    // exactly two hex digits, and each call one entry, in the order sent.
    char first[] = {'\x01', '\xff'};
    char second[] = {'\x7f'};
    EXPECT_TRUE(NET_DVR_VoiceComSendData(voice, first, sizeof first));
    EXPECT_TRUE(NET_DVR_VoiceComSendData(voice, second, sizeof second));
    const Json::Value sent = NvrWorld::read()["devices"][0]["voice"]["2"];
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].asString(), "01ff");
    EXPECT_EQ(sent[1].asString(), "7f");
    EXPECT_TRUE(NET_DVR_StopVoiceCom(voice));
    // After the stop the voice handle is unknown, so the frame is refused with the same error as
    // any unknown handle.
    EXPECT_FALSE(NET_DVR_VoiceComSendData(voice, second, sizeof second));
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<unsigned int>(NET_DVR_USER_NOT_FOUND));
    EXPECT_EQ(NET_DVR_StartVoiceCom_MR_V30(login + 100, 1, nullptr, nullptr), -1);
}

} // namespace
