// The SDK stand-in's live media: real play sends the channel's program stream
// as header and pieces paced by PTS, and its stop waits out the callback; the
// JPEG capture with its buffer rule and scripted once-failures; the RTSP port;
// the channel records written where their reads find them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HCNetSDK.h"
#include "HikvisionNvrCopy.h"
#include "ProgramStreamBuilder.h"
#include "TempFolder.h"
#include "WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using OrlanTest::Bytes;
using OrlanTest::ProgramStreamBuilder;

// The temporary stream is destroyed at the end of the statement, so the file is complete when this
// returns.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The arguments are pasted into the JSON unescaped: the paths must hold no quotes or backslashes,
// and failures must be a JSON object. Channel 33 has only a program stream and channel 1 only a
// picture, which lets the tests use other channels for the missing media case.
std::string world(const std::string& stream, const std::string& jpeg, const std::string& failures = "{}") {
    return R"({"devices": [{"serial": "HK0001", "mac": "44-19-b6-00-00-01", "ipv4": "192.0.2.11", "activated": true,
      "user": "admin", "password": "Secret123", "rtspPort": 8554, "channels": {"ip": 4, "start": 33},
      "media": {"33": {"programStream": ")" +
           stream + R"("}, "1": {"jpeg": ")" + jpeg + R"("}}, "failures": )" + failures + "}]}";
}

// Collects what the SDK's sending thread delivers. The lock guards pieces and times, which grow
// together, so index i means the same delivery in both. The object is handed over as the user
// pointer and must therefore outlive the play.
struct Received {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<unsigned, Bytes>> pieces;
    std::vector<std::chrono::steady_clock::time_point> times;
    // True from the callback's entry to its last statement; atomic because the tests read it
    // without the lock.
    std::atomic<bool> inside{false};
    std::chrono::milliseconds linger{0};

    static void callback(int, unsigned int type, unsigned char* data, unsigned int size, void* user) {
        auto* self = static_cast<Received*>(user);
        self->inside = true;
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->pieces.emplace_back(type, Bytes(data, data + size));
            self->times.push_back(std::chrono::steady_clock::now());
        }
        self->changed.notify_all();
        // The wait is outside the lock, so a test can look at the pieces meanwhile. As inside is
        // cleared only afterwards, a stop that returned too early would leave it true.
        std::this_thread::sleep_for(self->linger);
        self->inside = false;
    }
};

class MediaStandIn : public ::testing::Test {
protected:
    // Builds the media files only; the world and the SDK session come with login(), so that each
    // test can script its own failures first.
    void SetUp() override {
        ProgramStreamBuilder builder;
        stream_ = ProgramStreamBuilder::header();
        header_ = stream_.size() + 14; // the first frame's pack header comes before its PES
        for (int i = 0; i < 10; ++i) {
            // PTS counts at 90 kHz, so a step of 3600 is 40 ms. The first frame has 45000, half a
            // second and not zero, so pacing has to be relative to the first PTS.
            const Bytes frame = builder.frame(ProgramStreamBuilder::elementary(i % 5 == 0, 3000), 45000 + 3600 * i);
            stream_.insert(stream_.end(), frame.begin(), frame.end());
        }
        writeFile(folder_.file("ch33.mpg"), stream_);
        jpeg_ = Bytes(120000, 0x5A);
        // The JPEG start marker before filler bytes: the tests compare the picture byte by byte
        // and never decode it.
        jpeg_[0] = 0xFF;
        jpeg_[1] = 0xD8;
        writeFile(folder_.file("ch1.jpg"), jpeg_);
    }
    // Runs before the members are destroyed, so the SDK's sessions end while the world file and
    // its folder still exist.
    void TearDown() override { NET_DVR_Cleanup(); }

    // The world is put in place before NET_DVR_Init and the login, which needs its device. The
    // failures text becomes the device's "failures" object.
    int login(const std::string& failures = "{}") {
        world_.reset(
            new OrlanTest::NvrWorldFile(folder_, world(folder_.file("ch33.mpg"), folder_.file("ch1.jpg"), failures)));
        EXPECT_TRUE(NET_DVR_Init());
        NET_DVR_DEVICEINFO_V30 record{};
        return NET_DVR_Login_V30("192.0.2.11", 8000, "admin", "Secret123", &record);
    }

