// Masks credentials in traffic before it reaches a log line: the value of an
// Authorization header, the content of wsse:Security and of every Password element,
// and the user information and credential query values of every URL (the
// targetToDisplay rule) become "***". Blocks of one direction arrive in order and may
// cut a tag, an element or a URL anywhere, so the state carries over and an unfinished
// tag or word is held back for the next block; finish writes it when the message ends.
#pragma once

#include <cstddef>
#include <string>

#include "LanbaseExport.h"

namespace QRN8 {
namespace asio {

class LANBASE_API TrafficMask {
public:
    // The masked text of the block, without a tag cut at its end (that comes with the next block).
    std::string apply(const char* bytes, std::size_t length);
    // At the end of a message: what is still held back, masked (nothing inside a masked element), and the
    // mask starts afresh for the next message.
    std::string finish();

    // A held-back tag longer than this is written as it stands: no tag we mask is that long.
    static constexpr std::size_t MAX_HELD = 64 * 1024;

private:
    enum class Mode { Text, Element, Header };
    Mode mode_ = Mode::Text;
    std::string element_; // local name whose content is masked
    std::string held_;
};

// A whole message masked at once: the form for protocols that log a message in one piece.
LANBASE_API std::string maskTraffic(const char* begin, const char* end);
LANBASE_API std::string maskTraffic(const std::string& message);

} // namespace asio
} // namespace QRN8
