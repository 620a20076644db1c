#include "FileUploader.h"

#include <cerrno>
#include <sstream>

#include <boost/asio/connect.hpp>
#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/bind/bind.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "ConnectionInfo.h"
#include "ErrorCodes.h"
#include "HeadEnd.h"
#include "HttpAuthorizer.h"
#include "HttpHeadGrammar.h"
#include "HttpSession.h"
#include "Utility.h"

namespace QRN8 {
namespace http {

namespace {

using boost::asio::ip::tcp;
using boost::system::error_code;

const char* const SEND_FILE = "QRN8::http::FileUploader::sendFile";
const char* const UPLOAD_FINISH = "QRN8::http::FileUploader::uploadFinish";

// A 401 body up to this size is read and dropped before the request goes
// again on the same connection; a larger one costs a new connection instead.
const std::size_t MAX_DRAINED_BODY = 64 * 1024;

std::string codeText(const error_code& code) {
    return std::string(code.category().name()) + ":" + std::to_string(code.value());
}

bool isEndOfStream(const error_code& code) {
    return code == boost::asio::error::eof || code == boost::asio::ssl::error::stream_truncated;
}

} // namespace

class FileUploader::Operation : public boost::enable_shared_from_this<FileUploader::Operation> {
public:
    typedef boost::asio::ssl::stream<tcp::socket> TlsStream;
    typedef boost::function<void(const error_code&, std::size_t)> IoHandler;

    Operation(boost::asio::io_context& io, boost::shared_ptr<asio::ConnectionInfo> connection,
              const boost::posix_time::time_duration& stepTimeout)
        : io_(io), connection_(connection), authorizer_(connection->createDefaultAuthorizer()), socket_(io),
          tlsContext_(boost::asio::ssl::context::sslv23_client), timer_(io), stepTimeout_(stepTimeout) {
        // Cameras present self-signed certificates.
        tlsContext_.set_verify_mode(boost::asio::ssl::verify_none);
    }

    ~Operation() { closeAll(); }

    SendFile step;

    void run(CompletionHandler completion) {
        completion_ = completion;
        stepNumber_ = 0;
        runStep();
    }

    void cancel() {
        if (finished_)
            return;
        cancelled_ = true;
        closeAll();
        if (!inFlight_)
            finish(boost::asio::error::operation_aborted);
    }

private:
    void runStep() {
        if (finished_)
            return;
        if (cancelled_)
            return finish(boost::asio::error::operation_aborted);
        switch (stepNumber_) {
        case 0:
            return connect();
        case 1:
            return send();
        case 2:
            return readResponse();
        default:
            return finish(error_code());
        }
    }

    void stepDone(const error_code& code) {
        if (code)
            return finish(code);
        ++stepNumber_;
        runStep();
    }

    // The request goes again from the connect step.
    void restart() {
        stepNumber_ = 0;
        runStep();
    }

    void finish(const error_code& code) {
        if (finished_)
            return;
        finished_ = true;
        error_code ignored;
        timer_.cancel(ignored);
        if (completion_)
            boost::asio::post(io_, boost::bind(completion_, code));
        completion_.clear();
    }

    bool plainOpen() const { return socket_.is_open(); }
    bool tlsOpen() const { return tlsStream_ && tlsStream_->lowest_layer().is_open(); }

    void closeAll() {
        error_code ignored;
        socket_.close(ignored);
        if (tlsStream_)
            tlsStream_->lowest_layer().close(ignored);
    }

    void resetResponse() {
        buffer_.consume(buffer_.size());
        response_ = HttpResponse();
    }

    // Every socket operation runs under the step timer; its handler sees the
    // timed-out error when the timer closed the connection first.
    IoHandler track(IoHandler handler) {
        inFlight_ = true;
        unsigned int id = ++armId_;
        timer_.expires_from_now(stepTimeout_);
        boost::shared_ptr<Operation> self = shared_from_this();
        timer_.async_wait([self, id](const error_code& error) {
            if (error == boost::asio::error::operation_aborted || id != self->armId_ || !self->inFlight_)
                return;
            self->timedOut_ = true;
            self->closeAll();
        });
        return [self, handler](const error_code& error, std::size_t n) {
            self->inFlight_ = false;
            error_code ignored;
            self->timer_.cancel(ignored);
            error_code result = error;
            if (self->timedOut_)
                result = boost::asio::error::timed_out;
            else if (self->cancelled_)
                result = boost::asio::error::operation_aborted;
            self->timedOut_ = false;
            if (self->finished_)
                return;
            handler(result, n);
        };
    }

