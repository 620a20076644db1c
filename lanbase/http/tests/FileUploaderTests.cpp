#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "ConnectionInfo.h"
#include "ErrorCodes.h"
#include "FileUploader.h"
#include "HttpPeers.h"
#include "Md5.h"
#include "RecordingLogger.h"
#include "ScriptedServer.h"
#include "TempFolder.h"
#include "Utility.h"

using OrlanTest::ScriptedServer;
using QRN8::http::FileUploader;
using QRN8::http::SendFile;
using Reply = ScriptedServer::Reply;

namespace {

boost::shared_ptr<QRN8::asio::ConnectionInfo> loopback(unsigned short port, const std::string& login = "admin",
                                                       const std::string& password = "secret", bool tls = false) {
    auto connection = boost::make_shared<QRN8::asio::ConnectionInfo>();
    connection->endpoint = boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), port);
    connection->login = login;
    connection->setPassword(password);
    if (tls)
        connection->connectionType = QRN8::asio::ConnectionInfo::Tls;
    return connection;
}

std::string md5Of(const std::string& bytes) {
    QRN8::Utility::md5 hash(bytes.data(), static_cast<unsigned int>(bytes.size()));
    return hash.digest().hex_str_value();
}

// A file of the given size in a folder of its own.
class LocalFile {
public:
    explicit LocalFile(std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            content_ += static_cast<char>((i * 131 + 7) % 256);
        path_ = folder_.write("upload.bin", content_);
    }
    const boost::filesystem::path& path() const { return path_; }
    const std::string& content() const { return content_; }

private:
    OrlanTest::TempFolder folder_{"upload"};
    std::string content_;
    boost::filesystem::path path_;
};

FileUploader::Preparator plainPost(const std::string& uri) {
    return [uri](SendFile* step, const boost::filesystem::path& path, boost::system::error_code&) {
        step->request.method("POST").uri(uri);
        step->request.headers().set("Content-Type", "application/octet-stream");
        step->request.headers().set("Content-Length", std::to_string(boost::filesystem::file_size(path)));
    };
}

// Runs one upload to its completion and returns the completion code.
boost::system::error_code upload(boost::shared_ptr<QRN8::asio::ConnectionInfo> connection,
                                 const boost::filesystem::path& file, FileUploader::Preparator preparator,
                                 QRN8::ILogger* logger = nullptr,
                                 boost::posix_time::time_duration stepTimeout = boost::posix_time::seconds(5)) {
    boost::asio::io_context io;
    boost::system::error_code result = boost::asio::error::would_block;
    int calls = 0;
    auto uploader = boost::make_shared<FileUploader>(
        io, connection, file,
        [&](const boost::system::error_code& code) {
            result = code;
            ++calls;
        },
        logger);
    if (preparator)
        uploader->setPreparator(preparator);
    uploader->setStepTimeout(stepTimeout);
    uploader->start();
    uploader.reset();
    io.run();
    EXPECT_EQ(1, calls);
    return result;
}

const std::vector<OrlanTest::HttpUser> USERS = {{"admin", "secret"}};

// Answers each connection with the next reply, over TCP or TLS, either once the
// whole request is in or right after its head; after an answer sent after the
// head it reads nothing more. An empty reply after the head closes at once,
// which resets the connection over the unread body.
class AnsweringServer {
public:
    struct Reply {
        std::string bytes;
        bool afterHead;
    };

