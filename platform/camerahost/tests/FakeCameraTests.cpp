/*
 * Drives the fake camera through the C calls of the host and vision interfaces. A host test writes
 * a scenario file into a temporary folder, names it in ORLAN_FAKE_CAMERA and only then calls
 * ab_host_init, so the variable has to stay set while messages are sent. Results are checked
 * twice: in the answers of the calls, and in the record file, read back as one JSON object per
 * line in call order. The vision test needs no scenario and no host init.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "CameraHostApi.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

namespace {

// One plane at a byte per pixel, 921600 bytes. A frame is three planes in a row, so they start at
// 0, planeBytes and 2 * planeBytes.
constexpr std::size_t planeBytes = 1280 * 720;

// A line that does not parse fails the test but still takes its place in the result, so the
// indexes used by the tests keep matching the line numbers.
std::vector<Json::Value> readRecord(const std::string& text) {
    std::vector<Json::Value> lines;
    std::istringstream in(text);
    std::string line;
    Json::CharReaderBuilder builder;
    while (std::getline(in, line)) {
        Json::Value value;
        std::istringstream one(line);
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(builder, one, &value, &errors)) << line;
        lines.push_back(value);
    }
    return lines;
}

// Frames whose planes are filled with (frame, plane) so a test sees which one it got.
std::string framesFile(int count, bool gbr) {
    std::string bytes;
    for (int frame = 0; frame < count; ++frame)
        for (int plane = 0; plane < 3; ++plane) {
            // The value tells which B, G, R plane the bytes belong to, wherever they stand in the
            // file. With gbr, frame 2 is stored as 21, 20, 22 and must come out of the camera as
            // 20, 21, 22.
            int bgrPlane = gbr ? (plane == 0 ? 1 : plane == 1 ? 0 : 2) : plane;
            bytes.append(planeBytes, static_cast<char>(frame * 10 + bgrPlane));
        }
    return bytes;
}

// Pops one frame that is expected to succeed. The record starts zeroed, and the end of the frames
// is no failure: the call still returns 0 and pixels is 0.
FramePopRecord pop() {
    FramePopRecord record{};
    HostMessage request{CAMERA_MSG_STREAM_IN_FRAME_POP, 8, 0};
    std::uint8_t zeros[8] = {};
    request.payload = reinterpret_cast<std::uintptr_t>(zeros);
    EXPECT_EQ(0, ab_host_msg_send(&request, &record));
    return record;
}

} // namespace

TEST(CameraHostRecords, KeepTheCameraOffsets) {
    // The numbers hold for both address widths: on a 32-bit build the extra word after each
    // address fills the space of the upper half, as in 4 + 4 + 8 + 4 + 4 = 24.
    EXPECT_EQ(8u, offsetof(FramePopRecord, timeStampMicroseconds));
    EXPECT_EQ(16u, offsetof(FramePopRecord, pixels));
    EXPECT_EQ(48u, sizeof(FramePopRecord));
    EXPECT_EQ(8u, offsetof(MetadataRecord, timeStampMicroseconds));
    EXPECT_EQ(16u, offsetof(MetadataRecord, text));
    EXPECT_EQ(24u, sizeof(MetadataRecord));
    EXPECT_EQ(56u, sizeof(StreamInParams));
}

TEST(FakeCamera, ReusesItsRingAndReordersPlanesThenEnds) {
    OrlanTest::TempFolder folder("fakecamera");
    std::string frames = folder.write("frames.raw", framesFile(3, true));
    // Positions count from 0, so failPops [1] hits the second pop and refuseMetadata's "at" [1]
    // the second message, which is answered with code 7.
    std::string scenario = folder.write("scenario.json", R"({"record": ")" + folder.file("record.jsonl") +
                                                             R"(", "frames": {"source": ")" + frames +
                                                             R"(", "planeOrder": "GBR", "firstTimeStamp": 1000000,
        "step": 40000}, "failPops": [1], "refuseMetadata": {"code": 7, "at": [1]}})");
    OrlanTest::ScopedEnvironment environment("ORLAN_FAKE_CAMERA", scenario);
    ASSERT_EQ(0, ab_host_init());

    FramePopRecord first = pop();
    auto* firstPixels = reinterpret_cast<const std::uint8_t*>(first.pixels);
    ASSERT_NE(nullptr, firstPixels);
    EXPECT_EQ(1000000u, first.timeStampMicroseconds);
    // The file begins with the plane of ones, so a 0 here shows that the planes were put back into
    // B, G, R order.
    EXPECT_EQ(0, firstPixels[0]);
    EXPECT_EQ(1, firstPixels[planeBytes]);
    EXPECT_EQ(2, firstPixels[2 * planeBytes + 5]);

    // This is pop number 1, the one set to fail. It goes out directly because pop() expects
    // success.
    FramePopRecord failed{};
    HostMessage request{CAMERA_MSG_STREAM_IN_FRAME_POP, 0, 0};
    EXPECT_NE(0, ab_host_msg_send(&request, &failed));

    FramePopRecord second = pop();
    // The failed pop used up no frame: this is the second one, stamped 1000000 + 40000.
    EXPECT_EQ(1040000u, second.timeStampMicroseconds);
    EXPECT_NE(first.pixels, second.pixels);
    FramePopRecord third = pop();
    // Two pops later the first buffer is overwritten, as a camera reuses its buffers.
    EXPECT_EQ(first.pixels, third.pixels);
    // Read through the pointer of the first pop: frame 2, plane 0 gives 2 * 10 + 0 = 20. Whoever
    // holds pixels must be done with them before the second successful pop after it.
    EXPECT_EQ(20, firstPixels[0]);
    // All three frames are served, so this pop reports the end.
    EXPECT_EQ(0u, pop().pixels);

    for (int i = 0; i < 2; ++i) {
        std::string text = "{\"n\":" + std::to_string(i) + "}";
        MetadataRecord data{static_cast<std::uint32_t>(text.size()), 0, 5000u + i, 0};
        // The record carries only an address and a length without the terminating zero, so text
        // has to live until the send returns.
        data.text = reinterpret_cast<std::uintptr_t>(text.data());
        HostMessage message{CAMERA_MSG_STREAM_OUT_METADATA, sizeof data, reinterpret_cast<std::uintptr_t>(&data)};
        std::uint32_t answer = 0;
        EXPECT_EQ(i == 1 ? 7 : 0, ab_host_msg_send(&message, &answer));
    }
    EXPECT_EQ(0, ab_host_deinit());

    auto lines = readRecord(folder.read("record.jsonl"));
    ASSERT_EQ(10u, lines.size());
    EXPECT_EQ("ab_host_init", lines[0]["call"].asString());
    EXPECT_EQ("CameraHostAPI_EventCallback", lines[1]["call"].asString());
    EXPECT_FALSE(lines[1]["found"].asBool());
    EXPECT_EQ(5, lines[3]["result"].asInt());
    EXPECT_TRUE(lines[6]["end"].asBool());
    EXPECT_EQ("0x05020110", lines[7]["code"].asString());
    EXPECT_EQ("{\"n\":0}", lines[7]["text"].asString());
    EXPECT_EQ(5000u, lines[7]["timeStamp"].asUInt64());
    EXPECT_EQ(7, lines[8]["result"].asInt());
    EXPECT_EQ("ab_host_deinit", lines[9]["call"].asString());
}

// A stalled pop holds the host while the paced schedule runs on; "clock" stamps when each frame was due and when
// each message left, on the steady clock a benchmark reads too.
TEST(FakeCamera, AStallHoldsOnePopWhileTheScheduleRunsOn) {
    OrlanTest::TempFolder folder("fakecamera");
    std::string frames = folder.write("frames.raw", framesFile(3, false));
    // The second pop is held for 150 ms, while the frames are due 20000 microseconds apart.
    std::string scenario = folder.write("scenario.json", R"({"record": ")" + folder.file("record.jsonl") +
                                                             R"(", "clock": true, "stall": {"at": 1, "ms": 150},
        "frames": {"source": ")" + frames + R"(", "step": 20000, "paced": true}})");
    OrlanTest::ScopedEnvironment environment("ORLAN_FAKE_CAMERA", scenario);
    ASSERT_EQ(0, ab_host_init());
    pop();
    const auto before = std::chrono::steady_clock::now();
    pop();
    // Only the held pop lies between the two clock readings. The check is a lower bound, so a slow
    // machine cannot break it.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
    pop();
    std::string text = "{}";
    MetadataRecord data{static_cast<std::uint32_t>(text.size()), 0, 0, 0};
    data.text = reinterpret_cast<std::uintptr_t>(text.data());
    HostMessage message{CAMERA_MSG_STREAM_OUT_METADATA, sizeof data, reinterpret_cast<std::uintptr_t>(&data)};
    std::uint32_t answer = 0;
    EXPECT_EQ(0, ab_host_msg_send(&message, &answer));
    // The record is read before any deinit, which leaves six lines: init, the callback line, three
    // pops at 2 to 4 and the message at 5.
    auto lines = readRecord(folder.read("record.jsonl"));
    ASSERT_EQ(6u, lines.size());
    // Due times keep the schedule's step through the stall; the message left after all of them.
    EXPECT_EQ(20000u, lines[3]["due"].asUInt64() - lines[2]["due"].asUInt64());
    EXPECT_EQ(20000u, lines[4]["due"].asUInt64() - lines[3]["due"].asUInt64());
    // The times are in microseconds. The message follows the held pop, so it leaves at least 150
    // ms after the first frame was due.
    EXPECT_GE(lines[5]["sent"].asUInt64(), lines[2]["due"].asUInt64() + 150000);
}

// A FIFO whose writer never comes (ffmpeg failed at once): the pop gives up after the scenario's wait and fails,
// so the host sees the camera unavailable. Were the open unbounded, the test opens the writer side itself after a
// while, to end the pop and fail instead of hanging.
TEST(FakeCamera, AFifoWithoutWriterMakesThePopFailInsteadOfBlocking) {
    OrlanTest::TempFolder folder("fakecamera");
    const std::string fifo = folder.file("frames.fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::string scenario = folder.write("scenario.json", R"({"record": ")" + folder.file("record.jsonl") +
                                                             R"(", "failPopResult": 6, "frames": {"source": ")" + fifo +
                                                             R"(", "openTimeout": 100}})");
    OrlanTest::ScopedEnvironment environment("ORLAN_FAKE_CAMERA", scenario);
    ASSERT_EQ(0, ab_host_init());
    // The pop runs on its own thread so the test can stop waiting for it. The future's destructor
    // would wait as well, so a pop that hangs has to be ended and not just left.
    auto popped = std::async(std::launch::async, [] {
        FramePopRecord record{};
        std::uint8_t zeros[8] = {};
        HostMessage request{CAMERA_MSG_STREAM_IN_FRAME_POP, 8, reinterpret_cast<std::uintptr_t>(zeros)};
        return ab_host_msg_send(&request, &record);
    });
    if (popped.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the pop still waits for the FIFO's writer";
        // A writer lets the pop's blocked open return, and closing it again gives the reader the
        // end of the file, so the get() below comes back.
        int writer = ::open(fifo.c_str(), O_WRONLY);
        ::close(writer);
    }
    EXPECT_EQ(6, popped.get());
    EXPECT_EQ(0, ab_host_deinit());
    auto lines = readRecord(folder.read("record.jsonl"));
    // Init, the callback line, the one pop and the deinit.
    ASSERT_EQ(4u, lines.size());
    EXPECT_TRUE(lines[2]["unavailable"].asBool());
    EXPECT_EQ(6, lines[2]["result"].asInt());
}

TEST(FakeCameraVision, ResizesEachPlaneIntoOneBlockAndRefusesASecondFree) {
    // Three planes of 4 x 2 bytes, filled with 1, 2 and 3. An even plane keeps its value however
    // pixels are blended, so the result shows only whether planes were mixed.
    std::vector<std::uint8_t> source(3 * 4 * 2);
    for (int plane = 0; plane < 3; ++plane)
        std::fill(source.begin() + plane * 8, source.begin() + plane * 8 + 8, static_cast<std::uint8_t>(plane + 1));
    AbCvImage image{reinterpret_cast<std::uintptr_t>(source.data()), 4, 2, AB_CV_FORMAT_PLANAR_BGR};
    AbCvImage result{};
    // Each plane shrinks to 2 bytes, which makes 6 in one block.
    AbCvSize size{2, 1};
    ASSERT_EQ(0, ab_cv_api_resize(&image, &result, &size));
    EXPECT_EQ(1, ab_cv_fake_live_blocks());
    EXPECT_EQ(2, result.width);
    EXPECT_EQ(1, result.height);
    auto* pixels = reinterpret_cast<const std::uint8_t*>(result.pixels);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 1, 2, 2, 3, 3}), std::vector<std::uint8_t>(pixels, pixels + 6));

    // The free call nulls the field it is given, so a copy goes in and result.pixels keeps the old
    // address for the second try.
    std::uintptr_t field = result.pixels;
    EXPECT_EQ(0, ab_cv_api_response_memory_free(&field));
    EXPECT_EQ(0u, field);
    EXPECT_EQ(0, ab_cv_fake_live_blocks());
    // The old address no longer names a live block, and the field is zero by now. Both have to be
    // refused with an error.
    std::uintptr_t again = result.pixels;
    EXPECT_NE(0, ab_cv_api_response_memory_free(&again));
    EXPECT_NE(0, ab_cv_api_response_memory_free(&field));

    // Same pixels and size, so only the format can be the reason for the refusal.
    AbCvImage other = image;
    other.format = 8;
    EXPECT_NE(0, ab_cv_api_resize(&other, &result, &size));
}
