#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ModelSeal.h"
#include "NetworkNamespace.h"
#include "ScopedEnvironment.h"
#include "VideoConverter.h"
#include "netmodelinfo/tests/ModelTestKit.h"

using namespace QrnCv;
using ModelTest::fixture;
using ModelTest::paramsXml;

namespace {

// Counts how often files are opened, through inotify.
class OpenCounter {
public:
    OpenCounter() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0)
            throw std::runtime_error("inotify unavailable");
    }
    ~OpenCounter() { close(fd_); }
    void watch(const std::string& path) {
        const int wd = inotify_add_watch(fd_, path.c_str(), IN_OPEN);
        if (wd < 0)
            throw std::runtime_error("cannot watch " + path);
        paths_.emplace_back(wd, path);
    }
    // Opens of the path since the last call.
    int opens(const std::string& path) {
        drain();
        const int count = counts_[path];
        counts_[path] = 0;
        return count;
    }

private:
    void drain() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                for (const auto& [wd, path] : paths_)
                    if (wd == event->wd)
                        ++counts_[path];
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

    int fd_;
    std::vector<std::pair<int, std::string>> paths_;
    std::map<std::string, int> counts_;
};

// Puts a key in place for sealed models, for the test's lifetime.
class SealKey {
public:
    explicit SealKey(const OrlanTest::TempFolder& folder)
        : path_(folder.file("model.key")), variable_(MODELSEAL_KEY_VARIABLE, path_) {
        OrlanTest::checkCommand({TestPaths::modelsealTool(), "keygen", path_});
    }

private:
    std::string path_;
    OrlanTest::ScopedEnvironment variable_;
};

struct StampSource : DefaultVideoFrame {
    explicit StampSource(std::int64_t stamp) { timeStamp = stamp; }
};

} // namespace

TEST(ModelPool, OneRecordPerSpellingWhileHeld) {
    OrlanTest::TempFolder folder("pool");
    const std::string d = folder.write("net.xml", fixture("person-detector.xml"));
    const std::string w = folder.write("net.bin", fixture("person-detector.bin"));
    OpenCounter counter;
    counter.watch(d);
    auto first = GetNetModelInfo(d.c_str(), w.c_str());
    auto second = GetNetModelInfo(d.c_str(), w.c_str());
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(counter.opens(d), 1);
    const std::string dotted = folder.path() + "/./net.xml";
    auto other = GetNetModelInfo(dotted.c_str(), w.c_str());
    EXPECT_NE(other.get(), first.get());
    EXPECT_EQ(counter.opens(d), 1);

    // The weights come out whole each time; the second time by reading again.
    const std::string weights = fixture("person-detector.bin");
    EXPECT_EQ(ConsumeWeightsData(first), weights);
    EXPECT_EQ(ConsumeWeightsData(second), weights);
    EXPECT_EQ(counter.opens(d), 1);

    // Released by every holder, the model is read anew.
    first.reset();
    second.reset();
    auto again = GetNetModelInfo(d.c_str(), w.c_str());
    EXPECT_EQ(counter.opens(d), 1);

    auto foreign = std::make_shared<NetModelInfo>();
    EXPECT_THROW(ConsumeWeightsData(foreign), std::logic_error);
    EXPECT_THROW(ConsumeWeightsData(nullptr), std::logic_error);
}

TEST(ModelPool, FailedReadLeavesNoSlot) {
    OrlanTest::TempFolder folder("retry");
    const std::string d = folder.write("net.xml", "<Params><broken>");
    const std::string w = folder.write("net.bin", "w");
    EXPECT_ANY_THROW(GetNetModelInfo(d.c_str(), w.c_str()));
    folder.write("net.xml", paramsXml({{"InputWidth", "8"}}));
    EXPECT_EQ(GetNetModelInfo(d.c_str(), w.c_str())->inputWidth, 8);
}

