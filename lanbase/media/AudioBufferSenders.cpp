/*
 * Turns ranges of AAC, G.711/G.726 and PCM bytes into audio buffers from the frame factory. Time
 * and stream parameters come through setters or as info objects handed to handleInfo, and they
 * apply to buffers allocated afterwards, so an info must arrive before the bytes it describes. The
 * G7xx and PCM filters send as many whole groups or samples as the input holds, leave the odd
 * bytes in input and return an empty range. The AAC filter adds its stored config to each MPEG
 * buffer as extradata.
 */
#include "AudioBufferSenders.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "AacFrames.h"
#include "FilterInfo.h"
#include "G7xxBitOrder.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

namespace {

std::string valueOrUndefined(std::uint32_t v) {
    return v == 0 ? std::string("undefined") : std::to_string(v);
}

// Replaces the first occurrence only; without the marker the text stays as it is.
void replace(std::string& text, const std::string& marker, const std::string& value) {
    const auto at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
}

// Constant tables: function-local statics are built once, thread-safely.
const std::pair<unsigned int, int> (&multiplicityTable())[5] {
    // Second value: the smallest number of bytes that holds whole G.726 samples. At 8000 samples a
    // second, 24000 bit/s is 3 bits per sample, so 8 samples fill 3 bytes; 40000 is 5 bits, so 8
    // samples fill 5. At 16000 and 32000 a single byte already holds whole samples.
    static const std::pair<unsigned int, int> table[5] = {{16000, 1}, {24000, 3}, {32000, 1}, {40000, 5}, {64000, 1}};
    return table;
}

const std::pair<unsigned int, const char*> (&encodingTable())[3] {
    static const std::pair<unsigned int, const char*> table[3] = {
        {0, "AUDIO_G7XX_ENCODING_ALAW"}, {1, "AUDIO_G7XX_ENCODING_ULAW"}, {2, "AUDIO_G7XX_ENCODING_LINEAR"}};
    return table;
}

} // namespace

// AAC -----------------------------------------------------------------------

AudioBufferAACSendingFilter::AudioBufferAACSendingFilter() : MultimediaBufferSendingFilter("audioAAC") {}

AudioBufferAACSendingFilter& AudioBufferAACSendingFilter::config(const std::string& bytes) {
    configBytes = bytes;
    return *this;
}

MFF::IAudioBuffer* AudioBufferAACSendingFilter::allocateBuffer(unsigned int size) {
    if (!canAllocate())
        return nullptr;
    // The stamp is the last time received through handleInfo, so buffers allocated between two
    // time infos carry the same one.
    return detail::allocateMpegAudioFrame(getFactory(), codecName, size, configBytes, [this] { return timestamp; });
}

void AudioBufferAACSendingFilter::handleInfo(const boost::any& info) {
    // The pointer form of any_cast gives null for another type instead of throwing, so infos of no
    // interest here are passed over.
    if (const auto* t = boost::any_cast<FilterInfo::SetTimeStamp>(&info))
        timestamp = t->value;
}

// Reads the rate index and channel count from the first two bytes; the object type is not looked
// at. For 0x12 0x10 the index is 4, which is 44100, and the channels are 2. On failure only error
// is written, on success only the two numbers.
bool AudioBufferAACSendingFilter::parseAACExtradata(const std::string& config, std::uint16_t& channels,
                                                    std::uint32_t& sampleRate, std::string& error) {
    if (config.empty()) {
        error = "error: extradata is empty!";
        return false;
    }
    if (config.size() < 2) {
        error = "error: extradata size is too small (less than 2)!";
        return false;
    }
    const unsigned char b0 = static_cast<unsigned char>(config[0]);
    const unsigned char b1 = static_cast<unsigned char>(config[1]);
    channels = static_cast<std::uint16_t>((b1 >> 3) & 15);
    sampleRate = detail::AAC_SAMPLE_RATES[((b0 & 7) << 1) | (b1 >> 7)];
    return true;
}

std::string AudioBufferAACSendingFilter::getAdditionalInfo() const {
    std::string bytes;
    for (char c : configBytes) {
        char hex[4];
        // Two digits, the dot and the terminating zero fill the four chars. Without the cast a
        // negative char would be widened and print as FFFFFFxx.
        std::snprintf(hex, sizeof hex, "%02X.", static_cast<unsigned char>(c));
        bytes += hex;
    }
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::string result;
    // The result string receives the error text if parsing fails; on success it is overwritten
    // with the numbers.
    if (parseAACExtradata(configBytes, channels, rate, result)) {
        result = "not error, channels: %1%, sample_rate : %2%";
        replace(result, "%1%", std::to_string(channels));
        replace(result, "%2%", std::to_string(rate));
    }
    return "AAC stream parameters. Extradata_size: " + std::to_string(configBytes.size()) +
           ", extradata: " + (bytes.empty() ? std::string("empty") : bytes) + ", parsing result: " + result;
}

