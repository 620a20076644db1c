#include <gtest/gtest.h>

#include <functional>

#include "DnsMessage.h"
#include "InputSweeps.h"
#include "discovery/DnsPacket.h"

using namespace QRN8::Utility::DNS;
using DiscoveryTest::DnsMessage;

namespace {

// Walks every record of every section and reads what the browser would read.
void readAll(const DnsMessage& m) {
    IncomingPacket packet(m.bytes.data(), m.bytes.size());
    for (auto section : {packet.answers(), packet.authorities(), packet.additionals()})
        for (ResourceRecord r = section; !r.atEnd(); r = r.next()) {
            r.name();
            switch (r.type()) {
            case TYPE_A:
                r.ipv4Address();
                break;
            case TYPE_AAAA:
                r.ipv6Address();
                break;
            case TYPE_PTR:
                r.ptrName();
                break;
            case TYPE_SRV:
                r.srvPort();
                r.srvTarget();
                break;
            case TYPE_TXT:
                r.txtStrings();
                break;
            }
        }
}

} // namespace

TEST(DnsPacket, QuestionIsEncodedWithoutCompression) {
    OutgoingPacket packet;
    packet.addQuestion("_http._tcp.local", TYPE_PTR);
    const std::vector<std::uint8_t> expected = {0,   0,   0,   0,   0,   1,   0, 0,   0,   0,   0,   0,
                                                5,   '_', 'h', 't', 't', 'p', 4, '_', 't', 'c', 'p', 5,
                                                'l', 'o', 'c', 'a', 'l', 0,   0, 12,  0,   1};
    EXPECT_EQ(packet.data(), expected);
    packet.addQuestion("h.local", TYPE_A, true);
    EXPECT_EQ(packet.data()[5], 2);
    EXPECT_EQ(packet.data()[packet.data().size() - 2], 0x80);
    EXPECT_THROW(packet.addQuestion(std::string(64, 'x') + ".local", TYPE_A), std::invalid_argument);
}

TEST(DnsPacket, ReadsCompressedNamesAndRecordData) {
    DnsMessage m;
    m.counts(1, 2, 0, 1);
    std::size_t question = m.name("_http._tcp.local");
    m.put16(12);
    m.put16(1);
    m.pointer(question); // PTR answer owned by the question's name
    m.fixed(TYPE_PTR, 6);
    m.raw({3, 'C', 'a', 'm'});
    m.pointer(question);
    m.srv("Cam._http._tcp.local", 8080, "host.local");
    m.txt("Cam._http._tcp.local", {"a=1", ""});

    IncomingPacket packet(m.bytes.data(), m.bytes.size());
    EXPECT_TRUE(packet.isResponse());
    ResourceRecord ptr = packet.answers();
    EXPECT_EQ(ptr.name(), "_http._tcp.local");
    EXPECT_EQ(ptr.ptrName(), "Cam._http._tcp.local");
    ResourceRecord srv = ptr.next();
    EXPECT_EQ(srv.srvPort(), 8080);
    EXPECT_EQ(srv.srvTarget(), "host.local");
    EXPECT_TRUE(srv.next().atEnd());
    EXPECT_EQ(packet.additionals().txtStrings(), (std::vector<std::string>{"a=1", ""}));

    // Every truncation of the packet is a broken packet, never a read past its end.
    readAll(m);
    OrlanTest::forEachPrefix(std::string(m.bytes.begin(), m.bytes.end()), [](const std::string& prefix) {
        DnsMessage truncated;
        truncated.bytes.assign(prefix.begin(), prefix.end());
        EXPECT_THROW(readAll(truncated), BrokenPacket) << "length " << prefix.size();
    });
}

TEST(DnsPacket, NamesCompareWithoutCase) {
    EXPECT_TRUE(sameName("Cam._HTTP._tcp.LOCAL", "cam._http._tcp.local"));
    EXPECT_FALSE(sameName("cam1.local", "cam.local"));
    EXPECT_TRUE(nameEndsWith("Cam._http._TCP.local", "_http._tcp.local"));
    EXPECT_TRUE(nameEndsWith("_http._tcp.local", "_http._tcp.local"));
    EXPECT_FALSE(nameEndsWith("x_http._tcp.local", "_http._tcp.local"));
    EXPECT_FALSE(NameLess()("A", "a"));
    EXPECT_FALSE(NameLess()("a", "A"));
}

