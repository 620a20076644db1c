/*
 * Uploads one file over HTTP or HTTPS and reports a single error code. FileUploader checks the
 * file, lets the preparator fill in the request and starts an Operation, which connects, writes
 * head, file and closing part while already reading the answer, and repeats the request after a
 * 401 it can respond to. All handlers of an Operation run on its strand, so its flags need no
 * lock. The result goes into code_, and the user's completion is posted by the FileUploader
 * destructor, once the last reference is gone.
 */
#include "FileUploader.h"

#include <cerrno>
#include <sstream>

#include <boost/asio/connect.hpp>
#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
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
#include "HttpMessages.h"
#include "HttpSession.h"
#include "TlsClient.h"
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

// Category and number for the log: a missing file shows as "system:2" on Linux.
std::string codeText(const error_code& code) {
    return std::string(code.category().name()) + ":" + std::to_string(code.value());
}

// A TLS peer that closes the connection without the closing alert is reported as stream_truncated
// rather than eof; both mean here that no more data will come.
bool isEndOfStream(const error_code& code) {
    return code == boost::asio::error::eof || code == boost::asio::ssl::error::stream_truncated;
}

} // namespace

// One upload with its connection, limits and retries. Pending handlers hold a shared pointer to
// it, so it must be owned by a shared_ptr and lives until the last handler has run.
class FileUploader::Operation : public boost::enable_shared_from_this<FileUploader::Operation> {
public:
    typedef boost::asio::strand<boost::asio::io_context::executor_type> Strand;
    typedef boost::asio::ssl::stream<tcp::socket> TlsStream;
    typedef boost::function<void(const error_code&, std::size_t)> IoHandler;

    // connection is dereferenced in the initialisers, so it must not be null; sendFile checks that
    // first. Sockets and timers are built on the strand, which makes their handlers run there
    // without being wrapped.
    Operation(boost::asio::io_context& io, boost::shared_ptr<asio::ConnectionInfo> connection,
              const boost::posix_time::time_duration& stepTimeout, ILogger* logger)
        : io_(io), strand_(boost::asio::make_strand(io)), connection_(connection),
          authorizer_(connection->createDefaultAuthorizer()), socket_(strand_),
          tlsContext_(boost::asio::ssl::context::sslv23_client), stepLimit_(strand_), readLimit_(strand_),
          stepTimeout_(stepTimeout), logger_(logger) {}

    ~Operation() { closeAll(); }

    // Filled in by the caller before run: the open file, the request and, for a multipart body,
    // its envelope. send reads it again on each attempt.
    SendFile step;

    void run(CompletionHandler completion) {
        boost::shared_ptr<Operation> self = shared_from_this();
        boost::asio::dispatch(strand_, [self, completion] {
            self->completion_ = completion;
            self->stepNumber_ = 0;
            self->runStep();
        });
    }

