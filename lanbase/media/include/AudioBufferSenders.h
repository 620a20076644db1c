// The last links of the audio chains: AAC access units, G.711/G.726 code
// words and linear PCM, each into the buffer kind the host expects.
#pragma once

#include <cstdint>
#include <string>

#include "BufferSendingFilter.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

// Codec name, bit rate and encoding of a G.711/G.726 stream; the text must
// outlive the sender that takes it.
struct G7xxInfoPlain {
    const char* codecName = nullptr;
    std::uint32_t bitRate = 0;
    std::uint32_t encoding = 0;
};

// One access unit a call; the decoder configuration travels as extra data.
class LANBASE_API AudioBufferAACSendingFilter
    : public detail::MultimediaBufferSendingFilter<AudioSinkParams, AudioBufferAACSendingFilter, MFF::IAudioBuffer> {
public:
    AudioBufferAACSendingFilter();

    AudioBufferAACSendingFilter& config(const std::string& bytes);
    MFF::IAudioBuffer* allocateBuffer(unsigned int size);
    void handleInfo(const boost::any& info);
    void consume(Range) {}

    static bool parseAACExtradata(const std::string& config, std::uint16_t& channels, std::uint32_t& sampleRate,
                                  std::string& error);
    std::string getAdditionalInfo() const override;

private:
    std::string configBytes;
};

// Whole groups of code words a call; what is left of a group goes back along
// the chain.
class LANBASE_API AudioBufferG7xxSendingFilter
    : public detail::MultimediaBufferSendingFilter<AudioSinkParams, AudioBufferG7xxSendingFilter, MFF::IAudioBuffer> {
public:
    AudioBufferG7xxSendingFilter();

    AudioBufferG7xxSendingFilter& bitRate(unsigned int value);
    AudioBufferG7xxSendingFilter& encoding(unsigned int value);
    // Repacks G.726 code words into the other bit order (not for "G.711").
    AudioBufferG7xxSendingFilter& convertBEToLE(bool on);

    MFF::IAudioBuffer* allocateBuffer(unsigned int size);
    Range process(Range& input);
    void handleInfo(const boost::any& info);

    // Bytes that hold a whole number of code words at the bit rate; 1 when unknown.
    static int getMultiplicityForBitrate(unsigned int bitRate);
    static std::string getAudioEncodingStr(unsigned int encoding);
    std::string getAdditionalInfo() const override;

    int multiplicity() const { return multiplicity_; }

private:
    void setBitrate(unsigned int value);

    std::uint32_t bitRate_ = 0;
    std::uint32_t encoding_ = MFF::AUDIO_G7XX_ENCODING_ALAW;
    bool convert = false;
    std::int32_t multiplicity_ = 1;
};

// Whole samples a call. Samples below 8 bits cannot be cut and are dropped
// with one warning.
class LANBASE_API AudioBufferPcmSendingFilter
    : public detail::MultimediaBufferSendingFilter<AudioSinkParams, AudioBufferPcmSendingFilter, MFF::IAudioBuffer> {
public:
    AudioBufferPcmSendingFilter();

    AudioBufferPcmSendingFilter& sampleRate(unsigned int value);
    AudioBufferPcmSendingFilter& bitPerSample(unsigned int value);
    AudioBufferPcmSendingFilter& channels(unsigned int value);
    // Reverses the bytes of every sample (big-endian to little-endian).
    AudioBufferPcmSendingFilter& convertBEToLE(bool on);

    MFF::IAudioBuffer* allocateBuffer(unsigned int size);
    Range process(Range& input);
    void handleInfo(const boost::any& info);
    std::string getAdditionalInfo() const override;

private:
    std::uint32_t sampleRate_ = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t channels_ = 1;
    bool convert = false;
    bool warnedShortSamples = false;
};

} // namespace Utility
} // namespace QRN8
