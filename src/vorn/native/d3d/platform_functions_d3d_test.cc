// Tests of the loading of DXGI and the HLSL compilers, on the stand-in's libraries.

#include "vorn/native/d3d/platform_functions_d3d.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native::d3d {
namespace {

namespace standin = vorn::platform::d3d_standin;

// Checks how the libraries are loaded and how the SDK folder is chosen. The loading tests set up a
// CheckedRuntime before their PlatformFunctions, hide a library or an entry point where the case
// asks for it, then load and look at the pointers, the error or HasDxcLibraries. Hiding a DXGI or
// FXC piece must fail the load, while hiding a DXC piece must leave it successful with DXC absent.
// The folder choice is tested on literal lists, with no runtime.
TEST(PlatformFunctionsD3DTest, LoadsEveryLibraryAndEntryPoint) {
    standin::CheckedRuntime runtime;
    PlatformFunctions functions;
    ASSERT_TRUE(functions.LoadFunctions().IsSuccess());
    EXPECT_NE(functions.DXGIGetDebugInterface1, nullptr);
    EXPECT_NE(functions.CreateDXGIFactory2, nullptr);
    EXPECT_NE(functions.DxcCreateInstance, nullptr);
    EXPECT_NE(functions.D3DCompile, nullptr);
    EXPECT_NE(functions.D3DDisassemble, nullptr);
    EXPECT_TRUE(functions.HasDxcLibraries());
}

// One piece to hide and the error its absence must give: message_part is searched for within the
// message, and failing_step is the private loader that reports it.
struct MissingCase {
    const char* library;
    const char* entry_point;  // null: the whole library is missing
    const char* message_part;
    const char* failing_step;
};

TEST(PlatformFunctionsD3DTest, MissingRequiredPiecesFailTheLoad) {
    const MissingCase cases[] = {
        {"dxgi.dll", nullptr, "dxgi.dll", "LoadDXGI"},
        {"dxgi.dll", "DXGIGetDebugInterface1",
         "\"DXGIGetDebugInterface1\" is not exported by \"dxgi.dll\".", "LoadDXGI"},
        {"dxgi.dll", "CreateDXGIFactory2",
         "\"CreateDXGIFactory2\" is not exported by \"dxgi.dll\".", "LoadDXGI"},
        {"d3dcompiler_47.dll", nullptr, "d3dcompiler_47.dll", "LoadFXCompiler"},
        {"d3dcompiler_47.dll", "D3DCompile",
         "\"D3DCompile\" is not exported by \"d3dcompiler_47.dll\".", "LoadFXCompiler"},
        {"d3dcompiler_47.dll", "D3DDisassemble",
         "\"D3DDisassemble\" is not exported by \"d3dcompiler_47.dll\".", "LoadFXCompiler"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.message_part);
        // Declared before `functions` and so destroyed after it: the libraries are closed while
        // the runtime still exists.
        standin::CheckedRuntime runtime;
        if (c.entry_point == nullptr) {
            runtime->SetLibraryAbsent(c.library, true);
        } else {
            runtime->SetEntryPointAbsent(c.library, c.entry_point, true);
        }
        PlatformFunctions functions;
        MaybeError result = functions.LoadFunctions();
        ASSERT_TRUE(result.IsError());
        std::unique_ptr<ErrorData> error = result.TakeError();
        EXPECT_EQ(error->GetType(), InternalErrorType::Internal);
        EXPECT_NE(error->GetMessage().find(c.message_part), std::string::npos)
            << error->GetMessage();
        // The innermost frame comes first: the loader that made the error, then LoadFunctions,
        // which passed it on through VORN_TRY.
        ASSERT_EQ(error->GetBacktrace().size(), 2u);
        EXPECT_STREQ(error->GetBacktrace()[0].function, c.failing_step);
        EXPECT_STREQ(error->GetBacktrace()[1].function, "LoadFunctions");
    }
}

TEST(PlatformFunctionsD3DTest, DxcIsAbsentAsAWholeUnlessComplete) {
    struct Case {
        const char* library;
        const char* entry_point;
    };
    // These stop LoadDxc at three points: before dxcompiler.dll is tried, when it fails to open,
    // and after both have opened but the entry point is not found. In the last two, dxil.dll is
    // open and has to be closed again.
    const Case cases[] = {
        {"dxil.dll", nullptr},
        {"dxcompiler.dll", nullptr},
        {"dxcompiler.dll", "DxcCreateInstance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        standin::CheckedRuntime runtime;
        if (c.entry_point == nullptr) {
            runtime->SetLibraryAbsent(c.library, true);
        } else {
            runtime->SetEntryPointAbsent(c.library, c.entry_point, true);
        }
        PlatformFunctions functions;
        // The load must still succeed, since DXC is optional; FXC is loaded after it.
        ASSERT_TRUE(functions.LoadFunctions().IsSuccess());
        EXPECT_FALSE(functions.HasDxcLibraries());
        EXPECT_EQ(functions.DxcCreateInstance, nullptr);
    }
}

TEST(PlatformFunctionsD3DTest, DxcComesFromTheSearchPathBeforeTheSdkFolder) {
    const std::string sdk = "C:\\Program Files (x86)\\Windows Kits\\10\\bin\\10.0.22621.0\\x64\\";
    for (bool on_search_path : {true, false}) {
        SCOPED_TRACE(on_search_path);
        standin::CheckedRuntime runtime;
        bool sdk_copy_used = false;
        DynamicLib::RegisterInProcessLibrary(sdk + "dxcompiler.dll", [&](const std::string& name) {
            sdk_copy_used = true;
            return standin::Runtime::Get().LookUp("dxcompiler.dll", name);
        });
        if (!on_search_path) {
            runtime->SetLibraryAbsent("dxcompiler.dll", true);
        }
        PlatformFunctions functions;
        // LoadDxc is called directly with a fixed folder, so the outcome does not depend on which
        // SDKs the machine has.
        functions.LoadDxc(sdk);
        EXPECT_TRUE(functions.HasDxcLibraries());
        EXPECT_EQ(sdk_copy_used, !on_search_path);
        DynamicLib::UnregisterInProcessLibrary(sdk + "dxcompiler.dll");
    }
}

TEST(PlatformFunctionsD3DTest, NewestSdkFolderIsChosen) {
    const std::string base = "C:\\Program Files (x86)\\Windows Kits\\10\\bin\\";
    struct Case {
        std::vector<SdkFolderEntry> entries;
        std::string folder;
    };
    // The second case puts the newest first, so taking the last match would fail. In the third,
    // "10.0.99999.1" has the wrong ending and "10.0.30000.0" is no directory, which leaves 19041.
    // Further down, "10.0.0" is too short, "ab" gives no digits and 99999999999 does not fit in 32
    // bits.
    const Case cases[] = {
        {{{"10.0.17763.0", true}, {"10.0.19041.0", true}, {"10.0.22621.0", true}},
         base + "10.0.22621.0\\x64\\"},
        {{{"10.0.22621.0", true}, {"10.0.17763.0", true}}, base + "10.0.22621.0\\x64\\"},
        {{{"10.0.99999.1", true}, {"10.0.30000.0", false}, {"10.0.19041.0", true}},
         base + "10.0.19041.0\\x64\\"},
        {{{"10.0.ab.0", true}}, ""},
        {{{"10.0.0", true}, {"x64", true}, {".", true}, {"..", true}}, ""},
        {{{"10.0.99999999999.0", true}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(ChooseWindowsSdkBinFolder(c.entries), c.folder);
    }
}

}  // namespace
}  // namespace vorn::native::d3d
