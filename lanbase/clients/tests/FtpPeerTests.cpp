// The FTP client against real servers on loopback: pyftpdlib for the ordinary
// paths, the scripted mode for replies no server sends.
#include <gtest/gtest.h>

#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "FtpClient.h"
#include "HttpPeers.h"
#include "RecordingLogger.h"

using OrlanTest::FtpPeer;
using OrlanTest::FtpScript;
using OrlanTest::RecordingLogger;
using QRN8::Utility::FtpClient;
using QRN8::Utility::makeErrorCode;

namespace {

boost::shared_ptr<QRN8::asio::ConnectionInfo> record(unsigned short port, const std::string& login = "bob",
                                                     const std::string& password = "secret") {
    auto info = boost::make_shared<QRN8::asio::ConnectionInfo>();
    info->endpoint = QRN8::asio::TcpEndpoint(boost::asio::ip::make_address("127.0.0.1"), port);
    info->login = login;
    info->setPassword(password);
    return info;
}

struct Names {
    boost::system::error_code code;
    std::vector<std::string> names;
    bool called = false;
};

FtpClient::NamesHandler into(Names& names) {
    return [&names](const boost::system::error_code& code, const std::vector<std::string>& list) {
        names.code = code;
        names.names = list;
        names.called = true;
    };
}

struct Download {
    boost::system::error_code code;
    std::string content;
    int dataCalls = 0;
    bool called = false;
};

FtpClient::CompletionHandler doneInto(Download& download) {
    return [&download](const boost::system::error_code& code) {
        download.code = code;
        download.called = true;
    };
}

FtpClient::DataHandler dataInto(Download& download) {
    return [&download](const char* bytes, unsigned int size) {
        download.content.assign(bytes, size);
        ++download.dataCalls;
    };
}

// One retrieve on a fresh client, run to its end.
Download retrieveOnce(boost::shared_ptr<QRN8::asio::ConnectionInfo> connection, const std::string& path,
                      RecordingLogger* logger = nullptr) {
    boost::asio::io_context io;
    auto client = boost::make_shared<FtpClient>(std::move(connection), io, logger);
    Download download;
    client->retrieve(path, doneInto(download), dataInto(download));
    io.run();
    return download;
}

std::size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

// Runs an action once the transfer command has gone out (its debug line).
class TransferWatch : public RecordingLogger {
public:
    explicit TransferWatch(std::function<void()> action) : action_(std::move(action)) {}
    void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override {
        RecordingLogger::Log(level, file, line, function, text);
        if (action_ && std::string(text).find("Sending the command") != std::string::npos) {
            auto action = std::move(action_);
            action_ = nullptr;
            action();
        }
    }

private:
    std::function<void()> action_;
};

std::vector<OrlanTest::HttpUser> bob() {
    return {OrlanTest::HttpUser{"bob", "secret"}};
}

std::string bigFile(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 7919) >> 3);
    return content;
}

} // namespace

TEST(FtpClientPeer, ListsThenDownloadsOnOneLogin) {
    FtpPeer peer(bob());
    peer.addFile("pub/a.txt", "a");
    peer.addFile("pub/b.txt", "b");
    const std::string content = bigFile(10 * 1024 * 1024);
    peer.addFile("pub/big.bin", content);
    boost::asio::io_context io;
    RecordingLogger logger;
    auto client = boost::make_shared<FtpClient>(record(peer.port()), io, &logger);
    Names names;
    Download download;
    client->listNames("/pub", [&](const boost::system::error_code& code, const std::vector<std::string>& list) {
        into(names)(code, list);
        client->retrieve("/pub/big.bin", doneInto(download), dataInto(download));
    });
    io.run();
    ASSERT_TRUE(names.called);
    EXPECT_FALSE(names.code) << names.code.message();
    std::vector<std::string> sorted = names.names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt", "big.bin"}), sorted);
    ASSERT_TRUE(download.called);
    EXPECT_FALSE(download.code) << download.code.message();
    EXPECT_EQ(1, download.dataCalls);
    EXPECT_TRUE(download.content == content);
    const std::vector<std::string> commands = peer.commands();
    EXPECT_EQ(1u, countPrefix(commands, "USER bob"));
    EXPECT_EQ(1u, countPrefix(commands, "NLST /pub"));
    EXPECT_EQ(1u, countPrefix(commands, "RETR /pub/big.bin"));
    EXPECT_FALSE(logger.contains("secret"));
}

