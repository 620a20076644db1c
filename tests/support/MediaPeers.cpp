#include "MediaPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "PeerProcess.h"

namespace RtpTest {

namespace {

struct Receiver {
    int rtp = -1;
    int rtcp = -1;
    std::uint16_t port = 0;
    std::unique_ptr<OrlanTest::PeerProcess> sender;
    bool exited = false;
    int status = 0;
};

int bindUdp(std::uint16_t port, std::uint16_t& bound) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    int size = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    bound = ntohs(a.sin_port);
    return fd;
}

// An even port for RTP with the next one free for RTCP.
void openPair(Receiver& r) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint16_t port = 0;
        int fd = bindUdp(0, port);
        if (fd < 0)
            continue;
        if (port % 2 != 0 || port == 65535) {
            ::close(fd);
            continue;
        }
        std::uint16_t next = 0;
        int fd2 = bindUdp(static_cast<std::uint16_t>(port + 1), next);
        if (fd2 < 0) {
            ::close(fd);
            continue;
        }
        r.rtp = fd;
        r.rtcp = fd2;
        r.port = port;
        return;
    }
    throw std::runtime_error("no free port pair");
}

void drain(int fd, std::vector<Bytes>& out) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0)
            return;
        out.emplace_back(buffer, buffer + n);
    }
}

} // namespace

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

std::vector<Bytes> readFramed(const std::string& path) {
    std::string data = readFile(path);
    std::vector<Bytes> out;
    std::size_t i = 0;
    while (data.size() - i >= 2) {
        std::size_t n = static_cast<unsigned char>(data[i]) << 8 | static_cast<unsigned char>(data[i + 1]);
        i += 2;
        if (data.size() - i < n)
            break;
        out.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(i),
                         data.begin() + static_cast<std::ptrdiff_t>(i + n));
        i += n;
    }
    return out;
}

void writeFramed(const std::string& path, const std::vector<Bytes>& packets) {
    std::string data;
    for (const Bytes& p : packets) {
        data.push_back(static_cast<char>(p.size() >> 8));
        data.push_back(static_cast<char>(p.size()));
        data.append(p.begin(), p.end());
    }
    writeFile(path, data);
}

std::vector<RtpCapture> captureFfmpeg(const std::vector<std::vector<std::string>>& senders, const std::string& folder) {
    std::vector<Receiver> receivers(senders.size());
    std::vector<RtpCapture> captures(senders.size());
    for (std::size_t i = 0; i < senders.size(); ++i) {
        openPair(receivers[i]);
        std::vector<std::string> argv = senders[i];
        std::string sdp = folder + "/sender" + std::to_string(i) + ".sdp";
        std::string port = std::to_string(receivers[i].port);
        for (const char* a : {"-f", "rtp", "-sdp_file"})
            argv.push_back(a);
        argv.push_back(sdp);
        argv.push_back("rtp://127.0.0.1:" + port + "?pkt_size=1200&rtcpport=" + std::to_string(receivers[i].port + 1));
        const std::string log = folder + "/sender" + std::to_string(i) + ".log";
        std::remove(log.c_str()); // the sender appends; a log of an earlier run must not show
        try {
            receivers[i].sender = std::make_unique<OrlanTest::PeerProcess>(argv, "ffmpeg", log);
        } catch (const std::exception& e) {
            writeFile(log, e.what());
            receivers[i].exited = true;
            receivers[i].status = -1;
        }
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        std::vector<pollfd> fds;
        for (const Receiver& r : receivers) {
            fds.push_back({r.rtp, POLLIN, 0});
            fds.push_back({r.rtcp, POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), 20);
        bool all = true;
        for (std::size_t i = 0; i < receivers.size(); ++i) {
            Receiver& r = receivers[i];
            drain(r.rtp, captures[i].rtp);
            drain(r.rtcp, captures[i].rtcp);
            if (!r.exited && !r.sender->running()) {
                r.exited = true;
                r.status = r.sender->wait();
                drain(r.rtp, captures[i].rtp);
                drain(r.rtcp, captures[i].rtcp);
            }
            all = all && r.exited;
        }
        if (all)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            for (Receiver& r : receivers)
                if (!r.exited) {
                    r.sender->stop();
                    r.exited = true;
                    r.status = -1;
                }
            break;
        }
    }
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        ::close(receivers[i].rtp);
        ::close(receivers[i].rtcp);
        captures[i].sdp = readFile(folder + "/sender" + std::to_string(i) + ".sdp");
        if (receivers[i].status != 0)
            captures[i].error = "ffmpeg sender failed: " + readFile(folder + "/sender" + std::to_string(i) + ".log");
        // Loss on loopback would make every comparison meaningless.
        for (std::size_t k = 1; k < captures[i].rtp.size() && captures[i].error.empty(); ++k) {
            const Bytes& a = captures[i].rtp[k - 1];
            const Bytes& b = captures[i].rtp[k];
            unsigned sa = static_cast<unsigned char>(a[2]) << 8 | static_cast<unsigned char>(a[3]);
            unsigned sb = static_cast<unsigned char>(b[2]) << 8 | static_cast<unsigned char>(b[3]);
            if (((sa + 1) & 0xFFFF) != sb)
                captures[i].error =
                    "sequence gap in the capture after " + std::to_string(sa) + ": " + std::to_string(sb);
        }
    }
    return captures;
}

void writeUdpPcap(const std::string& path, const std::vector<std::uint8_t>& payload, std::uint16_t port) {
    std::string out;
    auto put32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](std::uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    put32(0xa1b2c3d4);
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(101); // raw IPv4
    std::string ip;
    std::size_t total = 20 + 8 + payload.size();
    unsigned char h[20] = {0x45,
                           0,
                           static_cast<unsigned char>(total >> 8),
                           static_cast<unsigned char>(total),
                           0,
                           0,
                           0x40,
                           0,
                           64,
                           17,
                           0,
                           0,
                           127,
                           0,
                           0,
                           1,
                           127,
                           0,
                           0,
                           1};
    unsigned sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum += static_cast<unsigned>(h[i] << 8 | h[i + 1]);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    sum = ~sum & 0xFFFF;
    h[10] = static_cast<unsigned char>(sum >> 8);
    h[11] = static_cast<unsigned char>(sum);
    ip.append(reinterpret_cast<char*>(h), 20);
    std::size_t udpLength = 8 + payload.size();
    unsigned char u[8] = {static_cast<unsigned char>(port >> 8),
                          static_cast<unsigned char>(port),
                          static_cast<unsigned char>(port >> 8),
                          static_cast<unsigned char>(port),
                          static_cast<unsigned char>(udpLength >> 8),
                          static_cast<unsigned char>(udpLength),
                          0,
                          0};
    ip.append(reinterpret_cast<char*>(u), 8);
    ip.append(payload.begin(), payload.end());
    put32(0);
    put32(0);
    put32(static_cast<std::uint32_t>(ip.size()));
    put32(static_cast<std::uint32_t>(ip.size()));
    out += ip;
    writeFile(path, out);
}

} // namespace RtpTest
