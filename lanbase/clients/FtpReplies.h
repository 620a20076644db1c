// The text forms of an FTP control connection: one reply line, the address of
// a passive-mode reply and the names of a listing. Standard headers only; no
// socket is involved, so each is tested on bytes alone.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace QRN8 {
namespace Utility {
namespace detail {

// A reply line may not grow past this without its line feed.
constexpr std::size_t MAX_FTP_REPLY_LINE = 64 * 1024;

struct FtpReplyLine {
    std::string code; // three digits
    char separator;   // '-' opens or continues a multi-line reply, ' ' ends one
    std::string text;
};

// True when the whole line, terminator included, is "ddd", '-' or ' ', a text
// without CR, LF or form feed, and CR LF or one of those three.
bool parseFtpReplyLine(const char* begin, const char* end, FtpReplyLine& line);

struct FtpPassiveAddress {
    std::array<unsigned char, 4> address;
    unsigned short port;
};

// The first six comma-separated numbers in the text; false without them, or
// when any of the six is not 0 to 255.
bool parsePassiveReply(const std::string& text, FtpPassiveAddress& result);

// The names of an NLST listing: one per line (CR LF, LF or CR ends a line),
// empty lines dropped.
std::vector<std::string> splitNameList(const std::string& listing);

} // namespace detail
} // namespace Utility
} // namespace QRN8