TEST(DnsPacket, StructuralFaultsAreBrokenPackets) {
    struct Case {
        const char* what;
        std::function<DnsMessage()> build;
    };
    const Case cases[] = {
        {"header shorter than 12 bytes",
         [] {
             DnsMessage m;
             m.bytes.resize(11);
             return m;
         }},
        {"SRV with RDLENGTH 6",
         [] {
             DnsMessage m;
             m.counts(0, 1, 0, 0);
             m.name("Cam._http._tcp.local");
             m.fixed(TYPE_SRV, 6);
             m.raw({0, 0, 0, 0, 0x1f, 0x90});
             return m;
         }},
        {"A with RDLENGTH 5",
         [] {
             DnsMessage m;
             m.counts(0, 1, 0, 0);
             m.name("host.local");
             m.fixed(TYPE_A, 5);
             m.raw({192, 0, 2, 2, 0});
             return m;
         }},
        {"AAAA with RDLENGTH 4",
         [] {
             DnsMessage m;
             m.counts(0, 1, 0, 0);
             m.name("host.local");
             m.fixed(TYPE_AAAA, 4);
             m.raw({1, 2, 3, 4});
             return m;
         }},
        {"pointer beyond the received bytes",
         [] {
             DnsMessage m;
             m.counts(0, 1, 0, 0);
             m.pointer(0x3ff);
             m.fixed(TYPE_A, 4);
             m.raw({192, 0, 2, 2});
             return m;
         }},
        {"pointer pointing forwards",
         [] {
             DnsMessage m;
             m.counts(0, 1, 0, 0);
             m.pointer(14);
             m.fixed(TYPE_A, 4);
             m.raw({192, 0, 2, 2});
             return m;
         }},
        {"pointer to itself",
         [] {
             DnsMessage m;
             m.counts(0, 1, 0, 0);
             m.pointer(12);
             m.fixed(TYPE_A, 4);
             m.raw({192, 0, 2, 2});
             return m;
         }},
        {"backward pointers that loop",
         [] {
             // "a" at 12 continues with a pointer back to 12: every hop is
             // backwards, the chain never ends.
             DnsMessage m;
             m.counts(0, 1, 0, 0);
             m.raw({1, 'a'});
             m.pointer(12);
             m.fixed(TYPE_A, 4);
             m.raw({192, 0, 2, 2});
             return m;
         }},
        {"label running past the end",
         [] {
             DnsMessage m;
             m.counts(0, 1, 0, 0);
             m.raw({9, 'a', 'b'});
             return m;
         }},
        {"record data beyond the end",
         [] {
             DnsMessage m;
             m.counts(0, 1, 0, 0);
             m.name("host.local");
             m.fixed(TYPE_A, 8);
             m.raw({192, 0, 2, 2});
             return m;
         }},
        {"question without its type and class",
         [] {
             DnsMessage m;
             m.counts(1, 0, 0, 0);
             m.name("_http._tcp.local");
             m.raw({0, 12});
             return m;
         }},
        {"more answers counted than present",
         [] {
             DnsMessage m;
             m.counts(0, 2, 0, 0);
             m.a("host.local", {192, 0, 2, 2});
             return m;
         }},
        {"TXT string running past its record",
         [] {
             DnsMessage m;
             m.counts(0, 1, 0, 0);
             m.name("Cam._http._tcp.local");
             m.fixed(TYPE_TXT, 3);
             m.raw({5, 'a', '='});
             m.raw({'b', 'c', 'd'}); // bytes of the message, not of the record
             return m;
         }},
    };
    for (const Case& c : cases)
        EXPECT_THROW(readAll(c.build()), BrokenPacket) << c.what;

    try {
        throw BrokenPacket();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Broken DNS packet");
    }
}

TEST(DnsPacket, PointerChainsUpToTheHopLimitAreRead) {
    // A chain of "x" labels, each followed by a pointer back to the one before.
    auto chain = [](int hops, std::size_t& start) {
        DnsMessage m;
        std::size_t previous = m.name("local");
        for (int i = 0; i < hops - 1; ++i) {
            std::size_t at = m.size();
            m.raw({1, 'x'});
            m.pointer(previous);
            previous = at;
        }
        start = m.size();
        m.pointer(previous);
        return m;
    };
    std::size_t start = 0;
    DnsMessage allowed = chain(MAX_POINTER_HOPS, start);
    std::string expected;
    for (int i = 0; i < MAX_POINTER_HOPS - 1; ++i)
        expected += "x.";
    EXPECT_EQ(readName(allowed.bytes.data(), allowed.bytes.size(), start), expected + "local");
    DnsMessage tooLong = chain(MAX_POINTER_HOPS + 1, start);
    EXPECT_THROW(readName(tooLong.bytes.data(), tooLong.bytes.size(), start), BrokenPacket);
}
