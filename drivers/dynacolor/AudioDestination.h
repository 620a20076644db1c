// The audio back channel (talk-back): before a call it sets the device's
// audio bit rate over CGI; during a call it cuts the host's G.711 or G.726
// bytes into 64 ms packets, puts an RTP header in front of each and sends
// them, paced in real time, over UDP to the audio port the device announced
// in its RTSP stream's SDP. Every hook runs on the base's worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <boost/asio/ip/udp.hpp>
#include <boost/shared_ptr.hpp>

#include "AudioDestinationBase.h"
#include "PcmPacketizingFilter.h"
#include "SendPacketScheduler.h"
#include "dynacolor/SourceSupport.h"

namespace Dynacolor {

class Device;

// One datagram: the 12-byte RTP header and the packet's audio bytes.
typedef boost::shared_ptr<std::vector<unsigned char>> AudioBuffer;

// The RTP header of one packet: version 2, the payload type, the sequence number and time stamp, SSRC 0.
AudioBuffer makeAudioBuffer(unsigned char payloadType, std::uint16_t sequence, std::uint32_t timeStamp,
                            const char* payload, std::size_t size);

// Packet bytes of 64 ms at the bit rate; 0 for a rate the device does not take.
unsigned packetSizeOfBitRate(int bitRate);

class AudioDestination : public QRN8::Utility::AudioDestinationBase<Device> {
public:
    typedef QRN8::Utility::AudioDestinationBase<Device> Base;

    AudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler, unsigned index, Device* device);
    ~AudioDestination() override;

    // The send watchdog (10 s).
    void setWriteTimeout(std::chrono::milliseconds timeout) { worker().setWatchdogTimeout(timeout); }

    void applySettings() override;
    void call() override;
    void teardownSession() override;
    void pushAudioFrame(boost::shared_ptr<QRN8::MFF::IAudioBuffer> frame) override;

private:
    // The call's packetizer and RTP numbering.
    struct Chain {
        QRN8::Utility::PcmPacketizingFilter packetizer;
        unsigned char payloadType = 0;
        std::uint32_t sequence = 0;
        QRN8::Utility::PCMTimeStampGenerator generator{64000, 8000};
    };
    typedef QRN8::Utility::SendPacketScheduler<AudioBuffer> Scheduler;

    void failCall(long code);
    void handleEnable(unsigned call);
    void handleConnect(unsigned call, const boost::system::error_code& error);
    void sendPacket(const AudioBuffer& packet);
    void handleWritePacket(const boost::system::error_code& error);

    QRN8::Utility::PropertySet initialValues_;
    std::shared_ptr<BatchAnswers> answers_ = std::make_shared<BatchAnswers>();
    std::shared_ptr<Scheduler> scheduler_;
    boost::asio::ip::udp::socket socket_;
    boost::asio::ip::udp::endpoint peer_;
    std::unique_ptr<Chain> chain_;
    // Packets cut before the socket is connected, sent from there on.
    std::deque<std::pair<AudioBuffer, std::chrono::microseconds>> early_;
    bool connected_ = false;
    // Counts calls, so that a late step of an ended call does nothing.
    unsigned call_ = 0;
};

} // namespace Dynacolor
