#include "ConnectionGrammar.h"

#include "StringUtils.h"

#include <algorithm>

namespace QRN8 {
namespace asio {
namespace detail {

namespace {

using Utility::isDigit;

bool isWord(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// address ':' digits ':' login ':' password from position start; the address is
// at least one character and as short as the rest allows.
bool matchFieldsFrom(const std::string& text, std::string::size_type start, ConnectionFields& fields) {
    const std::string::size_type n = text.size();
    for (std::string::size_type p = start + 1; p < n; ++p) {
        if (text[p] != ':')
            continue;
        std::string::size_type q = p + 1;
        while (q < n && isDigit(text[q]))
            ++q;
        if (q >= n || text[q] != ':')
            continue;
        std::string::size_type r = text.find(':', q + 1);
        if (r == std::string::npos)
            continue;
        fields.address = text.substr(start, p - start);
        fields.port = text.substr(p + 1, q - p - 1);
        fields.login = text.substr(q + 1, r - q - 1);
        fields.password = text.substr(r + 1);
        return true;
    }
    return false;
}

std::string reversed(const std::string& text, std::string::size_type from, std::string::size_type to) {
    return std::string(text.rbegin() + (text.size() - to), text.rbegin() + (text.size() - from));
}

} // namespace

bool matchForward(const std::string& text, ConnectionFields& fields) {
    fields = ConnectionFields();
    std::string::size_type word = 0;
    while (word < text.size() && isWord(text[word]))
        ++word;
    if (word > 0 && text.compare(word, 3, "://") == 0 && matchFieldsFrom(text, word + 3, fields)) {
        fields.hasProtocol = true;
        fields.protocol = text.substr(0, word);
        return true;
    }
    fields = ConnectionFields();
    return matchFieldsFrom(text, 0, fields);
}

bool matchReverse(const std::string& text, ConnectionFields& fields) {
    fields = ConnectionFields();
    const std::string r(text.rbegin(), text.rend());
    const std::string::size_type n = r.size();
    // Offsets below are in the reversed text; each field is turned back at the end.
    const bool swallow = n > 0 && r[0] == ':';
    for (int option = swallow ? 1 : 0; option >= 0; --option) {
        const std::string::size_type s0 = static_cast<std::string::size_type>(option);
        for (std::string::size_type j = s0; j < n; ++j) {
            if (r[j] != ':')
                continue;
            for (std::string::size_type k = j + 1; k < n; ++k) {
                if (r[k] != ':')
                    continue;
                std::string::size_type m = k + 1;
                while (m < n && isDigit(r[m]))
                    ++m;
                if (m >= n || r[m] != ':' || m + 1 >= n)
                    continue;
                // Address, then optionally "//:" and the protocol word, to the end.
                const std::string::size_type a = m + 1;
                std::string::size_type w = n;
                while (w > a && isWord(r[w - 1]))
                    --w;
                std::string::size_type addressEnd = n;
                if (w < n && w >= a + 4 && r.compare(w - 3, 3, "//:") == 0) {
                    fields.hasProtocol = true;
                    fields.protocol = reversed(r, w, n);
                    addressEnd = w - 3;
                }
                fields.password = reversed(r, s0, j);
                fields.login = reversed(r, j + 1, k);
                fields.port = reversed(r, k + 1, m);
                fields.address = reversed(r, a, addressEnd);
                return true;
            }
        }
    }
    return false;
}

bool isAllHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

std::string displayFromFields(const ConnectionFields& fields) {
    std::string shown;
    if (fields.hasProtocol)
        shown = fields.protocol + "://";
    return shown + fields.address + ":" + fields.port;
}

std::string unparsedDisplay(const std::string& text) {
    return "<" + std::to_string(text.size()) + " characters>";
}

} // namespace detail
} // namespace asio
} // namespace QRN8
