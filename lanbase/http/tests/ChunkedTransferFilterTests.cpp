/*
 * Checks a decoder of HTTP chunked bodies, the timeout reporting of a filter base class and a
 * bounds-checked big-endian byte reader. The decoder tests share one cycle: process moves the
 * start of the input past the framing it took and returns decoded bytes, then consume is told
 * which of those are still unread. decodeReads runs that cycle over several reads, and the last
 * test uses it to cut one body at many places. Timeouts run on a settable clock, so no test waits.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkedTransferFilter.h"
#include "FilterTimeoutNotifyer.h"
#include "InputSweeps.h"

using QRN8::Utility::ChunkedTransferFilter;
using Range = ChunkedTransferFilter::Range;

namespace {

// The range points into the caller's string, so that string must be a named one that neither dies
// nor changes while the range is in use.
Range rangeOf(const std::string& text) {
    return Range(text.data(), text.data() + text.size());
}
std::string textOf(Range range) {
    return std::string(range.begin(), range.end());
}

class CountingNotifyer : public QRN8::Utility::FilterTimeoutNotifyer {
public:
    void notifyInfo(const boost::any& info) override {
        if (boost::any_cast<QRN8::Utility::FilterInfo::FilterTimeout>(&info))
            ++timeouts;
    }
    void touch() { updateTime(); }
    bool check() { return proccessTimeout(); }
    int timeouts = 0;
};

// The reads fed one after another as a stream reader does: what the filter
// left unused stays in front of the next read. Returns every decoded byte.
std::string decodeReads(ChunkedTransferFilter& filter, const std::vector<std::string>& reads) {
    std::string pending;
    std::string decoded;
    for (const std::string& read : reads) {
        pending += read;
        Range input = rangeOf(pending);
        const Range out = filter.process(input);
        decoded += textOf(out);
        // An empty range at the end says that nothing is left unread; without this call the
        // decoded bytes would come back in front of the next read's.
        filter.consume(Range(out.end(), out.end()));
        pending.erase(0, static_cast<std::size_t>(input.begin() - pending.data()));
    }
    return decoded;
}

} // namespace

TEST(ChunkedTransferFilter, DecodesABodyAndSkipsTrailers) {
    // Sizes are hexadecimal: 1a announces the 26 letters, and the extension after the semicolon is
    // skipped.
    std::string body =
        "5\r\nhello\r\n1a;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nExpires: never\r\nX: y\r\n\r\n";
    ChunkedTransferFilter filter;
    Range input = rangeOf(body);
    EXPECT_EQ("helloabcdefghijklmnopqrstuvwxyz", textOf(filter.process(input)));
    EXPECT_TRUE(input.empty());
    EXPECT_TRUE(filter.finished());
    EXPECT_FALSE(filter.outOfSync());
}

TEST(ChunkedTransferFilter, WaitsForIncompleteChunksAndTrailers) {
    ChunkedTransferFilter filter;
    // Five bytes are announced and three are here, so input stays where it was and the chunk must
    // be offered again from its size line.
    std::string part = "5\r\nhel";
    Range input = rangeOf(part);
    Range out = filter.process(input);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(part.data(), input.begin());

    std::string whole = "5\r\nhello\r\n0\r\nTrailer: 1\r\n";
    input = rangeOf(whole);
    EXPECT_EQ("hello", textOf(filter.process(input)));
    EXPECT_FALSE(filter.finished());
    // Only the empty line ends the trailers, and the filter has to remember from the call before
    // that it is inside them.
    std::string end = "\r\n";
    input = rangeOf(end);
    filter.process(input);
    EXPECT_TRUE(filter.finished());
    EXPECT_TRUE(input.empty());
}

TEST(ChunkedTransferFilter, ConsumedBytesLeaveAndTheRestComesBackFirst) {
    ChunkedTransferFilter filter;
    std::string first = "a\r\n0123456789\r\n";
    Range input = rangeOf(first);
    Range out = filter.process(input);
    ASSERT_EQ(10, out.size());
    // The argument is the unread remainder: 0123 leaves the buffer and 456789 stays, to come out
    // ahead of abc.
    filter.consume(Range(out.begin() + 4, out.end()));
    std::string second = "3\r\nabc\r\n";
    input = rangeOf(second);
    EXPECT_EQ("456789abc", textOf(filter.process(input)));

    // A call that takes no chunk returns nothing, even with bytes buffered.
    std::string none = "3\r\nab";
    input = rangeOf(none);
    EXPECT_TRUE(filter.process(input).empty());
}

TEST(ChunkedTransferFilter, LosesSyncOnBadFramingAndOversizedChunks) {
    struct Case {
        std::string body;
        // Largest chunk size accepted. In the fourth row 11 is hexadecimal for 17, one more than
        // its cap of 16.
        std::size_t cap;
        // Output of the chunks completed before the fault. The faulty chunk gives nothing: in the
        // second row abc is lost because LF stands in place of CR.
        std::string decodedBefore;
    } cases[] = {
        {"3\r\nabcXY4\r\nabcd\r\n", ChunkedTransferFilter::DEFAULT_MAX_CHUNK_SIZE, ""},
        {"2\r\nok\r\n3\r\nabc\n\n", ChunkedTransferFilter::DEFAULT_MAX_CHUNK_SIZE, "ok"},
        {"FFFFFFFF\r\nabc", ChunkedTransferFilter::DEFAULT_MAX_CHUNK_SIZE, ""},
        {"2\r\nok\r\n11\r\n0123456789abcdefg\r\n", 16, "ok"},
        // A size line without a digit is no last chunk.
        {"2\r\nok\r\nzz\r\n\r\n", ChunkedTransferFilter::DEFAULT_MAX_CHUNK_SIZE, "ok"},
    };
    for (const Case& c : cases) {
        ChunkedTransferFilter filter(c.cap);
        Range input = rangeOf(c.body);
        Range out = filter.process(input);
        EXPECT_EQ(c.decodedBefore, textOf(out)) << c.body;
        EXPECT_TRUE(filter.outOfSync()) << c.body;
        EXPECT_FALSE(input.empty()) << c.body;
        Range again = input;
        EXPECT_TRUE(filter.process(again).empty()) << c.body;
        EXPECT_EQ(input.begin(), again.begin()) << c.body;
    }
}

TEST(FilterTimeoutNotifyer, ReportsEveryCallAfterThePeriodUntilDataPasses) {
    CountingNotifyer notifyer;
    std::uint64_t now = 1000000;
    notifyer.setClock([&now] { return now; });
    int handled = 0;
    notifyer.setTimeoutHandler([&handled] { ++handled; });
    EXPECT_FALSE(notifyer.check());
    notifyer.touch();
    // Exactly 10000 after the touch is still in time; 10001 is the first late value.
    now += 10000;
    EXPECT_FALSE(notifyer.check());
    now += 1;
    EXPECT_TRUE(notifyer.check());
    EXPECT_TRUE(notifyer.check());
    EXPECT_EQ(2, notifyer.timeouts);
    EXPECT_EQ(2, handled);
    notifyer.touch();
    EXPECT_FALSE(notifyer.check());

    // Of these two infos only FilterTimeout runs the handler, so the count goes from 2 to 3.
    notifyer.handleInfo(boost::any(QRN8::Utility::FilterInfo::FilterTimeout()));
    notifyer.handleInfo(boost::any(QRN8::Utility::FilterInfo::StreamOutOfSync()));
    EXPECT_EQ(3, handled);
}

TEST(ByteBufferReader, ReadsBigEndianAndRefusesToOverrun) {
    // 0x01 0x80 reads as 1 * 256 + 128 = 384; a low byte taken as signed would spoil the sum.
    std::vector<char> bytes = {0x01, static_cast<char>(0x80), 'h', 'i'};
    QRN8::http::ByteBufferReader reader(bytes);
    EXPECT_EQ(384, reader.readUShort());
    // A refused read takes nothing: both bytes remain and can still be read.
    EXPECT_THROW(reader.readString(3), std::runtime_error);
    EXPECT_EQ(2u, reader.remain());
    EXPECT_EQ("hi", reader.readString(2));
    EXPECT_EQ("", reader.readString(0));
    try {
        reader.readByte();
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ("Buffer too small", error.what());
    }

    std::vector<char> one = {0x05};
    QRN8::http::ByteBufferReader short_(one);
    EXPECT_THROW(short_.readUShort(), std::runtime_error);
    EXPECT_EQ(1u, short_.remain());
}

TEST(ChunkedTransferFilter, DecodesTheSameWhereverTheReadsAreCut) {
    const std::string body = "5\r\nhello\r\n1a;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nX: y\r\n\r\n";
    const std::string whole = "helloabcdefghijklmnopqrstuvwxyz";
    OrlanTest::forEachSplit(body, [&](const std::string& first, const std::string& rest) {
        SCOPED_TRACE(first.size());
        ChunkedTransferFilter filter;
        EXPECT_EQ(whole, decodeReads(filter, {first, rest}));
        EXPECT_TRUE(filter.finished());
        EXPECT_FALSE(filter.outOfSync());
    });
    OrlanTest::forEachPrefix(body, [&](const std::string& prefix) {
        SCOPED_TRACE(prefix.size());
        ChunkedTransferFilter filter;
        const std::string decoded = decodeReads(filter, {prefix});
        // Only complete chunks come out, so a cut inside the 26 letters gives just hello; whatever
        // was decoded must be a beginning of whole.
        EXPECT_EQ(whole.compare(0, decoded.size(), decoded), 0) << decoded;
        EXPECT_FALSE(filter.finished());
        EXPECT_FALSE(filter.outOfSync());
    });
}
