// Test peers for real media: ffmpeg and GStreamer run as child processes that
// encode, packetize, depacketize and decode, so their results can be set
// beside ours. Everything runs on loopback inside the suite's namespace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace RtpTest {

typedef std::vector<char> Bytes;

using OrlanTest::readFile;
void writeFile(const std::string& path, const std::string& data);

// RFC 4571 framing: a 16-bit length before every packet.
std::vector<Bytes> readFramed(const std::string& path);
void writeFramed(const std::string& path, const std::vector<Bytes>& packets);

struct RtpCapture {
    std::vector<Bytes> rtp;
    std::vector<Bytes> rtcp;
    std::string sdp;
    std::string error; // empty when the capture is whole
};

// One ffmpeg sender per entry, all at once, each to its own loopback port pair;
// args are the ffmpeg arguments before "-f rtp". Returns when every sender
// has exited and its datagrams are read.
std::vector<RtpCapture> captureFfmpeg(const std::vector<std::vector<std::string>>& senders, const std::string& folder);

// A classic pcap file holding one IPv4/UDP datagram to the given port.
void writeUdpPcap(const std::string& path, const std::vector<std::uint8_t>& payload, std::uint16_t port);

} // namespace RtpTest