    OrlanTest::TempFolder folder_{"nvrmedia"};
    std::unique_ptr<OrlanTest::NvrWorldFile> world_;
    Bytes stream_;
    // Where stream_ splits: the bytes before it are expected as the type 1 piece, those from it on
    // as type 2 pieces.
    std::size_t header_ = 0;
    Bytes jpeg_;
};

TEST_F(MediaStandIn, RealPlaySendsTheHeaderThenEachFrameAtItsPts) {
    const int id = login();
    Received got;
    NET_DVR_CLIENTINFO client{};
    client.channel = 33;
    // Taken before the play starts, so the measured times can only be longer than the sender's own
    // pacing and the lower bounds below hold on a slow machine.
    const auto start = std::chrono::steady_clock::now();
    const int handle = NET_DVR_RealPlay_V30(id, &client, &Received::callback, &got, 0);
    ASSERT_GE(handle, 0);
    Bytes expected(stream_.begin() + static_cast<std::ptrdiff_t>(header_), stream_.end());
    // The sender is expected to close the stream with a program end code that the file itself does
    // not hold.
    const Bytes end = ProgramStreamBuilder::programEnd();
    expected.insert(expected.end(), end.begin(), end.end());
    {
        std::unique_lock<std::mutex> guard(got.lock);
        // Counts only type 2 bytes, since the header piece is compared separately. Ten frames 40
        // ms apart need about 360 ms, so 10 s is a limit for failure only.
        ASSERT_TRUE(got.changed.wait_for(guard, 10s, [&] {
            std::size_t size = 0;
            for (auto& piece : got.pieces)
                size += piece.first == 2 ? piece.second.size() : 0;
            return size == expected.size();
        }));
    }
    // Once the stop has returned, the callback no longer runs, so the checks below read pieces and
    // times without the lock.
    EXPECT_TRUE(NET_DVR_StopRealPlay(handle));
    ASSERT_GE(got.pieces.size(), 3u);
    EXPECT_EQ(got.pieces[0].first, 1u);
    EXPECT_EQ(got.pieces[0].second, Bytes(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(header_)));
    Bytes data;
    for (std::size_t i = 1; i < got.pieces.size(); ++i) {
        EXPECT_EQ(got.pieces[i].first, 2u);
        EXPECT_LE(got.pieces[i].second.size(), 8192u);
        data.insert(data.end(), got.pieces[i].second.begin(), got.pieces[i].second.end());
    }
    EXPECT_EQ(data, expected);
    // Each frame begins a piece, sent once the clock reaches its PTS (40 ms apart) and not held for the next ones.
    std::size_t frames = 0;
    for (std::size_t i = 1; i < got.pieces.size(); ++i) {
        const Bytes& piece = got.pieces[i].second;
        // 00 00 01 E0 is the start code of a video PES packet and so marks a piece that begins a
        // frame. Frame 3, for example, may not arrive sooner than 120 ms after the start.
        if (piece.size() >= 4 && piece[0] == 0 && piece[1] == 0 && piece[2] == 1 && piece[3] == 0xE0) {
            EXPECT_GE(got.times[i] - start, 40ms * frames) << "frame " << frames;
            ++frames;
        }
    }
    EXPECT_EQ(frames, 10u);
    // The first stop used up the handle, so a second one must fail as an unknown handle.
    EXPECT_FALSE(NET_DVR_StopRealPlay(handle));
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<unsigned>(NET_DVR_USER_NOT_FOUND));
}

TEST_F(MediaStandIn, RealPlayRefusesAsScripted) {
    // The key is the call's name and the channel. The list loses its element when it is answered,
    // so the first play fails with 7 and the next one goes through.
    const int id = login(R"({"NET_DVR_RealPlay_V30/33": [7]})");
    NET_DVR_CLIENTINFO client{};
    client.channel = 33;
    // The callback would follow the null user pointer, so it may be passed only here, where the
    // play is refused; the later plays pass no callback.
    EXPECT_LT(NET_DVR_RealPlay_V30(id, &client, &Received::callback, nullptr, 0), 0);
    EXPECT_EQ(NET_DVR_GetLastError(), 7u);
    const int handle = NET_DVR_RealPlay_V30(id, &client, nullptr, nullptr, 0);
    EXPECT_GE(handle, 0) << "a list scripts the failure once";
    EXPECT_TRUE(NET_DVR_StopRealPlay(handle));
    client.channel = 34;
    EXPECT_LT(NET_DVR_RealPlay_V30(id, &client, nullptr, nullptr, 0), 0);
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<unsigned>(NET_DVR_NO_MEDIA));
    EXPECT_LT(NET_DVR_RealPlay_V30(id + 100, &client, nullptr, nullptr, 0), 0);
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<unsigned>(NET_DVR_USER_NOT_FOUND));
}

