// Tests of the stand-in: its libraries behind DynamicLib, DXGI's adapters, FXC and DXC.

#include "vorn/platform/d3d_standin/checked_runtime.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "vorn/common/dynamic_lib.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "vorn/platform/d3d_standin/exports.h"

namespace vorn::platform::d3d_standin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kComputeShader[] = R"(
RWByteAddressBuffer output : register(u0, space1);
[numthreads(4, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  output.Store(id.x * 4u, id.x);
}
)";

// The cast is unchecked, so the caller must name the entry point's exact signature and calling
// convention. A missing entry point comes back as null, which callers assert on before calling.
template <typename T>
T GetProc(const DynamicLib& lib, const char* name) {
    return reinterpret_cast<T>(lib.GetProc(name));
}

TEST(D3DStandInTest, LibrariesAndEntryPointsCanBeMadeAbsent) {
    CheckedRuntime runtime;
    for (const char* name : {kDxgiLibraryName, kD3D12LibraryName, kFxcLibraryName,
                             kDxcCompilerLibraryName, kDxilLibraryName}) {
        SCOPED_TRACE(name);
        // A fresh object for each name, so every open starts from a library that is not open yet.
        DynamicLib lib;
        EXPECT_TRUE(lib.Open(name));
    }
    // Absence acts on the next `Open`. The same `dxil` object fails first and then opens once the
    // library is present again, so a failed open does not spoil it.
    runtime->SetLibraryAbsent(kDxilLibraryName, true);
    DynamicLib dxil;
    EXPECT_FALSE(dxil.Open(kDxilLibraryName));
    runtime->SetLibraryAbsent(kDxilLibraryName, false);
    EXPECT_TRUE(dxil.Open(kDxilLibraryName));

    DynamicLib dxgi;
    ASSERT_TRUE(dxgi.Open(kDxgiLibraryName));
    EXPECT_NE(dxgi.GetProc("CreateDXGIFactory2"), nullptr);
    // The library was opened before this mark and is not reopened, yet the next lookup fails:
    // presence is looked up per `GetProc`, not captured at `Open`.
    runtime->SetEntryPointAbsent(kDxgiLibraryName, "CreateDXGIFactory2", true);
    EXPECT_EQ(dxgi.GetProc("CreateDXGIFactory2"), nullptr);

    runtime->AddLibraryAlias("C:\\SDK\\dxil.dll", kDxilLibraryName);
    DynamicLib alias;
    EXPECT_TRUE(alias.Open("C:\\SDK\\dxil.dll"));
}

