// The talk-back road end to end: µ-law from sox through the packetizer and
// the RTP sending filter to a loopback UDP port, read by ffmpeg through an
// SDP file; its samples must equal sox's decoding of the same input.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "HttpPeers.h"
#include "MediaPeers.h"
#include "NetworkNamespace.h"
#include "PcmPacketizingFilter.h"
#include "PeerProcess.h"
#include "TempFolder.h"
#include "WaitUntil.h"

using namespace QRN8::Utility;
typedef PcmPacketizingFilter::Range Range;

namespace {

// True once some socket of this namespace is bound to the UDP port.
bool udpPortBound(unsigned short port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line))
        if (line.find(wanted) != std::string::npos && line.find(wanted) < 30)
            return true;
    return false;
}

} // namespace

TEST(TalkbackRealData, FfmpegReceivesEveryPacketOverLoopback) {
    OrlanTest::TempFolder folder("media-talkback");
    const std::string ulaw = folder.path() + "/talk.ul";
    const std::string reference = folder.path() + "/sox.pcm";
    ASSERT_EQ(
        OrlanTest::runCommand({"sox", "-n", "-r", "8000", "-c", "1", "-t", "ul", ulaw, "synth", "1", "sine", "440"})
            .status,
        0)
        << "sox (package sox)";
    ASSERT_EQ(OrlanTest::runCommand({"sox", "-r", "8000", "-c", "1", "-t", "ul", ulaw, "-b", "16", "-e",
                                     "signed-integer", "-t", "raw", reference})
                  .status,
              0);
    const std::string samples = RtpTest::readFile(ulaw);
    ASSERT_EQ(samples.size(), 8000u);

    const unsigned short port = OrlanTest::freeLoopbackUdpPort();
    const std::string sdp =
        folder.write("talk.sdp", "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=talk\r\nc=IN IP4 127.0.0.1\r\n"
                                 "t=0 0\r\nm=audio " +
                                     std::to_string(port) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n");
    const std::string received = folder.path() + "/ffmpeg.pcm";
    // Each packet decodes to one frame: the read ends with the fiftieth.
    OrlanTest::PeerProcess ffmpeg({"ffmpeg", "-v", "error", "-nostdin", "-y", "-protocol_whitelist", "file,udp,rtp",
                                   "-i", sdp, "-frames:a", "50", "-f", "s16le", received},
                                  "ffmpeg", folder.path() + "/ffmpeg.log");
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return udpPortBound(port); }, std::chrono::seconds(20)))
        << "ffmpeg did not open port " << port << ": " << ffmpeg.output();

    const int out = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    std::size_t sent = 0;
    PcmPacketizingFilter packetizer;
    packetizer.setPacketSize(160);
    RTPSendingFilter rtp;
    rtp.setPayload(0)
        .setSSRC(0x1234ABCD)
        .setPackHandler([&](std::vector<unsigned char> packet, const boost::posix_time::time_duration&) {
            if (::sendto(out, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                static_cast<ssize_t>(packet.size()))
                ++sent;
        });
    PCMTimeStampGenerator stamps(64000, 8000);
    std::vector<unsigned int> rtpTimes;
    // The caller's loop: push pieces, take one packet at a time.
    for (std::size_t at = 0; at < samples.size(); at += 333) {
        Range input(samples.data() + at, samples.data() + std::min(samples.size(), at + 333));
        for (Range packet = packetizer.process(input); !packet.empty(); packet = packetizer.process(input)) {
            rtpTimes.push_back(stamps.postInc(static_cast<unsigned int>(packet.size())).toFrequency());
            Range rest = packet;
            rtp.process(rest);
            packetizer.consume(rest);
        }
    }
    ::close(out);
    EXPECT_EQ(sent, 50u);
    EXPECT_EQ(rtpTimes.back(), 49u * 160u);

    // -1: killed, or still running after 30 s (then stopped).
    ASSERT_GE(ffmpeg.wait(std::chrono::seconds(30)), 0) << "ffmpeg did not end";
    const std::string theirs = RtpTest::readFile(reference);
    const std::string ours = RtpTest::readFile(received);
    EXPECT_EQ(ours.size(), theirs.size()) << ffmpeg.output();
    EXPECT_TRUE(ours == theirs) << "ffmpeg's samples differ from sox's";
}
