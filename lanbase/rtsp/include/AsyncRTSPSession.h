// A small callback-driven RTSP session over one plain TCP connection: connect
// with OPTIONS and DESCRIBE, SETUP of one track (interleaved or UDP), PLAY,
// other methods, TEARDOWN. No timer, no keep-alive, no reconnection: its user
// (an RTP reader) drives it and reads the media from the same socket.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include "ConnectionInfo.h"
#include "HttpMessages.h"
#include "RtspConstants.h"
#include "Sdp.h"

namespace QRN8 {
namespace http {

struct IHttpAuthorizer;

// The context type of the session; it never runs TLS.
struct AsyncRTSPContext {};
// The placeholder TLS stream that is never connected.
LANBASE_API boost::asio::ssl::stream<boost::asio::ip::tcp::socket>& getSslSocket(AsyncRTSPContext& context);

// One request at a time: the next operation starts from or after the
// completion of the previous one, on the thread that runs the I/O context.
// Operations hold the session (shared) until their handler has run.
class LANBASE_API AsyncRTSPSession : public boost::enable_shared_from_this<AsyncRTSPSession>,
                                     private boost::noncopyable {
public:
    // (error, RTSP status; 0 without a status line)
    typedef boost::function<void(const boost::system::error_code&, int)> Callback;
    // (error, status, client port echoed or -1, first interleaved channel or -1)
    typedef boost::function<void(const boost::system::error_code&, int, int, int)> SetupCallback;

    static constexpr std::size_t MAX_HEAD = 64 * 1024;
    static constexpr std::size_t MAX_BODY = 1024 * 1024;

    AsyncRTSPSession(boost::asio::io_context& context, boost::shared_ptr<asio::ConnectionInfo> connection,
                     const std::string& path, int port);
    ~AsyncRTSPSession();

    void connect(Callback callback);
    void setupTCP(const std::string& trackUrl, int channel, SetupCallback callback);
    void setupUDP(const std::string& trackUrl, int port, SetupCallback callback);
    void play(Callback callback);
    void sendRequest(const std::string& method, Callback callback);
    // Write only: the reply is left to whoever reads the socket.
    void sendRequest(const std::string& method);
    // Closes the socket once the reply has been read, then reports.
    void teardown(Callback callback);
    // Write only; the socket is closed once the write has ended.
    void teardown();

    // Bytes after the last reply stay here for the caller.
    boost::asio::streambuf& buffer() { return m_readBuffer; }
    boost::asio::ip::tcp::socket& socket() { return m_socket; }
    const std::vector<Utility::SDP::SessionDescription>& sdp() const { return m_sdp; }
    int timeout() const { return m_timeout; }

private:
    typedef boost::function<void(const boost::system::error_code&)> ReplyStep;

    void send(const std::string& method, const std::string& target, ReplyStep step, bool closeAfterWrite = false);
    // The reply head from the read buffer; false when it broke the head cap.
    bool readReply(HttpResponse& response);
    void handleConnect(const boost::system::error_code& error, Callback callback);
    void handleOptionsRequest(const boost::system::error_code& error, Callback callback);
    void handleDescribeRequest(const boost::system::error_code& error, Callback callback);
    void handleSDPData(std::size_t length, const boost::system::error_code& error, Callback callback);
    void setupRTSP(const std::string& trackUrl, SetupCallback callback);
    void handleSetupRequest(const boost::system::error_code& error, SetupCallback callback);
    void handleRequest(const boost::system::error_code& error, Callback callback);
    void handleTeardownRequest(const boost::system::error_code& error, Callback callback);
    void handleTeardownRequest();

    boost::asio::io_context& m_context;
    boost::asio::ip::tcp::socket m_socket;
    boost::asio::ip::tcp::endpoint m_endpoint;
    boost::asio::streambuf m_readBuffer;
    boost::asio::streambuf m_writeBuffer;
    std::string m_path;
    std::string m_sessionId;
    int m_timeout = 60;
    int m_cseq = 0;
    HttpRequest m_requestTemplate;
    boost::shared_ptr<IHttpAuthorizer> m_authorizer;
    std::vector<Utility::SDP::SessionDescription> m_sdp;
    boost::shared_ptr<asio::ConnectionInfo> m_connection;
    // The last reply's head ran past MAX_HEAD.
    bool m_headOverflow = false;
};

} // namespace http
} // namespace QRN8