TEST(D3DStandInTest, FactoryEnumeratesTheProfilesInOrder) {
    CheckedRuntime runtime;
    // The log is off by default, so it is turned on ahead of the first call that the closing
    // comparison expects.
    runtime->GetCallLog().SetEnabled(true);
    AdapterProfile discrete;
    discrete.description = "Discrete \xC3\xA9";
    discrete.vendor_id = 0x10DE;
    discrete.device_id = 0x2204;
    discrete.luid_low = 7;
    discrete.luid_high = 1;
    AdapterProfile warp;
    warp.software = true;
    warp.luid_low = 9;
    // Replaces the default adapter rather than adding to it, so index 0 is `discrete`, index 1 is
    // `warp` and index 2 is past the end.
    runtime->UpdateSettings([&](Settings* settings) { settings->adapters = {discrete, warp}; });

    DynamicLib dxgi;
    ASSERT_TRUE(dxgi.Open(kDxgiLibraryName));
    using CreateFactory = HRESULT(WINAPI*)(UINT, REFIID, void**);
    auto create = GetProc<CreateFactory>(dxgi, "CreateDXGIFactory2");
    ASSERT_NE(create, nullptr);
    ComPtr<IDXGIFactory4> factory;
    ASSERT_EQ(create(DXGI_CREATE_FACTORY_DEBUG, IID_PPV_ARGS(&factory)), S_OK);
    EXPECT_EQ(factory->GetCreationFlags(), DXGI_CREATE_FACTORY_DEBUG);

    ComPtr<IDXGIAdapter1> first;
    ASSERT_EQ(factory->EnumAdapters1(0, &first), S_OK);
    DXGI_ADAPTER_DESC1 desc;
    ASSERT_EQ(first->GetDesc1(&desc), S_OK);
    EXPECT_EQ(desc.VendorId, 0x10DEu);
    EXPECT_EQ(desc.DeviceId, 0x2204u);
    EXPECT_EQ(desc.AdapterLuid.LowPart, 7u);
    EXPECT_EQ(desc.AdapterLuid.HighPart, 1);
    EXPECT_EQ(desc.Flags, 0u);
    EXPECT_EQ(std::wstring(desc.Description), L"Discrete \u00E9");

    ComPtr<IDXGIAdapter1> second;
    ASSERT_EQ(factory->EnumAdapters1(1, &second), S_OK);
    // `desc` is reused: its flags were 0 for the first adapter, so the software flag seen next can
    // only come from this call.
    ASSERT_EQ(second->GetDesc1(&desc), S_OK);
    EXPECT_EQ(desc.Flags, static_cast<UINT>(DXGI_ADAPTER_FLAG_SOFTWARE));
    ComPtr<IDXGIAdapter1> none;
    // DXGI_ERROR_NOT_FOUND is how DXGI tells a caller to stop enumerating, so loops over the
    // adapters rely on this exact code and not just on a failure.
    EXPECT_EQ(factory->EnumAdapters1(2, &none), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(none, nullptr);

    ComPtr<IDXGIAdapter3> by_luid;
    // `LUID` lists the low part first, so {9, 0} is `warp`. The log prints the high part first, as
    // 00000000:00000009.
    EXPECT_EQ(factory->EnumAdapterByLuid(LUID{9, 0}, IID_PPV_ARGS(&by_luid)), S_OK);
    ComPtr<IDXGIAdapter3> unknown;
    EXPECT_EQ(factory->EnumAdapterByLuid(LUID{10, 0}, IID_PPV_ARGS(&unknown)),
              DXGI_ERROR_NOT_FOUND);

    // The adapter answers every interface of its chain, and nothing else.
    ComPtr<IDXGIAdapter3> third_level;
    EXPECT_EQ(first.As(&third_level), S_OK);
    ComPtr<IDXGIFactory> not_an_adapter;
    EXPECT_EQ(first.As(&not_an_adapter), E_NOINTERFACE);

    LARGE_INTEGER version;
    EXPECT_EQ(first->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version), S_OK);
    // `discrete` does not set a driver version, so this is the default of `AdapterProfile`;
    // changing that default means changing this value too.
    EXPECT_EQ(static_cast<uint64_t>(version.QuadPart), 0x001F00000065083Aull);

    DXGI_QUERY_VIDEO_MEMORY_INFO memory;
    ASSERT_EQ(third_level->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &memory), S_OK);
    EXPECT_EQ(memory.Budget, discrete.local_budget);

    // The whole sequence must match, so a logged call added above needs its entry here. Failed
    // calls are logged too, such as index 2 and LUID 10, while `GetCreationFlags`, the interface
    // queries and `QueryVideoMemoryInfo` leave no entry.
    EXPECT_THAT(runtime->GetCallLog().Take(),
                ElementsAre("CreateDXGIFactory2(0x1)", "IDXGIFactory1::EnumAdapters1(0)",
                            "IDXGIAdapter1::GetDesc1", "IDXGIFactory1::EnumAdapters1(1)",
                            "IDXGIAdapter1::GetDesc1", "IDXGIFactory1::EnumAdapters1(2)",
                            "IDXGIFactory4::EnumAdapterByLuid(00000000:00000009)",
                            "IDXGIFactory4::EnumAdapterByLuid(00000000:0000000a)",
                            "IDXGIAdapter::CheckInterfaceSupport(IDXGIDevice)"));
}