TEST(ModelPool, NewAndFailingModelsOnTwoThreads) {
    OrlanTest::TempFolder folder("threads");
    const std::string good = folder.write("good.xml", fixture("person-detector.xml"));
    const std::string bad = folder.write("bad.xml", paramsXml({{"MeanB", "1"}}));
    const std::string w = folder.write("net.bin", fixture("person-detector.bin"));
    for (int round = 0; round < 5; ++round) {
        auto ok = std::async(std::launch::async, [&] { return GetNetModelInfo(good.c_str(), w.c_str()); });
        auto failing = std::async(std::launch::async, [&] {
            try {
                GetNetModelInfo(bad.c_str(), w.c_str());
            } catch (const std::runtime_error& error) {
                return std::string(error.what());
            }
            return std::string("no error");
        });
        auto record = ok.get();
        EXPECT_EQ(record->inputWidth, 300);
        EXPECT_EQ(failing.get(), "Scales are not specified");
        EXPECT_EQ(ConsumeWeightsData(record), fixture("person-detector.bin"));
    }
}

// A plain and a sealed model read from two threads at once: one read each, one
// record each, and the weights twice; then a frame brought to the network's input.
TEST(EndToEnd, TwoThreadsShareOneReadOfEachModel) {
    OrlanTest::TempFolder folder("e2e");
    SealKey key(folder);
    const std::string d = folder.write("person.xml", fixture("person-detector.xml"));
    const std::string w = folder.write("person.bin", fixture("person-detector.bin"));
    const std::string sealed = folder.file("person.ann");
    OrlanTest::checkCommand({TestPaths::modelsealTool(), "seal", sealed, d, w, "0", "2"});
    OpenCounter counter;
    for (const auto& path : {d, w, sealed})
        counter.watch(path);

    struct Pair {
        std::shared_ptr<NetModelInfo> plain, sealed;
    };
    auto fetch = [&] { return Pair{GetNetModelInfo(d.c_str(), w.c_str()), GetNetModelInfo("", sealed.c_str())}; };
    auto a = std::async(std::launch::async, fetch);
    auto b = std::async(std::launch::async, fetch);
    Pair first = a.get(), second = b.get();
    EXPECT_EQ(first.plain.get(), second.plain.get());
    EXPECT_EQ(first.sealed.get(), second.sealed.get());
    EXPECT_EQ(counter.opens(d), 1);
    EXPECT_EQ(counter.opens(w), 1);
    EXPECT_EQ(counter.opens(sealed), 1);
    for (const auto& record : {first.plain, first.sealed}) {
        EXPECT_EQ(record->inputWidth, 300);
        EXPECT_EQ(record->pixelFormat, PixelFormat::BGR);
        EXPECT_EQ(record->modelText, fixture("person-detector.xml"));
        EXPECT_EQ(ConsumeWeightsData(record), fixture("person-detector.bin"));
        EXPECT_EQ(ConsumeWeightsData(record), fixture("person-detector.bin"));
    }

    const std::int64_t stamp = 0x1234567890LL;
    StampSource source(stamp);
    DefaultVideoFrame frame(&source, NVideoFormats::TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), 1280, 720);
    for (unsigned char p = 0; p < 3; ++p)
        std::fill(frame.GetPlane(p), frame.GetPlane(p) + frame.GetSize(p), static_cast<unsigned char>(50 * p + 20));
    IVideoConverter* converter = HardwareWrapper::getVideoConverter();
    std::unique_ptr<IVideoFrame> input(
        converter->Convert(first.sealed->inputWidth, first.sealed->inputHeight, *frame.GetFormat(), &frame));
    EXPECT_EQ(input->GetWidth(), 300u);
    EXPECT_EQ(input->GetHeight(), 300u);
    EXPECT_EQ(input->GetTimeStamp(), stamp);
    const SVideoPixel pixel = input->GetPixel(150, 150);
    ASSERT_EQ(pixel.count, 3);
    EXPECT_EQ(pixel.entries[0].component, 'B');
    EXPECT_EQ(pixel.entries[0].value, 20);
    EXPECT_EQ(pixel.entries[2].value, 120);
}

TEST(EndToEnd, SealedModelErrors) {
    OrlanTest::TempFolder folder("sealed");
    SealKey key(folder);
    const std::string one = folder.write("one.xml", paramsXml({}));
    const std::string sealed = folder.file("one.ann");
    const std::string empty = folder.write("empty.bin", "");
    OrlanTest::checkCommand({TestPaths::modelsealTool(), "seal", sealed, one, empty});
    try {
        GetNetModelInfo("", sealed.c_str());
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Bad ANN file. unable to decrypt.");
    }
    std::string bytes = OrlanTest::readFile(sealed);
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    folder.write("one.ann", bytes);
    try {
        GetNetModelInfo("", sealed.c_str());
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Sealed model damaged: " + sealed);
    }
}
