// Match conditions of the response reader, the chunk size line, the chunked
// decoding filter and the log form of request targets.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "AsyncHttp.h"
#include "AsyncHttpSteps.h"
#include "ChunkedTransferEncodingFilter.h"
#include "FilterInfo.h"
#include "InputSweeps.h"
#include "RecordingLogger.h"

using namespace QRN8::http;

namespace {

// A read buffer holding the bytes, for match conditions.
struct Buffered {
    explicit Buffered(const std::string& bytes) {
        std::ostream out(&buffer);
        out << bytes;
        data = buffer.data();
    }
    // The iterators refer to the buffer sequence object: it must outlive them.
    BufferIterator begin() const { return BufferIterator::begin(data); }
    BufferIterator end() const { return BufferIterator::end(data); }
    boost::asio::streambuf buffer;
    boost::asio::streambuf::const_buffers_type data;
};

template <class Match> std::pair<long, bool> run(const Match& match, const std::string& bytes, long from = 0) {
    Buffered data(bytes);
    typename Match::result_type result = match(data.begin() + from, data.end());
    return std::make_pair(static_cast<long>(result.first - data.begin()), result.second);
}

// The input in two reads, as read_until searches it: the second search
// resumes where the first one proposed.
template <class Match>
std::pair<long, bool> runInReads(const Match& match, const std::string& first, const std::string& rest) {
    const std::pair<long, bool> result = run(match, first);
    return result.second ? result : run(match, first + rest, result.first);
}

// Every match ends where it ends on the whole input, however the input is cut,
// and none ends on a truncated input.
template <class MakeMatch> void sweepMatch(const std::string& bytes, MakeMatch makeMatch) {
    const std::pair<long, bool> whole = run(makeMatch(), bytes);
    ASSERT_TRUE(whole.second) << bytes;
    OrlanTest::forEachSplit(bytes, [&](const std::string& first, const std::string& rest) {
        EXPECT_EQ(runInReads(makeMatch(), first, rest), whole) << bytes << " cut at " << first.size();
    });
    OrlanTest::forEachPrefix(bytes, [&](const std::string& prefix) {
        EXPECT_FALSE(run(makeMatch(), prefix).second) << bytes << " ended at " << prefix.size();
    });
}

} // namespace

TEST(ReadMatches, EndWhereTheWholeInputEndsWhereverItIsCut) {
    for (const std::string& head : {std::string("HTTP/1.1 200 OK\r\nA: b\r\n\r\n"),
                                    std::string("HTTP/1.1 200 OK\n\r\r\r\n"), std::string("HTTP/1.1 204 OK\n\n")})
        sweepMatch(head, [] { return HeadReadMatch(); });
    for (const std::string& block :
         {std::string("data: a\r\n\r\n"), std::string("data: a\n\n"), std::string("data: a\r\r")})
        sweepMatch(block, [] { return EventReadMatch(); });
    for (const std::string& chunk : {std::string("5\r\nhello"), std::string("\r\n1a\r\n") + std::string(26, 'x'),
                                     std::string("5\rhello"), std::string("0\r\n")}) {
        unsigned int size = 0, line = 0;
        sweepMatch(chunk, [&] { return ChunkReadMatch(size, line); });
        sweepMatch(chunk, [&] { return ChunkReadMatch(size, line, 1024); });
    }
}

TEST(HeadReadMatch, EndsAtLineFeedCarriageReturnsLineFeed) {
    struct Case {
        std::string bytes;
        long position;
        bool matched;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 200 OK\r\n\r\nbody", 19, true},
        {"HTTP/1.1 200 OK\n\nbody", 17, true},
        {"HTTP/1.1 200 OK\n\r\nbody", 18, true},
        {"HTTP/1.1 200 OK\n\r\r\r\nbody", 20, true},
        {"HTTP/1.1 200 OK\r\nA: b\r\n", 22, false}, // the last LF may start the end
        {"HTTP/1.1 200 OK\r\nA: b", 21, false},
        {"HTTP/1.1 200 OK\n\r\r\r", 15, false}, // resumes at the LF with its CRs
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(HeadReadMatch(), c.bytes), std::make_pair(c.position, c.matched)) << c.bytes;
    }
}

TEST(HeadReadMatch, FindsHeadSplitOverReads) {
    // Resuming where the first search proposed finds the end the second read completes.
    std::pair<long, bool> first = run(HeadReadMatch(), "HTTP/1.1 204 No Content\r\n");
    ASSERT_FALSE(first.second);
    EXPECT_EQ(run(HeadReadMatch(), "HTTP/1.1 204 No Content\r\n\r\n", first.first), std::make_pair(27L, true));
}

