// The multipart splitter and the frame time-stamp checker.
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "MultipartFilter.h"
#include "StreamTsChecker.h"

using namespace QRN8::Utility;
using namespace MediaTest;

namespace {

// Checks two stream filters: one cuts a multipart byte stream into parts, the other drops frames
// whose time stamp it still remembers. The multipart tests mostly go through a helper that plays
// the stream buffer: it appends a piece, calls process until an empty range comes back, then
// erases the consumed bytes. The time-stamp tests put a recorder behind the checker in one chain,
// so the recorder holds exactly what the checker let through.
typedef MultipartFilterBase<FrameMultiplexerDefault> Multipart;

// Feeds the stream in pieces of the given size into a growing buffer, the way
// a stream buffer would, and collects every part.
std::vector<std::string> split(Multipart& m, const std::string& stream, std::size_t piece,
                               std::size_t* held = nullptr) {
    std::vector<std::string> parts;
    std::string buffer;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        buffer += stream.substr(at, piece);
        // Built anew for each piece, because appending may move the string's storage and leave an
        // older range dangling.
        Range r(buffer.data(), buffer.data() + buffer.size());
        for (;;) {
            const Range out = m.process(r);
            if (out.empty())
                break;
            // The part is copied before the erase below shifts the buffer's bytes.
            parts.emplace_back(out.begin(), out.end());
        }
        // process advances r.begin() past what it consumed; the unread tail moves to the front and
        // the next piece is appended to it.
        buffer.erase(0, static_cast<std::size_t>(r.begin() - buffer.data()));
    }
    if (held)
        *held = buffer.size();
    return parts;
}

} // namespace

TEST(Multipart, BoundaryText) {
    Multipart m;
    EXPECT_EQ(m.boundary("myb").getBoundary(), "--myb");
    EXPECT_EQ(m.boundary("--myb").getBoundary(), "--myb");
    EXPECT_THROW(m.boundary(""), std::runtime_error);
    EXPECT_EQ(MULTIPART_PREFIX, "--");
}

TEST(Multipart, SplitsPartsInPiecesOfAnySize) {
    // With a length the part is exactly the four bytes ABCD. Without one it runs up to the next
    // delimiter, so the line break before that delimiter stays in the part.
    const std::string withLength = "--myb\r\nContent-Type: image/jpeg\r\nContent-Length: 4\r\n\r\nABCD\r\n--myb\r\n";
    const std::string withoutLength = "--myb\r\nContent-Type: image/jpeg\r\n\r\nABCD\r\n--myb\r\n";
    const struct {
        const char* name;
        std::string stream;
        bool learn;
        std::vector<std::string> parts;
    } cases[] = {
        {"Content-Length", withLength, false, {"ABCD"}},
        {"up to the next delimiter", withoutLength, false, {"ABCD\r\n"}},
        {"learned after a preamble", "junk\r\n--abc\r\nContent-Length: 2\r\n\r\nxy\r\n--abc\r\n\r\n", true, {"xy"}},
        // "--" alone on a line is skipped instead of thrown out of process.
        {"empty boundary line", "--\r\n--abc\r\nContent-Length: 2\r\n\r\nxy\r\n--abc\r\n", true, {"xy"}},
        {"no headers, no data", "--myb\r\n\r\n--myb\r\nContent-Length: 1\r\n\r\nz\r\n--myb\r\n", false, {"z"}},
        {"header block too long",
         "--myb\r\nX: " + std::string(1100, 'a') + "\r\n--myb\r\nContent-Length: 1\r\n\r\nq\r\n",
         false,
         {"q"}},
        {"nonsense length", "--myb\r\nContent-Length: 4x\r\n\r\nABCD\r\n--myb\r\n", false, {"ABCD\r\n"}},
    };
    for (const auto& k : cases)
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), k.stream.size()}) {
            // A new filter for each run, so neither a learned boundary nor a half-read part leaks
            // into the next case. One-byte pieces cut the delimiters, headers and data at every
            // offset.
            Multipart m;
            if (k.learn)
                m.useFirstBoundary();
            else
                m.boundary("myb");
            EXPECT_EQ(split(m, k.stream, piece), k.parts) << k.name << " in pieces of " << piece;
        }
}