TEST_F(MediaStandIn, CaptureAsksForALargerBufferAndFailsOnceAsScripted) {
    // Error 43 comes up twice for different reasons: first it is scripted although the buffer is
    // large enough, then 1000 bytes really are too few for the 120000 of the picture. Both times
    // returned gives the size needed, so a caller can retry with it.
    const int id = login(R"({"NET_DVR_CaptureJPEGPicture_NEW/1": [43]})");
    NET_DVR_JPEGPARA parameters{255, 0};
    std::vector<char> buffer(380000);
    unsigned returned = 0;
    NET_DVR_CaptureJPEGPicture_NEW(id, 1, &parameters, buffer.data(), 380000, &returned);
    EXPECT_EQ(NET_DVR_GetLastError(), 43u);
    EXPECT_EQ(returned, jpeg_.size());
    NET_DVR_CaptureJPEGPicture_NEW(id, 1, &parameters, buffer.data(), 1000, &returned);
    EXPECT_EQ(NET_DVR_GetLastError(), 43u);
    EXPECT_EQ(returned, jpeg_.size());
    NET_DVR_CaptureJPEGPicture_NEW(id, 1, &parameters, buffer.data(), 380000, &returned);
    // A success also resets the last error, which still held 43 from the call before.
    EXPECT_EQ(NET_DVR_GetLastError(), 0u);
    ASSERT_EQ(returned, jpeg_.size());
    EXPECT_EQ(std::memcmp(buffer.data(), jpeg_.data(), jpeg_.size()), 0);
    NET_DVR_CaptureJPEGPicture_NEW(id, 2, &parameters, buffer.data(), 380000, &returned);
    EXPECT_EQ(NET_DVR_GetLastError(), static_cast<unsigned>(NET_DVR_NO_MEDIA));
}

// A world copied with its files: relative media paths are read from the world's own folder, whatever the
// program's working folder.
TEST_F(MediaStandIn, RelativeMediaPathsAreTakenFromTheWorldsFolder) {
    // Written here and not through login(), which names the files by their full paths.
    world_.reset(new OrlanTest::NvrWorldFile(folder_, world("ch33.mpg", "ch1.jpg")));
    ASSERT_TRUE(NET_DVR_Init());
    NET_DVR_DEVICEINFO_V30 record{};
    const int id = NET_DVR_Login_V30("192.0.2.11", 8000, "admin", "Secret123", &record);
    ASSERT_GE(id, 0);
    NET_DVR_JPEGPARA parameters{255, 0};
    std::vector<char> buffer(380000);
    unsigned returned = 0;
    EXPECT_TRUE(NET_DVR_CaptureJPEGPicture_NEW(id, 1, &parameters, buffer.data(), 380000, &returned));
    ASSERT_EQ(returned, jpeg_.size());
    EXPECT_EQ(std::memcmp(buffer.data(), jpeg_.data(), jpeg_.size()), 0);
    NET_DVR_CLIENTINFO client{};
    client.channel = 33;
    const int handle = NET_DVR_RealPlay_V30(id, &client, nullptr, nullptr, 0);
    EXPECT_GE(handle, 0) << NET_DVR_GetLastError();
    EXPECT_TRUE(NET_DVR_StopRealPlay(handle));
}

