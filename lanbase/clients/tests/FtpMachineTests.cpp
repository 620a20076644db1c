// The FTP texts and both state machines without sockets: reply lines, passive
// replies and listings as tables, and the session driven by events and by the
// results its links report.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <typeinfo>

#include <boost/asio/error.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "InputSweeps.h"
#include "RecordingLogger.h"
#include "clients/FtpReplies.h"
#include "clients/FtpSessionStates.h"

using namespace QRN8::Utility::detail;
using OrlanTest::RecordingLogger;
using QRN8::Utility::makeErrorCode;

namespace {

struct ReplyCase {
    const char* line;
    bool recognised;
    const char* code;
    char separator;
    const char* text;
};

TEST(FtpReplyLine, RecognisesWholeLinesOnly) {
    const ReplyCase cases[] = {
        {"220 Service ready\r\n", true, "220", ' ', "Service ready"},
        {"220 Service ready\n", true, "220", ' ', "Service ready"},
        {"230-Welcome\r\n", true, "230", '-', "Welcome"},
        {"200 \r\n", true, "200", ' ', ""},
        {"600 odd\r\n", true, "600", ' ', "odd"},
        {"226 done\r", true, "226", ' ', "done"},
        {"123\r\n", false, "", ' ', ""},
        {"12 short\r\n", false, "", ' ', ""},
        {"200 form\ffeed\r\n", false, "", ' ', ""},
        {"200_x\r\n", false, "", ' ', ""},
        {"2000 x\r\n", false, "", ' ', ""},
        {"200 x\r\r\n", false, "", ' ', ""},
        {"free text line\r\n", false, "", ' ', ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string line = c.line;
        FtpReplyLine parsed;
        ASSERT_EQ(c.recognised, parseFtpReplyLine(line.data(), line.data() + line.size(), parsed));
        if (c.recognised) {
            EXPECT_EQ(c.code, parsed.code);
            EXPECT_EQ(c.separator, parsed.separator);
            EXPECT_EQ(c.text, parsed.text);
        }
    }
}

TEST(FtpReplyLine, TruncatedLineNeverGivesACutText) {
    const std::string line = "227 Entering Passive Mode (192,168,1,20,195,80)\r\n";
    OrlanTest::forEachPrefix(line, [&line](const std::string& prefix) {
        SCOPED_TRACE(prefix.size());
        FtpReplyLine parsed;
        const bool recognised = parseFtpReplyLine(prefix.data(), prefix.data() + prefix.size(), parsed);
        // A lone CR ends a line too; then the text is whole.
        if (recognised) {
            EXPECT_EQ("Entering Passive Mode (192,168,1,20,195,80)", parsed.text);
        }
        EXPECT_EQ(prefix.size() == line.size() - 1, recognised);
    });
}

TEST(FtpPassiveReply, ReadsTheFirstSixNumbersInRange) {
    struct Case {
        const char* text;
        bool parsed;
        const char* address;
        unsigned short port;
    };
    const Case cases[] = {
        {"Entering Passive Mode (192,168,1,20,195,80).", true, "192.168.1.20", 50000},
        {"=10,0,0,1,4,1", true, "10.0.0.1", 1025},
        {"1,2,3,4,5,6,7,8", true, "1.2.3.4", 1286},
        {"0010,0,0,1,0,21", true, "10.0.0.1", 21},
        {"x 1,2 and 10,0,0,1,255,255", true, "10.0.0.1", 65535},
        {"10,0,0,300,0,21", false, "", 0},
        {"10,0,0,1,4,99999999999999", false, "", 0},
        {"1,2,3,4,5", false, "", 0},
        {"Can't open passive connection", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FtpPassiveAddress result{};
        ASSERT_EQ(c.parsed, parsePassiveReply(c.text, result));
        if (c.parsed) {
            EXPECT_EQ(c.address, boost::asio::ip::address_v4(result.address).to_string());
            EXPECT_EQ(c.port, result.port);
        }
    }
}

TEST(FtpNameList, OneNamePerLineWithoutEmptyOnes) {
    struct Case {
        const char* listing;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "b"}},
        {"", {}},
        {"\r\n", {}},
        {"only", {"only"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        EXPECT_EQ(c.names, splitNameList(c.listing));
    }
}

// Links that record what the session asks and keep the handlers, so a test
// plays the connections' part.
struct FakeLinks : FtpLinks {
    std::vector<std::string>* calls;
    FtpReplyHandler* control;
    FtpCompletionHandler* dataConnect;
    FtpCompletionHandler* dataRead;
    FtpDataHandler* data;

    void connectControl(FtpReplyHandler handler) override {
        calls->push_back("connect");
        *control = handler;
    }
    void sendCommand(const std::string& command, FtpReplyHandler handler) override {
        calls->push_back(command);
        *control = handler;
    }
    void sendOptionalCommand(const std::string& command, FtpReplyHandler handler) override {
        calls->push_back(command + " [may be refused]");
        *control = handler;
    }
    void closeControl() override { calls->push_back("close control"); }
    void createDataConnector(FtpDataHandler dataHandler) override {
        calls->push_back("new data");
        *data = dataHandler;
    }
    void connectData(const boost::asio::ip::address& address, unsigned short port,
                     FtpCompletionHandler handler) override {
        calls->push_back("data " + address.to_string() + ":" + std::to_string(port));
        *dataConnect = handler;
    }
    void readData(FtpCompletionHandler handler) override {
        calls->push_back("read");
        *dataRead = handler;
    }
    void closeData() override { calls->push_back("close data"); }
    boost::asio::ip::address peerAddress() const override { return boost::asio::ip::make_address("127.0.0.1"); }
};

struct SessionRig {
    SessionRig() {
        info->endpoint = QRN8::asio::TcpEndpoint(boost::asio::ip::make_address("127.0.0.1"), 21);
        info->login = "bob";
        info->setPassword("secret");
        auto* links = new FakeLinks;
        links->calls = &calls;
        links->control = &control;
        links->dataConnect = &dataConnect;
        links->dataRead = &dataRead;
        links->data = &data;
        session = boost::make_shared<FtpSessionStates>(info, &logger, std::unique_ptr<FtpLinks>(links));
        session->start();
    }

    void reply(const boost::system::error_code& code = makeErrorCode(0), const std::string& text = "ok") {
        FtpReplyHandler handler;
        handler.swap(control);
        handler(code, text);
    }

    // As the client starts a session: connect, handlers, the deferred command.
    void startOperation(const std::string& command) {
        session->processEvent(EventDoConnect());
        session->setHandlers([this](const boost::system::error_code& code) { results.push_back(code); },
                             [this](const char* bytes, unsigned int size) { received.append(bytes, size); });
        session->processEvent(EventDoComplexOperation{command});
    }

    void logIn() {
        reply(); // greeting
        reply(); // USER
        reply(); // PASS
        reply(); // TYPE I
    }

    bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    std::vector<std::string> calls;
    FtpReplyHandler control;
    FtpCompletionHandler dataConnect, dataRead;
    FtpDataHandler data;
    RecordingLogger logger;
    boost::shared_ptr<QRN8::asio::ConnectionInfo> info = boost::make_shared<QRN8::asio::ConnectionInfo>();
    boost::shared_ptr<FtpSessionStates> session;
    std::vector<boost::system::error_code> results;
    std::string received;
};

class FtpSession : public ::testing::Test, public SessionRig {};

TEST_F(FtpSession, DefersTheOperationThroughLoginAndRunsItWhenReady) {
    startOperation("NLST /pub");
    EXPECT_EQ(FtpSessionStates::StateConnecting, session->mainState());
    EXPECT_EQ(0u, logger.count("NO transition"));
    reply();
    reply();
    reply();
    // Not ready before the server has answered the type.
    EXPECT_EQ(FtpSessionStates::StatePasswordSent, session->mainState());
    reply(makeErrorCode(0), "Type set to I");
    EXPECT_EQ((std::vector<std::string>{"connect", "USER bob", "PASS secret", "TYPE I [may be refused]", "PASV"}),
              calls);
    EXPECT_EQ(FtpSessionStates::ComplexOperationDef, session->mainState());
    EXPECT_TRUE(logger.contains("Entering to ReadyState. Event: " + std::string(typeid(EventCompletion).name())));
    EXPECT_TRUE(logger.contains("Leaving ReadyState. Event: " + std::string(typeid(EventDoComplexOperation).name())));
    EXPECT_FALSE(logger.contains("secret"));
}

TEST_F(FtpSession, CompletesWhenBothReplyAndDataHaveEndedInEitherOrder) {
    for (bool replyFirst : {true, false}) {
        SCOPED_TRACE(replyFirst);
        calls.clear();
        results.clear();
        received.clear();
        const bool first = session->mainState() == FtpSessionStates::StateIdle;
        if (first) {
            startOperation("RETR a.bin");
            logIn();
        } else {
            session->setHandlers([this](const boost::system::error_code& code) { results.push_back(code); },
                                 [this](const char* bytes, unsigned int size) { received.append(bytes, size); });
            session->processEvent(EventDoComplexOperation{"RETR a.bin"});
        }
        reply(makeErrorCode(0), "Entering Passive Mode (127,0,0,1,4,1)");
        dataConnect(boost::system::error_code());
        EXPECT_EQ(FtpSessionStates::StateTransferring, session->operationState());
        data("abc", 3);
        if (replyFirst) {
            reply(makeErrorCode(0), "Transfer complete");
            EXPECT_TRUE(results.empty());
            dataRead(boost::asio::error::eof);
        } else {
            dataRead(boost::asio::error::eof);
            EXPECT_TRUE(results.empty());
            reply(makeErrorCode(0), "Transfer complete");
        }
        ASSERT_EQ(1u, results.size());
        EXPECT_FALSE(results[0]);
        EXPECT_EQ("abc", received);
        EXPECT_TRUE(session->isReady());
        // The second operation goes straight to PASV on the same login.
        EXPECT_EQ(first ? "connect" : "PASV", calls.front());
        EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "data 127.0.0.1:1025"));
        EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "RETR a.bin"));
    }
}

