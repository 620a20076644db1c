#include "NetworkInterfaces.h"

#include <dlfcn.h>
#include <stdexcept>

#include <gtest/gtest.h>

#include "NetworkNamespace.h"
#include "TestPaths.h"
#include "core/NetworkInterfacesDetail.h"

namespace {

using QRN8::Utility::enumerateNetworkInterfaceAddresses;
using Addresses = std::vector<std::string>;

std::string failureOf(const std::string& library) {
    try {
        QRN8::Utility::detail::enumerateNetworkInterfaceAddresses(library);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

bool isLoaded(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        ::dlclose(handle);
    return handle != nullptr;
}

TEST(EnumerateNetworkInterfaceAddresses, ListsAdaptersInOrderSkippingEmptyOnesAndKeepingDuplicates) {
    EXPECT_EQ(QRN8::Utility::detail::enumerateNetworkInterfaceAddresses(TestPaths::fakeAdapters_list()),
              (Addresses{"192.168.1.10", "10.0.0.5", "172.16.0.2", "172.16.0.2"}));
    EXPECT_FALSE(isLoaded(TestPaths::fakeAdapters_list()));
}

TEST(EnumerateNetworkInterfaceAddresses, ReportsEachWayTheListCannotBeRead) {
    struct Case {
        std::string library;
        std::string message;
    } cases[] = {
        {"/nonexistent/libiphlpapi.so", "could not load iphlpapi.dll, system error code =2"},
        {TestPaths::testModuleA(), "GetAdaptersInfo function not found!"},
        {TestPaths::fakeAdapters_nodata(), "unknown iphlpapi.dll error!"},
        {TestPaths::fakeAdapters_failing(), "unknown iphlpapi.dll error!"},
        {TestPaths::fakeAdapters_emptied(), "unknown iphlpapi.dll error!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(c.library), c.message) << c.library;
        EXPECT_FALSE(isLoaded(c.library)) << c.library;
    }
}

TEST(EnumerateNetworkInterfaceAddresses, ReadsTheInterfacesOfTheCallersNamespace) {
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& pc = lab.addNamespace();
    OrlanTest::NetNamespace& devices = lab.addNamespace();
    lab.addVeth(&pc, "192.0.2.1/24", &devices, "192.0.2.2/24", "first", "first");
    pc.addAddress("first", "198.51.100.1/24");
    lab.addVeth(&pc, "", &devices, "", "bare", "bare");
    lab.addVeth(&pc, "203.0.113.1/24", &devices, "203.0.113.2/24", "third", "third");
    // The same address on a second adapter is listed again.
    lab.addVeth(&pc, "192.0.2.1/24", &devices, "", "fourth", "fourth");

    EXPECT_EQ(pc.run([] { return enumerateNetworkInterfaceAddresses(); }),
              (Addresses{"192.0.2.1", "198.51.100.1", "203.0.113.1", "192.0.2.1"}));
    EXPECT_FALSE(isLoaded(QRN8::Utility::detail::adapterLibraryPath()));
}

// Only a list the system reports empty is the platform's fact; the other faults stay faults.
bool listsNoInterfaces(const std::string& library) {
    try {
        QRN8::Utility::detail::enumerateNetworkInterfaceAddresses(library);
    } catch (const QRN8::Utility::NoNetworkInterfaces&) {
        return true;
    } catch (const std::runtime_error&) {
    }
    return false;
}

TEST(EnumerateNetworkInterfaceAddresses, FailsWhenThereIsNoAdapterBesideLoopback) {
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& alone = lab.addNamespace();
    EXPECT_EQ(alone.run([] { return failureOf(QRN8::Utility::detail::adapterLibraryPath()); }),
              "unknown iphlpapi.dll error!");
    EXPECT_TRUE(alone.run([] { return listsNoInterfaces(QRN8::Utility::detail::adapterLibraryPath()); }));
    EXPECT_TRUE(listsNoInterfaces(TestPaths::fakeAdapters_nodata()));
    for (const std::string& other :
         std::vector<std::string>{"/nonexistent/libiphlpapi.so", TestPaths::testModuleA(),
                                  TestPaths::fakeAdapters_failing(), TestPaths::fakeAdapters_emptied()})
        EXPECT_FALSE(listsNoInterfaces(other)) << other;
}

} // namespace