TEST(Multipart, WaitsForMoreThanContentLength) {
    Multipart m;
    m.boundary("myb");
    std::size_t held = 0;
    // All four declared bytes are there, yet no part comes out: the filter wants to see something
    // after them.
    EXPECT_TRUE(split(m, "--myb\r\nContent-Length: 4\r\n\r\nABCD", 100, &held).empty());
    EXPECT_EQ(held, 4u); // the headers are read, the data wait

    // A delimiter cut after its first three characters is kept, then found.
    Multipart d;
    d.boundary("myb");
    std::string buffer = "--m";
    Range r(buffer.data(), buffer.data() + buffer.size());
    EXPECT_TRUE(d.process(r).empty());
    EXPECT_EQ(r.size(), 3u);
}

TEST(Multipart, OversizedPartsAreDroppedAndTheNextFound) {
    const std::string big(Multipart::MAX_PART + 10, 'b');
    const struct {
        const char* name;
        std::string stream;
    } cases[] = {
        {"declared", "--myb\r\nContent-Length: 99999999\r\n\r\n" + big.substr(0, 100) + "\r\n--myb\r\n"},
        {"no closing delimiter", "--myb\r\nContent-Type: x\r\n\r\n" + big + "\r\n--myb\r\n"},
    };
    for (const auto& k : cases) {
        Multipart m;
        m.boundary("myb");
        std::size_t held = 0;
        // The delimiter that ends k.stream also opens the small part appended here, so "ok" comes
        // out only if the filter finds that delimiter again after dropping the big part.
        const auto parts = split(m, k.stream + "Content-Length: 2\r\n\r\nok\r\n--myb\r\n", 1 << 20, &held);
        EXPECT_EQ(parts, std::vector<std::string>{"ok"}) << k.name;
        // What is left at the end must be under 2 MiB, so the dropped data may not linger in the
        // buffer.
        EXPECT_LT(held, std::size_t(2) << 20) << k.name;
    }
}

namespace {

struct Checked {
    OrlanTest::RecordingLogger log;
    // Declared after the log it points to, so the log is built first and destroyed last.
    DynamicStreamFilter chain{&log};
    StreamTsChecker* checker;
    Recorder* out;
    Checked() {
        // The order of the pushes matters: the recorder sits behind the checker and sees only
        // frames that passed.
        checker = chain.pushFilter<StreamTsChecker>();
        out = chain.pushFilter<Recorder>();
    }
    void frame(long long stamp) {
        // A negative stamp stands for a frame sent with no time-stamp info before it.
        if (stamp >= 0) {
            FilterInfo::SetTimeStamp t;
            t.value = static_cast<std::uint64_t>(stamp);
            chain.processInfo(t);
        }
        const Bytes data = bytes({1, 2, 3});
        Range r = range(data);
        chain.filter(r);
        // The input must be used up even when the frame is dropped as a duplicate.
        EXPECT_TRUE(r.empty());
    }
    std::vector<std::uint64_t> passed() const {
        std::vector<std::uint64_t> s;
        for (const auto& o : out->outputs)
            s.push_back(o.stamp);
        return s;
    }
};

} // namespace

TEST(StreamTsChecker, PassesEachTimeStampOnce) {
    // A frame without a stamp does not pass, and a smaller stamp after a larger one does (5, then
    // 3). With room for two stamps and the smallest evicted, 30 pushes out 10, so the second 10
    // passes; with the flag off, 10 is still remembered and is dropped.
    const struct {
        unsigned int maxSize;
        bool evictSmallest;
        std::vector<long long> stamps;
        std::vector<std::uint64_t> passed;
    } cases[] = {
        {12000, true, {-1, 5, 5, 3}, {5, 3}},
        {2, true, {10, 20, 30, 10}, {10, 20, 30, 10}},
        {2, false, {10, 20, 30, 10}, {10, 20, 30}},
    };
    for (const auto& k : cases) {
        Checked c;
        c.checker->setConfig(k.maxSize, k.evictSmallest, false);
        for (long long s : k.stamps)
            c.frame(s);
        EXPECT_EQ(c.passed(), k.passed);
    }
    Checked logged;
    logged.checker->setConfig(10, true, true);
    logged.frame(1000);
    logged.frame(1000);
    const auto errors = logged.log.texts(3);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(errors[0].rfind(" TRACE: Skip frame ", 0), 0u);
    EXPECT_NE(errors[0].find(" as duplicated"), std::string::npos);
    EXPECT_EQ(logged.log.entries()[0].function, "QRN8::Utility::StreamTsChecker::process");
}
