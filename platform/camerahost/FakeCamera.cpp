// The fake camera: plays a JSON scenario named by ORLAN_FAKE_CAMERA and records
// every call and message, one JSON object per line.
#include <json/json.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CameraHostApi.h"

namespace {

// Plays a camera from a JSON scenario and writes its calls as JSON lines to a record file. The C
// functions at the end forward to one shared instance, which loads the scenario when first used.
// send routes the messages: pop copies raw frames from a file or FIFO into a ring of buffers and
// hands out their addresses, metadata notes or refuses what it is sent, and other codes get a
// fixed result. Running counters of pops, served frames and metadata messages decide when a
// scripted failure, stall or refusal takes effect.
constexpr std::size_t frameWidth = 1280;
constexpr std::size_t frameHeight = 720;
constexpr std::size_t planeBytes = frameWidth * frameHeight;

class FakeCamera {
public:
    // The local static is built once, on the first call, even with several threads.
    // ORLAN_FAKE_CAMERA must therefore be set before any entry point is used.
    static FakeCamera& instance() {
        static FakeCamera camera;
        return camera;
    }

    // The mutex isn't recursive, so code that already holds it must call writeLine directly.
    void record(const Json::Value& line) {
        std::lock_guard<std::mutex> lock(mutex);
        writeLine(line);
    }

    // The text goes out unchanged, so the caller must pass one complete JSON object without line
    // breaks to keep the record readable line by line.
    void recordText(const char* text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (recordFile)
            *recordFile << text << '\n' << std::flush;
    }

    // The init line is recorded before the callback runs, so it comes first in the record. A
    // scripted failure skips the callback.
    int init() {
        int result = scenario.get("initResult", 0).asInt();
        record(callLine("ab_host_init", result));
        if (result == 0)
            callEventCallback();
        return result;
    }

    int deinit() {
        int result = scenario.get("deinitResult", 0).asInt();
        record(callLine("ab_host_deinit", result));
        return result;
    }

    int cvResult(const char* name, const char* key) {
        int result = scenario.get(key, 0).asInt();
        record(callLine(name, result));
        return result;
    }

    // Pop and metadata messages write their own lines. Other codes share the path below the switch
    // and return 0, unless the scenario sets a result for one of the two init messages.
    int send(HostMessage* request, void* answer) {
        if (!request)
            return -1;
        switch (request->code) {
        case CAMERA_MSG_STREAM_IN_FRAME_POP:
            return pop(static_cast<FramePopRecord*>(answer));
        case CAMERA_MSG_STREAM_OUT_METADATA:
            return metadata(request);
        default:
            break;
        }
        int result = 0;
        if (request->code == CAMERA_MSG_STREAM_IN_INIT)
            result = scenario.get("streamInResult", 0).asInt();
        else if (request->code == CAMERA_MSG_STREAM_OUT_INIT)
            result = scenario.get("streamOutResult", 0).asInt();
        Json::Value line = messageLine(request->code, result);
        // The size is read at byte offsets 12 and 16, so the length must first match the expected
        // structure.
        if (request->code == CAMERA_MSG_STREAM_IN_INIT && request->length == sizeof(StreamInParams)) {
            const auto* params = reinterpret_cast<const std::uint8_t*>(request->payload);
            std::uint32_t width, height;
            std::memcpy(&width, params + 12, 4);
            std::memcpy(&height, params + 16, 4);
            line["width"] = width;
            line["height"] = height;
        }
        record(line);
        return result;
    }

private:
    FakeCamera() {
        const char* path = std::getenv("ORLAN_FAKE_CAMERA");
        // Without the variable the scenario stays an empty object: nothing is recorded, init
        // succeeds and a pop reports the end of the stream.
        if (!path)
            return;
        std::ifstream in(path);
        Json::CharReaderBuilder builder;
        std::string errors;
        // A failed parse may leave part of a document behind; putting an empty object in its place
        // makes later lookups fall back to their defaults.
        if (!in || !Json::parseFromStream(builder, in, &scenario, &errors)) {
            std::fprintf(stderr, "fake camera: cannot read scenario %s\n", path);
            scenario = Json::Value(Json::objectValue);
        }
        std::string recordPath = scenario.get("record", "").asString();
        // Append mode keeps the lines of earlier runs that used the same record file.
        if (!recordPath.empty())
            recordFile.reset(new std::ofstream(recordPath, std::ios::app));
        // For a missing key this operator adds a null member, and get on a null value returns the
        // given default, so "frames" may be left out.
        const Json::Value& frames = scenario["frames"];
        // At least one buffer is needed, because pop takes the served count modulo ringSize.
        ringSize = std::max(1u, frames.get("ring", 2).asUInt());
        for (const auto& index : scenario["failPops"])
            failPops.insert(index.asUInt());
        for (const auto& index : scenario["nullPops"])
            nullPops.insert(index.asUInt());
    }