// A program that runs on the stand-in for long, a sample, must not gather every call it makes.
TEST(D3DStandInTest, TheCallLogIsOffUntilTurnedOnAndKeepsItsNewestEntries) {
    // A failing ASSERT returns from the lambda only, and the test goes on; the log comparison
    // after it then fails as well.
    auto enumerate_first_adapter = [] {
        DynamicLib dxgi;
        ASSERT_TRUE(dxgi.Open(kDxgiLibraryName));
        using CreateFactory = HRESULT(WINAPI*)(UINT, REFIID, void**);
        auto create = GetProc<CreateFactory>(dxgi, "CreateDXGIFactory2");
        ASSERT_NE(create, nullptr);
        ComPtr<IDXGIFactory4> factory;
        ASSERT_EQ(create(0, IID_PPV_ARGS(&factory)), S_OK);
        ComPtr<IDXGIAdapter1> adapter;
        ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    };
    {
        // The inner block ends this runtime before the second one below is made, so that the reset
        // done by `Uninstall` can be observed.
        ScopedRuntime runtime;
        CallLog& log = runtime->GetCallLog();
        EXPECT_FALSE(log.IsEnabled());
        enumerate_first_adapter();
        EXPECT_THAT(log.Take(), ElementsAre());

        log.SetEnabled(true);
        enumerate_first_adapter();
        EXPECT_THAT(log.Take(),
                    ElementsAre("CreateDXGIFactory2(0x0)", "IDXGIFactory1::EnumAdapters1(0)"));

        // With room for 3, the five records 0 to 4 push out 0 and 1: the dropped count is 2 and
        // entries 2 to 4 remain.
        log.SetCapacity(3);
        for (int i = 0; i < 5; ++i) {
            log.Record("entry " + std::to_string(i));
        }
        // Read before `Take`, which sets the count back to 0 along with emptying the log.
        EXPECT_EQ(log.GetDroppedCount(), 2u);
        EXPECT_THAT(log.Take(), ElementsAre("entry 2", "entry 3", "entry 4"));
        EXPECT_EQ(log.GetDroppedCount(), 0u);
        for (int i = 0; i < 3; ++i) {
            log.Record("entry " + std::to_string(i));
        }
        // Lowering the capacity applies to entries already held: of 0, 1 and 2 only the newest is
        // left.
        log.SetCapacity(1);
        EXPECT_THAT(log.Take(), ElementsAre("entry 2"));
    }
    // Uninstalling turns it off again, with its full capacity.
    ScopedRuntime runtime;
    CallLog& log = runtime->GetCallLog();
    EXPECT_FALSE(log.IsEnabled());
    log.SetEnabled(true);
    // One record more than fits. Had the capacity of 1 set above survived `Uninstall`, only one
    // entry would come back.
    for (size_t i = 0; i < CallLog::kDefaultCapacity + 1; ++i) {
        log.Record("entry");
    }
    EXPECT_EQ(log.Take().size(), CallLog::kDefaultCapacity);
}

// Findings are kept in order until taken, with their number past the kept ones, and each is
// echoed as it is reported; a test that leaves one behind fails.
TEST(D3DStandInTest, FindingsAreKeptBoundedEchoedAndFailTheTest) {
    {
        ScopedRuntime runtime;
        Findings& findings = runtime->GetFindings();
        std::vector<std::string> echoed;
        // The echo refers to the local `echoed`, so it may be called only inside this block;
        // `Uninstall` forgets it at the block's end.
        findings.SetEcho([&](const std::string& message) { echoed.push_back(message); });
        // Two more than are kept: `Take` returns the first `kKept` messages and one closing line
        // that counts the other two, hence `kKept + 1`. Unlike the call log, the findings keep the
        // oldest. The echo still sees all `kKept + 2`.
        for (size_t i = 0; i < Findings::kKept + 2; ++i) {
            findings.Report("finding " + std::to_string(i));
        }
        std::vector<std::string> taken = findings.Take();
        ASSERT_EQ(taken.size(), Findings::kKept + 1);
        EXPECT_EQ(taken.front(), "finding 0");
        EXPECT_EQ(taken[Findings::kKept - 1], "finding " + std::to_string(Findings::kKept - 1));
        EXPECT_EQ(taken.back(), "and 2 findings more");
        EXPECT_EQ(echoed.size(), Findings::kKept + 2);
        // Taking also clears the count of surplus findings; otherwise the closing line would
        // appear again.
        EXPECT_THAT(findings.Take(), ElementsAre());
    }
    // The failure is raised when the `CheckedRuntime` is destroyed, so the object must live and
    // die inside the statement that gtest watches. The macro passes only on exactly one non-fatal
    // failure containing the text.
    EXPECT_NONFATAL_FAILURE(
        {
            CheckedRuntime runtime;
            runtime->GetFindings().Report("invalid use: left behind");
        },
        "invalid use: left behind");
    {
        CheckedRuntime runtime;
        runtime->GetFindings().Report("invalid use: taken");
        EXPECT_THAT(runtime.TakeFindings(), ElementsAre("invalid use: taken"));
    }
}

