// A small DNS message writer and reader for multicast DNS: questions out,
// records in. Every structural fault of a received message raises BrokenPacket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace QRN8 {
namespace Utility {
namespace DNS {

enum RecordType : std::uint16_t { TYPE_A = 1, TYPE_PTR = 12, TYPE_TXT = 16, TYPE_AAAA = 28, TYPE_SRV = 33 };

// Compression pointers followed per name before a message counts as broken.
constexpr int MAX_POINTER_HOPS = 32;
// The longest name on the wire, length bytes and the final zero included.
constexpr std::size_t MAX_NAME_LENGTH = 255;

class BrokenPacket : public std::runtime_error {
public:
    BrokenPacket() : std::runtime_error("Broken DNS packet") {}
};

class OutgoingPacket {
public:
    OutgoingPacket();
    // Appends one question of class IN; QDCOUNT grows by one. A label over 63
    // bytes or a name over 255 throws std::invalid_argument.
    void addQuestion(const std::string& name, std::uint16_t type, bool unicastResponse = false);
    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

// Names are text: labels joined with ".", no trailing dot; a "." or "\" inside
// a label (instance names may hold dots) is written "\." or "\\". mDNS names
// compare without regard to ASCII case.
bool sameName(const std::string& a, const std::string& b);
// True when name is suffix or ends with "." followed by suffix.
bool nameEndsWith(const std::string& name, const std::string& suffix);
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class ResourceRecord {
public:
    // A record whose owner name starts at nameStart; left counts it and the
    // records after it in its section (0 is the end of the section).
    ResourceRecord(const std::uint8_t* message, std::size_t length, std::size_t nameStart, unsigned left);

    bool atEnd() const { return left_ == 0; }
    ResourceRecord next() const;
    // The position right after this record (after its data).
    std::size_t end() const { return dataStart() + dataLength(); }

    std::string name() const;
    std::uint16_t type() const;
    std::uint16_t dataLength() const;
    std::size_t dataStart() const { return fixedStart_ + 10; }

    std::string ipv4Address() const; // A: RDLENGTH must be 4
    std::string ipv6Address() const; // AAAA: RDLENGTH must be 16
    std::string ptrName() const;
    std::uint16_t srvPort() const; // SRV: RDLENGTH at least 7
    std::string srvTarget() const;
    std::vector<std::string> txtStrings() const;

private:
    const std::uint8_t* message_;
    std::size_t length_;
    std::size_t nameStart_;
    std::size_t fixedStart_ = 0;
    unsigned left_;
};

class IncomingPacket {
public:
    // Needs at least the 12-byte header.
    IncomingPacket(const std::uint8_t* data, std::size_t length);

    bool isResponse() const { return (data_[2] & 0x80) != 0; }
    unsigned questionCount() const { return count(4); }
    unsigned answerCount() const { return count(6); }
    unsigned authorityCount() const { return count(8); }
    unsigned additionalCount() const { return count(10); }

    // The first record of a section; sections are found by walking the message.
    ResourceRecord answers() const;
    ResourceRecord authorities() const;
    ResourceRecord additionals() const;

    const std::uint8_t* data() const { return data_; }
    std::size_t length() const { return length_; }

private:
    unsigned count(std::size_t offset) const { return (unsigned(data_[offset]) << 8) | data_[offset + 1]; }
    std::size_t afterQuestions() const;
    std::size_t skipRecords(std::size_t position, unsigned count) const;

    const std::uint8_t* data_;
    std::size_t length_;
};

// Position after the name at position; the name itself is not followed.
std::size_t skipName(const std::uint8_t* message, std::size_t length, std::size_t position);
// Reads a possibly compressed name; pointers must point backwards, and the
// name must fit 255 bytes.
std::string readName(const std::uint8_t* message, std::size_t length, std::size_t position);

} // namespace DNS
} // namespace Utility
} // namespace QRN8
