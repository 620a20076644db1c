// A client under test on an I/O thread of its own (in a namespace when
// given), its session handler's results and bounded waits on them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include "NetworkNamespace.h"
#include "RTSPClient.h"
#include "RecordingLogger.h"

namespace {

// Scripted replies and media.
inline std::string reply(int cseq, const std::string& fields = std::string(), const std::string& body = std::string(),
                         const std::string& status = "200 OK") {
    return "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" + fields +
           (body.empty() ? std::string() : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n" + body;
}

// An RTP packet whose payload ends with the low byte of its sequence number.
inline std::string rtpPacket(std::uint16_t sequence, std::uint32_t ssrc, std::size_t payload = 1) {
    std::string packet;
    packet += static_cast<char>(0x80);
    packet += static_cast<char>(0x80 | 96);
    packet += static_cast<char>(sequence >> 8);
    packet += static_cast<char>(sequence & 0xFF);
    for (int shift = 24; shift >= 0; shift -= 8)
        packet += static_cast<char>((sequence * 3000u) >> shift);
    for (int shift = 24; shift >= 0; shift -= 8)
        packet += static_cast<char>(ssrc >> shift);
    packet += std::string(payload - 1, 'p');
    packet += static_cast<char>(sequence & 0xFF);
    return packet;
}

inline std::string rtpFrame(int channel, std::uint16_t sequence, std::uint32_t ssrc) {
    std::string packet = rtpPacket(sequence, ssrc);
    std::string frame = "$";
    frame += static_cast<char>(channel);
    frame += static_cast<char>(packet.size() >> 8);
    frame += static_cast<char>(packet.size() & 0xFF);
    return frame + packet;
}

const char* const SDP_ONE_VIDEO = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=test\r\nt=0 0\r\n"
                                  "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n";

struct ClientHarness {
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
    OrlanTest::RecordingLogger logger{0};
    std::unique_ptr<QRN8::Utility::RTSPClient> client{new QRN8::Utility::RTSPClient(context, &logger)};
    const OrlanTest::NetNamespace* inside;
    // The I/O thread makes the sockets, so it runs where the server is.
    std::thread thread{inside ? inside->spawn([this] { context.run(); }) : std::thread([this] { context.run(); })};
    std::mutex lock;
    std::condition_variable changed;
    std::vector<boost::system::error_code> results;

    explicit ClientHarness(const OrlanTest::NetNamespace* where = nullptr) : inside(where) {}
    ClientHarness(const ClientHarness&) = delete;
    ClientHarness& operator=(const ClientHarness&) = delete;
    ~ClientHarness() { stop(); }

    // Ends the client on its own thread, after its session, and joins; a
    // derived harness calls it first, so nothing reaches its members after.
    void stop() {
        if (!thread.joinable())
            return;
        if (::testing::Test::HasFailure())
            for (const std::string& line : logger.texts())
                std::cerr << "  log: " << line.substr(0, 400) << "\n";
        boost::asio::post(context, [this] { client.reset(); });
        work.reset();
        thread.join();
    }

    QRN8::Utility::RTSPClient::SessionHandler sessionHandler() {
        return [this](const boost::system::error_code& error) {
            std::lock_guard<std::mutex> guard(lock);
            results.push_back(error);
            changed.notify_all();
        };
    }

    template <class Predicate> bool waitFor(Predicate predicate) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), predicate);
    }

    template <class T> T locked(const T& value) {
        std::lock_guard<std::mutex> guard(lock);
        return value;
    }

    void start(const std::string& url) {
        boost::asio::post(context, [this, url] {
            QRN8::Utility::UrlInfo parsed;
            ASSERT_TRUE(QRN8::Utility::parseUrl(url, parsed)) << url;
            client->start(parsed, false, sessionHandler());
        });
    }

    void teardown() {
        boost::asio::post(context, [this] { client->teardown(boost::system::error_code()); });
        ASSERT_TRUE(waitFor([this] { return !results.empty(); }));
    }
};

} // namespace
