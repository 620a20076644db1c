#include "AdapterInfo.h"

#include <cstring>
#include <net/if.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetworkNamespace.h"

namespace {

struct Entry {
    std::string adapter;
    std::string address;
    std::string mask;
    bool operator==(const Entry& o) const { return adapter == o.adapter && address == o.address && mask == o.mask; }
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << e.adapter << "=" << e.address << "/" << e.mask;
}

// Every address entry the call gives, read the way a caller walks the chain.
std::vector<Entry> readEntries(std::uint32_t* status = nullptr) {
    std::uint32_t size = 0;
    std::uint32_t first = GetAdaptersInfo(nullptr, &size);
    if (status)
        *status = first;
    if (size == 0)
        return {};
    std::vector<IP_ADAPTER_INFO> buffer(size / sizeof(IP_ADAPTER_INFO) + 1);
    EXPECT_EQ(GetAdaptersInfo(buffer.data(), &size), 0u);
    std::vector<Entry> entries;
    for (const IP_ADAPTER_INFO* a = buffer.data(); a; a = a->Next) {
        EXPECT_EQ(a->Index, ::if_nametoindex(a->AdapterName)) << a->AdapterName;
        for (const IP_ADDR_STRING* e = &a->IpAddressList; e; e = e->Next) {
            EXPECT_EQ(e->Context, a->Index);
            entries.push_back({a->AdapterName, e->IpAddress, e->IpMask});
        }
    }
    return entries;
}

TEST(GetAdaptersInfo, AsksForRoomWithANullOrSmallBuffer) {
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& ns = lab.addNamespace();
    lab.addVeth(&ns, "192.0.2.1/24", nullptr, "");
    ns.run([] {
        std::uint32_t size = 0;
        EXPECT_EQ(GetAdaptersInfo(nullptr, &size), OrlanIpHlp::ERROR_BUFFER_OVERFLOW_STATUS);
        EXPECT_EQ(size, sizeof(IP_ADAPTER_INFO));
        IP_ADAPTER_INFO one;
        std::uint32_t small = sizeof one - 1;
        EXPECT_EQ(GetAdaptersInfo(&one, &small), OrlanIpHlp::ERROR_BUFFER_OVERFLOW_STATUS);
        EXPECT_EQ(small, sizeof one);
        EXPECT_EQ(GetAdaptersInfo(&one, nullptr), OrlanIpHlp::ERROR_INVALID_PARAMETER_STATUS);
        EXPECT_EQ(GetAdaptersInfo(&one, &size), 0u);
        EXPECT_EQ(one.Next, nullptr);
        EXPECT_EQ(one.Type, OrlanIpHlp::ADAPTER_TYPE_ETHERNET);
        EXPECT_EQ(one.AddressLength, 6u);
        EXPECT_STREQ(one.IpAddressList.IpAddress, "192.0.2.1");
        EXPECT_STREQ(one.IpAddressList.IpMask, "255.255.255.0");
    });
}

TEST(GetAdaptersInfo, ListsUpInterfacesInKernelOrderWithoutLoopback) {
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& ns = lab.addNamespace();
    OrlanTest::NetNamespace& peer = lab.addNamespace();
    lab.addVeth(&ns, "198.51.100.1/25", &peer, "198.51.100.2/25", "zeta", "zeta");
    ns.addAddress("zeta", "192.0.2.9/24");
    ns.checkExec({"ip", "address", "add", "203.0.113.1/24", "dev", "zeta", "label", "zeta:1"});
    lab.addVeth(&ns, "", &peer, "", "alpha", "alpha");
    lab.addVeth(&ns, "203.0.113.5/24", &peer, "", "gone", "gone");
    ns.checkExec({"ip", "link", "set", "gone", "down"});
    lab.addVeth(&ns, "192.0.2.77/24", &peer, "", "unplugged", "unplugged");
    peer.checkExec({"ip", "link", "set", "unplugged", "down"});

    std::vector<Entry> expected = {
        {"zeta", "198.51.100.1", "255.255.255.128"},
        {"zeta", "192.0.2.9", "255.255.255.0"},
        {"zeta", "203.0.113.1", "255.255.255.0"},
        // No address, or no carrier: the adapter is shown without one.
        {"alpha", "0.0.0.0", "0.0.0.0"},
        {"unplugged", "0.0.0.0", "0.0.0.0"},
    };
    EXPECT_EQ(ns.run([] { return readEntries(); }), expected);
}

TEST(GetAdaptersInfo, NoAdapterLeavesTheSizeAlone) {
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& ns = lab.addNamespace();
    ns.run([] {
        std::uint32_t size = 0;
        EXPECT_EQ(GetAdaptersInfo(nullptr, &size), OrlanIpHlp::ERROR_NO_DATA_STATUS);
        EXPECT_EQ(size, 0u);
    });
}

} // namespace
