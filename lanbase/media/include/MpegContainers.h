// MPEG-2 systems: the program-stream demultiplexer that feeds a chain per
// registered stream, and the transport-stream parser that hands on the PES
// payloads of one selected elementary stream with its clock as time stamps.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/function.hpp>
#include <boost/range/iterator_range.hpp>

#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class DynamicStreamFilter;

// Each call parses one buffer from a clean state; a PES packet must lie whole
// within it. The chains are borrowed.
class LANBASE_API MPEGPSFilter {
public:
    enum StreamType { VIDEO = 0, AUDIO = 1 };
    typedef boost::iterator_range<const char*> Range;

    explicit MPEGPSFilter(ILogger* logger = nullptr);

    void setVideoStreamNum(unsigned int number, DynamicStreamFilter& chain);
    void setAudioStreamNum(unsigned int number, DynamicStreamFilter& chain);
    // True when the buffer was parsed to its end; it is always consumed.
    bool process(Range& buffer);

private:
    bool setStreamNumber(std::uint32_t code, unsigned int& number, StreamType& type) const;
    void proceed(const Range& payload, unsigned int number, StreamType type);

    std::uint32_t payloadLength = 0;
    int state = 0;
    std::map<unsigned int, DynamicStreamFilter*> videoChains;
    std::map<unsigned int, DynamicStreamFilter*> audioChains;
    unsigned int streamNumber = 0;
    ILogger* logger;
    StreamType streamType = VIDEO;
};

class LANBASE_API MPEG2TSParser {
public:
    typedef boost::iterator_range<const char*> Range;
    // (media, codec) of a program-map entry -> take it.
    typedef boost::function<bool(const std::string&, const std::string&)> StreamSelect;
    static constexpr std::size_t PACKET = 188;
    static constexpr std::size_t MAX_PES = 10 * 1024 * 1024;

    MPEG2TSParser();
    virtual ~MPEG2TSParser();

    void setStreamSelectCallback(StreamSelect callback);
    Range process(Range& input);
    void consume(Range rest);
    void handleInfo(const boost::any& info);
    // The PES packet in progress, when the end does not cut it: one without a
    // length ends with the stream, one with a length only when all came.
    Range endOfStream(Range& input);
    void getPTSfromPES(const char*, const char*) {}

    int pmtPid() const { return pmtPid_; }
    int pesPid() const { return pesPid_; }
    int pcrPid() const { return pcrPid_; }

    virtual void notifyChain(const boost::any& info) = 0;
    virtual ILogger* chainLogger() = 0;

    // (media, codec) of a stream type, null for an unknown one.
    static const std::pair<const char*, const char*>* streamTypeOf(unsigned int streamType);

private:
    std::size_t processTSPacket(const unsigned char* packet);
    void processAdaptationField(const unsigned char* field, const unsigned char* packetEnd, int pid);
    void processPATPacket(const unsigned char* begin, const unsigned char* end, bool unitStart);
    void processPMTPacket(const unsigned char* begin, const unsigned char* end, bool unitStart);
    std::size_t processPESPacket(const unsigned char* begin, const unsigned char* end, bool unitStart);
    bool addSectionData(const unsigned char* begin, const unsigned char* end, bool unitStart,
                        std::vector<unsigned char>& section, int& sectionSize);
    void dropPes();

    StreamSelect select;
    int pmtPid_ = -1;
    int pesPid_ = -1;
    int pcrPid_ = -1;
    std::vector<char> pes;
    // Where the current PES packet begins in pes.
    std::size_t pesBegin = 0;
    // Bytes of the current PES packet's payload still to come; -1 unknown.
    long long pesRemaining = -1;
    bool pesHeaderPending = false;
    bool pesActive = false;
    std::vector<char> pesHeader;
    std::vector<unsigned char> patSection;
    int patSectionSize = -1;
    std::vector<unsigned char> pmtSection;
    int pmtSectionSize = -1;
    std::uint64_t lastPcr = 0;
};

} // namespace Utility
} // namespace QRN8
