// Builds DNS messages byte by byte for the mDNS tests, including broken ones.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace DiscoveryTest {

class DnsMessage {
public:
    explicit DnsMessage(bool response = true) : bytes(12, 0) {
        if (response)
            bytes[2] = 0x84;
    }

    // Section counts are set by hand so broken messages can lie about them.
    DnsMessage& counts(unsigned qd, unsigned an, unsigned ns, unsigned ar) {
        put16At(4, qd);
        put16At(6, an);
        put16At(8, ns);
        put16At(10, ar);
        return *this;
    }

    std::size_t size() const { return bytes.size(); }

    // An uncompressed name; returns its offset for later pointers.
    std::size_t name(const std::string& text) {
        std::size_t at = bytes.size();
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t dot = text.find('.', start);
            if (dot == std::string::npos)
                dot = text.size();
            bytes.push_back(static_cast<std::uint8_t>(dot - start));
            bytes.insert(bytes.end(), text.begin() + start, text.begin() + dot);
            start = dot + 1;
        }
        bytes.push_back(0);
        return at;
    }
    void pointer(std::size_t offset) {
        bytes.push_back(static_cast<std::uint8_t>(0xC0 | (offset >> 8)));
        bytes.push_back(static_cast<std::uint8_t>(offset & 0xff));
    }
    void put16(unsigned v) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
    }
    void raw(std::initializer_list<std::uint8_t> data) { bytes.insert(bytes.end(), data); }
    void raw(const std::string& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }

    // TYPE, CLASS (cache flush set, as responders do), TTL, RDLENGTH.
    void fixed(unsigned type, unsigned length) {
        put16(type);
        put16(0x8001);
        raw({0, 0, 0x11, 0x94});
        put16(length);
    }

    void ptr(const std::string& owner, const std::string& target) {
        name(owner);
        std::vector<std::uint8_t> data = encoded(target);
        fixed(12, static_cast<unsigned>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void srv(const std::string& owner, unsigned port, const std::string& target) {
        name(owner);
        std::vector<std::uint8_t> data = encoded(target);
        fixed(33, static_cast<unsigned>(6 + data.size()));
        raw({0, 0, 0, 0});
        put16(port);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void txt(const std::string& owner, const std::vector<std::string>& strings) {
        name(owner);
        std::vector<std::uint8_t> data;
        for (const std::string& s : strings) {
            data.push_back(static_cast<std::uint8_t>(s.size()));
            data.insert(data.end(), s.begin(), s.end());
        }
        fixed(16, static_cast<unsigned>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void a(const std::string& owner, std::initializer_list<std::uint8_t> address) {
        name(owner);
        fixed(1, static_cast<unsigned>(address.size()));
        raw(address);
    }
    void aaaa(const std::string& owner) {
        name(owner);
        fixed(28, 16);
        raw({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    }

    std::vector<std::uint8_t> bytes;

private:
    static std::vector<std::uint8_t> encoded(const std::string& text) {
        DnsMessage scratch(false);
        scratch.bytes.clear();
        scratch.name(text);
        return scratch.bytes;
    }
    void put16At(std::size_t at, unsigned v) {
        bytes[at] = static_cast<std::uint8_t>(v >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(v & 0xff);
    }
};

} // namespace DiscoveryTest
