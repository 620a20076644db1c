#include "Library.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "TestPaths.h"

namespace {

typedef const char* (*NameFunction)();

bool isLoaded(const char* path) {
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        ::dlclose(handle);
    return handle != nullptr;
}

std::string moduleName(const QRN8::Library& library) {
    auto name = reinterpret_cast<NameFunction>(library.getProcAddress("orlanTestModuleName"));
    return name ? name() : "";
}

TEST(Library, FreshWrapperHasNothingLoadedAndNoError) {
    QRN8::Library library;
    EXPECT_FALSE(library);
    EXPECT_EQ(library.getLastError(), 0);
    EXPECT_EQ(library.getLastErrorMessage(), "");
    EXPECT_FALSE(library.isPersistent());
    EXPECT_EQ(library.getProcAddress("orlanTestModuleName"), nullptr);
}

TEST(Library, MissingFileReportsNotFoundWithTheLoaderText) {
    QRN8::Library library;
    EXPECT_FALSE(library.load(std::string("/nonexistent/libmissing.so")));
    EXPECT_FALSE(library);
    EXPECT_EQ(library.getLastError(), ENOENT);
    std::string message = library.getLastErrorMessage();
    EXPECT_EQ(message.rfind("error 2: ", 0), 0u) << message;
    EXPECT_NE(message.find("/nonexistent/libmissing.so: cannot open shared object file"), std::string::npos) << message;
}

TEST(Library, FileThatIsNoModuleIsRefused) {
    std::string path = ::testing::TempDir() + "orlan-not-a-module.so";
    std::ofstream(path) << "no module here\n";
    QRN8::Library library;
    EXPECT_FALSE(library.load(path));
    EXPECT_EQ(library.getLastError(), ENOEXEC);
    EXPECT_EQ(library.getLastErrorMessage().rfind("error 8: " + path + ": ", 0), 0u) << library.getLastErrorMessage();
    std::remove(path.c_str());
}

TEST(Library, ResolvesExportsByNameAndNullForOthers) {
    QRN8::Library library;
    ASSERT_TRUE(library.load(std::string(TestPaths::testModuleA()))) << library.getLastErrorMessage();
    EXPECT_TRUE(library);
    EXPECT_EQ(library.getLastError(), 0);
    EXPECT_EQ(moduleName(library), "a");
    EXPECT_EQ(library.getProcAddress("noSuchExport"), nullptr);
    EXPECT_EQ(library.getLastError(), 0);
}

TEST(Library, SecondLoadFreesTheFirstModule) {
    QRN8::Library library;
    ASSERT_TRUE(library.load(std::string(TestPaths::testModuleA())));
    ASSERT_TRUE(library.load(std::string(TestPaths::testModuleB())));
    EXPECT_FALSE(isLoaded(TestPaths::testModuleA()));
    EXPECT_EQ(moduleName(library), "b");
    // A failed load still frees what was loaded before.
    EXPECT_FALSE(library.load(std::string("/nonexistent/libother.so")));
    EXPECT_FALSE(isLoaded(TestPaths::testModuleB()));
    EXPECT_FALSE(library);
}

TEST(Library, UnloadFreesTheModuleAndSucceedsWithNothingLoaded) {
    QRN8::Library library;
    EXPECT_TRUE(library.unload());
    ASSERT_TRUE(library.load(std::string(TestPaths::testModuleA())));
    EXPECT_TRUE(library.unload());
    EXPECT_FALSE(library);
    EXPECT_FALSE(isLoaded(TestPaths::testModuleA()));
    {
        QRN8::Library scoped;
        ASSERT_TRUE(scoped.load(std::string(TestPaths::testModuleB())));
    }
    EXPECT_FALSE(isLoaded(TestPaths::testModuleB()));
}

TEST(Library, PersistentModuleStaysLoadedForGood) {
    {
        QRN8::Library library;
        library.setPersistent(true);
        ASSERT_TRUE(library.load(std::string(TestPaths::testModuleA())));
        EXPECT_FALSE(library.unload());
        EXPECT_TRUE(library);
        // A new load forgets the persistent module instead of freeing it.
        ASSERT_TRUE(library.load(std::string(TestPaths::testModuleB())));
        EXPECT_TRUE(isLoaded(TestPaths::testModuleA()));
    }
    EXPECT_TRUE(isLoaded(TestPaths::testModuleA()));
    EXPECT_TRUE(isLoaded(TestPaths::testModuleB()));
}

TEST(Library, WidePathIsOpenedByItsUtf8Name) {
    std::string narrow(TestPaths::testModuleA());
    QRN8::Library library;
    ASSERT_TRUE(library.load(std::wstring(narrow.begin(), narrow.end())));
    EXPECT_EQ(moduleName(library), "a");

    EXPECT_FALSE(library.load(std::wstring(L"/nonexistent/caf\u00e9.so")));
    EXPECT_EQ(library.getLastError(), ENOENT);
    EXPECT_NE(library.getLastErrorMessage().find("/nonexistent/caf\xc3\xa9.so"), std::string::npos);

    std::wstring broken = L"/tmp/x";
    broken += static_cast<wchar_t>(0xD800);
    EXPECT_FALSE(library.load(broken));
    EXPECT_EQ(library.getLastError(), EILSEQ);
}

} // namespace