TEST_F(FtpSession, UnacceptedEventWarnsOncePerRegionWithStateNumbers) {
    startOperation("NLST /");
    logIn();
    reply(makeErrorCode(0), "(127,0,0,1,4,1)");
    dataConnect(boost::system::error_code());
    reply();
    dataRead(boost::asio::error::eof);
    ASSERT_TRUE(session->isReady());
    logger.clear();
    session->processEvent(EventOperationOk());
    const std::string prefix =
        " NO transition available in main state machine . Event: " + std::string(typeid(EventOperationOk).name());
    EXPECT_EQ((std::vector<std::string>{prefix + " state = 5", prefix + " state = 7"}), logger.texts(2));
}

TEST_F(FtpSession, ErrorModeEndsTheOperationOnceAndIgnoresEverythingAfter) {
    startOperation("RETR big");
    logIn();
    reply(makeErrorCode(0), "(127,0,0,1,4,1)");
    dataConnect(boost::system::error_code());
    calls.clear();
    session->processEvent(EventError{makeErrorCode(12)});
    EXPECT_EQ((std::vector<std::string>{"close data", "close control"}), calls);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(makeErrorCode(12), results[0]);
    EXPECT_TRUE(logger.contains("Entering to error mode. Error CodeQRN8.errors:12"));
    EXPECT_TRUE(session->isFailed());
    EXPECT_FALSE(session->isReady());

    logger.clear();
    dataRead(boost::asio::error::operation_aborted);
    reply(makeErrorCode(0), "Transfer complete");
    session->processEvent(EventOperationOk());
    session->processEvent(EventDoConnect());
    EXPECT_EQ(1u, results.size());
    EXPECT_TRUE(logger.entries().empty());
}

