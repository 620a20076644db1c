// A MIME multipart byte stream cut into its parts: boundary lines, a header
// block per part, the data up to the next boundary or of Content-Length bytes.
// Only offsets from the input's begin are kept, so the caller may move the
// unconsumed bytes between calls (a growing stream buffer).
#pragma once

#include <cstdint>
#include <string>

#include <boost/range/iterator_range.hpp>

#include "HttpMessages.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

LANBASE_API extern const std::string MULTIPART_PREFIX;

struct FrameMultiplexerDefault {};

template <class Policy> class LANBASE_API MultipartFilterBase : public Policy {
public:
    typedef boost::iterator_range<const char*> Range;
    // A larger part is dropped and the next boundary sought, so the bytes a
    // caller holds for one part stay bounded.
    static constexpr std::int32_t MAX_PART = 16 * 1024 * 1024;
    static constexpr std::size_t MAX_HEADER_BLOCK = 1024;

    MultipartFilterBase() = default;

    // "--" is put in front unless the text begins with it; empty throws.
    MultipartFilterBase& boundary(const std::string& text);
    void useFirstBoundary() { state = LearnBoundary; }
    void enableProcessHeaderWithoutEnd() { processHeaderWithoutEnd = true; }
    void resetMultipartFilterState();
    const std::string& getBoundary() const { return delimiter; }

    // The data of at most one part, or an empty range.
    Range process(Range& input);
    void consume(Range) {}

private:
    enum State {
        LearnBoundary = 0,
        FindBoundary = 1,
        ReadHeaders = 2,
        HeadersRead = 3,
        FindClosingBoundary = 4,
        PartComplete = 5
    };

    bool findFirstApropriateBoundary(Range& input);
    bool findFirstBoundary(Range& input);
    bool readHeaders(Range& input);
    bool readContentLength(Range& input);
    bool findSecondBoundary(Range& input);
    void advanceBegin(Range& input, std::size_t count);
    void dropPart(Range& input);

    bool processHeaderWithoutEnd = false;
    std::string delimiter;
    std::uint32_t scanOffset = 0;
    std::uint32_t partEnd = 0;
    int state = FindBoundary;
    std::int32_t contentLength = 0;
    http::HttpHeaders::Map headers;
};

extern template class MultipartFilterBase<FrameMultiplexerDefault>;

} // namespace Utility
} // namespace QRN8
