#include "DnsPacket.h"

#include <arpa/inet.h>

#include <algorithm>

namespace QRN8 {
namespace Utility {
namespace DNS {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::uint16_t read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((unsigned(p[0]) << 8) | p[1]);
}

} // namespace

OutgoingPacket::OutgoingPacket() : data_(12, 0) {}

void OutgoingPacket::addQuestion(const std::string& name, std::uint16_t type, bool unicastResponse) {
    // Labels end at a "." that no "\" escapes; "\." and "\\" stand for the byte.
    std::vector<std::uint8_t> encoded;
    std::string label;
    auto endLabel = [&] {
        if (label.size() > 63)
            throw std::invalid_argument("DNS label longer than 63 bytes");
        if (!label.empty()) {
            encoded.push_back(static_cast<std::uint8_t>(label.size()));
            encoded.insert(encoded.end(), label.begin(), label.end());
        }
        label.clear();
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size())
            label += name[++i];
        else if (name[i] == '.')
            endLabel();
        else
            label += name[i];
    }
    endLabel();
    if (encoded.size() + 1 > MAX_NAME_LENGTH)
        throw std::invalid_argument("DNS name longer than 255 bytes");
    data_.insert(data_.end(), encoded.begin(), encoded.end());
    data_.push_back(0);
    data_.push_back(static_cast<std::uint8_t>(type >> 8));
    data_.push_back(static_cast<std::uint8_t>(type & 0xff));
    data_.push_back(unicastResponse ? 0x80 : 0x00);
    data_.push_back(0x01);
    unsigned count = ((unsigned(data_[4]) << 8) | data_[5]) + 1;
    data_[4] = static_cast<std::uint8_t>(count >> 8);
    data_[5] = static_cast<std::uint8_t>(count & 0xff);
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool nameEndsWith(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size())
        return false;
    std::size_t start = name.size() - suffix.size();
    if (!sameName(name.substr(start), suffix))
        return false;
    if (start == 0)
        return true;
    // The "." before the suffix must end a label, not stand in one.
    std::size_t backslashes = 0;
    while (backslashes + 2 <= start && name[start - 2 - backslashes] == '\\')
        ++backslashes;
    return name[start - 1] == '.' && backslashes % 2 == 0;
}

bool NameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
}

std::size_t skipName(const std::uint8_t* message, std::size_t length, std::size_t position) {
    for (;;) {
        if (position >= length)
            throw BrokenPacket();
        std::uint8_t size = message[position];
        if (size == 0)
            return position + 1;
        if (size >= 64) {
            if (position + 1 >= length)
                throw BrokenPacket();
            return position + 2;
        }
        position += 1 + size;
    }
}

std::string readName(const std::uint8_t* message, std::size_t length, std::size_t position) {
    std::string name;
    int hops = 0;
    std::size_t encodedLength = 1;
    for (;;) {
        if (position >= length)
            throw BrokenPacket();
        std::uint8_t size = message[position];
        if (size == 0)
            return name;
        if ((size & 0xC0) != 0) {
            if (position + 1 >= length)
                throw BrokenPacket();
            std::size_t target = (std::size_t(size & 0x3F) << 8) | message[position + 1];
            // Only backwards, and only so often: a chain can never loop forever.
            if (target >= position || ++hops > MAX_POINTER_HOPS)
                throw BrokenPacket();
            position = target;
            continue;
        }
        if (position + 1 + size > length)
            throw BrokenPacket();
        encodedLength += 1 + size;
        if (encodedLength > MAX_NAME_LENGTH)
            throw BrokenPacket();
        if (!name.empty())
            name += '.';
        for (std::size_t i = 0; i < size; ++i) {
            const char c = static_cast<char>(message[position + 1 + i]);
            if (c == '.' || c == '\\')
                name += '\\';
            name += c;
        }
        position += 1 + size;
    }
}

ResourceRecord::ResourceRecord(const std::uint8_t* message, std::size_t length, std::size_t nameStart, unsigned left)
    : message_(message), length_(length), nameStart_(nameStart), left_(left) {
    if (left_ == 0)
        return;
    fixedStart_ = skipName(message_, length_, nameStart_);
    if (length_ - fixedStart_ < 10 || fixedStart_ > length_)
        throw BrokenPacket();
    if (dataStart() + dataLength() > length_)
        throw BrokenPacket();
}

ResourceRecord ResourceRecord::next() const {
    if (left_ <= 1)
        return ResourceRecord(message_, length_, left_ == 0 ? nameStart_ : end(), 0);
    return ResourceRecord(message_, length_, end(), left_ - 1);
}

std::string ResourceRecord::name() const {
    return readName(message_, length_, nameStart_);
}
std::uint16_t ResourceRecord::type() const {
    return read16(message_ + fixedStart_);
}
std::uint16_t ResourceRecord::dataLength() const {
    return read16(message_ + fixedStart_ + 8);
}

std::string ResourceRecord::ipv4Address() const {
    if (dataLength() != 4)
        throw BrokenPacket();
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, message_ + dataStart(), text, sizeof text);
    return text;
}

std::string ResourceRecord::ipv6Address() const {
    if (dataLength() != 16)
        throw BrokenPacket();
    char text[INET6_ADDRSTRLEN];
    ::inet_ntop(AF_INET6, message_ + dataStart(), text, sizeof text);
    return text;
}

std::string ResourceRecord::ptrName() const {
    return readName(message_, length_, dataStart());
}

std::uint16_t ResourceRecord::srvPort() const {
    if (dataLength() < 7)
        throw BrokenPacket();
    return read16(message_ + dataStart() + 4);
}

std::string ResourceRecord::srvTarget() const {
    if (dataLength() < 7)
        throw BrokenPacket();
    return readName(message_, length_, dataStart() + 6);
}

std::vector<std::string> ResourceRecord::txtStrings() const {
    std::vector<std::string> strings;
    std::size_t position = dataStart();
    const std::size_t stop = end();
    while (position < stop) {
        std::size_t size = message_[position];
        if (position + 1 + size > stop)
            throw BrokenPacket();
        strings.emplace_back(reinterpret_cast<const char*>(message_ + position + 1), size);
        position += 1 + size;
    }
    return strings;
}

IncomingPacket::IncomingPacket(const std::uint8_t* data, std::size_t length) : data_(data), length_(length) {
    if (length_ < 12)
        throw BrokenPacket();
}

std::size_t IncomingPacket::afterQuestions() const {
    std::size_t position = 12;
    for (unsigned i = 0; i < questionCount(); ++i) {
        position = skipName(data_, length_, position);
        if (length_ - position < 4)
            throw BrokenPacket();
        position += 4;
    }
    return position;
}

std::size_t IncomingPacket::skipRecords(std::size_t position, unsigned count) const {
    for (unsigned i = 0; i < count; ++i)
        position = ResourceRecord(data_, length_, position, 1).end();
    return position;
}

ResourceRecord IncomingPacket::answers() const {
    return ResourceRecord(data_, length_, afterQuestions(), answerCount());
}

ResourceRecord IncomingPacket::authorities() const {
    return ResourceRecord(data_, length_, skipRecords(afterQuestions(), answerCount()), authorityCount());
}

ResourceRecord IncomingPacket::additionals() const {
    std::size_t position = skipRecords(skipRecords(afterQuestions(), answerCount()), authorityCount());
    return ResourceRecord(data_, length_, position, additionalCount());
}

} // namespace DNS
} // namespace Utility
} // namespace QRN8