TEST(FtpClientPeer, DownloadsBinaryBytesUnchanged) {
    // What a server in its default ASCII type would rewrite.
    std::string content = "CRLF\r\nLF\nCR\rCRCRLF\r\r\nLFCR\n\r";
    for (int i = 0; i < 256; ++i)
        content += static_cast<char>(i);
    FtpPeer peer(bob());
    peer.addFile("recording.bin", content);
    RecordingLogger logger;
    const Download download = retrieveOnce(record(peer.port()), "recording.bin", &logger);
    EXPECT_FALSE(download.code) << download.code.message();
    EXPECT_EQ(content, download.content);
    EXPECT_EQ(1u, countPrefix(peer.commands(), "TYPE I"));
    EXPECT_EQ(0u, logger.count("TYPE I"));
}

TEST(FtpClientPeer, RefusalsGiveTheirCodes) {
    FtpPeer peer(bob());
    struct Case {
        const char* password;
        const char* path;
        boost::system::error_code code;
    };
    const Case cases[] = {
        {"wrong", "/a", makeErrorCode(QRN8::ERR_AUTHORIZATION_FAILED)},
        {"secret", "/missing.bin", makeErrorCode(512)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Download download = retrieveOnce(record(peer.port(), "bob", c.password), c.path);
        ASSERT_TRUE(download.called);
        EXPECT_EQ(c.code, download.code);
        EXPECT_EQ(0, download.dataCalls);
    }
}

TEST(FtpClientPeer, CancelDuringADownloadGives12AndTheNextOneLogsInAgain) {
    // 64 KiB/s: the 1 MiB file takes many seconds, so the cancel lands mid-transfer.
    FtpPeer peer(bob(), std::string(), 64 * 1024);
    peer.addFile("slow.bin", bigFile(1024 * 1024));
    peer.addFile("small.txt", "small");
    boost::asio::io_context io;
    boost::shared_ptr<FtpClient> client;
    Download slow, small, refused;
    // Once the transfer runs, a second operation is refused as busy, then the cancel.
    TransferWatch logger([&] {
        client->retrieve("small.txt", doneInto(refused), dataInto(refused));
        client->cancel();
    });
    client = boost::make_shared<FtpClient>(record(peer.port()), io, &logger);
    client->retrieve(
        "slow.bin",
        [&](const boost::system::error_code& code) {
            doneInto(slow)(code);
            client->retrieve("small.txt", doneInto(small), dataInto(small));
        },
        dataInto(slow));
    io.run();
    EXPECT_EQ(boost::system::errc::make_error_code(boost::system::errc::operation_in_progress), refused.code);
    EXPECT_EQ(makeErrorCode(12), slow.code);
    EXPECT_EQ(0, slow.dataCalls);
    EXPECT_FALSE(small.code) << small.code.message();
    EXPECT_EQ("small", small.content);
    EXPECT_EQ(2u, countPrefix(peer.commands(), "USER bob"));
}

TEST(FtpClientPeer, SlowDownloadOutlastsTheTimeOutWhileBytesFlow) {
    // pyftpdlib sends two bursts of 256 KiB, then pauses about 2 s: seven
    // bursts take longer than the 3 s time-out, each pause is shorter.
    FtpPeer peer(bob(), std::string(), 256 * 1024);
    const std::string content = bigFile(1792 * 1024);
    peer.addFile("slow.bin", content);
    boost::asio::io_context io;
    auto client = boost::make_shared<FtpClient>(record(peer.port()), io, nullptr);
    client->setTimeout(std::chrono::seconds(3));
    Download download;
    const auto started = std::chrono::steady_clock::now();
    client->retrieve("slow.bin", doneInto(download), dataInto(download));
    io.run();
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_FALSE(download.code) << download.code.message();
    EXPECT_TRUE(download.content == content);
}

TEST(FtpClientPeer, MasqueradedPassiveAddressStillDownloadsWithAWarning) {
    FtpPeer peer(bob(), "192.0.2.77");
    peer.addFile("a.txt", "masked");
    RecordingLogger logger;
    const Download download = retrieveOnce(record(peer.port()), "a.txt", &logger);
    EXPECT_FALSE(download.code) << download.code.message();
    EXPECT_EQ("masked", download.content);
    EXPECT_EQ(1u, logger.count("192.0.2.77"));
}

TEST(FtpClientPeer, EmptyFileAndEmptyFolderDeliverNothing) {
    FtpPeer peer(bob());
    peer.addFolder("empty");
    peer.addFile("zero.bin", "");
    boost::asio::io_context io;
    auto client = boost::make_shared<FtpClient>(record(peer.port()), io, nullptr);
    Download download;
    Names names;
    client->retrieve(
        "zero.bin",
        [&](const boost::system::error_code& code) {
            doneInto(download)(code);
            client->listNames("/empty", into(names));
        },
        dataInto(download));
    io.run();
    EXPECT_FALSE(download.code);
    EXPECT_EQ(0, download.dataCalls);
    ASSERT_TRUE(names.called);
    EXPECT_FALSE(names.code);
    EXPECT_TRUE(names.names.empty());
}

TEST(FtpClientPeer, PathWithALineBreakNeverReachesTheServer) {
    FtpPeer peer(bob());
    peer.addFile("a.txt", "a");
    boost::asio::io_context io;
    auto client = boost::make_shared<FtpClient>(record(peer.port()), io, nullptr);
    Names names;
    client->listNames("/\r\nDELE a.txt", into(names));
    io.run();
    EXPECT_EQ(makeErrorCode(QRN8::ERR_INVALID_PARAMETERS), names.code);
    const std::vector<std::string> commands = peer.commands();
    EXPECT_EQ(0u, countPrefix(commands, "DELE"));
    EXPECT_EQ(0u, countPrefix(commands, "NLST"));
}

TEST(FtpClientPeer, NullRecordAndSetDefaultPort) {
    boost::asio::io_context io;
    RecordingLogger logger;
    auto client = boost::make_shared<FtpClient>(nullptr, io, &logger);
    Download download;
    client->retrieve("a", doneInto(download), dataInto(download));
    client->cancel();
    EXPECT_FALSE(download.called);
    io.run();
    EXPECT_EQ(makeErrorCode(QRN8::ERR_INVALID_PARAMETERS), download.code);
    EXPECT_TRUE(logger.contains(" Empty connection info passed."));

    auto given = record(2121);
    auto changed = QRN8::Utility::setDefaultFtpPort(given);
    EXPECT_EQ(21, changed->endpoint.port());
    EXPECT_EQ(2121, given->endpoint.port());
    EXPECT_EQ("bob", changed->login);
    EXPECT_FALSE(QRN8::Utility::setDefaultFtpPort(nullptr));
}

namespace {

FtpScript script(const std::string& retrReply, const std::string& data = "payload",
                 const std::string& greeting = "220 ready\r\n") {
    auto quote = [](const std::string& raw) {
        std::string out = "\"";
        for (char c : raw) {
            switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                out += c;
            }
        }
        return out + "\"";
    };
    return FtpScript{
        "{\"greeting\": " + quote(greeting) +
        ", \"commands\": {\"USER\": \"331 password\\r\\n\", \"PASS\": \"230-Welcome\\r\\nfree text\\r\\n"
        "230 logged in\\r\\n\", \"TYPE\": \"200 Type set to I\\r\\n\", \"PASV\": \"@passive\", \"RETR\": " +
        quote(retrReply) + "}, \"data\": " + quote(data) + "}"};
}

Download scriptedRetrieve(const FtpScript& s, RecordingLogger* logger = nullptr,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    FtpPeer peer(s);
    boost::asio::io_context io;
    auto client = boost::make_shared<FtpClient>(record(peer.port()), io, logger);
    client->setTimeout(timeout);
    Download download;
    client->retrieve("f", doneInto(download), dataInto(download));
    io.run();
    return download;
}

} // namespace