TEST(ChunkReadMatch, MatchesWholeChunks) {
    struct Case {
        std::string bytes;
        long position;
        bool matched;
        unsigned int chunkSize;
        unsigned int headerSize;
    };
    const std::vector<Case> cases = {
        {"5\r\nhello", 8, true, 5, 3},
        {"\r\n5\r\nhello", 10, true, 5, 5},
        {"0\r\n", 3, true, 0, 3},
        {"00001a\n" + std::string(26, 'x'), 33, true, 26, 7},
        {"5\r\nhel", 3, false, 5, 3},
        {"1A;ext\r\n" + std::string(40, 'x'), 34, true, 0x1A, 8},
        {"100000000\r\n", 0, false, 0x10000000, 0},
        {"5\r", 0, false, 5, 0}, // the LF may still come: not a lone CR yet
        {"5\rhello", 7, true, 5, 2},
        {"", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        unsigned int chunkSize = 7, headerSize = 7;
        ChunkReadMatch match(chunkSize, headerSize);
        EXPECT_EQ(run(match, c.bytes), std::make_pair(c.position, c.matched)) << c.bytes;
        if (!c.bytes.empty()) {
            EXPECT_EQ(chunkSize, c.chunkSize) << c.bytes;
        }
        EXPECT_EQ(headerSize, c.headerSize) << c.bytes;
    }
}

TEST(ChunkReadMatch, KeepsParsedSizeLineAcrossReads) {
    unsigned int chunkSize = 0, headerSize = 0;
    ChunkReadMatch match(chunkSize, headerSize);
    std::pair<long, bool> first = run(match, "5\r\nhel");
    EXPECT_EQ(first, std::make_pair(3L, false));
    // A parse would now fail on the data bytes: the kept line is used instead.
    EXPECT_EQ(run(match, "5\r\nhello", first.first), std::make_pair(8L, true));
    EXPECT_EQ(chunkSize, 5u);
    EXPECT_EQ(headerSize, 3u);
}

TEST(ChunkReadMatch, SizeLineSplitBetweenCarriageReturnAndLineFeed) {
    unsigned int chunkSize = 0, headerSize = 0;
    ChunkReadMatch match(chunkSize, headerSize, 1024);
    EXPECT_EQ(run(match, "5\r"), std::make_pair(0L, false));
    EXPECT_EQ(run(match, "5\r\nhello"), std::make_pair(8L, true));
    EXPECT_EQ(headerSize, 3u);
}

TEST(ChunkReadMatch, WithCapEndsAtOnceOnWhatCannotBeChunks) {
    struct Case {
        std::string bytes;
        long position;
        unsigned int headerSize;
    };
    const std::vector<Case> cases = {
        {"1Ag\r\n", 0, 0},                        // no size line: the reader fails
        {std::string(5000, ' '), 0, 0},           // white space without end
        {"1A;" + std::string(5000, 'e'), 0, 0},   // an extension without end
        {"401\r\n" + std::string(10, 'x'), 5, 5}, // 1025 > cap: ends after the line
    };
    for (const Case& c : cases) {
        unsigned int chunkSize = 0, headerSize = 0;
        ChunkReadMatch match(chunkSize, headerSize, 1024);
        EXPECT_EQ(run(match, c.bytes), std::make_pair(c.position, true)) << c.bytes.substr(0, 10);
        EXPECT_EQ(headerSize, c.headerSize);
    }
}

TEST(EventReadMatch, EndsBlocksAtBlankLines) {
    struct Case {
        std::string bytes;
        long position;
        bool matched;
    };
    const std::vector<Case> cases = {
        {"data: a\n\ndata: b\n\n", 9, true},
        {"data: a\r\n\r\n", 11, true},
        {"data: a\r\rdata: b\r\r", 9, true},
        {"data: a\r\rdata: b\n\n", 18, true}, // a later LF LF wins over CR CR
        {"data: a\n", 5, false},
        {"data: abc", 6, false},
        {"da", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(EventReadMatch(), c.bytes), std::make_pair(c.position, c.matched)) << c.bytes;
    }
}

TEST(ChunkSizeLine, ParsesGrammarOfSizeLines) {
    struct Case {
        std::string text;
        ChunkSizeLineResult result;
        unsigned int size;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"1A\r\n", ChunkSizeLineResult::Complete, 26, 4},
        {" \t\r\nff\n", ChunkSizeLineResult::Complete, 255, 7},
        {"FFFFFFFF\r\n", ChunkSizeLineResult::Complete, 0xFFFFFFFFu, 10},
        {"100000000\r\n", ChunkSizeLineResult::Invalid, 0x10000000, 0},
        {"1A;name=value\r\n", ChunkSizeLineResult::Complete, 26, 15},
        {"1A \t;x\nY", ChunkSizeLineResult::Complete, 26, 7},
        {"1A \r\n", ChunkSizeLineResult::Complete, 26, 5},
        {"1A;name=va", ChunkSizeLineResult::Incomplete, 26, 0},
        {"1A ", ChunkSizeLineResult::Incomplete, 26, 0},
        {"1A 1\r\n", ChunkSizeLineResult::Invalid, 26, 0},
        {";x\r\n", ChunkSizeLineResult::Invalid, 0, 0},
        {"xy", ChunkSizeLineResult::Invalid, 0, 0},
        {"1A", ChunkSizeLineResult::Incomplete, 26, 0},
        {"1A\r", ChunkSizeLineResult::Incomplete, 26, 0},
        {"1A\rX", ChunkSizeLineResult::Complete, 26, 3},
    };
    for (const Case& c : cases) {
        unsigned int size = 0;
        const char* end = c.text.data();
        EXPECT_EQ(parseChunkSizeLine(c.text.data(), c.text.data() + c.text.size(), size, end), c.result) << c.text;
        EXPECT_EQ(size, c.size) << c.text;
        if (c.result == ChunkSizeLineResult::Complete) {
            EXPECT_EQ(static_cast<std::size_t>(end - c.text.data()), c.length) << c.text;
        }
    }
}

