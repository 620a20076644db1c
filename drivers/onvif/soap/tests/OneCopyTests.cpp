// Two plug-ins loaded into one process share one copy of the generated code: the runtime takes its callbacks from
// the first loaded object exporting them, so a second generation would be silently ignored or mixed in.
#include "soapH.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace {

using Probe = const void* (*)();

struct Module {
    void* handle;
    explicit Module(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module() {
        if (handle)
            dlclose(handle);
    }
    const void* call(const char* name) const {
        auto fn = reinterpret_cast<Probe>(dlsym(handle, name));
        return fn ? fn() : nullptr;
    }
};

std::string objectOf(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) && info.dli_fname ? info.dli_fname : "";
}

TEST(OnvifSoapOneCopy, BothPluginsReachTheSharedGeneration) {
    Module a(STAND_IN_A), b(STAND_IN_B);
    ASSERT_NE(a.handle, nullptr) << dlerror();
    ASSERT_NE(b.handle, nullptr) << dlerror();
    for (const char* probe : {"standInGetElement", "standInNamespaces", "standInDeserializer"}) {
        SCOPED_TRACE(probe);
        const void* fromA = a.call(probe);
        ASSERT_NE(fromA, nullptr);
        EXPECT_EQ(fromA, b.call(probe));
        EXPECT_NE(objectOf(fromA).find("libonvif_soap.so"), std::string::npos) << objectOf(fromA);
    }
    EXPECT_EQ(a.call("standInGetElement"), reinterpret_cast<const void*>(&soap_getelement));
}

} // namespace
