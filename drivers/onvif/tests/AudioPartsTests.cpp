// The audio channels' parts without a device: cutting pushed audio into packets, pacing them on the steady clock
// from the moment sending opens, the G.711 laws, and the codec and rate choices of the encoder settings.
#include <chrono>
#include <optional>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "onvif/AudioDestination.h"
#include "onvif/AudioPacketPacer.h"
#include "onvif/AudioSettings.h"
#include "onvif/G711Laws.h"

// Inside the namespace rather than a using-directive, which would reach the files batched after this one.
namespace OnvifUtil {
namespace {

struct Sent {
    std::size_t size;
    long long offsetMicroseconds;
};

TEST(AudioPackets, FramesBecomeWhole160BytePacketsWithTheirOffsets) {
    AudioDestination::FilterChain chain;
    chain.stage<QRN8::Utility::PcmPacketizingFilter>().setPacketSize(BACKCHANNEL_PACKET_SIZE);
    std::vector<Sent> sent;
    chain.stage<OnvifAudioSendingFilter>().setSendFunction(
        [&](const AudioPacket& packet, const boost::posix_time::time_duration& offset) {
            sent.push_back({packet->size(), offset.total_microseconds()});
        });
    // The RTP clock of the channel, read after each packet.
    QRN8::Utility::PCMTimeStampGenerator rtpClock(64000, 8000);
    std::vector<unsigned int> stamps;
    auto push = [&](std::size_t bytes) {
        std::vector<char> frame(bytes, 'x');
        using Range = QRN8::Utility::PcmPacketizingFilter::Range;
        Range input(frame.data(), frame.data() + frame.size());
        while (!input.empty()) {
            Range packet = chain.stage<QRN8::Utility::PcmPacketizingFilter>().process(input);
            if (packet.empty())
                break;
            Range rest = chain.stage<OnvifAudioSendingFilter>().process(packet);
            chain.stage<QRN8::Utility::PcmPacketizingFilter>().consume(rest);
            stamps.push_back(rtpClock.inc(BACKCHANNEL_PACKET_SIZE).toFrequency());
        }
    };
    push(400);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(chain.stage<QRN8::Utility::PcmPacketizingFilter>().size(), 80u);
    push(80);
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t n = 0; n < sent.size(); ++n) {
        EXPECT_EQ(sent[n].size, 160u);
        EXPECT_EQ(sent[n].offsetMicroseconds, static_cast<long long>(n) * 20000);
        EXPECT_EQ(stamps[n], 160u * (n + 1));
    }
    // Without a send function the stage refuses the packet.
    OnvifAudioSendingFilter bare;
    std::vector<char> packet(160);
    OnvifAudioSendingFilter::Range range(packet.data(), packet.data() + packet.size());
    EXPECT_THROW(bare.process(range), boost::bad_function_call);
}

// Audio pushed before sending opens waits; from open() it leaves in real time, one write at a time.
TEST(AudioPackets, PacerHoldsUntilOpenThenPacesOnTheSteadyClock) {
    boost::asio::io_context io;
    std::vector<std::chrono::steady_clock::time_point> times;
    std::shared_ptr<AudioPacketPacer> pacer;
    pacer = std::make_shared<AudioPacketPacer>(io, [&](const AudioPacket&) {
        times.push_back(std::chrono::steady_clock::now());
        // The write completes at once.
        pacer->written();
    });
    for (int n = 0; n < 5; ++n)
        pacer->push(boost::make_shared<std::vector<unsigned char>>(160), boost::posix_time::microseconds(20000LL * n));
    io.run_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(times.empty());
    EXPECT_EQ(pacer->queued(), 5u);
    io.restart();
    const auto opened = std::chrono::steady_clock::now();
    pacer->open();
    io.run_for(std::chrono::milliseconds(300));
    ASSERT_EQ(times.size(), 5u);
    for (std::size_t n = 0; n < times.size(); ++n) {
        const auto due = opened + std::chrono::milliseconds(20 * n);
        EXPECT_GE(times[n], due - std::chrono::milliseconds(1)) << n;
    }
    // Cancelled: what waits is never sent.
    pacer->push(boost::make_shared<std::vector<unsigned char>>(160), boost::posix_time::microseconds(500000));
    pacer->cancel();
    io.restart();
    io.run_for(std::chrono::milliseconds(20));
    EXPECT_EQ(times.size(), 5u);
    EXPECT_EQ(pacer->queued(), 0u);
}

// Each code's sample codes back to the code (µ-law's negative zero to the positive one); silence and the ends of
// the scale are the codes G.711 names; a conversion there and back keeps a code that both laws can hold.
TEST(G711Laws, CodesSamplesAndConversion) {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        EXPECT_EQ(linearToALaw(aLawToLinear(c)), c) << code;
        EXPECT_EQ(linearToMuLaw(muLawToLinear(c)), code == 0x7F ? 0xFF : c) << code;
    }
    EXPECT_EQ(linearToMuLaw(0), 0xFF);
    EXPECT_EQ(linearToALaw(0), 0xD5);
    EXPECT_EQ(linearToMuLaw(32767), 0x80);
    EXPECT_EQ(linearToMuLaw(-32768), 0x00);
    EXPECT_EQ(linearToALaw(32767), 0xAA);
    EXPECT_EQ(linearToALaw(-32768), 0x2A);
    EXPECT_EQ(g711LawOfEncoding("pcma"), G711Law::ALaw);
    EXPECT_EQ(g711LawOfEncoding("PCMU"), G711Law::MuLaw);
    EXPECT_EQ(g711LawOfEncoding("G726-32"), G711Law::None);