TEST_F(FtpSession, FailuresReachTheOperationWithTheirCodes) {
    struct Case {
        const char* name;
        // Plays the peer from the PASS reply on; returns nothing.
        std::function<void(SessionRig&)> play;
        boost::system::error_code code;
        const char* log;
    };
    const auto passive = [](SessionRig& t) { t.logIn(); };
    const Case cases[] = {
        {"login refused",
         [](SessionRig& t) {
             t.reply();
             t.reply();
             t.reply(makeErrorCode(265), "Login incorrect");
             EXPECT_FALSE(t.called("TYPE I [may be refused]"));
         },
         makeErrorCode(265), nullptr},
        {"TYPE I reply lost",
         [](SessionRig& t) {
             t.reply();
             t.reply();
             t.reply();
             t.reply(boost::asio::error::connection_reset, "");
         },
         boost::asio::error::connection_reset, nullptr},
        {"five numbers",
         [passive](SessionRig& t) {
             passive(t);
             t.reply(makeErrorCode(0), "Entering Passive Mode (1,2,3,4,5)");
         },
         makeErrorCode(4), "Can't parse PASV reply:Entering Passive Mode (1,2,3,4,5)"},
        {"refused PASV",
         [passive](SessionRig& t) {
             passive(t);
             t.reply(makeErrorCode(512), "Passive mode not allowed");
         },
         makeErrorCode(4), "Can't parse PASV reply:Passive mode not allowed"},
        {"out of range",
         [passive](SessionRig& t) {
             passive(t);
             t.reply(makeErrorCode(0), "(10,0,0,300,0,21)");
         },
         makeErrorCode(4), "Can't parse PASV reply:(10,0,0,300,0,21)"},
        {"550 after the data",
         [passive](SessionRig& t) {
             passive(t);
             t.reply(makeErrorCode(0), "(127,0,0,1,4,1)");
             t.dataConnect(boost::system::error_code());
             t.dataRead(boost::asio::error::eof);
             t.reply(makeErrorCode(512), "No such file");
         },
         makeErrorCode(512), nullptr},
        {"550 before the data",
         [passive](SessionRig& t) {
             passive(t);
             t.reply(makeErrorCode(0), "(127,0,0,1,4,1)");
             t.dataConnect(boost::system::error_code());
             t.reply(makeErrorCode(512), "No such file");
             t.dataRead(boost::asio::error::operation_aborted);
         },
         makeErrorCode(512), nullptr},
        {"reset",
         [passive](SessionRig& t) {
             passive(t);
             t.reply(makeErrorCode(0), "(127,0,0,1,4,1)");
             t.dataConnect(boost::system::error_code());
             t.dataRead(boost::asio::error::connection_reset);
             t.reply(makeErrorCode(0), "Transfer complete");
         },
         boost::asio::error::connection_reset, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig t;
        t.startOperation("RETR a");
        c.play(t);
        ASSERT_EQ(1u, t.results.size());
        EXPECT_EQ(c.code, t.results[0]);
        EXPECT_TRUE(t.session->isFailed());
        EXPECT_TRUE(t.received.empty());
        if (c.log) {
            EXPECT_TRUE(t.logger.contains(c.log));
        }
        EXPECT_EQ("close control", t.calls.back());
    }
}

TEST_F(FtpSession, RefusedImageTypeWarnsOnceAndTheSessionGoesOn) {
    for (const boost::system::error_code& refusal : {makeErrorCode(512), makeErrorCode(265)}) {
        SCOPED_TRACE(refusal.value());
        SessionRig t;
        t.startOperation("RETR a.bin");
        t.reply();
        t.reply();
        t.reply();
        t.reply(refusal, "Type not implemented");
        EXPECT_FALSE(t.session->isFailed());
        EXPECT_EQ("PASV", t.calls.back());
        EXPECT_FALSE(t.called("close control"));
        const std::vector<std::string> warnings = t.logger.texts(2);
        ASSERT_EQ(1u, warnings.size());
        EXPECT_NE(std::string::npos, warnings[0].find("TYPE I (Type not implemented)"));
        EXPECT_EQ(1u, t.logger.count("TYPE I"));
        EXPECT_TRUE(t.results.empty());
    }
}

TEST_F(FtpSession, CancelBeforeThePasswordReplySendsNoType) {
    startOperation("NLST /");
    reply();
    reply();
    session->processEvent(EventError{makeErrorCode(12)});
    reply();
    EXPECT_FALSE(called("TYPE I [may be refused]"));
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(makeErrorCode(12), results[0]);
}

TEST_F(FtpSession, DataGoesToTheControlPeerWhateverPasvAnnounces) {
    startOperation("NLST /");
    logIn();
    reply(makeErrorCode(0), "Entering Passive Mode (10,0,0,9,4,1)");
    EXPECT_EQ("data 127.0.0.1:1025", calls.back());
    EXPECT_EQ(1u, logger.count("10.0.0.9"));
    EXPECT_TRUE(logger.contains("127.0.0.1"));
}

} // namespace
