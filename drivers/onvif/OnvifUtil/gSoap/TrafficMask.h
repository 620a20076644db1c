// Masks credentials in SOAP traffic before it reaches a log line: the value of an
// Authorization header, the content of wsse:Security and of every Password element,
// and the user information and credential query values of URLs become "***". Blocks
// of one direction arrive in order and may cut a tag, an element or a URL anywhere,
// so the state carries over and an unfinished tag or word is held back for the next
// block.
#pragma once

#include <cstddef>
#include <string>

namespace OnvifUtil {

class TrafficMask {
public:
    // The masked text of the block, without a tag cut at its end (that comes with the next block).
    std::string apply(const char* bytes, std::size_t length);

    // A held-back tag longer than this is written as it stands: no tag we mask is that long.
    static constexpr std::size_t MAX_HELD = 64 * 1024;

private:
    enum class Mode { Text, Element, Header };
    Mode mode_ = Mode::Text;
    std::string element_; // local name whose content is masked
    std::string held_;
};

} // namespace OnvifUtil