// A device checks when its debug layer was on as it was made: a Direct3D 12 device after an
// application turned the process's layer on, a Direct3D 11 device made with the debug flag, and
// either while the checks are forced, as the checked runtime forces them. Each keeps what it
// decided, whatever the process's layer does afterwards; a device that does not check reports
// nothing of the same wrong use, as in a release build.
TEST(D3DStandInTest, DevicesCheckWhereTheirDebugLayerWasOnAtCreation) {
    constexpr char kD3D12Finding[] =
        "invalid descriptor: ID3D12Device::CreateConstantBufferView: the handle is in no "
        "descriptor heap";
    constexpr char kD3D11Finding[] =
        "invalid draw: ID3D11DeviceContext::Draw: no vertex shader is bound";
    struct Case {
        const char* name;
        bool d3d12;
        // The layer's state as the device is created; the test overwrites it before the wrong use.
        DebugLayerState state;
        // Read by the Direct3D 11 rows only.
        UINT d3d11_flags;
        bool checks;
    };
    const Case kCases[] = {
        {"D3D12 without the layer", true, {}, 0, false},
        {"D3D12 with the layer", true, {.enabled = true}, 0, true},
        {"D3D12 with the checks forced", true, {.checks_forced = true}, 0, true},
        {"D3D11 without the layer", false, {}, 0, false},
        {"D3D11 with the debug flag", false, {}, D3D11_CREATE_DEVICE_DEBUG, true},
        {"D3D11 with the checks forced", false, {.checks_forced = true}, 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new runtime per row resets the layer and the findings. A `CheckedRuntime` would force
        // the checks on and defeat the rows that expect none.
        ScopedRuntime runtime;
        runtime->UpdateDebugLayerState([&](DebugLayerState* state) { *state = c.state; });
        ComPtr<ID3D12Device> d3d12;
        ComPtr<ID3D11Device> d3d11;
        ComPtr<ID3D11DeviceContext> context;
        if (c.d3d12) {
            ASSERT_EQ(d3d_standin::D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0,
                                                     IID_PPV_ARGS(&d3d12)),
                      S_OK);
        } else {
            ASSERT_EQ(d3d_standin::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                                     c.d3d11_flags, nullptr, 0, D3D11_SDK_VERSION,
                                                     &d3d11, nullptr, &context),
                      S_OK);
        }
        // The opposite of what the device saw: it keeps its own decision.
        runtime->UpdateDebugLayerState([&](DebugLayerState* state) {
            *state = DebugLayerState{};
            // For a row that checks, the layer is now off and nothing is forced; for one that does
            // not, the checks are forced. A device that read the process's state at the time of
            // use would fail every row.
            state->checks_forced = !c.checks;
        });
        if (c.d3d12) {
            // No descriptor heap exists in this test, so the handle value 16 cannot lie in one.
            d3d12->CreateConstantBufferView(nullptr, {16});
        } else {
            context->Draw(3, 0);
        }
        std::vector<std::string> expected;
        if (c.checks) {
            expected.push_back(c.d3d12 ? kD3D12Finding : kD3D11Finding);
        }
        // An exact comparison: a row without checks must leave the list empty, and a checking row
        // must report this one finding and no other.
        EXPECT_EQ(runtime->GetFindings().Take(), expected);
    }
}