namespace {

class TestFilter : public QRN8::Utility::ChunkedTransferEncodingFilter {
public:
    void notifyInfo(const boost::any& info) override {
        if (boost::any_cast<QRN8::Utility::FilterInfo::StreamOutOfSync>(&info))
            ++outOfSync;
        if (boost::any_cast<QRN8::Utility::FilterInfo::FilterTimeout>(&info))
            ++timeouts;
    }
    QRN8::ILogger* getLogger() override { return &log; }

    int outOfSync = 0;
    int timeouts = 0;
    OrlanTest::RecordingLogger log;
};

typedef QRN8::Utility::ChunkedTransferEncodingFilter::Range Range;

std::string text(const Range& range) {
    return std::string(range.begin(), range.end());
}

// The reads fed one after another as a stream reader does, one chunk per
// call while the filter takes input; what it left stays in front of the next
// read. Returns every decoded byte.
std::string decodeReads(TestFilter& filter, const std::vector<std::string>& reads) {
    std::string pending;
    std::string decoded;
    for (const std::string& read : reads) {
        pending += read;
        for (;;) {
            Range input(pending.data(), pending.data() + pending.size());
            const Range out = filter.process(input);
            decoded += text(out);
            filter.consume(Range(out.end(), out.end()));
            const std::size_t used = static_cast<std::size_t>(input.begin() - pending.data());
            pending.erase(0, used);
            if (used == 0)
                break;
        }
    }
    return decoded;
}

} // namespace

TEST(ChunkedTransferEncodingFilter, DecodesTheSameWhereverTheReadsAreCut) {
    const std::string body = "1A\r\n" + std::string(26, 'a') + "\r\n3\r\nbcd\r\n0\r\n\r\n";
    const std::string whole = std::string(26, 'a') + "bcd";
    OrlanTest::forEachSplit(body, [&](const std::string& first, const std::string& rest) {
        SCOPED_TRACE(first.size());
        TestFilter filter;
        EXPECT_EQ(decodeReads(filter, {first, rest}), whole);
        EXPECT_EQ(filter.outOfSync, 0);
    });
    OrlanTest::forEachPrefix(body, [&](const std::string& prefix) {
        SCOPED_TRACE(prefix.size());
        TestFilter filter;
        const std::string decoded = decodeReads(filter, {prefix});
        EXPECT_EQ(whole.compare(0, decoded.size(), decoded), 0) << decoded;
        EXPECT_EQ(filter.outOfSync, 0);
    });
}

