#include "RTPReader.h"

#include <sys/socket.h>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

namespace {
const std::size_t TCP_READ_SIZE = 20000;
} // namespace

RTPReaderBase::RTPReaderBase(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path,
                             int port, ILogger* logger, boost::posix_time::time_duration readTimeout)
    : m_session(boost::make_shared<http::AsyncRTSPSession>(m_context, connection, path, port)), m_logger(logger),
      m_readTimer(m_context), m_readTimeout(readTimeout), m_keepAliveCommand(http::RTSP_METHOD_OPTIONS),
      m_keepAliveTimer(m_context) {
    launchReadTimer();
    m_session->connect([this](const boost::system::error_code& error, int status) {
        stopReadTimer();
        handleRTSPSession(error, status);
    });
    try {
        m_context.run();
    } catch (const boost::system::system_error& failure) {
        // The reader keeps the error: play returns it without sending.
        if (!m_error)
            m_error = failure.code();
        QRN8_LOG_AS(m_logger, LOG_LEVEL_ERROR, "") << "Socket async connect failed: " << failure.what();
    }
}

RTPReaderBase::~RTPReaderBase() = default;

void RTPReaderBase::handleRTSPSession(const boost::system::error_code& error, int status) {
    if (error)
        throw boost::system::system_error(error);
    if (!isSuccess(status))
        throw boost::system::system_error(makeErrorCode(256), "Request have been completed unsuccessfully");
}

void RTPReaderBase::handleRTSPPlay(const boost::system::error_code&, int) {}

boost::system::error_code RTPReaderBase::play() {
    if (m_error)
        return m_error;
    // Stopped before it played, the stop waiting on the context records its
    // error and tears the session down in the run below: no PLAY, and play
    // never reads as a success.
    if (m_stopped.load() == 0) {
        m_session->play([this](const boost::system::error_code& error, int status) { handleRTSPPlay(error, status); });
        handleKeepAlive(boost::system::error_code());
    }
    m_context.restart();
    m_context.run();
    return m_error;
}

void RTPReaderBase::stop() {
    std::int32_t running = 0;
    if (!m_stopped.compare_exchange_strong(running, 1))
        return;
    // Timers and sockets are touched only on the reader's thread.
    boost::asio::post(m_context, [this] {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        m_error = boost::asio::error::operation_aborted;
        boost::system::error_code ignored;
        m_keepAliveTimer.cancel(ignored);
        m_readTimer.cancel(ignored);
        onStop();
    });
}

const std::vector<SDP::SessionDescription>& RTPReaderBase::sdp() const {
    return m_session->sdp();
}

void RTPReaderBase::handleKeepAlive(const boost::system::error_code& error) {
    if (error)
        return;
    // Three quarters of the session time-out (in 64 bits: the device sets
    // it), never below a second, so a time-out of 0 or 1 s cannot make it spin.
    const long long seconds = std::max(1LL, static_cast<long long>(m_session->timeout()) * 3 / 4);
    m_keepAliveTimer.expires_from_now(boost::posix_time::seconds(seconds));
    m_keepAliveTimer.async_wait([this](const boost::system::error_code& waited) { keepAliveTimeout(waited); });
}

void RTPReaderBase::keepAliveTimeout(const boost::system::error_code& error) {
    if (error)
        return;
    m_session->sendRequest(m_keepAliveCommand);
    handleKeepAlive(boost::system::error_code());
}

void RTPReaderBase::closeSocket() {
    boost::system::error_code ignored;
    m_session->socket().close(ignored);
}

void RTPReaderBase::onStop() {}

void RTPReaderBase::errorOccured(const boost::system::error_code& error) {
    m_error = error;
    boost::system::error_code ignored;
    m_keepAliveTimer.cancel(ignored);
}

void RTPReaderBase::launchReadTimer() {
    m_readTimer.expires_from_now(m_readTimeout);
    m_readTimer.async_wait([this](const boost::system::error_code& error) { readTimeout(error); });
}

void RTPReaderBase::stopReadTimer() {
    boost::system::error_code ignored;
    m_readTimer.cancel(ignored);
}

void RTPReaderBase::readTimeout(const boost::system::error_code& error) {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (error == boost::asio::error::operation_aborted || m_error)
        return;
    m_error = boost::asio::error::timed_out;
    closeSocket();
}

// TCP --------------------------------------------------------------------------

RTPReaderTCP::RTPReaderTCP(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path, int port,
                           ILogger* logger, boost::posix_time::time_duration readTimeout)
    : RTPReaderBase(connection, path, port, logger, readTimeout) {}

