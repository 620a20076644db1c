#include "VideoBufferSendingFilter.h"

#include <sstream>

#include "FilterInfo.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

VideoBufferSendingFilter::VideoBufferSendingFilter()
    : Base("video"), keyFrame(false), outOfSync(true), onlyKeyFrames(false), userDataBytes(0) {}

VideoBufferSendingFilter::~VideoBufferSendingFilter() = default;

VideoBufferSendingFilter& VideoBufferSendingFilter::userDataHandler(UserDataHandler handler) {
    userData = std::move(handler);
    return *this;
}

VideoBufferSendingFilter& VideoBufferSendingFilter::keyFramesOnly(bool on) {
    onlyKeyFrames = on;
    return *this;
}

MFF::ICompressedBuffer* VideoBufferSendingFilter::allocateBuffer(unsigned int size) {
    if (!canAllocate())
        return nullptr;
    return getFactory()->AllocateCompressedFrame(codecName, size, timestamp, keyFrame);
}

std::string VideoBufferSendingFilter::getAdditionalInfo() const {
    return std::string();
}

void VideoBufferSendingFilter::handleInfo(const boost::any& info) {
    if (const auto* key = boost::any_cast<FilterInfo::SetKeyFrame>(&info)) {
        keyFrame = key->value;
        if (keyFrame)
            outOfSync = false;
    } else if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info) != nullptr) {
        QRN8_LOG_AS(chainLogger(), LOG_LEVEL_DEBUG, "QRN8::Utility::VideoBufferSendingFilter::handleInfo")
            << " Stream out of sync.";
        outOfSync = true;
    } else if (const auto* stamp = boost::any_cast<FilterInfo::SetTimeStamp>(&info)) {
        timestamp = stamp->value;
    } else if (const auto* data = boost::any_cast<FilterInfo::UserData>(&info)) {
        const std::size_t size = static_cast<std::size_t>(data->end - data->begin);
        const std::size_t count = userDataQueue.size();
        if (size > MAX_USER_DATA_SIZE || count > MAX_USER_DATA_PACKETS || userDataBytes + size > MAX_USER_DATA_BYTES) {
            QRN8_LOG_AS(chainLogger(), LOG_LEVEL_WARNING, "QRN8::Utility::VideoBufferSendingFilter::handleInfo")
                << " User data packet dropped due packet or container size limitations. Passed packet size = " << size
                << " container size = " << count;
        } else if (userData && size > 0) {
            userDataQueue.emplace_back(data->begin, data->end);
            userDataBytes += size;
        }
    }
}

VideoBufferSendingFilter::Range VideoBufferSendingFilter::process(Range& input) {
    if (outOfSync || (onlyKeyFrames && !keyFrame)) {
        input = Range(input.end(), input.end());
        return input;
    }
    markFrameProcessed();
    if (input.empty())
        return Range(input.begin(), input.begin());
    if (userData && !userDataQueue.empty()) {
        UserDataList queued;
        queued.swap(userDataQueue);
        userDataBytes = 0;
        userData(queued, timestamp);
    }
    return Base::process(input);
}

// H.264 ------------------------------------------------------------------

H264Filter::H264Filter() = default;
H264Filter::~H264Filter() = default;

H264Filter::Range H264Filter::process(Range& input) {
    if (!input.empty()) {
        const std::uint64_t arriving = timestamp;
        if (holding)
            timestamp = heldTimestamp;
        pushData(input.begin(), static_cast<int>(input.size()));
        heldTimestamp = arriving;
        holding = true;
        timestamp = arriving;
    }
    input = Range(input.end(), input.end());
    return input;
}

H264Filter::Range H264Filter::endOfStream(Range& input) {
    process(input);
    H264Splitter::endOfStream();
    return input;
}

void H264Filter::handleInfo(const boost::any& info) {
    VideoBufferSendingFilter::handleInfo(info);
    if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info) != nullptr) {
        resetState();
        holding = false;
    }
}

H264Filter& H264Filter::enableSeiTypeParsing(int type) {
    seiParsing = true;
    seiTypes.insert(type);
    return *this;
}

int H264Filter::CallBack(unsigned char* data, unsigned int size, bool key) {
    FilterInfo::SetKeyFrame info;
    info.value = key;
    notifyChain(info);
    Range frame(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    VideoBufferSendingFilter::process(frame);
    return 0;
}

void H264Filter::CallBackSEI(int payloadType, unsigned int payloadSize, unsigned char* payload) {
    if (seiTypes.count(payloadType) == 0)
        return;
    FilterInfo::UserData info;
    info.begin = reinterpret_cast<const char*>(payload);
    info.end = info.begin + payloadSize;
    notifyChain(info);
}

// Compressed audio ----------------------------------------------------------

AudioCompressedBufferSendingFilter::AudioCompressedBufferSendingFilter() : MultimediaBufferSendingFilter("audio") {}

AudioCompressedBufferSendingFilter::~AudioCompressedBufferSendingFilter() = default;

void AudioCompressedBufferSendingFilter::handleInfo(const boost::any& info) {
    if (const auto* v = boost::any_cast<FilterInfo::SetTimeStamp>(&info))
        timestamp = v->value;
    else if (const auto* v = boost::any_cast<FilterInfo::SetBitrate>(&info))
        bit_rate = v->value;
    else if (const auto* v = boost::any_cast<FilterInfo::SetSampleRate>(&info))
        sample_rate = v->value;
    else if (const auto* v = boost::any_cast<FilterInfo::SetBitPerSample>(&info))
        bit_per_sample = v->value;
    else if (const auto* v = boost::any_cast<FilterInfo::SetChannels>(&info))
        channels = v->value;
    else if (const auto* v = boost::any_cast<FilterInfo::SetAvgBytesPerSecond>(&info))
        average_bytes_per_second = v->value;
    else if (const auto* v = boost::any_cast<FilterInfo::SetBlockAlign>(&info))
        block_align = v->value;
}

MFF::IAudioBuffer* AudioCompressedBufferSendingFilter::allocateBuffer(unsigned int size) {
    if (!canAllocate())
        return nullptr;
    return getFactory()->AllocateAudioCompressedFrame(codecName, size, timestamp);
}

std::string AudioCompressedBufferSendingFilter::getAdditionalInfo() const {
    auto value = [](std::uint32_t v) { return v == 0 ? std::string("undefined") : std::to_string(v); };
    return "Audio stream parameters. bit_rate: " + value(bit_rate) + ", sample_rate: " + value(sample_rate) +
           ", bit_per_sample: " + value(bit_per_sample) + ", channels: " + value(channels) +
           ", average_bytes_per_second: " + value(average_bytes_per_second) + ", block_align: " + value(block_align);
}

} // namespace Utility
} // namespace QRN8