TEST(FtpClientScripted, ReplyShapesNoServerSends) {
    struct Case {
        const char* name;
        std::string retr;
        std::string greeting;
        boost::system::error_code code;
        const char* content;
    };
    const Case cases[] = {
        {"150 and 226 in one write", "150 opening\r\n226 done\r\n", "220 ready\r\n", makeErrorCode(0), "payload"},
        {"multi-line final reply", "150 go\r\n226-stats\r\n 12 bytes\r\n226 done\r\n", "220 ready\r\n",
         makeErrorCode(0), "payload"},
        // The data may end before the reply line is refused: its content is not looked at.
        {"form feed in a reply", "150 go\r\n226 do\fne\r\n", "220 ready\r\n", makeErrorCode(4), nullptr},
        {"greeting with LF only", "150 go\n226 done\n", "220 ready\n", makeErrorCode(0), "payload"},
        {"negative greeting", "", "421 busy\r\n", makeErrorCode(512), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Download download = scriptedRetrieve(script(c.retr, "payload", c.greeting));
        EXPECT_EQ(c.code, download.code);
        if (c.content) {
            EXPECT_EQ(c.content, download.content);
        }
    }
}

TEST(FtpClientScripted, RefusedImageTypeLeavesTheSessionUsable) {
    FtpScript s = script("150 go\r\n226 done\r\n", "a\r\nb");
    const std::string marker = "200 Type set to I";
    s.json.replace(s.json.find(marker), marker.size(), "504 Type not implemented");
    RecordingLogger logger;
    const Download download = scriptedRetrieve(s, &logger);
    EXPECT_FALSE(download.code) << download.code.message();
    EXPECT_EQ("a\r\nb", download.content);
    const std::vector<std::string> warnings = logger.texts(2);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[0].find("TYPE I (Type not implemented)"));
    EXPECT_EQ(0u, logger.count("negative completion code"));
}