TEST_F(MediaStandIn, AnswersTheRtspPortAndKeepsChannelRecords) {
    // This key holds the command number as well as the channel, so only the compression write of
    // channel 33 fails, once, with error 1.
    const int id = login(R"({"NET_DVR_SetDVRConfig/1041/33": [1]})");
    NET_DVR_RTSPCFG rtsp{};
    ASSERT_TRUE(NET_DVR_GetRtspConfig(id, 0, &rtsp, sizeof rtsp));
    EXPECT_EQ(rtsp.port, 8554);
    // The size given must cover the whole record: 59 bytes are refused where sizeof rtsp was
    // accepted.
    EXPECT_FALSE(NET_DVR_GetRtspConfig(id, 0, &rtsp, 59));

    NET_DVR_COMPRESSIONCFG_V30 compression{};
    unsigned returned = 0;
    ASSERT_TRUE(NET_DVR_GetDVRConfig(id, NET_DVR_GET_COMPRESSCFG_V30, 33, &compression, sizeof compression, &returned));
    EXPECT_EQ(returned, sizeof compression);
    // Changes one field of the record just read. The refused write is then repeated unchanged, and
    // the value is read into a fresh record, so 4096 can only come from what was stored.
    compression.streams[3].bitRate = 4096;
    EXPECT_FALSE(NET_DVR_SetDVRConfig(id, NET_DVR_SET_COMPRESSCFG_V30, 33, &compression, sizeof compression));
    EXPECT_EQ(NET_DVR_GetLastError(), 1u);
    ASSERT_TRUE(NET_DVR_SetDVRConfig(id, NET_DVR_SET_COMPRESSCFG_V30, 33, &compression, sizeof compression));
    NET_DVR_COMPRESSIONCFG_V30 again{};
    ASSERT_TRUE(NET_DVR_GetDVRConfig(id, NET_DVR_GET_COMPRESSCFG_V30, 33, &again, sizeof again, &returned));
    EXPECT_EQ(again.streams[3].bitRate, 4096u);

    NET_DVR_VIDEOEFFECT_RECORD image{};
    ASSERT_TRUE(NET_DVR_GetDVRConfig(id, NET_DVR_GET_VIDEO_INPUT_EFFECT, 33, &image, sizeof image, &returned));
    // The world holds no record for this command, so 50 is the value answered by default.
    EXPECT_EQ(image.brightness, 50);
    EXPECT_FALSE(NET_DVR_GetDVRConfig(id, NET_DVR_GET_VIDEO_INPUT_EFFECT, 33, &image, 247, &returned));
}

// Needs no fixture, as it plays a longer stream: 200 frames of 40 ms last about 8 s, so each
// round's stop falls in the middle of the play.
TEST(NvrStandInThreads, StopRealPlayReturnsAfterTheCallbackLeft) {
    OrlanTest::TempFolder folder("nvrmedia");
    ProgramStreamBuilder builder;
    Bytes stream = ProgramStreamBuilder::header();
    for (int i = 0; i < 200; ++i) {
        const Bytes frame = builder.frame(ProgramStreamBuilder::elementary(i % 25 == 0, 9000), 3600 * i);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    writeFile(folder.file("ch33.mpg"), stream);
    OrlanTest::NvrWorldFile file(folder, world(folder.file("ch33.mpg"), folder.file("none.jpg")));
    ASSERT_TRUE(NET_DVR_Init());
    NET_DVR_DEVICEINFO_V30 record{};
    const int id = NET_DVR_Login_V30("192.0.2.11", 8000, "admin", "Secret123", &record);
    NET_DVR_CLIENTINFO client{};
    client.channel = 33;
    for (int round = 0; round < 5; ++round) {
        Received got;
        // Keeps each callback inside for at least 5 ms, which gives the stop a good chance of
        // meeting one there.
        got.linger = 5ms;
        const int handle = NET_DVR_RealPlay_V30(id, &client, &Received::callback, &got, 0);
        ASSERT_GE(handle, 0);
        OrlanTest::waitUntil([&] { return got.inside.load(); }, 5s);
        EXPECT_TRUE(NET_DVR_StopRealPlay(handle));
        EXPECT_FALSE(got.inside.load());
    }
    // A session left running ends with the clean-up.
    Received left;
    ASSERT_GE(NET_DVR_RealPlay_V30(id, &client, &Received::callback, &left, 0), 0);
    // No stop is called for this session. The clean-up has to wait for its callback too, because
    // left is a local that the sender still points to.
    NET_DVR_Cleanup();
    EXPECT_FALSE(left.inside.load());
}

} // namespace
