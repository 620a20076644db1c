#include "FtpSessionStates.h"

#include <typeinfo>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "FTPControlConnector.h"
#include "FTPDataConnector.h"
#include "FtpReplies.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {
namespace detail {

FtpLinks::~FtpLinks() = default;

namespace {

// The links of a session on the network.
class ConnectorLinks : public FtpLinks {
public:
    ConnectorLinks(const asio::TcpEndpoint& endpoint, boost::asio::io_context& ioContext, ILogger* logger,
                   std::chrono::steady_clock::duration timeout, std::size_t maxTransferSize)
        : endpoint_(endpoint), ioContext_(ioContext), logger_(logger), timeout_(timeout),
          maxTransferSize_(maxTransferSize),
          control_(boost::make_shared<FTPControlConnector>(endpoint, ioContext, logger, timeout)) {}

    void connectControl(FtpReplyHandler handler) override { control_->connect(handler); }
    void sendCommand(const std::string& command, FtpReplyHandler handler) override {
        control_->sendCommand(command, handler);
    }
    void sendOptionalCommand(const std::string& command, FtpReplyHandler handler) override {
        control_->sendCommand(command, handler, FTPControlConnector::Refusal::KeepsOpen);
    }
    void closeControl() override { control_->close(); }
    void createDataConnector(FtpDataHandler dataHandler) override {
        closeData();
        data_ = boost::make_shared<FTPDataConnector>(ioContext_, dataHandler, logger_, timeout_, maxTransferSize_);
    }
    void connectData(const boost::asio::ip::address& address, unsigned short port,
                     FtpCompletionHandler handler) override {
        data_->connect(address, port, handler);
    }
    void readData(FtpCompletionHandler handler) override { data_->readData(handler); }
    void closeData() override {
        if (data_)
            data_->close();
    }
    boost::asio::ip::address peerAddress() const override { return endpoint_.address(); }

private:
    asio::TcpEndpoint endpoint_;
    boost::asio::io_context& ioContext_;
    ILogger* logger_;
    std::chrono::steady_clock::duration timeout_;
    std::size_t maxTransferSize_;
    boost::shared_ptr<FTPControlConnector> control_;
    boost::shared_ptr<FTPDataConnector> data_;
};

const char* eventName(const FtpEvent& event) {
    return event.type().name();
}

// A 4xx or 5xx reply, as the control connection reports it.
bool isRefusal(const boost::system::error_code& code) {
    return code.category() == get_qrn8_category() && (code.value() == ERR_AUTHORIZATION_FAILED || code.value() == 512);
}

} // namespace

FtpSessionStates::FtpSessionStates(const boost::shared_ptr<asio::ConnectionInfo>& connectionInfo,
                                   boost::asio::io_context& ioContext, ILogger* logger,
                                   std::chrono::steady_clock::duration timeout, std::size_t maxTransferSize)
    : FtpSessionStates(connectionInfo, logger,
                       std::unique_ptr<FtpLinks>(new ConnectorLinks(connectionInfo->endpoint, ioContext, logger,
                                                                    timeout, maxTransferSize))) {}

FtpSessionStates::FtpSessionStates(const boost::shared_ptr<asio::ConnectionInfo>& connectionInfo, ILogger* logger,
                                   std::unique_ptr<FtpLinks> links)
    : connectionInfo_(connectionInfo), logger_(logger), links_(std::move(links)) {}

FtpSessionStates::~FtpSessionStates() {
    links_->closeControl();
    links_->closeData();
}

void FtpSessionStates::start() {
    mainState_ = StateIdle;
    mode_ = ModeOk;
    // No completion transition leaves StateIdle.
}

void FtpSessionStates::setHandlers(FtpCompletionHandler completionHandler, FtpDataHandler dataHandler) {
    completionHandler_ = completionHandler;
    dataHandler_ = dataHandler;
}

void FtpSessionStates::processEvent(const FtpEvent& event) {
    if (mode_ == ModeError)
        return;
    if (handling_) {
        queued_.push_back(event);
        return;
    }
    handling_ = true;
    dispatch(event, false);
    while (!queued_.empty() && mode_ != ModeError) {
        const FtpEvent next = queued_.front();
        queued_.pop_front();
        dispatch(next, false);
    }
    queued_.clear();
    handling_ = false;
}

void FtpSessionStates::dispatch(const FtpEvent& event, bool retrying) {
    if (mode_ == ModeError)
        return;
    bool deferred = false;
    const bool main = offerMain(event, deferred);
    const bool mode = offerMode(event);
    if (!main && !mode) {
        if (deferred)
            return;
        if (retrying) {
            deferred_.push_back(event);
            return;
        }
        QRN8_LOG_WARNING(logger_) << " NO transition available in main state machine . Event: " << eventName(event)
                                  << " state = " << static_cast<int>(mainState_);
        QRN8_LOG_WARNING(logger_) << " NO transition available in main state machine . Event: " << eventName(event)
                                  << " state = " << static_cast<int>(mode_);
        return;
    }
    if (mode_ == ModeError)
        return;
    runCompletions();
    retryDeferred();
}

bool FtpSessionStates::offerMain(const FtpEvent& event, bool& deferred) {
    const bool operationOk = boost::get<EventOperationOk>(&event) != nullptr;
    switch (mainState_) {
    case StateIdle:
        if (boost::get<EventDoConnect>(&event)) {
            connectControl();
            mainState_ = StateConnecting;
            return true;
        }
        break;
    case StateConnecting:
        if (operationOk) {
            sendUser();
            mainState_ = StateUserSent;
            return true;
        }
        break;
    case StateUserSent:
        if (operationOk) {
            sendPassword();
            mainState_ = StatePasswordSent;
            return true;
        }
        break;
    case StatePasswordSent:
        if (operationOk) {
            mainState_ = StateLoggedIn;
            return true;
        }
        break;
    case StateLoggedIn:
        if (boost::get<EventCompletion>(&event)) {
            enterReady(event);
            mainState_ = StateReady;
            return true;
        }
        break;
    case StateReady:
        if (const EventDoComplexOperation* operation = boost::get<EventDoComplexOperation>(&event)) {
            exitReady(event);
            enterOperation(operation->command);
            mainState_ = ComplexOperationDef;
            return true;
        }
        return false;
    case ComplexOperationDef:
        if (boost::get<EventComplexOperationOk>(&event)) {
            finishOperation(makeErrorCode(ERR_OK));
            enterReady(event);
            mainState_ = StateReady;
            return true;
        }
        return offerOperation(event);
    }
    // States 0 to 4 keep an operation for the end of the login.
    if (boost::get<EventDoComplexOperation>(&event)) {
        deferred_.push_back(event);
        deferred = true;
    }
    return false;
}

bool FtpSessionStates::offerOperation(const FtpEvent& event) {
    switch (operationState_) {
    case StateOperationStart:
        if (boost::get<EventCompletion>(&event)) {
            sendPasv();
            operationState_ = StatePasvSent;
            return true;
        }
        return false;
    case StatePasvSent:
        if (const EventPasvReply* reply = boost::get<EventPasvReply>(&event)) {
            connectData(*reply);
            operationState_ = StateDataConnecting;
            return true;
        }
        return false;
    case StateDataConnecting:
        if (boost::get<EventOperationOk>(&event)) {
            sendComplexRequest();
            operationState_ = StateTransferring;
            return true;
        }
        return false;
    case StateTransferring:
        return false;
    }
    return false;
}

bool FtpSessionStates::offerMode(const FtpEvent& event) {
    if (mode_ != ModeOk)
        return false;
    const EventError* error = boost::get<EventError>(&event);
    if (!error)
        return false;
    enterError(error->code);
    mode_ = ModeError;
    return true;
}

void FtpSessionStates::runCompletions() {
    bool deferred = false;
    if (mainState_ == StateLoggedIn)
        offerMain(FtpEvent(EventCompletion()), deferred);
}

void FtpSessionStates::retryDeferred() {
    std::deque<FtpEvent> pending;
    pending.swap(deferred_);
    while (!pending.empty() && mode_ != ModeError) {
        const FtpEvent event = pending.front();
        pending.pop_front();
        dispatch(event, true);
    }
    // Left by an error: they go with the session.
    for (const FtpEvent& event : pending)
        deferred_.push_back(event);
}

void FtpSessionStates::enterReady(const FtpEvent& event) {
    QRN8_LOG_DEBUG(logger_) << "Entering to ReadyState. Event: " << eventName(event);
}

void FtpSessionStates::exitReady(const FtpEvent& event) {
    QRN8_LOG_DEBUG(logger_) << "Leaving ReadyState. Event: " << eventName(event);
}

void FtpSessionStates::enterOperation(const std::string& command) {
    // Every operation starts the submachine afresh.
    operationState_ = StateOperationStart;
    command_ = command;
    offerOperation(FtpEvent(EventCompletion()));
}

void FtpSessionStates::enterError(const boost::system::error_code& code) {
    QRN8_LOG_ERROR(logger_) << "Entering to error mode. Error Code" << code.category().name() << ":" << code.value();
    finishOperation(code);
}

void FtpSessionStates::handleOperationResult(const boost::system::error_code& error) {
    if (error)
        processEvent(EventError{error});
    else
        processEvent(EventOperationOk());
}

void FtpSessionStates::connectControl() {
    auto self = shared_from_this();
    links_->connectControl(
        [self](const boost::system::error_code& error, const std::string&) { self->handleOperationResult(error); });
}

void FtpSessionStates::sendUser() {
    auto self = shared_from_this();
    links_->sendCommand(
        "USER " + connectionInfo_->login,
        [self](const boost::system::error_code& error, const std::string&) { self->handleOperationResult(error); });
}

void FtpSessionStates::sendPassword() {
    auto self = shared_from_this();
    links_->sendCommand(
        "PASS " + connectionInfo_->password(),
        [self](const boost::system::error_code& error, const std::string&) { self->handlePasswordResult(error); });
}

void FtpSessionStates::handlePasswordResult(const boost::system::error_code& error) {
    if (error) {
        processEvent(EventError{error});
        return;
    }
    // A cancel may have ended the session while the reply was on its way.
    if (mode_ != ModeError)
        sendImageType();
}

void FtpSessionStates::sendImageType() {
    auto self = shared_from_this();
    links_->sendOptionalCommand("TYPE I", [self](const boost::system::error_code& error, const std::string& text) {
        self->handleTypeResult(error, text);
    });
}

void FtpSessionStates::handleTypeResult(const boost::system::error_code& error, const std::string& text) {
    if (isRefusal(error)) {
        QRN8_LOG_WARNING(logger_) << "FTP server refused TYPE I (" << text
                                  << "); transfers keep the server's default type";
        processEvent(EventOperationOk());
        return;
    }
    handleOperationResult(error);
}

void FtpSessionStates::sendPasv() {
    auto self = shared_from_this();
    links_->sendCommand("PASV", [self](const boost::system::error_code& error, const std::string& text) {
        self->handlePassiveReply(error, text);
    });
}

void FtpSessionStates::handlePassiveReply(const boost::system::error_code&, const std::string& text) {
    // The text decides, whatever the code: a refusal holds no address either.
    FtpPassiveAddress parsed;
    if (!parsePassiveReply(text, parsed)) {
        QRN8_LOG_ERROR(logger_) << "Can't parse PASV reply:" << text;
        processEvent(EventError{makeErrorCode(ERR_INTERNAL)});
        return;
    }
    processEvent(EventPasvReply{boost::asio::ip::address_v4(parsed.address), parsed.port});
}

void FtpSessionStates::connectData(const EventPasvReply& reply) {
    links_->createDataConnector(dataHandler_);
    // The data connection goes where the control connection goes: a server
    // behind NAT announces an address the client may not reach, and a hostile
    // one could aim the client elsewhere.
    const boost::asio::ip::address peer = links_->peerAddress();
    if (peer != boost::asio::ip::address(reply.address)) {
        QRN8_LOG_WARNING(logger_) << "PASV reply announces " << reply.address.to_string()
                                  << "; connecting to the server's address " << peer.to_string() << " instead";
    }
    auto self = shared_from_this();
    links_->connectData(peer, reply.port,
                        [self](const boost::system::error_code& error) { self->handleOperationResult(error); });
}

void FtpSessionStates::sendComplexRequest() {
    QRN8_LOG_DEBUG(logger_) << "Sending the command \"" << command_ << " to FTP server";
    auto self = shared_from_this();
    links_->sendCommand(command_, [self](const boost::system::error_code& error, const std::string&) {
        self->handleCommandReply(error);
    });
    links_->readData([self](const boost::system::error_code& error) { self->handleDataDone(error); });
}

void FtpSessionStates::handleCommandReply(const boost::system::error_code& error) {
    if (error)
        processEvent(EventError{error});
    else
        completeStage();
}

void FtpSessionStates::handleDataDone(const boost::system::error_code& error) {
    if (error && error != boost::asio::error::eof) {
        processEvent(EventError{error});
        return;
    }
    links_->closeData();
    completeStage();
}

void FtpSessionStates::completeStage() {
    if (waiting_) {
        waiting_ = false;
        return;
    }
    processEvent(EventComplexOperationOk());
    waiting_ = true;
}

void FtpSessionStates::finishOperation(const boost::system::error_code& code) {
    if (code) {
        links_->closeData();
        links_->closeControl();
    }
    // Taken out first: the handler may already hand in the next operation's.
    FtpCompletionHandler handler;
    handler.swap(completionHandler_);
    dataHandler_.clear();
    if (handler)
        handler(code);
}

} // namespace detail
} // namespace Utility
} // namespace QRN8