    IoHandler toStep() {
        boost::shared_ptr<Operation> self = shared_from_this();
        return track([self](const error_code& error, std::size_t) { self->stepDone(error); });
    }

    void connect() {
        error_code error;
        if (connection_->connectionType != asio::ConnectionInfo::Tls) {
            if (plainOpen()) {
                socket_.close(error);
                if (error)
                    return finish(error);
            }
            IoHandler done = toStep();
            socket_.async_connect(connection_->endpoint, [done](const error_code& e) { done(e, 0); });
            return;
        }
        if (tlsOpen())
            return stepDone(error_code());
        tlsContext_.load_verify_file(Utility::getCurrentSharedLibLocation() + "Lanbase.crt", error);
        if (error)
            return finish(error);
        tlsStream_.reset(new TlsStream(io_, tlsContext_));
        boost::shared_ptr<Operation> self = shared_from_this();
        IoHandler connected = track([self](const error_code& e, std::size_t) {
            if (e)
                return self->finish(e);
            IoHandler done = self->toStep();
            self->tlsStream_->async_handshake(boost::asio::ssl::stream_base::client,
                                              [done](const error_code& h) { done(h, 0); });
        });
        tlsStream_->lowest_layer().async_connect(connection_->endpoint,
                                                 [connected](const error_code& e) { connected(e, 0); });
    }

    void write(const boost::asio::const_buffer& data, IoHandler handler) {
        if (plainOpen())
            boost::asio::async_write(socket_, data, track(handler));
        else if (tlsOpen())
            boost::asio::async_write(*tlsStream_, data, track(handler));
        else
            handler(Utility::makeErrorCode(ERR_CONNECTION), 0);
    }

    void send() {
        step.file.clear();
        step.file.seekg(0, std::ios::beg);
        std::string opening;
        try {
            step.request.host(connection_->endpoint);
            authorizer_->generateAuthHeader(step.request, connection_->login, connection_->password());
            if (step.envelope && step.partHeaders) {
                std::ostringstream block;
                block << step.envelope->first << *step.partHeaders;
                opening = block.str();
                std::uint64_t length = step.fileSize + opening.size() + step.envelope->second.size();
                step.request.headers().set(HTTP_HEADER_CONTENT_LENGTH, std::to_string(length));
            }
        } catch (const boost::system::system_error& error) {
            return finish(error.code());
        }
        if (!isSendableHead(step.request))
            return finish(Utility::makeErrorCode(ERR_INVALID_PARAMETERS));
        std::ostringstream head;
        head << step.request << opening;
        head_ = head.str();
        fileEnded_ = false;
        boost::shared_ptr<Operation> self = shared_from_this();
        write(boost::asio::buffer(head_), [self](const error_code& e, std::size_t) { self->sendNextBlock(e); });
    }

    void sendNextBlock(const error_code& error) {
        if (error) {
            // Servers answer a refused request (a 401 above all) before they
            // have read its body and then close: the answer is still there to
            // be read.
            if (error == boost::asio::error::broken_pipe || error == boost::asio::error::connection_reset) {
                writeError_ = error;
                return stepDone(error_code());
            }
            return finish(error);
        }
        boost::shared_ptr<Operation> self = shared_from_this();
        if (!fileEnded_) {
            step.file.read(block_, sizeof block_);
            std::size_t n = static_cast<std::size_t>(step.file.gcount());
            fileEnded_ = !step.file;
            if (n > 0)
                return write(boost::asio::buffer(block_, n),
                             [self](const error_code& e, std::size_t) { self->sendNextBlock(e); });
        }
        if (step.envelope && !closingSent_) {
            closingSent_ = true;
            return write(boost::asio::buffer(step.envelope->second), [self](const error_code& e, std::size_t) {
                self->closingSent_ = false;
                self->stepDone(e);
            });
        }
        stepDone(error_code());
    }