// G.711 / G.726 -------------------------------------------------------------

AudioBufferG7xxSendingFilter::AudioBufferG7xxSendingFilter() : MultimediaBufferSendingFilter("audioG7x") {}

// A rate that is not in the table gets 1, so its input is never held back for a group.
int AudioBufferG7xxSendingFilter::getMultiplicityForBitrate(unsigned int bitRate) {
    for (const auto& row : multiplicityTable())
        if (row.first == bitRate)
            return row.second;
    return 1;
}

std::string AudioBufferG7xxSendingFilter::getAudioEncodingStr(unsigned int encoding) {
    for (const auto& row : encodingTable())
        if (row.first == encoding)
            return row.second;
    std::string text = "Unknown audio encoding value:%1%!";
    replace(text, "%1%", std::to_string(encoding));
    return text;
}

// The group size is derived from the rate, so the two are set together here.
void AudioBufferG7xxSendingFilter::setBitrate(unsigned int value) {
    bitRate_ = value;
    multiplicity_ = getMultiplicityForBitrate(value);
}

AudioBufferG7xxSendingFilter& AudioBufferG7xxSendingFilter::bitRate(unsigned int value) {
    setBitrate(value);
    return *this;
}

AudioBufferG7xxSendingFilter& AudioBufferG7xxSendingFilter::encoding(unsigned int value) {
    encoding_ = value;
    return *this;
}

AudioBufferG7xxSendingFilter& AudioBufferG7xxSendingFilter::convertBEToLE(bool on) {
    convert = on;
    return *this;
}

MFF::IAudioBuffer* AudioBufferG7xxSendingFilter::allocateBuffer(unsigned int size) {
    if (!canAllocate())
        return nullptr;
    return getFactory()->AllocateAudioG7xxFrame(codecName, size, timestamp, bitRate_,
                                                static_cast<MFF::AudioEncoding>(encoding_));
}

AudioBufferG7xxSendingFilter::Range AudioBufferG7xxSendingFilter::process(Range& input) {
    // The fallback to 1 keeps the remainder below from dividing by zero. With groups of 3, 100
    // input bytes give n = 99, and the last byte stays for the next call.
    const std::size_t group = multiplicity_ > 0 ? static_cast<std::size_t>(multiplicity_) : 1;
    const std::size_t n = input.size() - input.size() % group;
    // Less than one group: nothing to send, the bytes go back along the chain.
    if (n == 0)
        return Range(input.begin(), input.begin());
    if (MFF::IAudioBuffer* buffer = allocateBuffer(static_cast<unsigned int>(n))) {
        const Range frame(input.begin(), input.begin() + n);
        // Only the four G.726 rates are repacked, since there a sample is smaller than a byte and
        // its place within the byte matters. G.711 has one byte per sample and is copied as it is;
        // the null test protects strcmp.
        const bool repack = convert && (codecName == nullptr || std::strcmp(codecName, "G.711") != 0) &&
                            (bitRate_ == 16000 || bitRate_ == 24000 || bitRate_ == 32000 || bitRate_ == 40000);
        if (repack)
            convertG7xxBitOrder(frame, buffer->GetData(), bitRate_, ToMsbFirst);
        else
            std::memcpy(buffer->GetData(), frame.begin(), n);
        deliverToSink(buffer);
        onFrame(static_cast<unsigned int>(n), false);
    }
    // The bytes count as used even when no buffer was allocated, so a failed allocation loses the
    // data instead of letting input pile up.
    input = Range(input.begin() + n, input.end());
    return Range(input.begin(), input.begin());
}

void AudioBufferG7xxSendingFilter::handleInfo(const boost::any& info) {
    // An info holds one type, so at most one branch runs. A new time leaves the format alone.
    if (const auto* t = boost::any_cast<FilterInfo::SetTimeStamp>(&info))
        timestamp = t->value;
    else if (const auto* b = boost::any_cast<FilterInfo::SetBitrate>(&info))
        setBitrate(b->value);
    else if (const auto* g = boost::any_cast<G7xxInfoPlain>(&info)) {
        codecName = g->codecName;
        bitRate_ = g->bitRate;
        encoding_ = g->encoding;
    }
}

