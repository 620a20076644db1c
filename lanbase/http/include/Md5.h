// MD5 (RFC 1321) over bytes given in pieces, a text, a stream or a file, handed
// out as 16 bytes or as 32 lower-case hexadecimal digits.
#pragma once

#include <iosfwd>
#include <memory>

#include "LanbaseExport.h"

namespace boost {
namespace filesystem {
class path;
} // namespace filesystem
} // namespace boost

namespace QRN8 {
namespace Utility {

class LANBASE_API md5 {
public:
    class LANBASE_API digest_type {
    public:
        digest_type();
        explicit digest_type(const unsigned char (&bytes)[16]);
        explicit digest_type(const char (&text)[33]);
        digest_type(const digest_type& other);
        digest_type& operator=(const digest_type& other);
        ~digest_type();

        void reset();
        void reset(const unsigned char (&bytes)[16]);
        void reset(const char (&text)[33]);

        const unsigned char (&value() const)[16] { return bytes_; }
        // Built on first demand and kept until the bytes change.
        const char (&hex_str_value() const)[33];

    private:
        unsigned char bytes_[16];
        mutable std::unique_ptr<char[]> hexText_;
    };

    md5();
    explicit md5(const char* text);
    md5(const void* data, unsigned int length);
    explicit md5(std::istream& stream);
    // Hashes nothing: the stream is not read.
    md5(std::istream& stream, unsigned int length);
    // A file that cannot be opened hashes as empty input.
    explicit md5(const boost::filesystem::path& file);
    md5(const md5& other);
    md5& operator=(const md5& other);
    ~md5();

    void update(const void* data, unsigned int length);
    void update(const char* text);
    void update(std::istream& stream);
    void update(std::istream& stream, unsigned int length);

    // Finishes a copy of the running state, so later updates continue the
    // message as if digest had not been asked for.
    const digest_type& digest();

protected:
    void init();

private:
    struct State;
    std::unique_ptr<State> state_;
    digest_type result_;
    bool pending_ = true;
};

} // namespace Utility
} // namespace QRN8
