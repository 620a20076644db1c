/*
 * Runs the parsers on raw input bytes, one function per kind of input, and drops their results: a
 * target reports nothing itself, so what counts is that the calls return. Where the real clients
 * read from a stream, helpers rebuild that in memory by cutting the input into pieces or filling
 * an asio streambuf. Several targets chain parsers, passing a header or URL found by one to the
 * next. The loops around the filters carry a call limit or a progress check, so that a parser
 * which stops moving can't hang the run.
 */
#include "FuzzTargets.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/streambuf.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>

#include "AACFilter.h"
#include "AsyncHttpSteps.h"
#include "AudioBufferSenders.h"
#include "BlockingRtspSession.h"
#include "ChunkedTransferEncodingFilter.h"
#include "ChunkedTransferFilter.h"
#include "ConnectionString.h"
#include "DriverInfo.h"
#include "DynamicStreamFilter.h"
#include "HttpAuthorizer.h"
#include "HttpHeadGrammar.h"
#include "HttpMessages.h"
#include "RepoLoader.h"
#include "RtspCommon.h"
#include "RtspSocket.h"
#include "Sdp.h"
#include "SdpAudioParams.h"
#include "SdpRange.h"
#include "Url.h"
#include "discovery/DnsPacket.h"

using namespace QRN8;
using namespace QRN8::Utility;

