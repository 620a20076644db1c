// A small blocking RTSP session over TCP (OPTIONS, DESCRIBE, SETUP of one
// interleaved track, PLAY; TEARDOWN when it goes), and the filters that cut
// "$"-framed interleaved data into channel payloads.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/noncopyable.hpp>
#include <boost/range/iterator_range.hpp>
#include <boost/shared_ptr.hpp>

#include "ConnectionInfo.h"
#include "HttpMessages.h"
#include "LanbaseExport.h"
#include "Sdp.h"

namespace QRN8 {
namespace http {

const char RTSP_INTERLEAVED_MAGIC = '$';

// An RTSP answer that is not a success.
class LANBASE_API HttpError : public std::runtime_error {
public:
    HttpError(int code, const std::string& reason);
    int code() const { return code_; }

private:
    int code_;
};

class LANBASE_API RTSPSession : boost::noncopyable {
public:
    static const unsigned short RTSP_PORT = 554;
    // Answers of any one request, head and body, are capped.
    static const std::size_t MAX_HEAD = 64 * 1024;
    static const std::size_t MAX_BODY = 1024 * 1024;

    // Connects to port 554 of the connection's address and plays; throws
    // HttpError, std::runtime_error or boost::system::system_error.
    RTSPSession(boost::asio::io_context& context, boost::shared_ptr<asio::ConnectionInfo> connection,
                const std::string& path);
    ~RTSPSession();

    boost::asio::ip::tcp::socket& socket() { return socket_; }
    boost::asio::streambuf& buffer() { return buffer_; }
    unsigned channel() const { return channel_; }
    const std::vector<Utility::SDP::SessionDescription>& sdp() const { return sdp_; }

private:
    boost::shared_ptr<HttpResponse> sendRTPRequest(const std::string& method, const HttpHeaders& headers,
                                                   const std::string& path);
    void parseTransportHeader(const std::string& value);
    template <class Start> void runWithLimit(Start start);

    boost::asio::io_context& context_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::streambuf buffer_;
    std::string url_;
    HttpRequest request_;
    int cseq_ = 0;
    unsigned channel_ = 0;
    std::vector<Utility::SDP::SessionDescription> sdp_;
};

typedef boost::iterator_range<const char*> InterleavedRange;

// Receives the payloads of one channel.
struct LANBASE_API IInterleavedChannelHandler {
    virtual ~IInterleavedChannelHandler();
    virtual void onPayload(InterleavedRange payload) = 0;
};

class LANBASE_API RTSPDeInterleavingFilter {
public:
    // Every complete frame's payload is the output; a handler registered for
    // the frame's channel gets it too.
    InterleavedRange process(InterleavedRange& input);
    void consume(InterleavedRange) {}
    void registerHandler(unsigned channel, std::shared_ptr<IInterleavedChannelHandler> handler);

private:
    std::map<unsigned, std::shared_ptr<IInterleavedChannelHandler>> handlers_;
};

class LANBASE_API RTSPInterleavedFilter {
public:
    // Frames of other channels are consumed and give an empty range at their
    // first byte.
    InterleavedRange process(InterleavedRange& input);
    void consume(InterleavedRange) {}
    RTSPInterleavedFilter& channel(unsigned value) {
        channel_ = value;
        return *this;
    }

private:
    unsigned channel_ = 0;
};

} // namespace http
} // namespace QRN8
