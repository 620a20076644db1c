// The TLS wrapper against openssl s_server with certificates made for the
// test: a trusted chain naming the address connects; a certificate for
// another name or from an unknown CA does not.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/optional.hpp>

#include "HttpPeers.h"
#include "PeerProcess.h"
#include "RtspSocket.h"
#include "TlsCertificates.h"
#include "WaitUntil.h"

using namespace QRN8::Utility;

namespace {

using OrlanTest::Certificates;

boost::system::error_code connectTo(const std::string& name, Certificates& certificates) {
    unsigned short port = OrlanTest::freeLoopbackPort();
    OrlanTest::PeerProcess server({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                                   certificates.folder.file(name + ".pem"), "-key",
                                   certificates.folder.file(name + ".key"), "-tls1_2", "-quiet"},
                                  "openssl");
    boost::asio::io_context context;
    boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), port);
    // Ready once it accepts connections; bounded.
    OrlanTest::waitUntil([&] { return OrlanTest::portAccepts(port); });
    TlsTrust trust;
    trust.kind = TlsTrust::CaFile;
    trust.path = certificates.folder.file("ca.pem");
    SslSocketWrapper wrapper(context, trust, "127.0.0.1", nullptr);
    boost::optional<boost::system::error_code> result;
    wrapper.async_connect(endpoint, [&](const boost::system::error_code& error) { result = error; });
    // The result is posted, never given inside the call.
    EXPECT_FALSE(result);
    context.run_for(std::chrono::seconds(20));
    EXPECT_TRUE(result);
    wrapper.close();
    context.restart();
    context.run_for(std::chrono::seconds(5));
    return result.value_or(boost::asio::error::timed_out);
}

} // namespace

TEST(RtspTls, ServerChainAndHostAreVerified) {
    Certificates certificates;
    EXPECT_FALSE(connectTo("good", certificates));
    EXPECT_TRUE(connectTo("wrongname", certificates));
    EXPECT_TRUE(connectTo("untrusted", certificates));
}

// A close while the handshake waits on a silent peer ends the connect with an error; the handshake in flight keeps
// its stream alive until it ends, though the close's shutdown ends first.
TEST(RtspTls, CloseDuringTheHandshakeEndsTheConnect) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    boost::asio::ip::tcp::socket silent(context);
    bool accepted = false;
    acceptor.async_accept(silent, [&](const boost::system::error_code&) { accepted = true; });
    SslSocketWrapper wrapper(context, TlsTrust(), "127.0.0.1", nullptr);
    boost::optional<boost::system::error_code> result;
    wrapper.async_connect(acceptor.local_endpoint(), [&](const boost::system::error_code& error) { result = error; });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Until the peer holds the client's first handshake bytes.
    while ((!accepted || silent.available() == 0) && !result && std::chrono::steady_clock::now() < limit)
        context.run_one_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(accepted);
    ASSERT_FALSE(result);
    wrapper.close();
    while (!result && std::chrono::steady_clock::now() < limit)
        context.run_one_for(std::chrono::seconds(1));
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    context.restart();
    context.run_for(std::chrono::milliseconds(500));
}
