// RTSP through two HTTP(S) connections to one server: the GET connection
// carries the server's RTSP responses and interleaved media to the client,
// the POST connection the client's requests as Base64 text. A shared
// x-sessioncookie pairs them.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "HttpMessages.h"
#include "LoggerHelper.h"
#include "RtspSocket.h"

namespace QRN8 {
namespace http {

class RTSPoverHTTP : public LoggerOwner, public boost::enable_shared_from_this<RTSPoverHTTP> {
public:
    typedef boost::function<void(const boost::system::error_code&)> InitializeHandler;
    typedef boost::function<void(const boost::system::error_code&, unsigned int)> WriteHandler;
    struct Operations;

    // Prepares both requests; a URL that does not parse or resolve reports
    // framework code 10, posted. Nothing is sent before start().
    LANBASE_API RTSPoverHTTP(boost::asio::io_context& context, std::string& url, const std::string& login,
                             const std::string& password, unsigned int cseq, InitializeHandler handler,
                             HttpHeaders::Map& headers, bool tls, ILogger* logger);
    LANBASE_API ~RTSPoverHTTP() override;

    // Where the certificates of both TLS connections are checked against (the
    // system's CA paths until set); the host of the URL must be named too.
    LANBASE_API void setTlsTrust(const Utility::TlsTrust& trust);
    // GET, then POST; the handler runs once, posted.
    LANBASE_API void start();
    // One whole request or block per call, Base64 as one unit; one at a time.
    LANBASE_API void postRequest(const std::string& request, WriteHandler handler);
    LANBASE_API void writeData(const std::vector<char>& data, WriteHandler handler);

    // The GET connection, for the session to read from once the tunnel is up;
    // the bytes the server sent after its GET answer go with it.
    LANBASE_API Utility::ISocket* takeReadConnection(boost::asio::streambuf& leftover);

    // The period WaitForResponse pauses before it looks for a POST answer.
    LANBASE_API static void setPostAnswerWait(boost::posix_time::time_duration wait);

    const std::string& sessionCookie() const { return m_sessionCookie; }

private:
    void handleGetRequest(const boost::system::error_code& error);
    void callHandler(const boost::system::error_code& error);
    void write(const std::string& text, WriteHandler handler, const std::string& kind);

    boost::asio::io_context& m_context;
    std::string m_sessionCookie;
    std::shared_ptr<Operations> m_operations;
    InitializeHandler m_initializeHandler;
    std::string m_getCSeq;
    std::string m_host;
    std::atomic<bool> m_initialized{false};
    bool m_ready = false;
};

} // namespace http
} // namespace QRN8
