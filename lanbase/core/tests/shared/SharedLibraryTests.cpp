#include <climits>
#include <cstdlib>
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "NetworkInterfaces.h"
#include "NetworkNamespace.h"
#include "TestPaths.h"
#include "Utility.h"

namespace {

std::string realFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    return ::realpath(folder.c_str(), resolved) ? std::string(resolved) + "/" : folder;
}

TEST(SharedLanbase, LocationIsTheFolderOfLiblanbase) {
    EXPECT_EQ(QRN8::Utility::getCurrentSharedLibLocation(), realFolder(TestPaths::lanbaseFolder()));
}

TEST(SharedLanbase, EnumeratesThroughTheAdapterLibraryBesideIt) {
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& pc = lab.addNamespace();
    lab.addVeth(&pc, "198.51.100.10/24", nullptr, "");
    EXPECT_EQ(pc.run([] { return QRN8::Utility::enumerateNetworkInterfaceAddresses(); }),
              std::vector<std::string>{"198.51.100.10"});
    std::string beside = QRN8::Utility::getCurrentSharedLibLocation() + "libiphlpapi.so";
    EXPECT_EQ(::dlopen(beside.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

} // namespace
