/*
 * Converts between code pages and wide strings through iconv while keeping the calling rules of
 * the Windows functions. Both entry points check their arguments, open a Converter for the two
 * character sets, let it turn the whole input into bytes, and pass these to deliver, which
 * measures or copies. The full result is built even when only its size is wanted, so a measuring
 * call and the copying call after it agree. Nothing is kept between calls.
 */
#include "CodePageApi.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Page 1251 becomes "CP1251". An unknown number is not caught here; iconv_open then fails and
// valid() tells.
std::string charsetOf(unsigned int codePage) {
    if (codePage == CP_ACP)
        return "CP1252";
    if (codePage == CP_UTF8)
        return "UTF-8";
    return "CP" + std::to_string(codePage);
}

// One conversion descriptor, closed when it goes.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (valid())
            iconv_close(handle_);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as -1, not as a null pointer.
    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; replacement is appended where a unit of
    // inputStep bytes cannot be converted.
    bool run(const char* input, std::size_t length, std::size_t inputStep, const std::string& replacement,
             std::string& out, bool& replaced) {
        replaced = false;
        char* in = const_cast<char*>(input);
        std::size_t left = length;
        char buffer[256];
        while (left > 0) {
            char* target = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t done = iconv(handle_, &in, &left, &target, &room);
            // Output written before an error counts too, so it is kept before the result is looked
            // at.
            out.append(buffer, static_cast<std::size_t>(target - buffer));
            if (done != static_cast<std::size_t>(-1))
                continue;
            // The buffer is merely full. iconv has moved in and left past what it used, so the
            // next round goes on from there.
            if (errno == E2BIG)
                continue;
            // EILSEQ is a unit that is invalid or has no counterpart in the target, EINVAL a
            // sequence cut off at the end of the input. Both are replaced; anything else ends the
            // run.
            if (errno != EILSEQ && errno != EINVAL)
                return false;
            out += replacement;
            replaced = true;
            // The cut UTF-8 sequence E2 82 is skipped bytewise and so gives two replacements. The
            // limit keeps left from wrapping below zero on a last partial unit.
            const std::size_t skip = left < inputStep ? left : inputStep;
            in += skip;
            left -= skip;
            // Puts the descriptor back into its initial state after the break.
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        // A call without input writes what a stateful character set still owes at the end, such as
        // a closing shift sequence.
        char* target = buffer;
        std::size_t room = sizeof buffer;
        iconv(handle_, nullptr, nullptr, &target, &room);
        out.append(buffer, static_cast<std::size_t>(target - buffer));
        return true;
    }

private:
    iconv_t handle_;
};

// Copies a result of count units into the caller's buffer, Windows style.
template <class Char> int deliver(const Char* result, std::size_t count, Char* out, int outLength) {
    // The count has to fit the int that is returned.
    if (count > 0x7FFFFFFF)
        return 0;
    // This comes before the pointer check, because a measuring call may pass a null buffer.
    if (outLength == 0)
        return static_cast<int>(count);
    if (out == nullptr || outLength < 0 || static_cast<std::size_t>(outLength) < count)
        return 0;
    std::memcpy(out, result, count * sizeof(Char));
    return static_cast<int>(count);
}

} // namespace

extern "C" int MultiByteToWideChar(unsigned int codePage, unsigned long, const char* multiByte, int multiByteLength,
                                   wchar_t* wide, int wideLength) {
    if (multiByte == nullptr || multiByteLength == 0 || multiByteLength < -1)
        return 0;
    const std::size_t length = multiByteLength == -1 ? std::strlen(multiByte) + 1 : multiByteLength;
    Converter converter("WCHAR_T", charsetOf(codePage));
    if (!converter.valid())
        return 0;
    // The converter deals in bytes, so the replacement goes in as the raw bytes of one wchar_t.
    const wchar_t replacement = 0xFFFD;
    std::string bytes;
    bool replaced = false;
    if (!converter.run(multiByte, length, 1,
                       std::string(reinterpret_cast<const char*>(&replacement), sizeof replacement), bytes, replaced))
        return 0;
    std::vector<wchar_t> result(bytes.size() / sizeof(wchar_t));
    if (!result.empty())
        std::memcpy(result.data(), bytes.data(), result.size() * sizeof(wchar_t));
    return deliver(result.data(), result.size(), wide, wideLength);
}

extern "C" int WideCharToMultiByte(unsigned int codePage, unsigned long, const wchar_t* wide, int wideLength,
                                   char* multiByte, int multiByteLength, const char* defaultChar,
                                   int* usedDefaultChar) {
    if (wide == nullptr || wideLength == 0 || wideLength < -1)
        return 0;
    const std::size_t length = wideLength == -1 ? std::wcslen(wide) + 1 : wideLength;
    Converter converter(charsetOf(codePage), "WCHAR_T");
    if (!converter.valid())
        return 0;
    const bool utf8 = codePage == CP_UTF8;
    // UTF-8 can hold U+FFFD, given here as its three bytes, so defaultChar has no effect for that
    // page.
    const std::string replacement = utf8 ? "\xEF\xBF\xBD" : (defaultChar ? std::string(1, *defaultChar) : "?");
    std::string result;
    bool replaced = false;
    // A step of one wchar_t skips a whole character, so each one the page lacks gives one
    // replacement.
    if (!converter.run(reinterpret_cast<const char*>(wide), length * sizeof(wchar_t), sizeof(wchar_t), replacement,
                       result, replaced))
        return 0;
    // Set on measuring calls too, and before deliver can fail on a small buffer. For UTF-8 it is 0
    // even when something was replaced.
    if (usedDefaultChar)
        *usedDefaultChar = replaced && !utf8;
    return deliver(result.data(), result.size(), multiByte, multiByteLength);
}
