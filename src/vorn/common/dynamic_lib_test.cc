// Tests of DynamicLib: system search, absolute paths, readable errors and refused names.

#include "vorn/common/dynamic_lib.h"

#include <dlfcn.h>

#include <cmath>
#include <string>

#include "gtest/gtest.h"

namespace vorn {
namespace {

using CosFunction = double (*)(double);

TEST(DynamicLibTest, LoadsBySystemSearchAndFindsSymbols) {
    DynamicLib lib;
    std::string error;
    ASSERT_TRUE(lib.Open("libm.so.6", &error)) << error;
    EXPECT_TRUE(lib.Valid());

    auto cos = reinterpret_cast<CosFunction>(lib.GetProc("cos", &error));
    ASSERT_NE(cos, nullptr) << error;
    EXPECT_EQ(cos(0.5), std::cos(0.5));

    EXPECT_EQ(lib.GetProc("vorn_no_such_symbol", &error), nullptr);
    EXPECT_NE(error.find("vorn_no_such_symbol"), std::string::npos) << error;

    lib.Close();
    EXPECT_FALSE(lib.Valid());
    lib.Close();
    EXPECT_EQ(lib.GetProc("cos", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(DynamicLibTest, LoadsByAbsolutePath) {
    DynamicLib by_name;
    ASSERT_TRUE(by_name.Open("libm.so.6"));
    Dl_info info;
    ASSERT_NE(dladdr(by_name.GetProc("cos"), &info), 0);
    std::string path = info.dli_fname;
    ASSERT_EQ(path.front(), '/') << path;

    DynamicLib by_path;
    std::string error;
    EXPECT_TRUE(by_path.Open(path, &error)) << error;
    EXPECT_EQ(by_path.GetProc("cos"), by_name.GetProc("cos"));
}

TEST(DynamicLibTest, MissingLibraryGivesAReadableError) {
    DynamicLib lib;
    std::string error;
    EXPECT_FALSE(lib.Open("libvorn_missing_library.so", &error));
    EXPECT_FALSE(lib.Valid());
    EXPECT_NE(error.find("libvorn_missing_library.so"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // Without an error text the failure is still reported.
    EXPECT_FALSE(lib.Open("libvorn_missing_library.so"));
}

TEST(DynamicLibTest, NamesResolvedFromTheCurrentDirectoryAreRefused) {
    const char* names[] = {"", "./libm.so.6", "lib/libm.so.6", "../libm.so.6", "x/../libm.so.6"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        DynamicLib lib;
        std::string error;
        EXPECT_FALSE(lib.Open(name, &error));
        EXPECT_FALSE(lib.Valid());
        EXPECT_FALSE(error.empty());
    }
}

TEST(DynamicLibTest, MoveConstructionAndAssignment) {
    DynamicLib source;
    ASSERT_TRUE(source.Open("libm.so.6"));
    DynamicLib target(std::move(source));
    EXPECT_TRUE(target.Valid());
    EXPECT_FALSE(source.Valid());

    // Assigning into a closed library leaves the source closed.
    DynamicLib closed;
    closed = std::move(target);
    EXPECT_TRUE(closed.Valid());
    EXPECT_FALSE(target.Valid());

    // Assigning into an open library exchanges the two.
    DynamicLib other;
    ASSERT_TRUE(other.Open("libc.so.6"));
    void* libc_getpid = other.GetProc("getpid");
    closed = std::move(other);
    EXPECT_TRUE(other.Valid());
    EXPECT_NE(other.GetProc("cos"), nullptr);
    EXPECT_EQ(closed.GetProc("getpid"), libc_getpid);
}

int InProcessAnswer() {
    return 42;
}

TEST(DynamicLibTest, InProcessLibrariesStandInForTheLoader) {
    DynamicLib::RegisterInProcessLibrary("vorn_in_process.dll", [](const std::string& symbol) {
        return symbol == "Answer" ? reinterpret_cast<void*>(&InProcessAnswer) : nullptr;
    });
    DynamicLib lib;
    std::string error;
    ASSERT_TRUE(lib.Open("vorn_in_process.dll", &error)) << error;
    EXPECT_TRUE(lib.Valid());
    auto answer = reinterpret_cast<int (*)()>(lib.GetProc("Answer", &error));
    ASSERT_NE(answer, nullptr) << error;
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib.GetProc("Question", &error), nullptr);
    EXPECT_EQ(error, "\"Question\" is not exported by \"vorn_in_process.dll\".");

    // Names match exactly; other names still go to the loader.
    DynamicLib other;
    EXPECT_FALSE(other.Open("VORN_IN_PROCESS.DLL", &error));
    EXPECT_TRUE(other.Open("libm.so.6", &error)) << error;

    // A library opened before the registration ends keeps working; later opens fail.
    DynamicLib::UnregisterInProcessLibrary("vorn_in_process.dll");
    EXPECT_NE(lib.GetProc("Answer"), nullptr);
    DynamicLib after;
    EXPECT_FALSE(after.Open("vorn_in_process.dll", &error));
    EXPECT_FALSE(after.Valid());

    DynamicLib moved(std::move(lib));
    EXPECT_TRUE(moved.Valid());
    EXPECT_FALSE(lib.Valid());
    moved.Close();
    EXPECT_FALSE(moved.Valid());
    EXPECT_EQ(moved.GetProc("Answer"), nullptr);
}

}  // namespace
}  // namespace vorn