TEST(D3DStandInTest, FxcChecksTheTextWithGlslang) {
    CheckedRuntime runtime;
    DynamicLib fxc;
    ASSERT_TRUE(fxc.Open(kFxcLibraryName));
    auto compile = GetProc<pD3DCompile>(fxc, "D3DCompile");
    auto disassemble = GetProc<pD3DDisassemble>(fxc, "D3DDisassemble");
    ASSERT_NE(compile, nullptr);
    ASSERT_NE(disassemble, nullptr);

    ComPtr<ID3DBlob> code;
    ComPtr<ID3DBlob> errors;
    // `sizeof` counts the literal's terminating null, which is not part of the source text, hence
    // the 1 taken off here and in the calls below.
    ASSERT_EQ(compile(kComputeShader, sizeof(kComputeShader) - 1, nullptr, nullptr, nullptr, "main",
                      "cs_5_1", 0, 0, &code, &errors),
              S_OK);
    ASSERT_NE(code, nullptr);
    EXPECT_GT(code->GetBufferSize(), 16u);
    ComPtr<ID3DBlob> text;
    ASSERT_EQ(disassemble(code->GetBufferPointer(), code->GetBufferSize(), 0x80, nullptr, &text),
              S_OK);
    EXPECT_THAT(
        std::string(static_cast<const char*>(text->GetBufferPointer()), text->GetBufferSize()),
        HasSubstr("DXBC"));
    // Four bytes that are no compiled shader: the disassembler must refuse them rather than return
    // some text.
    EXPECT_EQ(disassemble("nope", 4, 0x80, nullptr, &text), E_FAIL);

    constexpr char kBroken[] = "[numthreads(1, 1, 1)] void main() { undeclared = 1; }";
    EXPECT_LT(compile(kBroken, sizeof(kBroken) - 1, nullptr, nullptr, nullptr, "main", "cs_5_1", 0,
                      0, &code, &errors),
              0);
    // `code` held the blob of the first compile until this call, so null shows that a failed
    // compile leaves no earlier result behind to be mistaken for its own.
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_THAT(
        std::string(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize()),
        HasSubstr("undeclared"));

    // A wrong entry point or an unknown profile fails too.
    EXPECT_LT(compile(kComputeShader, sizeof(kComputeShader) - 1, nullptr, nullptr, nullptr,
                      "other", "cs_5_1", 0, 0, &code, &errors),
              0);
    EXPECT_LT(compile(kComputeShader, sizeof(kComputeShader) - 1, nullptr, nullptr, nullptr, "main",
                      "xs_5_1", 0, 0, &code, &errors),
              0);
}