    static std::uint64_t steadyMicroseconds(std::chrono::steady_clock::time_point at) {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count());
    }

    static Json::Value callLine(const char* name, int result) {
        Json::Value line;
        line["call"] = name;
        line["result"] = result;
        return line;
    }

    static Json::Value messageLine(std::uint32_t code, int result) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", code);
        Json::Value line;
        line["call"] = "ab_host_msg_send";
        line["code"] = text;
        line["result"] = result;
        return line;
    }

    // Expects the mutex to be held. Flushing each line keeps it in the file even if a signal, such
    // as the scripted SIGTERM, ends the process right after.
    void writeLine(const Json::Value& line) {
        if (!recordFile)
            return;
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        *recordFile << Json::writeString(builder, line) << '\n' << std::flush;
    }

    void callEventCallback() {
        using Callback = void (*)(void*, void*);
        // The callback is looked up by name at run time, so the host program must export it as a
        // dynamic symbol; otherwise the line says found is false.
        auto callback = reinterpret_cast<Callback>(dlsym(RTLD_DEFAULT, "CameraHostAPI_EventCallback"));
        Json::Value line = callLine("CameraHostAPI_EventCallback", 0);
        if (!callback) {
            line["found"] = false;
            record(line);
            return;
        }
        std::uint32_t request[4] = {1, 2, 3, 4};
        // The words start as 7, so the recorded answer shows which of them the callback changed.
        std::uint32_t answer[4] = {7, 7, 7, 7};
        callback(request, answer);
        line["found"] = true;
        for (auto word : answer)
            line["answer"].append(word);
        record(line);
    }

    // A FIFO opens only once its writer has: the wait for the writer's first bytes is bounded, and a writer that
    // never comes leaves the camera unavailable. The descriptor that waited is the one read: closing it and opening
    // again would leave a writer that has started with no reader, and it would end on a broken pipe.
    static FILE* openWhenWritten(const std::string& path, int timeoutMs) {
        // With O_NONBLOCK, opening a FIFO for reading returns at once even if no writer has opened
        // it, which moves the waiting into poll, where it can be limited.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return nullptr;
        pollfd ready{fd, POLLIN, 0};
        // A fixed deadline keeps interrupted waits from adding up: with 5000 ms and a signal after
        // 1200, the next poll gets 3800. The floor of 0 matters because a negative timeout makes
        // poll wait forever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int n = 0;
        do {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            n = ::poll(&ready, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count())));
        } while (n < 0 && errno == EINTR);
        FILE* file = nullptr;
        // Blocking mode is restored so that fread waits for a whole frame. Left non-blocking, it
        // would return short whenever the writer lagged, and readFrame would take that for the
        // end.
        if (n > 0 && (ready.revents & POLLIN) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
            file = ::fdopen(fd, "rb");
        // Once fdopen succeeds, the FILE owns the descriptor and fclose closes it; only on failure
        // must it be closed here.
        if (!file)
            ::close(fd);
        return file;
    }

    bool openSource() {
        if (source)
            return true;
        const Json::Value& frames = scenario["frames"];
        std::string path = frames.get("source", "").asString();
        if (path.empty() || unavailable)
            return false;
        struct stat info {};
        const bool fifo = ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
        source.reset(fifo ? openWhenWritten(path, frames.get("openTimeout", 5000).asInt())
                          : std::fopen(path.c_str(), "rb"));
        if (!source) {
            // The mark is kept, so later pops fail at once without waiting out the timeout again.
            // A regular file that can't be opened is not marked and reads as the end of the
            // stream.
            unavailable = fifo;
            return false;
        }
        // The schedule of paced frames counts from here, so time spent waiting for the writer
        // doesn't make the first frames late.
        start = std::chrono::steady_clock::now();
        return true;
    }

    // Reads the next frame into the ring; false at the end of the source.
    bool readFrame(std::uint8_t* target) {
        const Json::Value& frames = scenario["frames"];
        // The count is checked before the source is opened, so a count of 0 never touches it.
        if (frames.isMember("count") && served >= frames["count"].asUInt())
            return false;
        if (!openSource())
            return false;
        std::vector<char> raw(3 * planeBytes);
        // A frame is 3 * 921600 = 2764800 bytes. A shorter rest counts as the end, and the ring
        // buffer stays unchanged because the read goes to raw first.
        if (std::fread(raw.data(), 1, raw.size(), source.get()) != raw.size())
            return false;
        // ffmpeg's planar gbrp writes G, B, R; the camera delivers B, G, R.
        static const int bgrFromGbr[3] = {1, 0, 2};
        bool gbr = frames.get("planeOrder", "BGR").asString() == "GBR";
        for (int plane = 0; plane < 3; ++plane) {
            // For GBR input, target plane 0 (B) comes from source plane 1, plane 1 (G) from plane
            // 0, and plane 2 (R) stays in place.
            int from = gbr ? bgrFromGbr[plane] : plane;
            std::memcpy(target + plane * planeBytes, raw.data() + from * planeBytes, planeBytes);
        }
        return true;
    }

    int pop(FramePopRecord* answer) {
        // Every pop takes an index, but only a delivered frame raises served. If pop 0 is set to
        // fail, pop 1 delivers frame 0 with the first time stamp, so scripted failures lose no
        // frame.
        std::uint32_t index = pops++;
        Json::Value line = messageLine(CAMERA_MSG_STREAM_IN_FRAME_POP, 0);
        line["pop"] = index;
        if (failPops.count(index)) {
            int code = scenario.get("failPopResult", 5).asInt();
            line["result"] = code;
            record(line);
            return code;
        }
        if (!answer)
            return -1;
        if (nullPops.count(index)) {
            answer->pixels = 0;
            line["pixels"] = false;
            record(line);
            return 0;
        }
        if (ring.empty())
            ring.assign(ringSize, std::vector<std::uint8_t>(3 * planeBytes));
        // Buffers are reused in turn: with a ring of 2, frame 2 overwrites the pixels handed out
        // for frame 0, so a caller must be done with a frame before ringSize more are popped.
        std::uint8_t* buffer = ring[served % ringSize].data();
        if (!readFrame(buffer)) {
            // A writer that never came is reported as a failing pop, while an exhausted source is
            // a successful pop with null pixels.
            if (unavailable) {
                int code = scenario.get("failPopResult", 5).asInt();
                line["result"] = code;
                line["unavailable"] = true;
                record(line);
                return code;
            }
            line["pixels"] = false;
            line["end"] = true;
            record(line);
            answer->pixels = 0;
            // The signal is sent once, after the end has been recorded and the answer filled,
            // however often the caller pops again.
            if (scenario.get("afterLast", "null").asString() == "sigterm" && !terminated) {
                terminated = true;
                kill(getpid(), SIGTERM);
            }
            return 0;
        }
        const Json::Value& frames = scenario["frames"];
        std::uint64_t step = frames.get("step", 40000).asUInt64();
        // With the default step of 40000 microseconds and a first stamp of 0, the third frame is
        // stamped 80000.
        std::uint64_t stamp = frames.get("firstTimeStamp", 0).asUInt64() + served * step;
        const bool paced = frames.get("paced", false).asBool();
        // Due times are reckoned from start and not from the previous pop, so small delays don't
        // pile up.
        const auto due = paced ? start + std::chrono::microseconds(served * step) : std::chrono::steady_clock::now();
        // A stall holds this pop while the schedule runs on, so the frames due meanwhile come at once after it.
        const Json::Value& stall = scenario["stall"];
        // With a 40 ms step, a 200 ms stall at frame 3 that begins at 80 ms ends at 280 ms. Frames
        // 4 to 7, due at 160 to 280 ms, then come without a wait.
        if (stall.isObject() && served == stall["at"].asUInt64())
            std::this_thread::sleep_for(std::chrono::milliseconds(stall["ms"].asInt()));
        if (paced)
            std::this_thread::sleep_until(due);
        ++served;
        answer->timeStampMicroseconds = stamp;
        answer->pixels = reinterpret_cast<std::uintptr_t>(buffer);
        line["pixels"] = true;
        line["timeStamp"] = Json::UInt64(stamp);
        // "due" here and "sent" in the metadata lines both use the steady clock in microseconds,
        // so subtracting them gives the delay from a frame to its metadata.
        if (scenario.get("clock", false).asBool())
            line["due"] = Json::UInt64(steadyMicroseconds(due));
        record(line);
        return 0;
    }

    int metadata(const HostMessage* request) {
        // Malformed messages take an index too, so the positions under refuseMetadata count every
        // metadata message.
        std::uint32_t index = metadataCount++;
        Json::Value line = messageLine(CAMERA_MSG_STREAM_OUT_METADATA, 0);
        if (request->length != sizeof(MetadataRecord) || !request->payload) {
            line["result"] = -1;
            record(line);
            return -1;
        }
        const auto* data = reinterpret_cast<const MetadataRecord*>(request->payload);
        line["timeStamp"] = Json::UInt64(data->timeStampMicroseconds);
        // The text is taken by its length field and needs no terminating zero.
        line["text"] = std::string(reinterpret_cast<const char*>(data->text), data->length);
        if (scenario.get("clock", false).asBool())
            line["sent"] = Json::UInt64(steadyMicroseconds(std::chrono::steady_clock::now()));
        int result = 0;
        const Json::Value& refuse = scenario["refuseMetadata"];
        if (refuse.isObject()) {
            // Without "at" every message is refused; with it, only the listed ones. {"at": [2],
            // "code": 9} answers the third message with 9 and the others with 0.
            bool all = !refuse.isMember("at");
            for (const auto& at : refuse["at"])
                all = all || at.asUInt() == index;
            if (all)
                result = refuse.get("code", 1).asInt();
        }
        line["result"] = result;
        record(line);
        return result;
    }

    std::mutex mutex;
    Json::Value scenario{Json::objectValue};
    std::unique_ptr<std::ofstream> recordFile;
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<FILE, FileCloser> source;
    bool unavailable = false; // the source's writer never came
    std::chrono::steady_clock::time_point start;
    std::vector<std::vector<std::uint8_t>> ring;
    unsigned ringSize = 2;
    std::set<std::uint32_t> failPops, nullPops;
    std::uint32_t pops = 0;
    std::uint64_t served = 0;
    std::uint32_t metadataCount = 0;
    bool terminated = false;
};

} // namespace

extern "C" {

int ab_host_init() {
    return FakeCamera::instance().init();
}

int ab_host_deinit() {
    return FakeCamera::instance().deinit();
}

int ab_host_msg_send(HostMessage* request, void* answer) {
    return FakeCamera::instance().send(request, answer);
}

void ab_fake_record(const char* jsonLine) {
    FakeCamera::instance().recordText(jsonLine);
}

// Lets the vision functions take their results from the same scenario and appear in the same
// record as the host calls.
int ab_fake_scenario_result(const char* name, const char* key) {
    return FakeCamera::instance().cvResult(name, key);
}
}