    void cancel() {
        boost::shared_ptr<Operation> self = shared_from_this();
        boost::asio::dispatch(strand_, [self] {
            if (self->finished_)
                return;
            self->cancelled_ = true;
            // Closing makes pending operations complete with an error, and the handler from track
            // turns that into operation_aborted. Only with nothing in flight is there no handler
            // to do so, and finish is called directly.
            self->closeAll();
            if (self->inFlight_ == 0)
                self->finish(boost::asio::error::operation_aborted);
        });
    }

private:
    // The time limit of one socket operation; a new id makes a timer handler
    // already queued harmless.
    struct Limit {
        explicit Limit(const Strand& strand) : timer(strand) {}
        boost::asio::deadline_timer timer;
        unsigned int id = 0;
    };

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
        default:
            return finish(error_code());
        }
    }

    void stepDone(const error_code& code) {
        if (code)
            return finish(code);
        // Moves on to the next step: after a successful connect, step 1 sends the request.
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
        // Set first, so that handlers completing later because of closeAll return without touching
        // the result.
        finished_ = true;
        disarm(stepLimit_);
        disarm(readLimit_);
        // A read or write may still be outstanding; closing ends it.
        closeAll();
        // Posted rather than called, so the completion doesn't run inside the handler that is
        // ending the operation.
        if (completion_)
            boost::asio::post(io_, boost::bind(completion_, code));
        // The completion holds the FileUploader, which in turn holds this operation. Dropping it
        // breaks that cycle; otherwise neither would be destroyed and the user's completion would
        // not be posted.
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

    // Drops the buffered body bytes together with the parsed head, so anything still needed from
    // either must be read before.
    void resetResponse() {
        buffer_.consume(buffer_.size());
        response_ = HttpResponse();
    }

    void arm(Limit& limit) {
        // The handler compares this number with the current one: if the limit was armed as 3 and
        // has since been disarmed to 4, the handler of 3 does nothing, even when it was already
        // queued and could no longer be cancelled.
        unsigned int id = ++limit.id;
        limit.timer.expires_from_now(stepTimeout_);
        boost::shared_ptr<Operation> self = shared_from_this();
        Limit* watched = &limit;
        limit.timer.async_wait([self, watched, id](const error_code& error) {
            if (error == boost::asio::error::operation_aborted || id != watched->id || self->finished_)
                return;
            // The timer doesn't end the upload itself. It leaves this mark and closes the
            // connection, and the pending operation's handler then reports the timeout.
            self->timedOut_ = true;
            self->closeAll();
        });
    }

    void disarm(Limit& limit) {
        ++limit.id;
        error_code ignored;
        limit.timer.cancel(ignored);
    }

    // Every socket operation runs under a step limit, armed now or later; its
    // handler sees the timed-out error once a limit closed the connection.
    IoHandler track(IoHandler handler, Limit& limit, bool armNow = true) {
        // The count goes up here and down in the returned handler, so each tracked handler must be
        // given to exactly one operation. A handler that never ran would keep cancel from
        // finishing directly.
        ++inFlight_;
        if (armNow)
            arm(limit);
        boost::shared_ptr<Operation> self = shared_from_this();
        Limit* watched = &limit;
        return [self, handler, watched](const error_code& error, std::size_t n) {
            --self->inFlight_;
            self->disarm(*watched);
            error_code result = error;
            // The error of the closed socket would hide the reason, so the marks replace it; a
            // timeout takes precedence over a cancel.
            if (self->timedOut_)
                result = boost::asio::error::timed_out;
            else if (self->cancelled_)
                result = boost::asio::error::operation_aborted;
            if (self->finished_)
                return;
            handler(result, n);
        };
    }

    IoHandler track(IoHandler handler) { return track(handler, stepLimit_); }

    IoHandler toStep() {
        boost::shared_ptr<Operation> self = shared_from_this();
        return track([self](const error_code& error, std::size_t) { self->stepDone(error); });
    }

    void connect() {
        error_code error;
        // A plain connection is made anew on each pass through this step, while a TLS connection
        // that is still open is reused. A repeated request therefore saves its connection only
        // with TLS.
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
        // The certificate file is looked up under the path of the current shared library. If it
        // can't be loaded, the upload ends before a connection is made.
        tlsContext_.load_verify_file(Utility::getCurrentSharedLibLocation() + "Lanbase.crt", error);
        if (error)
            return finish(error);
        // A new stream for each TLS connection, since an SSL object that has been through one
        // session isn't fit for another handshake.
        tlsStream_.reset(new TlsStream(strand_, tlsContext_));
        // Must come after the stream exists and before the handshake, which works with what is set
        // on this handle.
        error = tls::trustPeer(tlsStream_->native_handle(), connection_->host(), connection_->endpoint.port(),
                               tls::TrustOptions(), logger_);
        if (error)
            return finish(error);
        boost::shared_ptr<Operation> self = shared_from_this();
        // Connecting and the handshake are tracked separately, so each gets the full step limit.
        // The step is done only after the handshake.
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

    // The data isn't copied, so it must stay valid until the handler runs; callers pass head_,
    // block_ or the envelope, which live in the operation. With no open connection the handler is
    // called at once, on the caller's stack.
    void write(const boost::asio::const_buffer& data, IoHandler handler) {
        if (plainOpen())
            boost::asio::async_write(socket_, data, track(handler));
        else if (tlsOpen())
            boost::asio::async_write(*tlsStream_, data, track(handler));
        else
            handler(Utility::makeErrorCode(ERR_CONNECTION), 0);
    }

    void send() {
        // An earlier attempt may have left the stream at its end with the fail bit set, and seekg
        // would do nothing then. Clearing first lets the repeated request send the file from its
        // start.
        step.file.clear();
        step.file.seekg(0, std::ios::beg);
        std::string opening;
        try {
            step.request.host(*connection_);
            // Generated anew on each attempt, because a 401 may have replaced or updated the
            // authorizer in between.
            authorizer_->generateAuthHeader(step.request, connection_->login, connection_->password());
            if (step.envelope && step.partHeaders) {
                std::ostringstream block;
                block << step.envelope->first << *step.partHeaders;
                opening = block.str();
                // The body is opening, file and closing part: 150 + 1000 + 40 bytes give a
                // Content-Length of 1190. Without an envelope the length in the request is left as
                // it is.
                std::uint64_t length = step.fileSize + opening.size() + step.envelope->second.size();
                step.request.headers().set(HTTP_HEADER_CONTENT_LENGTH, std::to_string(length));
            }
        } catch (const boost::system::system_error& error) {
            return finish(error.code());
        }
        if (!isSendableHead(step.request))
            return finish(Utility::makeErrorCode(ERR_INVALID_PARAMETERS));
        if (!plainOpen() && !tlsOpen())
            return finish(Utility::makeErrorCode(ERR_CONNECTION));
        std::ostringstream head;
        head << step.request << opening;
        // Kept in a member because the asynchronous write refers to its bytes after this function
        // has returned.
        head_ = head.str();
        fileEnded_ = false;
        closingSent_ = false;
        // The flags of the previous attempt are reset before the first write starts. While
        // writing_ is true, an answer that arrives is only noted, and bodyEnded goes on with it.
        writing_ = true;
        reconnect_ = false;
        headDone_ = false;
        headError_ = error_code();
        writeError_ = error_code();
        boost::shared_ptr<Operation> self = shared_from_this();
        write(boost::asio::buffer(head_), [self](const error_code& e, std::size_t) { self->sendNextBlock(e); });
        // Servers answer a refused request (a 401 above all) before they have
        // read its body and then stop reading or close: the answer is read
        // while the body goes out. Its limit starts once the body is out.
        readResponse();
    }

    void sendNextBlock(const error_code& error) {
        // An answer that came in during the last write ends the body here, before another block is
        // read from the file.
        if (error || headDone_)
            return bodyEnded(error);
        boost::shared_ptr<Operation> self = shared_from_this();
        if (!fileEnded_) {
            step.file.read(block_, sizeof block_);
            std::size_t n = static_cast<std::size_t>(step.file.gcount());
            // A short read sets the stream's fail bit: 2500 bytes go out as 1024, 1024 and 452,
            // and the last read marks the end. With 2048 bytes a third read returns 0 and control
            // falls through to the closing part.
            fileEnded_ = !step.file;
            if (n > 0)
                return write(boost::asio::buffer(block_, n),
                             [self](const error_code& e, std::size_t) { self->sendNextBlock(e); });
        }
        if (step.envelope && !closingSent_) {
            closingSent_ = true;
            return write(boost::asio::buffer(step.envelope->second),
                         [self](const error_code& e, std::size_t) { self->bodyEnded(e); });
        }
        bodyEnded(error_code());
    }

    // The point where writing and reading meet. If the answer, or an error in reading it, is
    // already there, it is handled now; otherwise the pending read gets its time limit and
    // onHeadRead continues.
    void bodyEnded(const error_code& error) {
        writing_ = false;
        if (headDone_) {
            if (!headError_) {
                // Answered before the whole body was read: the peer is not
                // reading this connection any more.
                reconnect_ = true;
                return onHead(headError_, headSize_);
            }
            // Reading and writing both failed: the write error is the one reported.
            if (error)
                return finish(error);
            return onHead(headError_, headSize_);
        }
        if (error) {
            // A peer that closes early may still have sent its answer, so these two errors are
            // only remembered. onHead reports them if no answer can be read.
            if (error != boost::asio::error::broken_pipe && error != boost::asio::error::connection_reset)
                return finish(error);
            writeError_ = error;
        }
        arm(readLimit_);
    }

    void readResponse() {
        boost::shared_ptr<Operation> self = shared_from_this();
        overflow_ = false;
        // Registered without a running limit, as a large file may take far longer to send than one
        // step allows. bodyEnded arms the limit later.
        IoHandler handler =
            track([self](const error_code& e, std::size_t n) { self->onHeadRead(e, n); }, readLimit_, false);
        // The matcher is given overflow_ along with the size limit, and onHead checks the flag
        // before it parses anything.
        detail::HeadEnd end(MAX_RESPONSE_HEAD_SIZE, overflow_);
        if (plainOpen())
            boost::asio::async_read_until(socket_, buffer_, end, handler);
        else
            boost::asio::async_read_until(*tlsStream_, buffer_, end, handler);
    }

    void onHeadRead(const error_code& error, std::size_t headSize) {
        if (!writing_)
            return onHead(error, headSize);
        // The result is set aside while a write is outstanding. Going on at once could start a new
        // request while block_ is still being written.
        headDone_ = true;
        headError_ = error;
        headSize_ = headSize;
        if (error)
            return;
        // Stop the body; its handler goes on with the answer. Shutting the
        // sending side fails a write now pending and every later piece of
        // it, where a cancel could miss a piece started meanwhile.
        error_code ignored;
        if (plainOpen())
            socket_.shutdown(tcp::socket::shutdown_send, ignored);
        else if (tlsOpen())
            tlsStream_->lowest_layer().shutdown(tcp::socket::shutdown_send, ignored);
    }

    void onHead(const error_code& error, std::size_t headSize) {
        // With neither a complete body nor an answer, the earlier write error says more than the
        // failed read.
        if (error && writeError_)
            return finish(writeError_);
        // The peer stopped reading: this connection is not used again.
        if (writeError_)
            reconnect_ = true;
        writeError_ = error_code();
        if (error)
            return onResult(error);
        if (overflow_)
            return finish(boost::asio::error::message_size);
        // These pointers lead into the buffer and are invalid after consume, so parsing and
        // storing the response come first. What then remains in the buffer is the start of the
        // body, which skipUnauthorizedBody counts.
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
        if (isSuccessStatus(code))
            return onResult(error_code());
        // The HTTP status itself becomes the error value: 403 is reported as 403 in the HTTP
        // category.
        onResult(error_code(code, get_http_category()));
    }

    void onResult(const error_code& result) {
        if (!result)
            return finish(result);
        if (result == error_code(401, get_http_category())) {
            // The upload ends with the 401 when the retries are used up or when the challenges
            // give no usable authorizer; otherwise the request is repeated with the updated one.
            if (attempts_ >= MAX_AUTHORIZATION_RETRIES ||
                !updateHttpAuthorizer(authorizer_, response_, connection_->isDigestOnlyAuthorization(), nullptr))
                return finish(result);
            ++attempts_;
            return skipUnauthorizedBody();
        }
        // Allowed once per upload, so a server that always closes can't cause an endless loop.
        if (isEndOfStream(result) && tlsOpen() && !reopened_) {
            // A TLS server that closed before answering gets one more try on
            // a new connection.
            reopened_ = true;
            resetResponse();
            closeAll();
            return restart();
        }
        // Callers see a plain eof for either form of a closed connection.
        finish(isEndOfStream(result) ? error_code(boost::asio::error::eof) : result);
    }

    void skipUnauthorizedBody() {
        const std::string& text = response_.headers().get(HTTP_HEADER_CONTENT_LENGTH);
        // Copied and cleared at once, so that the mark doesn't carry over to the next attempt.
        bool reconnect = reconnect_;
        reconnect_ = false;
        if (text.empty()) {
            resetResponse();
            if (reconnect)
                closeAll();
            return restart();
        }
        int length = response_.contentLength();
        if (length < 0)
            return finish(boost::asio::error::invalid_argument);
        if (reconnect) {
            resetResponse();
            closeAll();
            return restart();
        }
        // Part of the body may have arrived with the head: of 5000 bytes with 600 buffered, 4400
        // are still to be read. This must be worked out before resetResponse empties the buffer.
        std::size_t buffered = buffer_.size() < static_cast<std::size_t>(length) ? buffer_.size() : length;
        std::size_t missing = static_cast<std::size_t>(length) - buffered;
        resetResponse();
        if (missing > MAX_DRAINED_BODY) {
            closeAll();
            return restart();
        }
        drain(missing);
    }

    // Reads the rest of the body in blocks of up to 1024 bytes and then restarts: 4400 bytes take
    // four full blocks and one of 304. The bytes must leave the connection, or they would be taken
    // for the start of the next answer.
    void drain(std::size_t missing) {
        if (missing == 0)
            return restart();
        boost::shared_ptr<Operation> self = shared_from_this();
        // block_ can be reused here because no part of the file is being written at this point.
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
    // Every handler of the operation runs here: a read and a write may be
    // outstanding at once.
    Strand strand_;
    boost::shared_ptr<asio::ConnectionInfo> connection_;
    boost::shared_ptr<IHttpAuthorizer> authorizer_;
    tcp::socket socket_;
    boost::asio::ssl::context tlsContext_;
    std::unique_ptr<TlsStream> tlsStream_;
    boost::asio::streambuf buffer_;
    // Covers connecting, the handshake, each write and each drained block. The answer has its own
    // limit, since it is read while writes arm and disarm this one.
    Limit stepLimit_;
    Limit readLimit_;
    boost::posix_time::time_duration stepTimeout_;
    ILogger* logger_;
    HttpResponse response_;
    CompletionHandler completion_;
    std::string head_;
    error_code writeError_;
    error_code headError_;
    std::size_t headSize_ = 0;
    // Holds the file block being written or the body block being dropped, so the two must not
    // overlap in time.
    char block_[1024];
    unsigned int stepNumber_ = 0;
    int inFlight_ = 0;
    int attempts_ = 0;
    bool reopened_ = false;
    bool reconnect_ = false;
    bool fileEnded_ = false;
    bool closingSent_ = false;
    bool writing_ = false;
    bool headDone_ = false;
    bool overflow_ = false;
    // Not reset once set: after a timeout, later results are reported as timed out too.
    bool timedOut_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
};

FileUploader::FileUploader(boost::asio::io_context& io, boost::shared_ptr<asio::ConnectionInfo> connection,
                           const boost::filesystem::path& file, CompletionHandler completion, ILogger* logger)
    : LoggerOwner(logger, ""), io_(io), connection_(connection), file_(file), completion_(completion),
      code_(0, boost::system::system_category()),
      stepTimeout_(boost::posix_time::seconds(asio::DEFAULT_CONNECT_TIMEOUT.count())) {}

FileUploader::~FileUploader() {
    // The one place where the user's completion is triggered. It is posted with a copy of code_,
    // so it can run after this object is gone, and early returns in sendFile need only set the
    // code.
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
    // Handed to the operation when sendFile creates it, so it has to be set before that.
    stepTimeout_ = limit;
}

void FileUploader::start() {
    // Requires ownership by a shared_ptr. The posted handler keeps the object alive even if the
    // caller drops its own pointer right after start.
    boost::shared_ptr<FileUploader> self = shared_from_this();
    boost::asio::post(io_, [self] { self->sendFile(); });
}

void FileUploader::cancel() {
    boost::shared_ptr<FileUploader> self = shared_from_this();
    boost::asio::post(io_, [self] {
        // Covers both orders: a cancel that runs before sendFile is noticed there, and a later one
        // reaches the operation.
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
        // A file reported as missing without an error code would otherwise end as success, so
        // ENOENT is filled in.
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
        // A directory gives EISDIR, while other non-regular files such as a pipe or device give
        // EINVAL.
        code_ = boost::system::error_code(type.type() == boost::filesystem::directory_file ? EISDIR : EINVAL,
                                          boost::system::system_category());
        return;
    }
    // Created before the file is opened, because the stream is part of its step.
    operation_ = boost::make_shared<Operation>(io_, connection_, stepTimeout_, logger());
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
    // Fills in the step in place and reports failure through prepared, which holds no error at
    // this point.
    preparator_(&operation_->step, file_, prepared);
    if (prepared) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, SEND_FILE) << " Can't prepare request";
        code_ = prepared;
        return;
    }
    boost::shared_ptr<FileUploader> self = shared_from_this();
    // The completion holds this object, so the destructor and its report wait until the operation
    // has finished.
    operation_->run([self](const boost::system::error_code& code) { self->uploadFinish(code); });
}

void FileUploader::uploadFinish(const boost::system::error_code& code) {
    QRN8_LOG_AS(logger(), LOG_LEVEL_INFO, UPLOAD_FINISH) << " File upload finished with code: " << codeText(code);
    // Only stores the result; the report follows when the operation lets go of its completion.
    code_ = code;
}

void FileUploader::terminate(const boost::system::error_code& code) {
    code_ = code;
}

} // namespace http
} // namespace QRN8
