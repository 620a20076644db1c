#include "NetworkInterfaces.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>

#include "AdapterInfo.h"
#include "Library.h"
#include "NetworkInterfacesDetail.h"
#include "Utility.h"

namespace QRN8 {
namespace Utility {
namespace detail {

const char* const ADAPTER_LIBRARY_NAME = "libiphlpapi.so";

std::string& adapterLibraryOverride() {
    static std::string path;
    return path;
}

std::string adapterLibraryPath() {
    if (!adapterLibraryOverride().empty())
        return adapterLibraryOverride();
    // A full path where possible: a library of the same name planted earlier in
    // the search path is never picked up instead.
    std::string beside = getCurrentSharedLibLocation() + ADAPTER_LIBRARY_NAME;
    struct stat info {};
    if (::stat(beside.c_str(), &info) == 0)
        return beside;
    return ADAPTER_LIBRARY_NAME;
}

std::vector<std::string> enumerateNetworkInterfaceAddresses(const std::string& libraryPath) {
    // One call at a time: every driver's search asks at its start, and one call's load of the library beside another's
    // unload is work done twice, under a lock of the loader that ThreadSanitizer cannot see.
    static std::mutex calls;
    std::lock_guard<std::mutex> guard(calls);
    Library library;
    if (!library.load(libraryPath, false))
        throw std::runtime_error("could not load iphlpapi.dll, system error code =" +
                                 std::to_string(library.getLastError()));
    auto getAdaptersInfo = reinterpret_cast<GetAdaptersInfoFunction>(library.getProcAddress("GetAdaptersInfo"));
    if (getAdaptersInfo == nullptr)
        throw std::runtime_error("GetAdaptersInfo function not found!");

    std::uint32_t size = 0;
    getAdaptersInfo(nullptr, &size);
    if (size == 0)
        throw NoNetworkInterfaces("unknown iphlpapi.dll error!");
    // Records hold pointers, so the buffer is allocated with their alignment.
    std::size_t records = (size + sizeof(IP_ADAPTER_INFO) - 1) / sizeof(IP_ADAPTER_INFO);
    std::unique_ptr<IP_ADAPTER_INFO[]> buffer(new IP_ADAPTER_INFO[records]);
    std::memset(static_cast<void*>(buffer.get()), 0, records * sizeof(IP_ADAPTER_INFO));
    if (getAdaptersInfo(buffer.get(), &size) != 0 || size == 0)
        throw std::runtime_error("unknown iphlpapi.dll error!");

    std::vector<std::string> addresses;
    for (const IP_ADAPTER_INFO* adapter = buffer.get(); adapter != nullptr; adapter = adapter->Next)
        for (const IP_ADDR_STRING* entry = &adapter->IpAddressList; entry != nullptr; entry = entry->Next) {
            std::string text(entry->IpAddress, strnlen(entry->IpAddress, sizeof entry->IpAddress));
            if (text != "0.0.0.0")
                addresses.push_back(text);
        }
    return addresses;
}

} // namespace detail

std::vector<std::string> enumerateNetworkInterfaceAddresses() {
    return detail::enumerateNetworkInterfaceAddresses(detail::adapterLibraryPath());
}

} // namespace Utility
} // namespace QRN8