    AnsweringServer(std::vector<Reply> replies, bool tls)
        : acceptor_(io_), tlsContext_(boost::asio::ssl::context::tls_server), replies_(std::move(replies)), tls_(tls) {
        using boost::asio::ip::tcp;
        acceptor_.open(tcp::v4());
        // A small window makes the client's body writes meet the refusal.
        acceptor_.set_option(boost::asio::socket_base::receive_buffer_size(16 * 1024));
        acceptor_.bind(tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
        acceptor_.listen();
        if (tls) {
            std::string folder = QRN8::Utility::getCurrentSharedLibLocation();
            tlsContext_.use_certificate_chain_file(folder + "Lanbase.crt");
            tlsContext_.use_private_key_file(folder + "Lanbase.key", boost::asio::ssl::context::pem);
        }
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~AnsweringServer() {
        boost::asio::post(io_, [this] {
            acceptor_.close();
            parked_.clear();
        });
        thread_.join();
    }

    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

private:
    typedef boost::asio::ssl::stream<boost::asio::ip::tcp::socket> Stream;

    void accept() {
        auto stream = std::make_shared<Stream>(io_, tlsContext_);
        acceptor_.async_accept(stream->lowest_layer(), [this, stream](const boost::system::error_code& error) {
            if (error)
                return;
            // The client is done with an earlier connection once it opens
            // another.
            parked_.clear();
            if (next_ < replies_.size()) {
                const Reply& reply = replies_[next_++];
                boost::system::error_code failed;
                bool park = false;
                if (!tls_) {
                    park = serve(stream->next_layer(), reply);
                } else {
                    stream->handshake(boost::asio::ssl::stream_base::server, failed);
                    park = !failed && serve(*stream, reply);
                }
                if (park)
                    parked_.push_back(stream);
            }
            accept();
        });
    }

    // Blocking: the client under test runs on another thread. True when the
    // connection is to stay open, unread.
    template <typename S> bool serve(S& stream, const Reply& reply) {
        boost::system::error_code error;
        boost::asio::streambuf buffer;
        std::size_t headSize = boost::asio::read_until(stream, buffer, "\r\n\r\n", error);
        if (error)
            return false;
        const char* data = static_cast<const char*>(buffer.data().data());
        std::string request(data, headSize);
        if (!reply.afterHead) {
            std::string::size_type at = request.find("Content-Length: ");
            std::size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
            if (buffer.size() < headSize + length)
                boost::asio::read(stream, buffer, boost::asio::transfer_exactly(headSize + length - buffer.size()),
                                  error);
            if (error)
                return false;
            request.assign(static_cast<const char*>(buffer.data().data()), headSize + length);
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            requests_.push_back(request);
        }
        boost::asio::write(stream, boost::asio::buffer(reply.bytes), error);
        return !error && reply.afterHead && !reply.bytes.empty();
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ssl::context tlsContext_;
    std::vector<Reply> replies_;
    std::size_t next_ = 0;
    bool tls_;
    // Answered after the head and neither read nor closed: closing now could
    // reset the connection before the client has read the answer.
    std::vector<std::shared_ptr<Stream>> parked_;
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace

TEST(FileUploaderPeers, UploadsFilesIntactThroughBasicAndDigest) {
    OrlanTest::LighttpdPeer peer(USERS);
    struct Case {
        const char* uri;
        std::size_t size;
        const char* password;
    } cases[] = {
        {"/digest/upload.cgi", 5000, "secret"},
        {"/digest/upload.cgi", 3072, "secret:"},
        {"/basic/upload.cgi", 1, "secret"},
        {"/open/upload.cgi", 0, "secret"},
    };
    for (const Case& c : cases) {
        LocalFile file(c.size);
        EXPECT_EQ(boost::system::error_code(),
                  upload(loopback(peer.port(), "admin", c.password), file.path(), plainPost(c.uri)))
            << c.uri << " " << c.size;
        EXPECT_EQ(md5Of(file.content()), md5Of(peer.uploaded())) << c.uri << " " << c.size;
    }
    LocalFile file(100);
    EXPECT_EQ(boost::system::error_code(401, QRN8::http::get_http_category()),
              upload(loopback(peer.port(), "admin", "wrong"), file.path(), plainPost("/digest/upload.cgi")));
}

TEST(FileUploaderPeers, WrapsTheFileInAMultipartEnvelope) {
    OrlanTest::LighttpdPeer peer(USERS);
    LocalFile file(2500);
    auto preparator = [&](SendFile* step, const boost::filesystem::path& path, boost::system::error_code&) {
        step->request.method("POST").uri("/digest/upload.cgi");
        step->request.headers().set("Content-Type", "multipart/form-data; boundary=XyZ");
        step->envelope = std::make_pair(std::string("--XyZ\r\n"), std::string("\r\n--XyZ--\r\n"));
        QRN8::http::HttpHeaders part;
        part.add("Content-Disposition", "form-data; name=\"file\"; filename=\"fw.bin\"");
        part.add("Content-Type", "application/octet-stream");
        step->partHeaders = part;
        step->fileSize = boost::filesystem::file_size(path);
    };
    EXPECT_EQ(boost::system::error_code(), upload(loopback(peer.port()), file.path(), preparator));
    EXPECT_EQ("--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"fw.bin\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\n" +
                  file.content() + "\r\n--XyZ--\r\n",
              peer.uploaded());
}

TEST(FileUploaderPeers, UploadsOverTls) {
    OrlanTest::LighttpdPeer peer(USERS, true);
    LocalFile file(4096);
    EXPECT_EQ(boost::system::error_code(),
              upload(loopback(peer.port(), "admin", "secret", true), file.path(), plainPost("/digest/upload.cgi")));
    EXPECT_EQ(md5Of(file.content()), md5Of(peer.uploaded()));
}

TEST(FileUploader, ReportsPreparationFailures) {
    ScriptedServer server({});
    LocalFile file(10);
    boost::filesystem::path missing = file.path().string() + ".missing";
    OrlanTest::RecordingLogger logger;
    auto failing = [](SendFile*, const boost::filesystem::path&, boost::system::error_code& code) {
        code = QRN8::Utility::makeErrorCode(QRN8::ERR_INVALID_STATE);
    };
    struct Case {
        boost::filesystem::path path;
        FileUploader::Preparator preparator;
        boost::system::error_code expected;
        const char* logged;
    } cases[] = {
        {missing, plainPost("/"), boost::system::error_code(ENOENT, boost::system::system_category()),
         " does not exist:  ec: system:2"},
        {file.path().parent_path(), plainPost("/"), boost::system::error_code(EISDIR, boost::system::system_category()),
         " is not file: "},
        {file.path(), FileUploader::Preparator(), QRN8::Utility::makeErrorCode(QRN8::ERR_GENERAL),
         " Preparator is not defined"},
        {file.path(), failing, QRN8::Utility::makeErrorCode(QRN8::ERR_INVALID_STATE), " Can't prepare request"},
    };
    for (const Case& c : cases) {
        logger.clear();
        EXPECT_EQ(c.expected, upload(loopback(server.port()), c.path, c.preparator, &logger)) << c.logged;
        EXPECT_TRUE(logger.contains(c.logged)) << c.logged;
    }
    EXPECT_EQ(0, server.connections());
}

TEST(FileUploader, JudgesAnswersAndAuthorizesAgain) {
    LocalFile file(1500);
    const std::string challenge = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", qop=\"auth\"\r\n";
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        const char* password;
        boost::system::error_code expected;
        std::size_t requests;
    } cases[] = {
        {"302 is success",
         {{ScriptedServer::response("302 Found", "Location: /x\r\n", ""), Reply::Close}},
         "secret",
         {},
         1},
        {"404",
         {{ScriptedServer::response("404 Not Found", "", "gone"), Reply::Close}},
         "secret",
         boost::system::error_code(404, QRN8::http::get_http_category()),
         1},
        {"digest after basic, then refused",
         {{ScriptedServer::response("401 Unauthorized", challenge, "denied"), Reply::Close},
          {ScriptedServer::response("401 Unauthorized", challenge, "denied"), Reply::Close}},
         "secret",
         boost::system::error_code(401, QRN8::http::get_http_category()),
         2},
        {"digest only sends no credentials first",
         {{ScriptedServer::response("401 Unauthorized", challenge, ""), Reply::Close},
          {ScriptedServer::response("200 OK", "", ""), Reply::Close}},
         "secret:",
         {},
         2},
        {"401 length not a number",
         {{"HTTP/1.1 401 Unauthorized\r\n" + challenge + "Content-Length: many\r\n\r\n", Reply::Close}},
         "secret",
         boost::asio::error::invalid_argument,
         1},
        {"unparsable head",
         {{"garbage\r\n\r\n", Reply::Close}},
         "secret",
         QRN8::Utility::makeErrorCode(QRN8::ERR_CONNECTION),
         1},
        {"closed before answering", {{"", Reply::Close}}, "secret", boost::asio::error::eof, 1},
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.replies);
        EXPECT_EQ(c.expected, upload(loopback(server.port(), "admin", c.password), file.path(), plainPost("/up")))
            << c.name;
        std::vector<std::string> requests = server.requests();
        ASSERT_EQ(c.requests, requests.size()) << c.name;
        for (const std::string& request : requests)
            EXPECT_EQ(file.content(), request.substr(request.find("\r\n\r\n") + 4)) << c.name;
        bool digestOnly = std::string(c.password) == "secret:";
        EXPECT_EQ(digestOnly, requests[0].find("Authorization") == std::string::npos) << c.name;
        EXPECT_EQ(!digestOnly, requests[0].find("Authorization: Basic") != std::string::npos) << c.name;
        if (requests.size() > 1) {
            EXPECT_NE(std::string::npos, requests[1].find("Authorization: Digest")) << c.name;
        }
    }
}

TEST(FileUploader, ReadsAnAnswerThatComesBeforeTheBodyIsWritten) {
    // Far more than the socket buffers hold, so the refusal meets a body still
    // being written.
    LocalFile file(4 * 1024 * 1024);
    const std::string challenge = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", qop=\"auth\"\r\n";
    const std::string refused = ScriptedServer::response("401 Unauthorized", challenge, "denied");
    const std::string stored = ScriptedServer::response("200 OK", "", "");
    const boost::system::error_code ok;
    const boost::system::error_code unauthorized(401, QRN8::http::get_http_category());
    struct Case {
        const char* name;
        std::vector<AnsweringServer::Reply> replies;
        std::vector<boost::system::error_code> expected;
        std::size_t requests;
    } cases[] = {
        {"401 then stored", {{refused, true}, {stored, false}}, {ok}, 2},
        {"401 twice", {{refused, true}, {refused, true}}, {unauthorized}, 2},
        {"early success", {{stored, true}}, {ok}, 1},
        {"reset without answer",
         {{"", true}},
         {boost::asio::error::broken_pipe, boost::asio::error::connection_reset, boost::asio::error::eof},
         1},
    };
    for (bool tls : {false, true}) {
        for (const Case& c : cases) {
            std::string name = std::string(c.name) + (tls ? " over TLS" : "");
            AnsweringServer server(c.replies, tls);
            boost::system::error_code result =
                upload(loopback(server.port(), "admin", "secret", tls), file.path(), plainPost("/up"));
            EXPECT_NE(c.expected.end(), std::find(c.expected.begin(), c.expected.end(), result))
                << name << ": " << result.message();
            std::vector<std::string> requests = server.requests();
            ASSERT_EQ(c.requests, requests.size()) << name;
            EXPECT_NE(std::string::npos, requests[0].find("Authorization: Basic")) << name;
            if (c.requests > 1) {
                EXPECT_NE(std::string::npos, requests[1].find("Authorization: Digest")) << name;
            }
            if (c.replies.back().bytes == stored && !c.replies.back().afterHead) {
                EXPECT_EQ(file.content(), requests.back().substr(requests.back().find("\r\n\r\n") + 4)) << name;
            }
        }
    }
}

TEST(FileUploader, EveryStepHasATimeLimitAndUploadsCanBeCancelled) {
    LocalFile file(100);
    {
        ScriptedServer server({{"", Reply::Hang}});
        EXPECT_EQ(boost::asio::error::timed_out, upload(loopback(server.port()), file.path(), plainPost("/"), nullptr,
                                                        boost::posix_time::milliseconds(200)));
    }
    {
        ScriptedServer server({{"", Reply::Hang}});
        boost::asio::io_context io;
        boost::system::error_code result;
        // The last reference may go on this thread: keep the context running
        // until the completion has come.
        auto work = boost::asio::make_work_guard(io);
        auto uploader = boost::make_shared<FileUploader>(
            io, loopback(server.port()), file.path(),
            [&](const boost::system::error_code& code) {
                result = code;
                work.reset();
            },
            nullptr);
        uploader->setPreparator(plainPost("/"));
        uploader->start();
        std::thread runner([&io] { io.run(); });
        // Cancelled while waiting for the answer to a request that arrived.
        EXPECT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
        uploader->cancel();
        uploader.reset();
        runner.join();
        EXPECT_EQ(boost::asio::error::operation_aborted, result);
    }
}

TEST(FileUploader, RefusesLoginsThatWouldSplitTheHead) {
    ScriptedServer server({{ScriptedServer::response("200 OK", "", ""), Reply::Close}});
    LocalFile file(10);
    EXPECT_EQ(QRN8::Utility::makeErrorCode(QRN8::ERR_INVALID_PARAMETERS),
              upload(loopback(server.port(), "admin\r\nX-Injected: 1"), file.path(), plainPost("/")));
    EXPECT_TRUE(server.requests().empty());
}

TEST(FileUploader, CompletesOnceReleasedEvenWithoutStart) {
    boost::asio::io_context io;
    boost::system::error_code result = boost::asio::error::would_block;
    auto uploader = boost::make_shared<FileUploader>(
        io, loopback(1), "/nonexistent", [&](const boost::system::error_code& code) { result = code; }, nullptr);
    uploader.reset();
    io.run();
    EXPECT_EQ(boost::system::error_code(0, boost::system::system_category()), result);

    FileUploader unowned(
        io, loopback(1), "/nonexistent", [](const boost::system::error_code&) {}, nullptr);
    EXPECT_THROW(unowned.start(), boost::bad_weak_ptr);
}