TEST(D3DStandInTest, DxcRecordsItsArgumentsAndReportsItsVersions) {
    CheckedRuntime runtime;
    runtime->UpdateSettings([](Settings* settings) {
        // The two versions differ from each other and from the default 1.8, so the checks below
        // show which setting each object reports.
        settings->dxc_compiler_version = {1, 7};
        settings->dxc_validator_version = {1, 5};
    });
    DynamicLib compiler_lib;
    DynamicLib dxil_lib;
    ASSERT_TRUE(compiler_lib.Open(kDxcCompilerLibraryName));
    ASSERT_TRUE(dxil_lib.Open(kDxilLibraryName));
    // Both libraries export the same symbol name, so each needs its own lookup; which classes can
    // be created depends on the library.
    auto create_compiler = GetProc<DxcCreateInstanceProc>(compiler_lib, "DxcCreateInstance");
    auto create_validator = GetProc<DxcCreateInstanceProc>(dxil_lib, "DxcCreateInstance");

    ComPtr<IDxcCompiler3> compiler;
    ASSERT_EQ(create_compiler(CLSID_DxcCompiler, IID_PPV_ARGS(&compiler)), S_OK);
    ComPtr<IDxcValidator> validator;
    ASSERT_EQ(create_validator(CLSID_DxcValidator, IID_PPV_ARGS(&validator)), S_OK);
    // The compiler library hands out dxil.dll's validator, and no validator without it.
    ComPtr<IDxcValidator> through_compiler;
    EXPECT_EQ(create_compiler(CLSID_DxcValidator, IID_PPV_ARGS(&through_compiler)), S_OK);
    ComPtr<IDxcCompiler3> wrong_library;
    EXPECT_LT(create_validator(CLSID_DxcCompiler, IID_PPV_ARGS(&wrong_library)), 0);
    // `dxil_lib` stays open, yet the compiler library stops handing out validators: it goes by the
    // presence mark at the time of the call.
    runtime->SetLibraryAbsent(kDxilLibraryName, true);
    EXPECT_LT(create_compiler(CLSID_DxcValidator, IID_PPV_ARGS(&through_compiler)), 0);
    runtime->SetLibraryAbsent(kDxilLibraryName, false);

    UINT32 major = 0;
    UINT32 minor = 0;
    ComPtr<IDxcVersionInfo> version;
    ASSERT_EQ(compiler.As(&version), S_OK);
    ASSERT_EQ(version->GetVersion(&major, &minor), S_OK);
    // Joins both parts into one number to compare: version 1.7 gives 1 * 100 + 7 = 107, and the
    // validator's 1.5 gives 105.
    EXPECT_EQ(major * 100 + minor, 107u);
    ASSERT_EQ(validator.As(&version), S_OK);
    ASSERT_EQ(version->GetVersion(&major, &minor), S_OK);
    EXPECT_EQ(major * 100 + minor, 105u);

    std::vector<const wchar_t*> arguments = {L"-T", L"cs_6_0", L"-E", L"main", L"-HV", L"2018"};
    DxcBuffer source = {kComputeShader, sizeof(kComputeShader) - 1, DXC_CP_UTF8};
    ComPtr<IDxcResult> result;
    // S_OK here means only that a result object was made. Whether the shader compiled is in
    // `GetStatus`, as the broken source below shows.
    ASSERT_EQ(compiler->Compile(&source, arguments.data(), arguments.size(), nullptr,
                                IID_PPV_ARGS(&result)),
              S_OK);
    // The wide arguments come back as UTF-8, in their order and with nothing added.
    EXPECT_THAT(runtime->GetLastDxcArguments(),
                ElementsAre("-T", "cs_6_0", "-E", "main", "-HV", "2018"));
    // Starts as a failure, so the S_OK expected below must have been written by `GetStatus`.
    HRESULT status = E_FAIL;
    ASSERT_EQ(result->GetStatus(&status), S_OK);
    EXPECT_EQ(status, S_OK);
    ComPtr<IDxcBlob> object;
    ASSERT_EQ(result->GetResult(&object), S_OK);
    ASSERT_NE(object, nullptr);
    DxcBuffer bytecode = {object->GetBufferPointer(), object->GetBufferSize(), DXC_CP_UTF8};
    ComPtr<IDxcBlobEncoding> text;
    EXPECT_EQ(compiler->Disassemble(&bytecode, IID_PPV_ARGS(&text)), S_OK);

    constexpr char kBroken[] = "[numthreads(1, 1, 1)] void main() { undeclared = 1; }";
    source = {kBroken, sizeof(kBroken) - 1, DXC_CP_UTF8};
    // The same arguments as before, so only the source differs: the call succeeds again, while the
    // status becomes negative.
    ASSERT_EQ(compiler->Compile(&source, arguments.data(), arguments.size(), nullptr,
                                IID_PPV_ARGS(&result)),
              S_OK);
    ASSERT_EQ(result->GetStatus(&status), S_OK);
    EXPECT_LT(status, 0);
    ComPtr<IDxcBlobEncoding> errors;
    ASSERT_EQ(result->GetErrorBuffer(&errors), S_OK);
    // The buffer is there because `dxc_omit_error_buffer` is left at false; with it set, a failed
    // compile has none.
    ASSERT_NE(errors, nullptr);
    EXPECT_THAT(
        std::string(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize()),
        HasSubstr("undeclared"));
}

}  // namespace
}  // namespace vorn::platform::d3d_standin
