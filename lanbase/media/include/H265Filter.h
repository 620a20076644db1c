// H.265 Annex B byte streams in pieces of any size, cut into access units for
// the compressed-video sender that follows; the stream context parses each NAL
// unit's header as far as the picture order count and decides where access
// units end and which are key frames.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/any.hpp>
#include <boost/range/iterator_range.hpp>
#include <boost/signals2/trackable.hpp>

#include "H265FilterException.h"
#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
class LoggerDeamon;
namespace Utility {

struct VideoFilterContext {
    bool stopOnPocError = false;
};

class LANBASE_API H265StreamContext {
public:
    // A device fills these; nothing grows beyond.
    static constexpr std::size_t MAX_ACCESS_UNIT = 10 * 1024 * 1024;
    // Bytes of a unit looked at after its start code.
    static constexpr std::size_t EXAMINED = 100;

    enum NalClass : std::uint8_t { ORDINARY = 0, DELIMITER = 35, PREFIX_SEI = 39, DROPPED = 64 };

    struct NALUHeader {
        std::uint8_t forbidden_zero_bit = 0;
        std::uint8_t nal_unit_type = 0;
        std::uint8_t nuh_layer_id = 0;
        std::uint8_t nuh_temporal_id_plus1 = 0;
    };
    struct SPS {
        std::uint32_t log2_max_pic_order_cnt_lsb = 0;
        std::uint8_t separate_colour_plane_flag = 0;
        std::uint32_t PicWidthInCtbsY = 0;
        std::uint32_t PicHeightInCtbsY = 0;
    };
    struct PPS {
        std::uint32_t seq_parameter_set_id = 0;
        std::uint8_t dependent_slice_segments_enabled_flag = 0;
        std::uint8_t output_flag_present_flag = 0;
        std::uint8_t num_extra_slice_header_bits = 0;
    };
    struct Slice {
        bool firstSliceInPic = false;
        bool dependent = false;
        std::uint32_t sliceAddress = 0;
        std::uint8_t sliceType = 0; // 1 I, 2 P, 3 B
        std::uint32_t slice_pic_order_cnt_lsb = 0;
    };

    H265StreamContext(LoggerDeamon* collapser, bool stopOnPocError);

    // Reads the unit [begin, end) whose start code is startCodeLength bytes;
    // throws H265FilterException::StreamError. For a unit not yet complete a
    // header that runs past the bytes at hand gives false instead.
    bool parseNalUnit(const char* begin, const char* end, unsigned int startCodeLength, bool complete = true);
    // After a parse: when the unit begins a new access unit and the collected
    // one holds a picture, that one is appended to frame (behind the stored
    // parameter sets when it is key and has none of its own); true then.
    bool openUnit(std::vector<char>& frame, const std::vector<char>& parameterSets);
    // The same without a next unit, at the stream's end.
    bool closeUnit(std::vector<char>& frame, const std::vector<char>& parameterSets);
    // Bytes of the unit just opened, for an ordinary unit; false when the
    // access unit would grow beyond its limit.
    bool append(const char* begin, const char* end);
    // The key flag of the access unit that openUnit closed last.
    bool isKey() const { return closedKey; }
    void resetAccessUnit();

    NalClass nalClass() const { return cls; }
    const NALUHeader& header() const { return naluHeader; }
    const Slice& slice() const { return currentSlice; }
    std::uint32_t currentPoc() const { return poc; }
    std::size_t accessUnitSize() const { return accessUnit.size(); }

private:
    void parse(const char* begin, const char* end, unsigned int startCodeLength);
    void parseSps(class H265BitReader& reader);
    void parsePps(class H265BitReader& reader);
    void parseSlice(class H265BitReader& reader);
    void checkPoc(bool irap);

    LoggerDeamon* logCollapser;
    bool stopOnPocError;
    NALUHeader naluHeader;
    NalClass cls = ORDINARY;
    std::array<std::shared_ptr<SPS>, 16> sps;
    std::array<std::shared_ptr<PPS>, 64> pps;
    Slice currentSlice;
    std::vector<std::uint8_t> rbsp;

    std::uint32_t poc = 0;
    std::uint32_t prevTid0Poc = 0;
    bool havePicture = false;
    std::uint32_t lastFirstSlicePoc = 0;
    std::unordered_set<std::uint32_t> pocsSinceIrap;

    std::vector<char> accessUnit;
    bool auHasPicture = false;
    bool auKey = false;
    bool auHasParameterSets = false;
    bool closedKey = false;
};

class LANBASE_API H265Filter : public boost::signals2::trackable {
public:
    typedef boost::iterator_range<const char*> Range;
    static constexpr std::size_t MAX_FRAME = H265StreamContext::MAX_ACCESS_UNIT;
    static constexpr std::size_t MAX_PARAMETER_SETS = 64 * 1024;
    static constexpr std::size_t MAX_SEI = 0x100000;

    H265Filter();
    virtual ~H265Filter();

    // Hands out one access unit at a time; what the input holds beyond the
    // unit that closed it stays in the input for the next call.
    Range process(Range& input);
    // The stream's end closes the last unit and the access unit it ends.
    Range endOfStream(Range& input);
    void consume(Range rest);
    void handleInfo(const boost::any& info);
    void setContext(const VideoFilterContext& context);

    virtual void notifyChain(const boost::any& info) = 0;
    virtual ILogger* chainLogger() = 0;

private:
    void feed(const char* begin, const char* end);
    void startUnit(unsigned int startCodeLength);
    void endUnit();
    void finishHeader(bool complete);
    void appendUnitBytes(const char* begin, const char* end);
    void overflow();
    void streamError(const H265FilterException::StreamError& error);
    void raiseUserData(const std::vector<char>& unit);
    void flushDeferred();
    void log(int level, const char* function, const std::string& text);

    std::shared_ptr<H265StreamContext> context;
    std::vector<char> frameBuffer;
    std::size_t frameRead = 0;
    std::vector<char> parameterSets;
    std::atomic<std::int32_t> outOfSync{0};
    bool stopOnPocError = false;
    std::shared_ptr<LoggerDeamon> logCollapser;

    // The unit being read: its start code and first bytes until its header
    // is parsed, all of it for an SEI unit.
    std::vector<char> head;
    unsigned int startCodeLength = 0;
    bool inUnit = false;
    bool headerDone = false;
    bool keepUnit = false;
    bool seiUnit = false;
    bool discardUnit = false;
    bool garbageReported = false;
    bool overflowPending = false;
    std::size_t carried = 0;
    char carry[3] = {0, 0, 0};
    std::vector<std::vector<char>> deferredUserData;
};

} // namespace Utility
} // namespace QRN8