RTPReaderTCP::~RTPReaderTCP() = default;

void RTPReaderTCP::handleRTSPPlay(const boost::system::error_code& error, int status) {
    if (!error && isSuccess(status))
        receive();
}

void RTPReaderTCP::onStop() {
    getRTSPSession().teardown();
}

void RTPReaderTCP::receive() {
    launchReadTimer();
    boost::asio::streambuf& buffer = getRTSPSession().buffer();
    getRTSPSession().socket().async_read_some(
        buffer.prepare(TCP_READ_SIZE),
        [this](const boost::system::error_code& error, std::size_t bytes) { process(error, bytes); });
}

void RTPReaderTCP::process(const boost::system::error_code& error, std::size_t bytes) {
    stopReadTimer();
    if (error || getErrorCode()) {
        // A read that went well keeps an error recorded before it.
        errorOccured(error ? error : getErrorCode());
        return;
    }
    boost::asio::streambuf& buffer = getRTSPSession().buffer();
    buffer.commit(bytes);
    const char* first = static_cast<const char*>(buffer.data().data());
    http::InterleavedRange range(first, first + buffer.size());
    // On while the range advances: a frame with an empty payload does not
    // hold back the frames behind it.
    for (;;) {
        const char* before = range.begin();
        m_filter.process(range);
        if (range.begin() == before || range.empty())
            break;
    }
    buffer.consume(static_cast<std::size_t>(range.begin() - first));
    receive();
}

// UDP --------------------------------------------------------------------------

RTPReaderUDP::RTPReaderUDP(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path, int port,
                           ILogger* logger, boost::posix_time::time_duration readTimeout)
    : RTPReaderBase(connection, path, port, logger, readTimeout), m_buffer(UDP_MTU), m_commandTimer(getService()) {}

RTPReaderUDP::~RTPReaderUDP() {
    boost::system::error_code ignored;
    m_commandTimer.cancel(ignored);
}

void RTPReaderUDP::closeSocket() {
    RTPReaderBase::closeSocket();
    if (m_socket) {
        boost::system::error_code ignored;
        m_socket->close(ignored);
    }
}

void RTPReaderUDP::onStop() {
    m_commandTimer.expires_from_now(boost::posix_time::seconds(10));
    m_commandTimer.async_wait([this](const boost::system::error_code& error) { rtspCommandTimeout(error); });
    getRTSPSession().teardown(
        [this](const boost::system::error_code& error, int status) { handleRTSPTeardown(error, status); });
}

void RTPReaderUDP::handleRTSPTeardown(const boost::system::error_code&, int) {
    boost::system::error_code ignored;
    m_commandTimer.cancel(ignored);
    if (m_socket)
        m_socket->close(ignored);
}

void RTPReaderUDP::rtspCommandTimeout(const boost::system::error_code& error) {
    if (error == boost::asio::error::operation_aborted)
        return;
    // Armed only by the stop, whose error is recorded already: an unanswered
    // TEARDOWN ends play by closing the sockets.
    closeSocket();
}

void RTPReaderUDP::handleRTSPSetup(const boost::system::error_code& error, int status, int clientPort, int) {
    handleRTSPSession(error, status);
    boost::system::error_code ignored;
    const int local = m_socket ? m_socket->local_endpoint(ignored).port() : -1;
    if (clientPort != local) {
        QRN8_LOG_AS(getLogger(), LOG_LEVEL_WARNING, "")
            << "client_port is not valid: was requested port " << clientPort << ", returned port " << local;
    }
}

void RTPReaderUDP::receive() {
    if (!m_socket)
        return;
    if (m_server.is_unspecified()) {
        boost::system::error_code unknown;
        m_server = getRTSPSession().socket().remote_endpoint(unknown).address();
    }
    launchReadTimer();
    // MSG_TRUNC: a datagram larger than the buffer shows its whole size.
    m_socket->async_receive_from(
        boost::asio::buffer(m_buffer), m_sender, MSG_TRUNC,
        [this](const boost::system::error_code& error, std::size_t bytes) { process(error, bytes); });
}

void RTPReaderUDP::process(const boost::system::error_code& error, std::size_t bytes) {
    stopReadTimer();
    if (error || getErrorCode())
        return;
    // Only whole datagrams from the server go on.
    if (bytes <= m_buffer.size() && m_sender.address() == m_server && m_consumer)
        m_consumer->onPayload(http::InterleavedRange(m_buffer.data(), m_buffer.data() + bytes));
    receive();
}

} // namespace Utility
} // namespace QRN8