TEST(FtpClientScripted, EndlessLineIsCutAtTheBound) {
    RecordingLogger logger;
    const Download download = scriptedRetrieve(script("@endless"), &logger);
    EXPECT_EQ(makeErrorCode(4), download.code);
    EXPECT_EQ(1u, logger.count("exceeds 65536 bytes"));
}

TEST(FtpClientScripted, OutOfRangePasvAddressIsRefused) {
    FtpScript s = script("150 go\r\n226 done\r\n");
    const std::string marker = "\"@passive\"";
    s.json.replace(s.json.find(marker), marker.size(), "\"227 Entering Passive Mode (10,0,0,300,0,21)\\r\\n\"");
    RecordingLogger logger;
    const Download download = scriptedRetrieve(s, &logger);
    EXPECT_EQ(makeErrorCode(4), download.code);
    EXPECT_TRUE(logger.contains("Can't parse PASV reply:Entering Passive Mode (10,0,0,300,0,21)"));
}

TEST(FtpClientScripted, TransferOverTheSizeBoundDeliversNothing) {
    FtpPeer peer(script("150 go\r\n226 done\r\n", std::string(5000, 'x')));
    boost::asio::io_context io;
    auto client = boost::make_shared<FtpClient>(record(peer.port()), io, nullptr);
    client->setMaxTransferSize(4096);
    Download download;
    client->retrieve("f", doneInto(download), dataInto(download));
    io.run();
    EXPECT_EQ(boost::system::error_code(boost::asio::error::message_size), download.code);
    EXPECT_EQ(0, download.dataCalls);
}

TEST(FtpClientScripted, MissingFinalReplyWaitsUntilCancel) {
    FtpPeer peer(script("@silent"));
    boost::asio::io_context io;
    boost::shared_ptr<FtpClient> client;
    Download download;
    TransferWatch logger([&] { client->cancel(); });
    client = boost::make_shared<FtpClient>(record(peer.port()), io, &logger);
    client->setTimeout(std::chrono::milliseconds(300));
    client->retrieve("f", doneInto(download), dataInto(download));
    io.run();
    EXPECT_EQ(makeErrorCode(12), download.code);
}

TEST(FtpClientScripted, MissingGreetingTimesOut) {
    RecordingLogger logger;
    const Download download = scriptedRetrieve(script("", "", ""), &logger, std::chrono::milliseconds(300));
    EXPECT_EQ(boost::system::error_code(boost::asio::error::operation_aborted), download.code);
    EXPECT_TRUE(logger.contains("FTP operation time out. Closing command socket."));
}