TEST(ChunkedTransferEncodingFilter, DecodesOneChunkPerCall) {
    TestFilter filter;
    const std::string input = "1A\r\n" + std::string(26, 'a') + "\r\n3\r\nbcd\r\n0\r\n\r\n";
    Range rest(input.data(), input.data() + input.size());
    EXPECT_EQ(text(filter.process(rest)), std::string(26, 'a'));
    EXPECT_EQ(rest.begin() - input.data(), 32);
    // Not consumed: the second call returns both payloads in order.
    EXPECT_EQ(text(filter.process(rest)), std::string(26, 'a') + "bcd");
    Range decoded = filter.process(rest);
    EXPECT_EQ(text(decoded), std::string(26, 'a') + "bcd");
    EXPECT_EQ(rest.begin(), input.data() + input.size());
    filter.consume(Range(decoded.begin() + 26, decoded.end()));
    Range more("2\r\nef\r\n", "2\r\nef\r\n" + 7);
    EXPECT_EQ(text(filter.process(more)), "bcdef");
}

TEST(ChunkedTransferEncodingFilter, WaitsForIncompleteInput) {
    TestFilter filter;
    for (const std::string& input : {std::string("4"), std::string("4\r\nab"), std::string("FFFFFFFF\r\nabc"),
                                     std::string("4\r"), std::string("4\r\nabcd")}) {
        Range rest(input.data(), input.data() + input.size());
        Range result = filter.process(rest);
        EXPECT_TRUE(result.empty()) << input;
        EXPECT_EQ(result.begin(), input.data()) << input;
        EXPECT_EQ(rest.begin(), input.data()) << input;
    }
    EXPECT_EQ(filter.outOfSync, 0);
}

TEST(ChunkedTransferEncodingFilter, DropsInputWithoutSeparator) {
    TestFilter filter;
    const std::string input = "xyzzy plugh";
    Range rest(input.data(), input.data() + input.size());
    EXPECT_TRUE(filter.process(rest).empty());
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(filter.outOfSync, 1);
    EXPECT_TRUE(filter.log.contains("Not found chunked transfer encoding separator"));
}

TEST(ChunkedTransferEncodingFilter, ResumesAfterSeparator) {
    TestFilter filter;
    const std::string input = "xyz\r\n3\r\nabc\r\n";
    Range rest(input.data(), input.data() + input.size());
    EXPECT_TRUE(filter.process(rest).empty());
    EXPECT_EQ(rest.begin() - input.data(), 5);
    EXPECT_EQ(text(filter.process(rest)), "abc");
    EXPECT_EQ(filter.outOfSync, 0);
}

TEST(ChunkedTransferEncodingFilter, HandsRawInputOnAfterTimeout) {
    TestFilter filter;
    std::uint64_t now = 1000;
    filter.setClock([&now] { return now; });
    const std::string first = "1\r\na\r\n";
    Range rest(first.data(), first.data() + first.size());
    filter.process(rest);
    const std::string partial = "4\r\nab";
    Range waiting(partial.data(), partial.data() + partial.size());
    now += 10000;
    EXPECT_TRUE(filter.process(waiting).empty());
    now += 1;
    EXPECT_EQ(text(filter.process(waiting)), partial);
    EXPECT_EQ(waiting.begin(), partial.data());
    EXPECT_EQ(filter.timeouts, 1);
    EXPECT_TRUE(filter.log.contains("Tiumeout occured."));
}

TEST(ChunkedTransferEncodingFilter, OutOfSyncDropsDecodedBytes) {
    TestFilter filter;
    const std::string input = "2\r\nab\r\n2\r\ncd\r\n";
    Range rest(input.data(), input.data() + input.size());
    filter.process(rest);
    filter.process(rest);
    filter.handleInfo(boost::any(QRN8::Utility::FilterInfo::StreamOutOfSync()));
    const std::string next = "1\r\ne\r\n";
    Range more(next.data(), next.data() + next.size());
    EXPECT_EQ(text(filter.process(more)), "e");
}

TEST(ServerName, ComesFromHostOrAbsoluteTarget) {
    const std::vector<std::pair<HttpRequest, std::string>> cases = [] {
        std::vector<std::pair<HttpRequest, std::string>> list;
        HttpRequest named("GET", "/");
        named.headers().set("Host", "camera.example:8443");
        list.emplace_back(named, "camera.example");
        HttpRequest address("GET", "/");
        address.headers().set("Host", "192.0.2.7");
        list.emplace_back(address, "");
        list.emplace_back(HttpRequest("GET", "https://user:pw@cam.example/x"), "cam.example");
        list.emplace_back(HttpRequest("GET", "https://[2001:db8::1]:443/x"), "");
        list.emplace_back(HttpRequest("GET", "/relative"), "");
        return list;
    }();
    for (const auto& c : cases) {
        EXPECT_EQ(detail::serverNameOf(c.first), c.second) << c.first.uri();
    }
}
