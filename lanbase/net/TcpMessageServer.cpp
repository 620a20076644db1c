#include "TcpMessageServer.h"

#include <atomic>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/bind/bind.hpp>
#include <boost/enable_shared_from_this.hpp>

#include "LoggerHelper.h"
#include "Listening.h"

namespace QRN8 {
namespace Utility {

namespace {
const std::size_t MESSAGE_SIZE = 2500;
} // namespace

// One accepted connection. Its completions run on a strand, and stop closes the
// socket there too, so a stop from the destroying thread never races a read.
class TcpMetadataSession : public boost::enable_shared_from_this<TcpMetadataSession> {
public:
    TcpMetadataSession(boost::asio::io_context& context, const TcpMessageServer::MessageHandler& handler,
                       ILogger* logger)
        : context_(context), strand_(boost::asio::make_strand(context)), socket_(strand_), active_(0),
          handler_(handler), logger_(logger) {}

    boost::asio::ip::tcp::socket& socket() { return socket_; }

    void start(boost::signals2::signal<void()>& signal) {
        int inactive = 0;
        if (!active_.compare_exchange_strong(inactive, 1))
            return;
        // Tracking keeps the session alive while the signal calls it.
        connection_ = signal.connect(
            boost::signals2::signal<void()>::slot_type(&TcpMetadataSession::stop, this).track(shared_from_this()));
        read(MESSAGE_SIZE);
    }

    void stop() {
        int active = 1;
        if (!active_.compare_exchange_strong(active, 0))
            return;
        boost::shared_ptr<TcpMetadataSession> self = shared_from_this();
        auto close = [self] {
            boost::system::error_code ignored;
            self->socket_.close(ignored);
        };
        // Nothing runs on a stopped context: closing here races nobody.
        if (context_.stopped())
            close();
        else
            boost::asio::dispatch(strand_, close);
        if (connection_.connected())
            connection_.disconnect();
    }

    void handleRead(const boost::system::error_code& error, std::size_t bytes, std::size_t wanted) {
        if (error == boost::asio::error::operation_aborted)
            return;
        if (active_ == 0) {
            QRN8_LOG_DEBUG(logger_) << " Tcp session inactivated";
            return;
        }
        if (error) {
            QRN8_LOG_DEBUG(logger_) << " Erroe while reading : " << error.message();
            stop();
            return;
        }
        buffer_.commit(bytes);
        if (buffer_.size() < wanted) {
            read(wanted);
            return;
        }
        handler_(static_cast<const char*>(buffer_.data().data()), static_cast<unsigned int>(buffer_.size()));
        stop();
    }

private:
    void read(std::size_t wanted) {
        socket_.async_read_some(
            buffer_.prepare(wanted),
            boost::asio::bind_executor(strand_, boost::bind(&TcpMetadataSession::handleRead, shared_from_this(),
                                                            boost::placeholders::_1, boost::placeholders::_2, wanted)));
    }

    boost::asio::io_context& context_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::tcp::socket socket_;
    std::atomic<int> active_;
    boost::asio::streambuf buffer_;
    boost::signals2::connection connection_;
    TcpMessageServer::MessageHandler handler_;
    ILogger* logger_;
};

TcpMessageServer::TcpMessageServer(boost::asio::io_context& context, unsigned short port, ILogger* logger,
                                   MessageHandler handler)
    : acceptor_(context), logger_(logger), context_(context), handler_(handler), retryTimer_(context),
      acceptFailures_(0), alive_(std::make_shared<int>(0)) {
    asio::openListeningAcceptor(acceptor_, port);
    startAccept();
}

TcpMessageServer::~TcpMessageServer() {
    alive_.reset();
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retryTimer_.cancel();
    sessionSignal_();
    sessionSignal_.disconnect_all_slots();
}

void TcpMessageServer::startAccept() {
    boost::shared_ptr<TcpMetadataSession> session(new TcpMetadataSession(context_, handler_, logger_));
    std::weak_ptr<int> alive = alive_;
    acceptor_.async_accept(session->socket(), [this, session, alive](const boost::system::error_code& error) {
        if (!alive.expired())
            handleAccept(error, session);
    });
}

void TcpMessageServer::handleAccept(const boost::system::error_code& error,
                                    boost::shared_ptr<TcpMetadataSession> session) {
    if (!error) {
        acceptFailures_ = 0;
        session->start(sessionSignal_);
        startAccept();
        return;
    }
    if (error == boost::asio::error::operation_aborted)
        return;
    // Transient or not (out of descriptors), the next peer is worth waiting for.
    std::weak_ptr<int> alive = alive_;
    const std::chrono::milliseconds delay = asio::retryAcceptLater(retryTimer_, acceptFailures_, [this, alive] {
        if (!alive.expired())
            startAccept();
    });
    QRN8_LOG_ERROR(logger_) << " can't accept connection - " << error.value() << "." << error.message()
                            << ", retrying in " << delay.count() << " ms";
}

} // namespace Utility
} // namespace QRN8
