// The compressed-video sender and the senders of compressed audio: one buffer
// a frame, behind a key-frame gate for video.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <boost/function.hpp>

#include "BufferSendingFilter.h"
#include "H264Splitter.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API VideoBufferSendingFilter
    : public detail::MultimediaBufferSendingFilter<VideoSinkParams, VideoBufferSendingFilter, MFF::ICompressedBuffer> {
public:
    typedef detail::MultimediaBufferSendingFilter<VideoSinkParams, VideoBufferSendingFilter, MFF::ICompressedBuffer>
        Base;
    typedef std::vector<std::vector<char>> UserDataList;
    typedef boost::function<void(const UserDataList&, std::uint64_t)> UserDataHandler;

    // A user-data packet above this is dropped, and so is one arriving while
    // the queue holds more than MAX_USER_DATA_PACKETS or MAX_USER_DATA_BYTES.
    static constexpr std::size_t MAX_USER_DATA_SIZE = 0x100000;
    static constexpr std::size_t MAX_USER_DATA_PACKETS = 1000;
    static constexpr std::size_t MAX_USER_DATA_BYTES = 16 * 1024 * 1024;

    VideoBufferSendingFilter();
    virtual ~VideoBufferSendingFilter();

    Range process(Range& input);
    void handleInfo(const boost::any& info);

    // Receives the queued user data just before the next frame is allocated.
    VideoBufferSendingFilter& userDataHandler(UserDataHandler handler);
    // When on, frames not announced as key frames are dropped.
    VideoBufferSendingFilter& keyFramesOnly(bool on);

    MFF::ICompressedBuffer* allocateBuffer(unsigned int size);

protected:
    std::string getAdditionalInfo() const override;

    bool keyFrame;
    bool outOfSync;
    bool onlyKeyFrames;
    UserDataHandler userData;
    UserDataList userDataQueue;
    std::size_t userDataBytes;
};

// An H.264 Annex B byte stream in pieces of any size, one frame a picture;
// parameter sets go in front of key pictures, chosen SEI types leave as user
// data ahead of their frame.
class LANBASE_API H264Filter : public VideoBufferSendingFilter, public H264Splitter {
public:
    H264Filter();
    ~H264Filter() override;

    Range process(Range& input);
    // Sends the last picture, which the end of the stream completes.
    Range endOfStream(Range& input);
    void consume(Range) {}
    void handleInfo(const boost::any& info);

    H264Filter& enableSeiTypeParsing(int type);
    // Accepted for the drivers that call it; it changes nothing.
    void setVersion(int) {}

    virtual void notifyChain(const boost::any& info) = 0;

private:
    int CallBack(unsigned char* data, unsigned int size, bool keyFrame) override;
    void CallBackSEI(int payloadType, unsigned int payloadSize, unsigned char* payload) override;

    std::set<int> seiTypes;
    // The time of the input the splitter still holds: a picture is complete
    // only when the next one begins, and it keeps its own time.
    std::uint64_t heldTimestamp = 0;
    bool holding = false;
};

// The compressed-audio sender of the audio chains: its audio settings come
// with the information objects and go into the statistics report.
class LANBASE_API AudioCompressedBufferSendingFilter
    : public detail::MultimediaBufferSendingFilter<AudioSinkParams, AudioCompressedBufferSendingFilter,
                                                   MFF::IAudioBuffer> {
public:
    AudioCompressedBufferSendingFilter();
    virtual ~AudioCompressedBufferSendingFilter();

    void handleInfo(const boost::any& info);
    MFF::IAudioBuffer* allocateBuffer(unsigned int size);
    std::string getAdditionalInfo() const override;

    std::uint32_t bitRate() const { return bit_rate; }
    std::uint32_t sampleRate() const { return sample_rate; }
    std::uint32_t channelCount() const { return channels; }

private:
    std::uint32_t bit_rate = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t bit_per_sample = 0;
    std::uint32_t channels = 0;
    std::uint32_t average_bytes_per_second = 0;
    std::uint32_t block_align = 0;
};

} // namespace Utility
} // namespace QRN8
