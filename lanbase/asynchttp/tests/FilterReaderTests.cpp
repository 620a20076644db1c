// The filter-chain reading step: every read is offered with what the chain left before, a raw stream ends with
// the connection, and a response body of known length ends the step once that many bytes were offered, with the
// connection still open.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/make_shared.hpp>

#include "AsyncHttpSteps.h"
#include "AsyncTestHelpers.h"

using namespace QRN8::http;

namespace {

// Takes everything but a last byte that is not "$", and records what it was offered.
struct HoldingChain {
    typedef boost::iterator_range<const char*> Range;
    std::vector<std::string> offers;
    Range process(Range input) {
        offers.emplace_back(input.begin(), input.end());
        if (input.back() != '$')
            return Range(input.end() - 1, input.end());
        return Range(input.end(), input.end());
    }
};

struct ChainContext : SocketHolderContext {
    explicit ChainContext(boost::asio::io_context& io) : SocketHolderContext(io) {}
    void resetResponse() { response = HttpResponse(); }
    HttpResponse response;
    HoldingChain chain;
};

typedef FilterReader<ChainContext, HoldingChain, &ChainContext::chain> Reader;

struct RawSteps : std::tuple<Connect, Reader> {
    typedef std::tuple<Connect, Reader> Tuple;
};
struct RawCodes {
    typedef std::tuple<Translate<1, 1, 1>> Tuple;
};
struct BodySteps : std::tuple<Connect, SendRequest, ReadResponse, Reader> {
    typedef std::tuple<Connect, SendRequest, ReadResponse, Reader> Tuple;
};
struct BodyCodes {
    typedef std::tuple<Translate<2, 1, 0>, Translate<3, 1, 3>> Tuple;
};

// A peer that accepts one connection, writes the chunks with pauses between them and then either closes or waits
// for the client to go.
class Peer {
public:
    Peer(std::vector<std::string> chunks, bool close)
        : acceptor_(io_, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {
        thread_ = std::thread([this, chunks, close] {
            boost::asio::ip::tcp::socket socket(io_);
            acceptor_.accept(socket);
            for (const std::string& chunk : chunks) {
                boost::asio::write(socket, boost::asio::buffer(chunk));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!close) {
                char byte;
                boost::system::error_code ignored;
                socket.read_some(boost::asio::buffer(&byte, 1), ignored);
            }
        });
    }
    ~Peer() { thread_.join(); }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
};

template <class Operation> boost::system::error_code run(Operation& operation) {
    boost::system::error_code result;
    bool done = false;
    operation.start(
        [&](const boost::system::error_code& code) {
            result = code;
            done = true;
        },
        0);
    operation.ioContext.run_for(std::chrono::seconds(10));
    EXPECT_TRUE(done);
    return result;
}

} // namespace

TEST(FilterReader, OffersEachReadWithTheHeldBytesUntilTheConnectionEnds) {
    Peer peer({"ab", "c$d"}, true);
    boost::asio::io_context io;
    auto operation = boost::make_shared<AsyncComplexOperation<RawSteps, ChainContext, RawCodes>>(io);
    operation->setConnectionInfo(AsyncTest::record(peer.port(), QRN8::asio::ConnectionInfo::PreemptiveBasic));
    EXPECT_EQ(run(*operation), boost::asio::error::eof);
    EXPECT_EQ(operation->chain.offers, (std::vector<std::string>{"ab", "bc$d"}));
}

TEST(FilterReader, BodyOfKnownLengthEndsWithTheLastByte) {
    Peer peer({"HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nab", "c$d$e", "NEXT"}, false);
    boost::asio::io_context io;
    auto operation = boost::make_shared<AsyncComplexOperation<BodySteps, ChainContext, BodyCodes>>(io);
    operation->setConnectionInfo(AsyncTest::record(peer.port(), QRN8::asio::ConnectionInfo::PreemptiveBasic));
    std::get<1>(operation->steps).request = HttpRequest(HTTP_METHOD_GET, "/list");
    EXPECT_FALSE(run(*operation));
    EXPECT_EQ(operation->chain.offers, (std::vector<std::string>{"ab", "bc$d$e"}));
    handleTimeout(*operation);
}
