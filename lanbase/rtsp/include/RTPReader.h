// Blocking RTP readers over one AsyncRTSPSession on a private I/O context:
// the constructor connects and describes, play runs PLAY, the keep-alive and
// the reading until the session ends, stop ends it from another thread. The
// transport set-up (SETUP, the UDP socket, the consumers) is the derived
// reader's part.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include "AsyncRTSPSession.h"
#include "BlockingRtspSession.h"
#include "ILogger.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API RTPReaderBase : boost::noncopyable {
public:
    virtual ~RTPReaderBase();

    // Runs until the session ends; the reader's error. A reader whose
    // construction failed returns that error at once and sends nothing.
    boost::system::error_code play();
    // From another thread.
    void stop();

    const std::vector<SDP::SessionDescription>& sdp() const;
    boost::asio::io_context& service() { return m_context; }
    void setKeepAliveCommand(const std::string& command) { m_keepAliveCommand = command; }

protected:
    // Returns once connect, OPTIONS and DESCRIBE have ended; the read time-out
    // guards them and every read (10 s).
    RTPReaderBase(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path, int port,
                  ILogger* logger, boost::posix_time::time_duration readTimeout = boost::posix_time::seconds(10));

    // Raises boost::system::system_error for an error or a failure status.
    virtual void handleRTSPSession(const boost::system::error_code& error, int status);
    virtual void handleRTSPPlay(const boost::system::error_code& error, int status);
    virtual void handleKeepAlive(const boost::system::error_code& error);
    virtual void closeSocket();
    virtual void onStop();

    boost::system::error_code getErrorCode() const { return m_error; }
    ILogger* getLogger() const { return m_logger; }
    http::AsyncRTSPSession& getRTSPSession() { return *m_session; }
    boost::asio::io_context& getService() { return m_context; }
    // Records the error and stops the keep-alive.
    void errorOccured(const boost::system::error_code& error);
    void launchReadTimer();
    void stopReadTimer();
    void keepAliveTimeout(const boost::system::error_code& error);
    void readTimeout(const boost::system::error_code& error);
    static bool isSuccess(int status) { return http::isSuccessStatus(status); }

private:
    boost::asio::io_context m_context;
    boost::shared_ptr<http::AsyncRTSPSession> m_session;
    boost::system::error_code m_error;
    ILogger* m_logger;
    boost::asio::deadline_timer m_readTimer;
    boost::posix_time::time_duration m_readTimeout;
    std::string m_keepAliveCommand;
    boost::asio::deadline_timer m_keepAliveTimer;
    std::recursive_mutex m_mutex;
    std::atomic<std::int32_t> m_stopped{0};
};

// Interleaved frames from the session's own connection; consumers register
// for their channels with the de-interleaving filter.
class LANBASE_API RTPReaderTCP : public RTPReaderBase {
public:
    RTPReaderTCP(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path, int port,
                 ILogger* logger, boost::posix_time::time_duration readTimeout = boost::posix_time::seconds(10));
    ~RTPReaderTCP() override;

protected:
    void handleRTSPPlay(const boost::system::error_code& error, int status) override;
    void onStop() override;
    http::RTSPDeInterleavingFilter& deInterleavingFilter() { return m_filter; }

private:
    void receive();
    void process(const boost::system::error_code& error, std::size_t bytes);

    http::RTSPDeInterleavingFilter m_filter;
};

// Datagrams from a UDP socket the derived reader opens; only the RTSP
// server's datagrams reach the consumer, and none cut short.
class LANBASE_API RTPReaderUDP : public RTPReaderBase {
public:
    static constexpr std::size_t UDP_MTU = 4096;

    RTPReaderUDP(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path, int port,
                 ILogger* logger, boost::posix_time::time_duration readTimeout = boost::posix_time::seconds(10));
    ~RTPReaderUDP() override;

    void setReceiveBufSize(unsigned size) { m_receiveBufferSize = size; }

protected:
    void closeSocket() override;
    void onStop() override;

    unsigned receiveBufSize() const { return m_receiveBufferSize; }
    void setSocket(std::shared_ptr<boost::asio::ip::udp::socket> socket) { m_socket = std::move(socket); }
    void setConsumer(std::shared_ptr<http::IInterleavedChannelHandler> consumer) { m_consumer = std::move(consumer); }
    // The SETUP completion (bound by the derived reader) and the start of the
    // receive loop after PLAY.
    void handleRTSPSetup(const boost::system::error_code& error, int status, int clientPort, int channel);
    void receive();

private:
    void handleRTSPTeardown(const boost::system::error_code& error, int status);
    void rtspCommandTimeout(const boost::system::error_code& error);
    void process(const boost::system::error_code& error, std::size_t bytes);

    std::shared_ptr<boost::asio::ip::udp::socket> m_socket;
    std::vector<char> m_buffer;
    unsigned m_receiveBufferSize = 262144;
    std::shared_ptr<http::IInterleavedChannelHandler> m_consumer;
    boost::asio::deadline_timer m_commandTimer;
    boost::asio::ip::udp::endpoint m_sender;
    boost::asio::ip::address m_server;
};

} // namespace Utility
} // namespace QRN8