    void readResponse() {
        boost::shared_ptr<Operation> self = shared_from_this();
        overflow_ = false;
        IoHandler handler = [self](const error_code& e, std::size_t n) { self->onHead(e, n); };
        detail::HeadEnd end(MAX_RESPONSE_HEAD_SIZE, overflow_);
        if (plainOpen())
            boost::asio::async_read_until(socket_, buffer_, end, track(handler));
        else if (tlsOpen())
            boost::asio::async_read_until(*tlsStream_, buffer_, end, track(handler));
        else
            finish(Utility::makeErrorCode(ERR_NETWORK_DOWN));
    }

    void onHead(const error_code& error, std::size_t headSize) {
        if (error && writeError_)
            return finish(writeError_);
        // The peer stopped reading: this connection is not used again.
        reconnect_ = static_cast<bool>(writeError_);
        writeError_ = error_code();
        if (error)
            return onResult(error);
        if (overflow_)
            return finish(boost::asio::error::message_size);
        const char* first = static_cast<const char*>(buffer_.data().data());
        const char* last = first + headSize;
        Utility::StatusLine line;
        HttpResponse response;
        if (!Utility::parseStatusLine(first, last, line) ||
            !Utility::parseHeaders(first, last, response.headers().headers()))
            return onResult(Utility::makeErrorCode(ERR_CONNECTION));
        response = line;
        response_ = response;
        buffer_.consume(headSize);
        int code = response_.code();
        if ((code >= 200 && code <= 299) || code == 302)
            return onResult(error_code());
        onResult(error_code(code, get_http_category()));
    }

    void onResult(const error_code& result) {
        if (!result)
            return stepDone(result);
        if (result == error_code(401, get_http_category())) {
            if (attempts_ >= MAX_AUTHORIZATION_RETRIES ||
                !updateHttpAuthorizer(authorizer_, response_, connection_->isDigestOnlyAuthorization(), nullptr))
                return finish(result);
            ++attempts_;
            return skipUnauthorizedBody();
        }
        if (isEndOfStream(result) && tlsOpen() && !reopened_) {
            // A TLS server that closed before answering gets one more try on
            // a new connection.
            reopened_ = true;
            resetResponse();
            closeAll();
            return restart();
        }
        finish(isEndOfStream(result) ? error_code(boost::asio::error::eof) : result);
    }

    void skipUnauthorizedBody() {
        const std::string& text = response_.headers().get(HTTP_HEADER_CONTENT_LENGTH);
        if (text.empty()) {
            resetResponse();
            if (reconnect_)
                closeAll();
            return restart();
        }
        int length = response_.contentLength();
        if (length < 0)
            return finish(boost::asio::error::invalid_argument);
        if (reconnect_) {
            resetResponse();
            closeAll();
            return restart();
        }
        std::size_t buffered = buffer_.size() < static_cast<std::size_t>(length) ? buffer_.size() : length;
        std::size_t missing = static_cast<std::size_t>(length) - buffered;
        resetResponse();
        if (missing > MAX_DRAINED_BODY) {
            closeAll();
            return restart();
        }
        drain(missing);
    }

    void drain(std::size_t missing) {
        if (missing == 0)
            return restart();
        boost::shared_ptr<Operation> self = shared_from_this();
        boost::asio::mutable_buffer target(block_, missing < sizeof block_ ? missing : sizeof block_);
        IoHandler handler = [self, missing](const error_code& e, std::size_t n) {
            if (e)
                return self->finish(e);
            self->drain(missing - n);
        };
        if (plainOpen())
            boost::asio::async_read(socket_, target, track(handler));
        else if (tlsOpen())
            boost::asio::async_read(*tlsStream_, target, track(handler));
        else
            finish(Utility::makeErrorCode(ERR_CONNECTION));
    }