namespace LanbaseFuzz {

namespace {

typedef boost::iterator_range<const char*> Range;

std::string textOf(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The first byte sets the size of the pieces the rest arrives in (times 8,
// at least 1), as reads from a socket would cut it.
template <class F> void pieces(const std::uint8_t* data, std::size_t size, F each) {
    if (size == 0)
        return;
    // A first byte of 0 gives pieces of 1 byte; a first byte of 2 gives 17, so 40 further bytes
    // arrive as 17, 17 and 6. The first byte itself is not handed on.
    const std::size_t step = std::size_t(data[0]) * 8 + 1;
    const char* p = reinterpret_cast<const char*>(data) + 1;
    const char* end = reinterpret_cast<const char*>(data) + size;
    while (p < end) {
        const std::size_t n = std::min<std::size_t>(step, static_cast<std::size_t>(end - p));
        each(Range(p, p + n));
        p += n;
    }
}

// Appends to the readable part of the buffer: prepare returns writable space, and the bytes become
// visible to data() only with commit. Callers with possibly empty input skip the call when size is
// 0, so that memcpy isn't given a null source.
void fill(boost::asio::streambuf& buffer, const char* data, std::size_t size) {
    auto space = buffer.prepare(size);
    std::memcpy(space.data(), data, size);
    buffer.commit(size);
}

// Gives the filter a null logger and drops its notifications, leaving just the parsing to run.
struct AsyncChunkFilter : ChunkedTransferEncodingFilter {
    ILogger* getLogger() override { return nullptr; }
    void notifyInfo(const boost::any&) override {}
};

// Parses from memory what the loader would read from the file.
class MemoryRepoLoader : public GDRV::RepoLoader {
public:
    // Keeps the pointer without copying, so the bytes must outlive the loader; repository() uses
    // it within a single call.
    MemoryRepoLoader(const std::uint8_t* data, std::size_t size) : RepoLoader(nullptr), data_(data), size_(size) {}

protected:
    // Replaces the step that takes a file name: the name is ignored and the parser reads the bytes
    // given to the constructor. The input source merely refers to them and doesn't take ownership.
    void parse(xercesc::SAX2XMLReader* parser, const char*) override {
        xercesc::MemBufInputSource source(data_, size_, "fuzz");
        parser->parse(source);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

} // namespace

void httpHead(const std::uint8_t* data, std::size_t size) {
    const std::string text = textOf(data, size);
    // The asynchronous client: the head's end in its buffer, then the grammar.
    boost::asio::streambuf buffer;
    fill(buffer, text.data(), text.size());
    // The buffer and text hold the same bytes, so an offset from begin in the buffer is also an
    // offset into text. That is how the end of the head becomes a pointer below.
    const auto begin = boost::asio::buffers_begin(buffer.data());
    const auto head = http::HeadReadMatch()(begin, boost::asio::buffers_end(buffer.data()));
    http::EventReadMatch()(begin, boost::asio::buffers_end(buffer.data()));
    const char* first = text.data();
    // Without a match the whole text is taken as the head, so the line and header parsers also see
    // heads that never end.
    const char* last = first + (head.second ? static_cast<std::size_t>(head.first - begin) : text.size());
    StatusLine line;
    http::HttpResponse response;
    if (parseStatusLine(first, last, line) && parseHeaders(first, last, response.headers().headers())) {
        response = line;
        response.contentLength();
        response.contentType();
    }
    // Both parsers above work on first as their position, so it goes back to the start before the
    // strict parser reads the same bytes. That one begins at the first line, with no status line
    // taken off.
    first = text.data();
    http::HttpHeaders::Map strict;
    parseHeadersStrictly(first, text.data() + text.size(), strict);
    findHeaderBlockEnd(text.begin(), text.end());
    // The synchronous client's reader.
    std::istringstream in(text);
    http::HttpResponse read;
    in >> read;
    read.contentLength();
}

void httpChunked(const std::uint8_t* data, std::size_t size) {
    // The synchronous filter, fed piece by piece.
    {
        ChunkedTransferFilter filter(1 << 20);
        std::string pending;
        pieces(data, size, [&](Range piece) {
            // Once the filter has lost the chunk boundaries it stays that way, so the remaining
            // pieces are skipped.
            if (filter.outOfSync())
                return;
            pending.append(piece.begin(), piece.end());
            // process moves the start of input past what it took. The rest stays in pending and is
            // seen again in front of the next piece, as with a size line cut in two.
            Range input(pending.data(), pending.data() + pending.size());
            Range out = filter.process(input);
            // The empty range at the end of the output tells the filter that all of it was used,
            // which lets it empty its buffer.
            if (!out.empty())
                filter.consume(Range(out.end(), out.end()));
            pending.erase(0, static_cast<std::size_t>(input.begin() - pending.data()));
        });
    }
    // The asynchronous client's chunk reads over one buffer.
    {
        boost::asio::streambuf buffer;
        if (size > 0)
            fill(buffer, reinterpret_cast<const char*>(data) + 1, size - 1);
        for (;;) {
            unsigned int chunk = 0, header = 0;
            // The iterators are taken anew in each round, because consume below changes the
            // readable part of the buffer.
            const auto begin = boost::asio::buffers_begin(buffer.data());
            const auto found =
                http::ChunkReadMatch(chunk, header, 1 << 20)(begin, boost::asio::buffers_end(buffer.data()));
            // Stops when there is no match, when the reported header length is 0, or when the
            // chunk is above the limit of 1048576 bytes handed to the matcher.
            if (!found.second || header == 0 || chunk > (1u << 20))
                break;
            buffer.consume(static_cast<std::size_t>(found.first - begin));
            if (chunk == 0)
                break;
        }
    }
    // Its stream filter, one chunk a call.
    {
        AsyncChunkFilter filter;
        std::string pending;
        pieces(data, size, [&](Range piece) {
            pending.append(piece.begin(), piece.end());
            Range input(pending.data(), pending.data() + pending.size());
            // Several chunks may sit in one piece, so the filter is called again while input is
            // left, at most 64 times. The loop ends early once a call neither returns output nor
            // moves the input.
            for (int calls = 0; calls < 64 && !input.empty(); ++calls) {
                const char* before = input.begin();
                Range out = filter.process(input);
                if (!out.empty())
                    filter.consume(Range(out.end(), out.end()));
                if (out.empty() && input.begin() == before)
                    break;
            }
            pending.erase(0, static_cast<std::size_t>(input.begin() - pending.data()));
        });
    }
}

void httpAuth(const std::uint8_t* data, std::size_t size) {
    // Each line is one WWW-Authenticate value of the same answer.
    const std::string text = textOf(data, size);
    http::HttpHeaders::Map headers;
    std::istringstream lines(text);
    std::string value;
    while (std::getline(lines, value))
        headers.emplace(http::HTTP_HEADER_WWW_AUTHENTICATE, value);
    // The same challenges are offered twice, with and without the digest-only restriction, each
    // time starting from an empty authorizer.
    for (bool digestOnly : {false, true}) {
        boost::shared_ptr<http::IHttpAuthorizer> authorizer;
        if (http::updateHttpAuthorizer(authorizer, headers, digestOnly, nullptr) && authorizer) {
            authorizer->getAuthMetod();
            try {
                authorizer->generateAuthHeader("DESCRIBE", "rtsp://192.0.2.1/stream", "user", "password");
            } catch (const std::exception&) {
                // A challenge it cannot answer; every caller catches this.
            }
        }
    }
    try {
        // Here the whole input is one challenge. The generator returns a fixed string, so it adds
        // no randomness and an input can be replayed.
        http::DigestAuthorizer digest(text, nullptr, [] { return std::string("0a4f113b"); });
        digest.generateAuthHeader("GET", "/onvif/device_service", "user", "password");
    } catch (const std::runtime_error&) {
        // A challenge that does not parse, or one it refuses.
    }
}

void url(const std::uint8_t* data, std::size_t size) {
    const std::string text = textOf(data, size);
    UrlInfo record;
    // The record is used only after a successful parse; the other URL parsers below get the same
    // text whatever the outcome.
    if (parseUrl(text, record)) {
        hostWithoutBrackets(record.host);
        genConnectionInfo(record);
    }
    UrlInfo rtmp;
    parseRtmpUrl(text, rtmp);
    asio::ConnectionInfoPtr connection;
    std::string path, scheme;
    parseUrl(text, connection, &path, &scheme);
    // Connection strings are C strings.
    const std::string cText = text.substr(0, text.find('\0'));
    std::string rest, error;
    asio::ConnectionOptions options;
    // The same options object goes through all three calls, so the options read here and those
    // extracted next end up in the string built last.
    asio::parseConnectionInfoWithOptions(cText.c_str(), rest, options, error);
    asio::extractAdditionalOptions(cText, options);
    asio::makeAdditionalOptionString(options);
    asio::addressStringToDisplay(cText);
    asio::targetToDisplay(cText);
    std::string protocol, after;
    asio::getProtocol(cText, protocol, after);
}

void repository(const std::uint8_t* data, std::size_t size) {
    MemoryRepoLoader loader(data, size);
    GDRV::DriverInfo info;
    loader.load("fuzz.rep", info);
}

void rtspResponse(const std::uint8_t* data, std::size_t size) {
    boost::asio::streambuf buffer;
    if (size > 0)
        fill(buffer, reinterpret_cast<const char*>(data), size);
    HeaderBlockEnd end;
    // Limits the search for the end of the head to 4096; the input itself may be longer.
    end.limit = 4096;
    const auto begin = boost::asio::buffers_begin(buffer.data());
    const auto head = end(begin, boost::asio::buffers_end(buffer.data()));
    // A streambuf keeps its readable bytes in one block, so plain pointers into it work. They hold
    // only while the buffer is left unchanged, and nothing is added or consumed from here on.
    const char* const bytes = static_cast<const char*>(buffer.data().data());
    // With no end of head found, everything counts as head, and the range of frames further down
    // is empty.
    const char* headEnd = bytes + (head.second ? static_cast<std::size_t>(head.first - begin) : buffer.size());
    const char* first = bytes;
    StatusLine line;
    http::HttpHeaders headers;
    if (parseStatusLine(first, headEnd, line) && parseHeaders(first, headEnd, headers.headers())) {
        std::string session;
        int timeout = 0;
        http::parseSessionHeader(headers.get("Session"), session, timeout);
        int channel = -1, clientPort = -1, serverPort = -1;
        boost::optional<unsigned int> ssrc;
        boost::optional<std::string> destination;
        // Both Transport parsers read the same header, and the second one writes to the same
        // channel and port variables.
        http::parseTransportHeaderEx(headers.get("Transport"), channel, clientPort, ssrc, destination, serverPort,
                                     nullptr);
        http::parseTransportHeader(headers.get("Transport"), channel, clientPort, &serverPort);
        const std::string& base = headers.get("Content-Base");
        std::string joined;
        // Only a base with an RTSP or HTTP scheme is joined with a relative track name.
        if (isRtspUrl(base) || isHttpUrl(base))
            joinUrl(joined, base, "trackID=1");
    }
    // What follows the head: interleaved frames.
    http::RTSPDeInterleavingFilter frames;
    http::InterleavedRange rest(headEnd, bytes + buffer.size());
    // The filter advances rest past what it used. A call that leaves it in place ends the loop,
    // because the same bytes would be offered again; 4096 calls are the upper limit.
    for (int calls = 0; calls < 4096 && !rest.empty(); ++calls) {
        const char* before = rest.begin();
        frames.process(rest);
        if (rest.begin() == before)
            break;
    }
}

void sdpSession(const std::uint8_t* data, std::size_t size) {
    const char* first = reinterpret_cast<const char*>(data);
    SDP::SessionDescription description;
    if (!SDP::parseSDP(first, first + size, description))
        return;
    std::vector<std::string> ranges;
    SDP::getMediaDescAttributeValue(description, "video", "range", ranges, SDP::LookupMediaThenSession);
    for (const std::string& text : ranges) {
        SDP::RangeAttribute range;
        // A range is formatted and converted only if it parsed, as the input may carry several
        // range attributes of which some are damaged.
        if (SDP::parseRangeAttribute(text, range)) {
            SDP::toString(range);
            std::uint64_t from = 0, to = 0;
            SDP::toTimestamps(range, from, to);
        }
    }
    SDP::SDPAudioParamsParser audio(description);
    // Each pass builds a new chain, so that parameters set in the first pass don't carry over to
    // the second.
    for (bool useFirst : {true, false}) {
        DynamicStreamFilter chain;
        AACFilter* splitter = chain.pushFilter<AACFilter>();
        AudioBufferAACSendingFilter* aac = chain.pushFilter<AudioBufferAACSendingFilter>();
        AudioBufferG7xxSendingFilter* g7xx = chain.pushFilter<AudioBufferG7xxSendingFilter>();
        // Takes the last payload type of the description, or 0 when it lists none, so back() isn't
        // called on an empty list.
        const unsigned int payloadType = audio.getPayloadTypes().empty() ? 0 : audio.getPayloadTypes().back();
        audio.SetCodecParamsInAACFilter(*aac, *splitter, useFirst, payloadType);
        // The G7xx half runs on a copy of the parser, which puts copying it under test as well.
        SDP::SDPAudioParamsParser copy(audio);
        copy.setCodecParamsInG7xxFilter(*g7xx, useFirst, payloadType);
        copy.getG7xxInfo();
    }
}

void ssdp(const std::uint8_t* data, std::size_t size) {
    // The answer is read as the search reads it; its LOCATION is a URL.
    std::istringstream in(textOf(data, size));
    http::HttpResponse response;
    in >> response;
    response.code();
    // Taken as a copy, because it may be replaced by the AL header when LOCATION is empty. If both
    // are empty, the URL parser gets an empty string.
    std::string location = response.headers().get("LOCATION");
    if (location.empty())
        location = response.headers().get("AL");
    response.headers().get("ST");
    UrlInfo record;
    if (parseUrl(location, record))
        hostWithoutBrackets(record.host);
}

void mdns(const std::uint8_t* data, std::size_t size) {
    // A DNS header takes 12 bytes, so anything shorter can't hold a packet and is dropped first.
    if (size < 12)
        return;
    // BrokenPacket is the expected answer to damaged input and ends the walk through all sections.
    // Any other exception leaves the function and shows up as a failure.
    try {
        DNS::IncomingPacket packet(data, size);
        packet.isResponse();
        // Walks the three record sections with the same loop, by way of pointers to the member
        // functions that return the first record of each.
        for (DNS::ResourceRecord (DNS::IncomingPacket::*section)() const :
             {&DNS::IncomingPacket::answers, &DNS::IncomingPacket::authorities, &DNS::IncomingPacket::additionals}) {
            // A section holds at most 65535 records.
            int left = 70000;
            // The cap lies above the largest possible count, so it cuts off only a walk in which
            // next() doesn't reach the end.
            for (DNS::ResourceRecord record = (packet.*section)(); !record.atEnd() && left-- > 0;
                 record = record.next()) {
                record.name();
                // Reads the record data with the accessor that fits its DNS type: 1 is A, 28 AAAA,
                // 12 PTR, 33 SRV and 16 TXT. Records of other types have just their name read.
                switch (record.type()) {
                case 1:
                    record.ipv4Address();
                    break;
                case 28:
                    record.ipv6Address();
                    break;
                case 12:
                    record.ptrName();
                    break;
                case 33:
                    record.srvPort();
                    record.srvTarget();
                    break;
                case 16:
                    record.txtStrings();
                    break;
                default:
                    break;
                }
            }
        }
    } catch (const DNS::BrokenPacket&) {
    }
}

} // namespace LanbaseFuzz
