// Sequential GETs against lighttpd on loopback: the asynchronous client beside
// libcurl on the same URLs, a new connection per request for both (the client
// opens one per plain request), and libcurl with kept connections for scale.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <curl/curl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/make_shared.hpp>

#include "AsyncHttp.h"
#include "ConnectionInfo.h"
#include "HttpPeers.h"
#include "StreamBenchSupport.h"

namespace {

typedef std::chrono::steady_clock Clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Each request starts when the previous one has completed.
double runOurs(unsigned short port, const std::string& path, int count, std::size_t expected) {
    boost::asio::io_context io;
    QRN8::http::ConnectionInfoPtr info = boost::make_shared<QRN8::asio::ConnectionInfo>();
    info->endpoint = QRN8::asio::TcpEndpoint(boost::asio::ip::address_v4::loopback(), port);
    info->authorizationMode = QRN8::asio::ConnectionInfo::OnChallenge;
    int done = 0;
    bool failed = false;
    std::function<void()> next;
    QRN8::http::AsyncRequestHandler handler = [&](const boost::system::error_code& code, const std::vector<char>& body,
                                                  const QRN8::http::HttpResponse&) {
        if (code || body.size() != expected) {
            std::cerr << "our request failed: " << code.message() << ", " << body.size() << " bytes" << std::endl;
            failed = true;
            return;
        }
        if (++done < count)
            next();
    };
    next = [&] { QRN8::http::asyncGetEx(info, path, io, handler, nullptr); };
    const Clock::time_point start = Clock::now();
    next();
    io.run();
    const double elapsed = seconds(start);
    if (failed)
        std::exit(1);
    return elapsed;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    std::vector<char>& body = *static_cast<std::vector<char>*>(target);
    body.insert(body.end(), data, data + size * count);
    return size * count;
}

double runCurl(const std::string& url, int count, std::size_t expected, bool keepConnections) {
    CURL* curl = curl_easy_init();
    std::vector<char> body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, keepConnections ? 0L : 1L);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        body.clear();
        CURLcode result = curl_easy_perform(curl);
        if (result != CURLE_OK || body.size() != expected) {
            std::cerr << "libcurl request failed: " << curl_easy_strerror(result) << std::endl;
            std::exit(1);
        }
    }
    const double elapsed = seconds(start);
    curl_easy_cleanup(curl);
    return elapsed;
}

void report(const std::string& name, int count, double ours, double curlFresh, double curlKept) {
    std::printf("%-22s ours %8.3f s (%7.0f req/s) | libcurl %8.3f s (%7.0f req/s) | ratio ours/libcurl %5.2f | "
                "libcurl with kept connections %8.3f s\n",
                name.c_str(), ours, count / ours, curlFresh, count / curlFresh, ours / curlFresh, curlKept);
}

} // namespace

int main(int argc, char** argv) {
    StreamBench::enterPrivateNetwork(argc, argv, "ASYNCHTTP_BENCH_INSIDE");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    OrlanTest::LighttpdPeer peer({});
    const std::size_t smallSize = 1024;
    const std::size_t bigSize = 10 * 1024 * 1024;
    peer.addDocument("open/small.txt", std::string(smallSize, 's'));
    peer.addDocument("open/big.bin", std::string(bigSize, 'b'));
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());

    struct Run {
        const char* name;
        const char* path;
        int count;
        std::size_t size;
    };
    for (const Run& run : {Run{"1 KiB file, 2000 GETs", "/open/small.txt", 2000, smallSize},
                           Run{"10 MiB file, 200 GETs", "/open/big.bin", 200, bigSize}}) {
        const double ours = runOurs(peer.port(), run.path, run.count, run.size);
        const double fresh = runCurl(base + run.path, run.count, run.size, false);
        const double kept = runCurl(base + run.path, run.count, run.size, true);
        report(run.name, run.count, ours, fresh, kept);
    }
    curl_global_cleanup();
    return 0;
}