    std::vector<std::uint8_t> bytes = {0xFF, 0x80, 0x00, 0xE0};
    convertG711(bytes.data(), bytes.size(), G711Law::MuLaw, G711Law::ALaw);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xD5, 0xAA, 0x2A, linearToALaw(muLawToLinear(0xE0))}));
    // A-law's smallest level (8) is a level of µ-law's finer steps near silence; the ends come back.
    convertG711(bytes.data(), bytes.size(), G711Law::ALaw, G711Law::MuLaw);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3),
              (std::vector<std::uint8_t>{0xFE, 0x80, 0x00}));
    convertG711(bytes.data(), bytes.size(), G711Law::MuLaw, G711Law::MuLaw);
    EXPECT_EQ(bytes[0], 0xFE);
}

TEST(AudioSettingsChoice, MinMedMaxOfWhatTheDeviceOffers) {
    const struct {
        std::vector<int> offered;
        const char* choice;
        std::optional<int> chosen;
    } cases[] = {
        {{64, 32, 16}, "med", 32}, {{8, 16, 32, 64}, "med", 32},        {{64, 32, 16}, "min", 16},
        {{64, 32, 16}, "max", 64}, {{64, 32, 16}, "MAX", std::nullopt}, {{}, "max", std::nullopt},
        {{8}, "med", 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseAudioValue(c.offered, c.choice), c.chosen) << c.choice << " of " << c.offered.size();
}

TEST(AudioSettingsChoice, CodecTables) {
    EXPECT_EQ(getAudioEncodingFromCodec("G.711"), tt__AudioEncoding__G711);
    EXPECT_EQ(getAudioEncodingFromCodec("G.726"), tt__AudioEncoding__G726);
    EXPECT_EQ(getAudioEncodingFromCodec("AAC"), tt__AudioEncoding__AAC);
    try {
        getAudioEncodingFromCodec("G.722");
        FAIL() << "no mapping expected";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code().value(), 10);
    }
    const struct {
        const char* codec;
        const char* media2;
        const char* decoder;
    } names[] = {{"G.711", "PCMU", "PCMU"},
                 {"G.726", "G726", "G726"},
                 {"AAC", "MP4A-LATM", "MP4A-LATM"},
                 {"L16", "L16", ""},
                 {"g.711", "g.711", ""}};
    for (const auto& n : names) {
        EXPECT_EQ(getEncodingMimeNameFromCodec(nullptr, n.codec), n.media2) << n.codec;
        EXPECT_EQ(media2EncodingOfCodec(n.codec), n.decoder) << n.codec;
    }
}

} // namespace
} // namespace OnvifUtil