    boost::asio::io_context& io_;
    boost::shared_ptr<asio::ConnectionInfo> connection_;
    boost::shared_ptr<IHttpAuthorizer> authorizer_;
    tcp::socket socket_;
    boost::asio::ssl::context tlsContext_;
    std::unique_ptr<TlsStream> tlsStream_;
    boost::asio::streambuf buffer_;
    boost::asio::deadline_timer timer_;
    boost::posix_time::time_duration stepTimeout_;
    HttpResponse response_;
    CompletionHandler completion_;
    std::string head_;
    error_code writeError_;
    char block_[1024];
    unsigned int stepNumber_ = 0;
    unsigned int armId_ = 0;
    int attempts_ = 0;
    bool reopened_ = false;
    bool reconnect_ = false;
    bool fileEnded_ = false;
    bool closingSent_ = false;
    bool overflow_ = false;
    bool inFlight_ = false;
    bool timedOut_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
};

FileUploader::FileUploader(boost::asio::io_context& io, boost::shared_ptr<asio::ConnectionInfo> connection,
                           const boost::filesystem::path& file, CompletionHandler completion, ILogger* logger)
    : LoggerOwner(logger, ""), io_(io), connection_(connection), file_(file), completion_(completion),
      code_(0, boost::system::system_category()), stepTimeout_(asio::DEFAULT_CONNECT_TIMEOUT) {}

FileUploader::~FileUploader() {
    if (completion_)
        boost::asio::post(io_, boost::bind(completion_, code_));
    operation_.reset();
    preparator_.clear();
    completion_.clear();
    connection_.reset();
}

void FileUploader::setPreparator(Preparator preparator) {
    preparator_ = preparator;
}

void FileUploader::setStepTimeout(const boost::posix_time::time_duration& limit) {
    stepTimeout_ = limit;
}

void FileUploader::start() {
    boost::shared_ptr<FileUploader> self = shared_from_this();
    boost::asio::post(io_, [self] { self->sendFile(); });
}

void FileUploader::cancel() {
    boost::shared_ptr<FileUploader> self = shared_from_this();
    boost::asio::post(io_, [self] {
        self->cancelled_ = true;
        if (self->operation_)
            self->operation_->cancel();
    });
}

void FileUploader::sendFile() {
    if (cancelled_) {
        code_ = boost::asio::error::operation_aborted;
        return;
    }
    if (!connection_) {
        code_ = Utility::makeErrorCode(ERR_CONNECTION);
        return;
    }
    boost::system::error_code status;
    boost::filesystem::file_status type = boost::filesystem::status(file_, status);
    if (status || type.type() == boost::filesystem::file_not_found || type.type() == boost::filesystem::status_error) {
        if (!status)
            status = boost::system::error_code(ENOENT, boost::system::system_category());
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, SEND_FILE) << " File " << file_.string() << " does not exist: "
                                                          << " ec: " << codeText(status);
        code_ = status;
        return;
    }
    if (type.type() != boost::filesystem::regular_file) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, SEND_FILE) << " " << file_.string() << " is not file: "
                                                          << " ec: " << codeText(status);
        code_ = boost::system::error_code(type.type() == boost::filesystem::directory_file ? EISDIR : EINVAL,
                                          boost::system::system_category());
        return;
    }
    operation_ = boost::make_shared<Operation>(io_, connection_, stepTimeout_);
    operation_->step.file.open(file_.string().c_str(), std::ios::in | std::ios::binary);
    if (!operation_->step.file.is_open()) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, SEND_FILE) << " Can't open " << file_.string() << " file";
        code_ = Utility::makeErrorCode(ERR_INTERNAL);
        return;
    }
    if (!preparator_) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, SEND_FILE) << " Preparator is not defined";
        code_ = Utility::makeErrorCode(ERR_GENERAL);
        return;
    }
    boost::system::error_code prepared = status;
    preparator_(&operation_->step, file_, prepared);
    if (prepared) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, SEND_FILE) << " Can't prepare request";
        code_ = prepared;
        return;
    }
    boost::shared_ptr<FileUploader> self = shared_from_this();
    operation_->run([self](const boost::system::error_code& code) { self->uploadFinish(code); });
}

void FileUploader::uploadFinish(const boost::system::error_code& code) {
    QRN8_LOG_AS(logger(), LOG_LEVEL_INFO, UPLOAD_FINISH) << " File upload finished with code: " << codeText(code);
    code_ = code;
}

void FileUploader::terminate(const boost::system::error_code& code) {
    code_ = code;
}

} // namespace http
} // namespace QRN8
