// One FTP session as a hierarchical state machine: connect, log in, wait
// ready, run one passive transfer at a time (the ComplexOperationDef
// submachine), and on the first error enter an error mode for good.
//
// The engine is written by hand. Its rules: an event raised while another is
// handled is queued and handled afterwards, in order; an event is offered to
// the first region, then the second; a transition runs exit, action, entry;
// after a transition completion transitions run, then deferred events are
// offered again, oldest first; an event no region takes logs one warning per
// region with the region's state number; while the second region is in
// ModeError (a terminate state) every event is dropped without a word.
//
// The login step ends with "TYPE I" after an accepted PASS, still in
// StatePasswordSent: transfers are byte for byte, not the ASCII type most
// servers start in. A server that refuses it keeps its own type, with a
// warning; the session goes on.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/variant.hpp>

#include "ConnectionInfo.h"
#include "ILogger.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {
namespace detail {

typedef boost::function<void(const char*, unsigned int)> FtpDataHandler;
typedef boost::function<void(const boost::system::error_code&)> FtpCompletionHandler;
typedef boost::function<void(const boost::system::error_code&, const std::string&)> FtpReplyHandler;

// What the session asks of its two connections. The real links are the
// control and data connectors; tests record the calls instead.
class FtpLinks {
public:
    virtual ~FtpLinks();
    virtual void connectControl(FtpReplyHandler handler) = 0;
    virtual void sendCommand(const std::string& command, FtpReplyHandler handler) = 0;
    // As sendCommand, but a negative reply leaves the connection open.
    virtual void sendOptionalCommand(const std::string& command, FtpReplyHandler handler) = 0;
    virtual void closeControl() = 0;
    // Closes the previous data connection and makes a new one for the handler.
    virtual void createDataConnector(FtpDataHandler dataHandler) = 0;
    virtual void connectData(const boost::asio::ip::address& address, unsigned short port,
                             FtpCompletionHandler handler) = 0;
    virtual void readData(FtpCompletionHandler handler) = 0;
    // Nothing when no data connection was made yet.
    virtual void closeData() = 0;
    // The server's address as the control connection reached it.
    virtual boost::asio::ip::address peerAddress() const = 0;
};

struct EventDoConnect {};
struct EventOperationOk {};
struct EventError {
    boost::system::error_code code;
};
struct EventDoComplexOperation {
    std::string command;
};
struct EventComplexOperationOk {};
struct EventPasvReply {
    boost::asio::ip::address_v4 address;
    unsigned short port;
};
// The event of a completion transition (none: the source state was entered).
struct EventCompletion {};

typedef boost::variant<EventDoConnect, EventOperationOk, EventError, EventDoComplexOperation, EventComplexOperationOk,
                       EventPasvReply, EventCompletion>
    FtpEvent;

class FtpSessionStates : public boost::enable_shared_from_this<FtpSessionStates> {
public:
    enum MainState {
        StateIdle = 0,
        StateConnecting = 1,
        StateUserSent = 2,
        StatePasswordSent = 3,
        StateLoggedIn = 4,
        StateReady = 5,
        ComplexOperationDef = 6,
    };
    enum Mode { ModeOk = 7, ModeError = 8 };
    enum OperationState {
        StateOperationStart = 0,
        StatePasvSent = 1,
        StateDataConnecting = 2,
        StateTransferring = 3,
    };

    // The real links: a control connector for the record's endpoint and a
    // data connector per transfer, both with the time-out and size bound.
    FtpSessionStates(const boost::shared_ptr<asio::ConnectionInfo>& connectionInfo, boost::asio::io_context& ioContext,
                     ILogger* logger, std::chrono::steady_clock::duration timeout, std::size_t maxTransferSize);
    FtpSessionStates(const boost::shared_ptr<asio::ConnectionInfo>& connectionInfo, ILogger* logger,
                     std::unique_ptr<FtpLinks> links);
    ~FtpSessionStates();
    FtpSessionStates(const FtpSessionStates&) = delete;
    FtpSessionStates& operator=(const FtpSessionStates&) = delete;

    void start();
    void processEvent(const FtpEvent& event);
    bool isReady() const { return mainState_ == StateReady; }
    bool isFailed() const { return mode_ == ModeError; }
    MainState mainState() const { return mainState_; }
    OperationState operationState() const { return operationState_; }
    void setHandlers(FtpCompletionHandler completionHandler, FtpDataHandler dataHandler);

    // The result of a connection step or a login command.
    void handleOperationResult(const boost::system::error_code& error);
    void handlePassiveReply(const boost::system::error_code& error, const std::string& text);
    void handleCommandReply(const boost::system::error_code& error);
    void handleDataDone(const boost::system::error_code& error);

private:
    // retrying: a deferred event offered again stays deferred when nothing takes it.
    void dispatch(const FtpEvent& event, bool retrying);
    // True when the first region (or its submachine) took the event.
    bool offerMain(const FtpEvent& event, bool& deferred);
    bool offerOperation(const FtpEvent& event);
    bool offerMode(const FtpEvent& event);
    void runCompletions();
    void retryDeferred();

    void enterReady(const FtpEvent& event);
    void exitReady(const FtpEvent& event);
    void enterOperation(const std::string& command);
    void enterError(const boost::system::error_code& code);

    void connectControl();
    void sendUser();
    void sendPassword();
    // PASS accepted: TYPE I, whose reply (or refusal) ends the login.
    void handlePasswordResult(const boost::system::error_code& error);
    void sendImageType();
    void handleTypeResult(const boost::system::error_code& error, const std::string& text);
    void sendPasv();
    void connectData(const EventPasvReply& reply);
    void sendComplexRequest();
    void completeStage();
    void finishOperation(const boost::system::error_code& code);

    boost::shared_ptr<asio::ConnectionInfo> connectionInfo_;
    ILogger* logger_;
    std::unique_ptr<FtpLinks> links_;
    FtpDataHandler dataHandler_;
    FtpCompletionHandler completionHandler_;

    MainState mainState_ = StateIdle;
    Mode mode_ = ModeOk;
    OperationState operationState_ = StateOperationStart;
    std::string command_;
    bool waiting_ = true;
    bool handling_ = false;
    std::deque<FtpEvent> queued_;
    std::deque<FtpEvent> deferred_;
};

} // namespace detail
} // namespace Utility
} // namespace QRN8