std::string AudioBufferG7xxSendingFilter::getAdditionalInfo() const {
    // A bit rate or multiplicity of 0 reads as undefined, but encoding 0 is a real value and is
    // looked up by name.
    return "G7xx stream parameters. bit_rate: " + valueOrUndefined(bitRate_) +
           ", multiplicity: " + valueOrUndefined(static_cast<std::uint32_t>(multiplicity_)) +
           ", encoding: " + getAudioEncodingStr(encoding_) + ", convertBEToLE: " + (convert ? "true" : "false");
}

// PCM -----------------------------------------------------------------------

AudioBufferPcmSendingFilter::AudioBufferPcmSendingFilter() : MultimediaBufferSendingFilter("audioPCM") {}

AudioBufferPcmSendingFilter& AudioBufferPcmSendingFilter::sampleRate(unsigned int value) {
    sampleRate_ = value;
    return *this;
}
AudioBufferPcmSendingFilter& AudioBufferPcmSendingFilter::bitPerSample(unsigned int value) {
    bitsPerSample = value;
    return *this;
}
AudioBufferPcmSendingFilter& AudioBufferPcmSendingFilter::channels(unsigned int value) {
    channels_ = value;
    return *this;
}
AudioBufferPcmSendingFilter& AudioBufferPcmSendingFilter::convertBEToLE(bool on) {
    convert = on;
    return *this;
}

MFF::IAudioBuffer* AudioBufferPcmSendingFilter::allocateBuffer(unsigned int size) {
    if (!canAllocate())
        return nullptr;
    return getFactory()->AllocateAudioPcmFrame(codecName, size, timestamp, sampleRate_, bitsPerSample, channels_);
}

AudioBufferPcmSendingFilter::Range AudioBufferPcmSendingFilter::process(Range& input) {
    // Whole bytes per sample: 16 bits give 2, 24 bits give 3. Anything under 8 bits gives 0, which
    // must not reach the remainder below.
    const std::size_t sampleBytes = bitsPerSample / 8;
    if (sampleBytes == 0) {
        if (!warnedShortSamples) {
            QRN8_LOG_AS(chainLogger(), LOG_LEVEL_WARNING, "QRN8::Utility::AudioBufferPcmSendingFilter::process")
                << " PCM with " << bitsPerSample << " bits per sample cannot be cut into samples; dropped.";
        }
        // Keeps the warning to one per filter, while the dropping goes on with every call until a
        // usable sample size is set.
        warnedShortSamples = true;
        input = Range(input.end(), input.end());
        return input;
    }
    // Cuts at a sample boundary so that no sample is split between two buffers: with 16-bit
    // samples, 5 bytes give n = 4 and one byte waits.
    const std::size_t n = input.size() - input.size() % sampleBytes;
    if (n == 0)
        return Range(input.begin(), input.begin());
    if (MFF::IAudioBuffer* buffer = allocateBuffer(static_cast<unsigned int>(n))) {
        unsigned char* out = buffer->GetData();
        if (convert) {
            // Reverses the bytes within each sample and keeps the samples in order: 01 02 03 04
            // becomes 02 01 04 03 at 16 bits. The loop ends exactly at n because n is a multiple
            // of sampleBytes.
            for (std::size_t s = 0; s < n; s += sampleBytes)
                std::reverse_copy(input.begin() + s, input.begin() + s + sampleBytes, out + s);
        } else {
            std::memcpy(out, input.begin(), n);
        }
        deliverToSink(buffer);
        onFrame(static_cast<unsigned int>(n), false);
    }
    // As in the G7xx filter, the samples are used up whether or not a buffer was there to take
    // them.
    input = Range(input.begin() + n, input.end());
    return Range(input.begin(), input.begin());
}

void AudioBufferPcmSendingFilter::handleInfo(const boost::any& info) {
    // Rate, sample size and channels arrive as separate infos, and each changes one field. Bytes
    // processed between two of them are sent with the mixed old and new values.
    if (const auto* t = boost::any_cast<FilterInfo::SetTimeStamp>(&info))
        timestamp = t->value;
    else if (const auto* r = boost::any_cast<FilterInfo::SetSampleRate>(&info))
        sampleRate_ = r->value;
    else if (const auto* b = boost::any_cast<FilterInfo::SetBitPerSample>(&info))
        bitsPerSample = b->value;
    else if (const auto* c = boost::any_cast<FilterInfo::SetChannels>(&info))
        channels_ = c->value;
}

std::string AudioBufferPcmSendingFilter::getAdditionalInfo() const {
    return "PCM stream parameters. sample_rate: " + valueOrUndefined(sampleRate_) +
           ", channels: " + valueOrUndefined(channels_) + ", bit_per_sample: " + valueOrUndefined(bitsPerSample) +
           ", convertBEToLE: " + (convert ? "true" : "false");
}

} // namespace Utility
} // namespace QRN8
