#include "FtpReplies.h"

#include <boost/xpressive/xpressive_static.hpp>

namespace QRN8 {
namespace Utility {
namespace detail {

bool parseFtpReplyLine(const char* begin, const char* end, FtpReplyLine& line) {
    using namespace boost::xpressive;
    // Compiled once per process; the initialisation of a local static is thread-safe.
    static const cregex pattern = (s1 = repeat<3>(range('0', '9'))) >> (s2 = (as_xpr('-') | ' ')) >>
                                  (s3 = *~(set = '\r', '\n', '\f')) >> (as_xpr("\r\n") | (set = '\r', '\n', '\f'));
    cmatch match;
    if (!regex_match(begin, end, match, pattern))
        return false;
    line.code = match[1].str();
    line.separator = *match[2].first;
    line.text = match[3].str();
    return true;
}

bool parsePassiveReply(const std::string& text, FtpPassiveAddress& result) {
    using namespace boost::xpressive;
    const sregex number = +range('0', '9');
    const sregex pattern = (s1 = number) >> ',' >> (s2 = number) >> ',' >> (s3 = number) >> ',' >> (s4 = number) >>
                           ',' >> (s5 = number) >> ',' >> (s6 = number);
    smatch match;
    if (!regex_search(text, match, pattern))
        return false;
    unsigned int values[6];
    for (int i = 0; i < 6; ++i) {
        // Stops at the first digit past 255, so no run can overflow.
        unsigned int value = 0;
        for (auto digit = match[i + 1].first; digit != match[i + 1].second; ++digit) {
            value = value * 10 + static_cast<unsigned int>(*digit - '0');
            if (value > 255)
                return false;
        }
        values[i] = value;
    }
    for (int i = 0; i < 4; ++i)
        result.address[static_cast<std::size_t>(i)] = static_cast<unsigned char>(values[i]);
    result.port = static_cast<unsigned short>(values[4] * 256 + values[5]);
    return true;
}

std::vector<std::string> splitNameList(const std::string& listing) {
    std::vector<std::string> names;
    std::string::size_type start = 0;
    while (start < listing.size()) {
        std::string::size_type stop = listing.find_first_of("\r\n", start);
        if (stop == std::string::npos)
            stop = listing.size();
        if (stop > start)
            names.push_back(listing.substr(start, stop - start));
        start = stop + 1;
    }
    return names;
}

} // namespace detail
} // namespace Utility
} // namespace QRN8
