// Tests of the compilation request's cache key, the stored form of compiled shaders and the
// cached compile, with HLSL compiled by the stand-in's FXC.

#include "vorn/native/d3d/d3d_compilation_request.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "vorn/native/callback_task_manager.h"
#include "vorn/native/d3d/compile_shader_d3d.h"
#include "vorn/native/d3d/platform_functions_d3d.h"
#include "vorn/native/device.h"
#include "vorn/native/instance.h"
#include "vorn/native/vorn_native.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"
#include "vorn/platform/platform.h"

namespace vorn::native::d3d {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The bytes a key should hold, written field by field from the layout.
class Bytes {
  public:
    // Values are copied from memory as they lie, so the expected bytes have the host's byte order
    // and exactly the width named by the method. Picking U32 where the key holds U64 shifts
    // everything after it.
    Bytes& U8(uint8_t value) { return Raw(&value, 1); }
    Bytes& U16(uint16_t value) { return Raw(&value, 2); }
    Bytes& U32(uint32_t value) { return Raw(&value, 4); }
    Bytes& U64(uint64_t value) { return Raw(&value, 8); }
    Bytes& F64(double value) { return Raw(&value, 8); }
    Bytes& Zeros(size_t count) {
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }
    // The length goes first as eight bytes and no terminator follows, so "main" takes 8 + 4 = 12
    // bytes and an empty string takes 8.
    Bytes& Text(std::string_view text) {
        U64(text.size());
        return Raw(text.data(), text.size());
    }
    // The prefix counts 16-bit units, not bytes: u"cs_6_2" writes 6 and then 12 bytes. Using
    // char16_t keeps the expected width at two bytes whatever the size of wchar_t.
    Bytes& WideText(std::u16string_view text) {
        U64(text.size());
        return Raw(text.data(), text.size() * 2);
    }
    Bytes& Point(uint32_t group, uint32_t binding) { return U32(group).U32(binding); }
    const std::vector<uint8_t>& Get() const { return bytes_; }

  private:
    // Every writer but Zeros ends here. Returning the object is what lets a test chain the fields
    // in layout order.
    Bytes& Raw(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + size);
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

Bytes KeyStart() {
    Bytes bytes;
    const char tag[] = "D3DCompilationRequest";
    // sizeof counts the terminating zero, so the tag is 21 characters plus one zero byte, 22 in
    // all. The offset in OverrideValuesAbsentAndEmptyDiffer relies on that number.
    for (size_t i = 0; i < sizeof(tag); ++i) {
        bytes.U8(static_cast<uint8_t>(tag[i]));
    }
    return bytes;
}

// With a null device the key begins at the tag. With a real one the device's own key comes first,
// as TheSecondCompileIsACacheHit checks.
std::vector<uint8_t> KeyBytes(const D3DCompilationRequest& request) {
    CacheKey key = request.CreateCacheKey(nullptr);
    return std::vector<uint8_t>(key.begin(), key.end());
}

// Pins the bytes written for default values, so a changed default or a field that is skipped when
// empty shows up here. Empty containers still write their eight-byte count.
TEST(D3DCompilationRequestTest, KeyOfAnEmptyRequest) {
    D3DCompilationRequest request;
    Bytes expected = KeyStart();
    expected.U8(0).Text("").U32(0).U32(0).Zeros(32);
    expected.U32(0).U32(0).U8(0).U32(0).U32(0);
    // After the count of external textures comes the uniform buffer's binding point, written even
    // when unused, then the counts of the size indices, the remapped points and the remapped
    // access controls.
    expected.U64(0).Point(0, 0).U64(0).U64(0).U64(0);
    // A single zero byte stands for absent override values; no count follows it.
    expected.U8(0);
    // The set of interstage locations is one 64-bit mask, followed by the five limits.
    expected.U64(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    // Five one-byte flags, then the count of binding points ignored in robustness.
    expected.U8(0).U8(0).U8(0).U8(0).U8(0).U64(0);
    // The bytecode half of the request starts here: the 16-bit float flag, the compile flags, the
    // compiler, its version, then the DXC profile as wide text and the FXC profile as plain text.
    expected.U8(0).U32(0).U32(0).U64(0).WideText(u"").Text("");
    EXPECT_EQ(KeyBytes(request), expected.Get());
}

// The map entries are added in descending key order on purpose, so the expected bytes match only
// if the key is written in sorted order. Nearly every number differs from its neighbours, which
// makes two swapped fields visible.
TEST(D3DCompilationRequestTest, KeyOfAFullRequestWritesMapsInKeyOrder) {
    D3DCompilationRequest request;
    request.hlsl.entryPointName = "main";
    request.hlsl.stage = 2;
    request.hlsl.shaderModel = 62;
    request.hlsl.firstIndexOffsetShaderRegister = 1;
    request.hlsl.firstIndexOffsetRegisterSpace = 5;
    request.hlsl.usesNumWorkgroups = true;
    request.hlsl.numWorkgroupsShaderRegister = 3;
    request.hlsl.numWorkgroupsRegisterSpace = 4;
    request.hlsl.externalTextureBindings[{1, 2}] = {{1, 3}, {1, 4}};
    request.hlsl.externalTextureBindings[{0, 7}] = {{0, 8}, {0, 9}};
    request.hlsl.arrayLengthFromUniform.ubo_binding = {6, 0};
    request.hlsl.arrayLengthFromUniform.bindpoint_to_size_index[{2, 1}] = 1;
    request.hlsl.arrayLengthFromUniform.bindpoint_to_size_index[{1, 5}] = 0;
    request.hlsl.remappedBindingPoints[{1, 0}] = {1, 10};
    request.hlsl.remappedAccessControls[{0, 2}] = 2;
    request.hlsl.substituteOverrideConfig.emplace();
    // Override 3 is added before override 1, yet the key must list 1 first.
    request.hlsl.substituteOverrideConfig->override_values.Add(3, 1.5);
    request.hlsl.substituteOverrideConfig->override_values.Add(1, -2.0);
    request.hlsl.usedInterstageLocations.set(0).set(15);
    request.hlsl.limits = {256, 128, 64, 512, 32768};
    request.hlsl.disableSymbolRenaming = true;
    request.hlsl.isRobustnessEnabled = true;
    request.hlsl.dumpShaders = true;
    // This list is given out of order too, but unlike the maps it is expected back in the order
    // given.
    request.hlsl.bindingPointsIgnoredInRobustness = {{3, 1}, {0, 1}};
    request.bytecode.hasShaderF16Feature = true;
    request.bytecode.compileFlags = 0x8008;
    request.bytecode.compiler = D3DCompiler::Dxc;
    // Both halves of the version are non-zero, so a key that kept only 32 bits of it would not
    // match.
    request.bytecode.compilerVersion = (uint64_t{1} << 32) | 7;
    request.bytecode.dxcShaderProfile = L"cs_6_2";

    Bytes expected = KeyStart();
    expected.U8(0).Text("main").U32(2).U32(62).Zeros(32);
    expected.U32(1).U32(5).U8(1).U32(3).U32(4);
    // Two entries, with {0, 7} ahead of {1, 2}. Each is the key point followed by its two further
    // points, 24 bytes per entry.
    expected.U64(2).Point(0, 7).Point(0, 8).Point(0, 9).Point(1, 2).Point(1, 3).Point(1, 4);
    expected.Point(6, 0).U64(2).Point(1, 5).U32(0).Point(2, 1).U32(1);
    expected.U64(1).Point(1, 0).Point(1, 10);
    expected.U64(1).Point(0, 2).U8(2);
    // The presence byte is 1 and a count follows. Each override is a 16-bit id and a 64-bit
    // double, ten bytes with no padding between them.
    expected.U8(1).U64(2).U16(1).F64(-2.0).U16(3).F64(1.5);
    // Locations 0 and 15 set bits 0 and 15 of the mask: 1 + 0x8000 = 0x8001.
    expected.U64(0x8001).U32(256).U32(128).U32(64).U32(512).U32(32768);
    expected.U8(1).U8(1).U8(0).U8(0).U8(1);
    // The order {3, 1}, {0, 1} is that of the request, not sorted, so two requests listing the
    // same points in different orders have different keys.
    expected.U64(2).Point(3, 1).Point(0, 1);
    expected.U8(1).U32(0x8008).U32(1).U64((uint64_t{1} << 32) | 7).WideText(u"cs_6_2").Text("");
    EXPECT_EQ(KeyBytes(request), expected.Get());
}

// An absent configuration and one with no values are different requests, so they must not share a
// cache entry. The presence byte tells them apart.
TEST(D3DCompilationRequestTest, OverrideValuesAbsentAndEmptyDiffer) {
    D3DCompilationRequest absent;
    D3DCompilationRequest empty;
    empty.hlsl.substituteOverrideConfig.emplace();
    std::vector<uint8_t> absent_key = KeyBytes(absent);
    std::vector<uint8_t> empty_key = KeyBytes(empty);
    // Both keys share everything before the override values: the tag (22 bytes), the program
    // flag, the entry point, stage and model, the reserved bytes, the registers, the empty
    // external textures, the array-length options and the two empty remappings.
    size_t offset = 22 + 1 + 8 + 8 + 32 + 17 + 8 + 16 + 8 + 8;
    // The sum above is 128, the index of the presence byte. The array-length options are its 16: a
    // binding point and an empty map's count. The eight extra bytes in the longer key are the
    // count of the empty override map.
    ASSERT_EQ(empty_key.size(), absent_key.size() + 8);
    EXPECT_EQ(absent_key[offset], 0);
    EXPECT_EQ(empty_key[offset], 1);
    for (size_t i = 1; i <= 8; ++i) {
        EXPECT_EQ(empty_key[offset + i], 0);
    }
}

// The function pointer, the two DXC interfaces and the trace platform are process addresses. If
// they entered the key, an entry stored by one run could not be found by the next.
TEST(D3DCompilationRequestTest, UnkeyedFieldsLeaveTheKeyAndDumpShadersChangesIt) {
    D3DCompilationRequest base;
    base.hlsl.entryPointName = "main";
    base.bytecode.fxcShaderProfile = "cs_5_1";
    D3DCompilationRequest unkeyed = base;
    // Never called: any non-null compiler entry will do. The cast goes through the generic
    // function pointer type.
    unkeyed.bytecode.d3dCompile =
        reinterpret_cast<pD3DCompile>(reinterpret_cast<void (*)()>(&KeyBytes));
    // These casts only produce non-null values that differ from the base request. The objects
    // behind them are not of these types, so nothing may call through them.
    unkeyed.bytecode.dxcLibrary = reinterpret_cast<IDxcLibrary*>(&unkeyed);
    unkeyed.bytecode.dxcCompiler = reinterpret_cast<IDxcCompiler3*>(&unkeyed);
    unkeyed.tracePlatform = reinterpret_cast<platform::Platform*>(&unkeyed);
    EXPECT_EQ(KeyBytes(base), KeyBytes(unkeyed));
    // The flag decides whether the result carries its HLSL, so the two results are not
    // interchangeable and need separate entries.
    D3DCompilationRequest dump = base;
    dump.hlsl.dumpShaders = true;
    EXPECT_NE(KeyBytes(base), KeyBytes(dump));
}

// The order of the arguments is part of what is checked: profile and entry point first, then the
// switches that depend on the flags, then the language version.
TEST(D3DCompilationRequestTest, DxcArgumentLists) {
    struct Case {
        uint32_t flags;
        bool f16;
        std::vector<std::wstring> middle;
    };
    // Bits 0x4000 and 0x8000 are read together as one optimization field: 0x4000 alone gives /O0,
    // 0x8000 alone /O3, both /O2 and neither no switch at all. The case with several flags shows
    // that the switches do not follow bit order, since /O2 for 0xC000 comes before /Zi for 0x1.
    const Case cases[] = {
        {0x0, false, {}},
        {0x4000, false, {L"/O0"}},
        {0x8000, false, {L"/O3"}},
        {0xC000, false, {L"/O2"}},
        {0x0, true, {L"/enable-16bit-types"}},
        {0x1 | 0x8 | 0x10, false, {L"/Zi", L"/Zpr", L"/Zpc"}},
        {0x200 | 0x400 | 0x80000, false, {L"/Gfa", L"/Gfp", L"/res_may_alias"}},
        {0x1000 | 0x2000 | 0xC000 | 0x1,
         true,
         {L"/Gec", L"/Gis", L"/O2", L"/Zi", L"/enable-16bit-types"}},
        // Bits with no DXC argument add nothing.
        {0x4 | 0x800 | 0x40000, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        D3DCompilationRequest::Bytecode request;
        request.compileFlags = c.flags;
        request.hasShaderF16Feature = c.f16;
        request.dxcShaderProfile = L"ps_6_0";
        std::vector<std::wstring> expected = {L"-T", L"ps_6_0", L"-E", L"kest_main"};
        // The middle part is the only one that varies between cases; what surrounds it is expected
        // even when no flag is set.
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.push_back(L"-HV");
        expected.push_back(L"2018");
        EXPECT_EQ(BuildDxcArguments(request, L"kest_main"), expected);
    }
}

// Each named flag gets its own line in rising bit order, and the optimization level always closes
// the text. For 0x2008 the bits are 0x8 and 0x2000, and since both optimization bits are clear the
// last line is LEVEL1, where the DXC arguments would have no switch.
TEST(D3DCompilationRequestTest, CompileFlagText) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x2008,
         "D3DCOMPILE_PACK_MATRIX_ROW_MAJOR\nD3DCOMPILE_IEEE_STRICTNESS\n"
         "D3DCOMPILE_OPTIMIZATION_LEVEL1\n"},
        {0x0, "D3DCOMPILE_OPTIMIZATION_LEVEL1\n"},
        {0x4001, "D3DCOMPILE_DEBUG\nD3DCOMPILE_OPTIMIZATION_LEVEL0\n"},
        {0x8000, "D3DCOMPILE_OPTIMIZATION_LEVEL3\n"},
        {0xC000, "D3DCOMPILE_OPTIMIZATION_LEVEL2\n"},
        {0x800000 | 0x10000,
         "D3DCOMPILE_RESERVED16\nD3DCOMPILE_DEBUG_NAME_FOR_BINARY\n"
         "D3DCOMPILE_OPTIMIZATION_LEVEL1\n"},
    };
    for (const auto& [flags, text] : cases) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(CompileFlagsToString(flags), text);
    }
}

// Compares the stored bytes with the layout as well as reading them back, because a round trip
// alone would still pass if the writer and the reader changed together, while entries already on
// disk would not.
TEST(D3DCompilationRequestTest, StoredFormRoundTripsAndRefusesACutBlob) {
    CompiledShader shader;
    shader.shaderBlob = CreateBlob(std::vector<uint8_t>{1, 2, 3, 4, 5});
    shader.hlslSource = "void main() {}";
    shader.usesInstanceIndex = true;
    Blob stored = ToBlob(shader);
    Bytes expected;
    // The bytecode and the HLSL each follow an eight-byte length. The last two bytes are the
    // vertex index flag and the instance index flag; only the second is set, so swapping them
    // would be noticed.
    expected.U64(5).U8(1).U8(2).U8(3).U8(4).U8(5).Text("void main() {}").U8(0).U8(1);
    EXPECT_EQ(std::vector<uint8_t>(stored.Data(), stored.Data() + stored.Size()), expected.Get());

    // The blob is moved in, so stored must not be read after this call.
    ResultOrError<CompiledShader> read = FromBlob(std::move(stored));
    ASSERT_TRUE(read.IsSuccess());
    CompiledShader copy = read.TakeValue();
    EXPECT_EQ(std::vector<uint8_t>(copy.shaderBlob.Data(), copy.shaderBlob.Data() + 5),
              (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(copy.hlslSource, "void main() {}");
    EXPECT_FALSE(copy.usesVertexIndex);
    EXPECT_TRUE(copy.usesInstanceIndex);

    // Cut right after the bytecode.
    std::vector<uint8_t> cut(expected.Get().begin(), expected.Get().begin() + 13);
    // The 13 bytes are the length (8) and the bytecode (5). Reading the length of the HLSL then
    // runs past the end, which must give an error and not a shader with empty fields.
    ResultOrError<CompiledShader> failed = FromBlob(CreateBlob(std::move(cut)));
    ASSERT_TRUE(failed.IsError());
    std::unique_ptr<ErrorData> error = failed.TakeError();
    EXPECT_EQ(error->GetMessage(), "Out of bounds.");
    // The last backtrace entry is the outermost function the error passed through.
    EXPECT_STREQ(error->GetBacktrace().back().function, "FromBlob");
}

// The entry point's name must match the "kest_main" that the tests pass to CompileHlsl.
constexpr char kComputeShader[] = R"(
RWByteAddressBuffer output : register(u0, space0);
[numthreads(1, 1, 1)]
void kest_main(uint3 id : SV_DispatchThreadID) {
  output.Store(0u, 7u);
}
)";

// The undeclared name is the text that the error tests look for in the compiler's message.
constexpr char kBrokenShader[] = R"(
[numthreads(1, 1, 1)]
void kest_main() { missing_variable = 1; }
)";

// Prepares one request per compiler, alike except for the compiler, its version and its profile,
// so a test can run the same HLSL through both.
class CompileD3DTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The entry points used below are filled in by this call, so it has to come before
        // D3DCompile is copied or DxcCreateInstance is called.
        ASSERT_TRUE(functions_.LoadFunctions().IsSuccess());
        fxc_.compiler = D3DCompiler::Fxc;
        fxc_.compilerVersion = 47;
        fxc_.fxcShaderProfile = "cs_5_1";
        fxc_.d3dCompile = functions_.D3DCompile;
        ASSERT_EQ(functions_.DxcCreateInstance(CLSID_DxcCompiler, IID_PPV_ARGS(&dxc_compiler_)),
                  S_OK);
        dxc_.compiler = D3DCompiler::Dxc;
        dxc_.dxcShaderProfile = L"cs_6_0";
        // dxc_compiler_ keeps the reference that makes this pointer valid, and must live as long
        // as dxc_ is used.
        dxc_.dxcCompiler = dxc_compiler_.Get();
    }

    // Members are destroyed in reverse order, so being declared first keeps the runtime alive
    // until the compiler reference and the loaded functions are gone.
    standin::CheckedRuntime runtime_;
    PlatformFunctions functions_;
    ComPtr<IDxcCompiler3> dxc_compiler_;
    D3DCompilationRequest::Bytecode fxc_;
    D3DCompilationRequest::Bytecode dxc_;
};

TEST_F(CompileD3DTest, FxcAndDxcCompileHlslThatGlslangAccepts) {
    for (const D3DCompilationRequest::Bytecode* request : {&fxc_, &dxc_}) {
        // The last argument asks for the HLSL to be kept in the result. It is false here, hence
        // the empty hlslSource expected below.
        ResultOrError<CompiledShader> compiled =
            CompileHlsl(*request, nullptr, "kest_main", kComputeShader, false);
        ASSERT_TRUE(compiled.IsSuccess()) << compiled.TakeError()->GetFormattedMessage();
        CompiledShader shader = compiled.TakeValue();
        EXPECT_FALSE(shader.shaderBlob.Empty());
        EXPECT_TRUE(shader.hlslSource.empty());
    }
    // This must follow the loop directly, whose second turn was the DXC compile. With no compile
    // flags set, nothing stands between the entry point and -HV.
    EXPECT_THAT(runtime_->GetLastDxcArguments(),
                ElementsAre("-T", "cs_6_0", "-E", "kest_main", "-HV", "2018"));
    ResultOrError<CompiledShader> kept =
        CompileHlsl(fxc_, nullptr, "kest_main", kComputeShader, true);
    ASSERT_TRUE(kept.IsSuccess());
    EXPECT_EQ(kept.TakeValue().hlslSource, kComputeShader);
}

// Runs each compiler twice on the broken shader, once with its message and once with the message
// withheld, when a fixed text must take its place.
TEST_F(CompileD3DTest, CompilerMessagesReachTheError) {
    struct Case {
        bool dxc;
        bool omit_messages;
        const char* message_start;
        const char* message_part;
    };
    const Case cases[] = {
        {false, false, "D3D compile failed with: ", "missing_variable"},
        {true, false, "DXC compile failed with: ", "missing_variable"},
        {false, true, "D3D compile failed with: ", "(the compiler gave no message)"},
        {true, true, "DXC compile failed with: ", "(the compiler gave no message)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message_start);
        // Both switches are written on every turn, so no case inherits a setting from the one
        // before it.
        runtime_->UpdateSettings([&](standin::Settings* settings) {
            settings->fxc_omit_error_blob = c.omit_messages;
            settings->dxc_omit_error_buffer = c.omit_messages;
        });
        ResultOrError<CompiledShader> compiled =
            CompileHlsl(c.dxc ? dxc_ : fxc_, nullptr, "kest_main", kBrokenShader, false);
        ASSERT_TRUE(compiled.IsError());
        std::unique_ptr<ErrorData> error = compiled.TakeError();
        // A shader the compiler rejects is a validation error, not an internal one.
        EXPECT_EQ(error->GetType(), InternalErrorType::Validation);
        EXPECT_THAT(error->GetMessage(), ::testing::StartsWith(c.message_start));
        EXPECT_THAT(error->GetMessage(), HasSubstr(c.message_part));
    }
}

// Checks both halves of wrapping: the blob shows the same address and size as the compiler's
// buffer, and it holds one reference to that buffer for exactly as long as it lives.
TEST_F(CompileD3DTest, OutputBlobsAreWrappedWithoutCopying) {
    ComPtr<ID3DBlob> code;
    auto compiled = CompileShaderFXC(fxc_, "kest_main", kComputeShader);
    ASSERT_TRUE(compiled.IsSuccess());
    code = compiled.TakeValue();
    const void* bytes = code->GetBufferPointer();
    size_t size = code->GetBufferSize();
    // COM has no call to read a reference count, but Release returns the count that remains, so an
    // AddRef followed by a Release reports it unchanged.
    code->AddRef();
    ULONG before = code->Release();
    {
        Blob blob = CreateBlob(code);
        EXPECT_EQ(blob.Data(), bytes);
        EXPECT_EQ(blob.Size(), size);
        code->AddRef();
        EXPECT_EQ(code->Release(), before + 1);
    }
    // The wrapping blob has left its scope, so its reference must be gone and the count back to
    // where it began.
    code->AddRef();
    EXPECT_EQ(code->Release(), before);
    EXPECT_TRUE(CreateBlob(ComPtr<ID3DBlob>()).Empty());
}

// A platform whose cache keeps values in memory and which records histogram samples by name.
class CachingPlatform : public platform::Platform, public platform::CachingInterface {
  public:
    // Returns the full size of the entry whatever the buffer holds, and 0 when there is none. A
    // null value asks for the size alone; with a 5-byte entry and room for 3, three bytes are
    // copied and 5 is returned.
    size_t LoadData(const void* key, size_t key_size, void* value, size_t value_size) override {
        // The size is passed explicitly because keys contain zero bytes, at which a string built
        // from the pointer alone would end.
        auto found = values_.find(std::string(static_cast<const char*>(key), key_size));
        if (found == values_.end()) {
            return 0;
        }
        if (value != nullptr) {
            std::memcpy(value, found->second.data(), std::min(value_size, found->second.size()));
        }
        return found->second.size();
    }
    // Copies both key and value, so the caller's buffers may go away afterwards. A second store
    // under the same key replaces the first.
    void StoreData(const void* key,
                   size_t key_size,
                   const void* value,
                   size_t value_size) override {
        values_[std::string(static_cast<const char*>(key), key_size)] =
            std::string(static_cast<const char*>(value), value_size);
    }
    platform::CachingInterface* GetCachingInterface() override { return this; }
    // Each call moves the clock on by a millisecond, so measured times are positive and do not
    // depend on the machine.
    double MonotonicTime() override { return time_ += 0.001; }
    // Only the name is kept, in order of arrival; the tests tell a hit from a miss by its suffix.
    void RecordCustomCounts(const char* name, int32_t, int32_t, int32_t, int32_t) override {
        histograms_.push_back(name);
    }

    std::map<std::string, std::string> values_;
    std::vector<std::string> histograms_;
    double time_ = 1.0;
};

// Adds a device whose cache is the in-memory platform to the compilers of the base fixture. The
// device uses the Null backend, and compilation goes through fxc_ in the request, so no Direct3D
// device is needed.
class LoadCachedOrRunTest : public CompileD3DTest {
  protected:
    void SetUp() override {
        // Must run first, because fxc_ is copied into the request at the end.
        CompileD3DTest::SetUp();
        VornInstanceDescriptor vorn;
        vorn.platform = &platform_;
        WGPUInstanceDescriptor descriptor = {};
        descriptor.nextInChain = &vorn.chain;
        instance_ = std::make_unique<Instance>(&descriptor);
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_Null;
        std::vector<Adapter> adapters = instance_->EnumerateAdapters(&options);
        ASSERT_FALSE(adapters.empty());
        device_ = reinterpret_cast<DeviceBase*>(adapters[0].CreateDevice());
        ASSERT_NE(device_, nullptr);
        request_.hlsl.entryPointName = "kest_main";
        request_.hlsl.stage = 2;
        request_.bytecode = fxc_;
    }
    // Runs before the members are destroyed, so the device is released while its instance and
    // platform still exist. The pointer is still null if setup stopped before creating the device.
    void TearDown() override {
        if (device_ != nullptr) {
            device_->APIRelease();
        }
    }

    // Looks up request_ and compiles hlsl_ on a miss. The HLSL text is not part of the request, so
    // changing hlsl_ alone does not change the key.
    ResultOrError<CompiledShaderCacheResult> Run(std::string_view histogram) {
        return LoadCachedOrRun(
            device_, request_, FromBlob,
            [&](D3DCompilationRequest request) -> ResultOrError<CompiledShader> {
                // Counted before compiling, so a failed compile counts as well. A hit leaves the
                // number as it was.
                ++compile_count_;
                return CompileHlsl(request.bytecode, request.tracePlatform,
                                   std::string(request.hlsl.entryPointName), hlsl_,
                                   request.hlsl.dumpShaders);
            },
            histogram);
    }

    // Declared before instance_, which is given its address, so that it is destroyed after it.
    CachingPlatform platform_;
    std::unique_ptr<Instance> instance_;
    DeviceBase* device_ = nullptr;
    D3DCompilationRequest request_;
    std::string hlsl_ = kComputeShader;
    int compile_count_ = 0;
};

TEST_F(LoadCachedOrRunTest, TheSecondCompileIsACacheHit) {
    auto first = Run("D3D12.CompileShader");
    ASSERT_TRUE(first.IsSuccess());
    CompiledShaderCacheResult miss = first.TakeValue();
    EXPECT_FALSE(miss.isCached);
    EXPECT_EQ(compile_count_, 1);
    // The key handed back on a miss must equal the one built directly from the request, since the
    // caller stores under it.
    CacheKey expected_key = request_.CreateCacheKey(device_);
    EXPECT_EQ(std::vector<uint8_t>(miss.key), std::vector<uint8_t>(expected_key));
    // The key starts with the device's own.
    const CacheKey& device_key = device_->GetCacheKey();
    EXPECT_TRUE(std::equal(device_key.begin(), device_key.end(), miss.key.begin()));

    // Storing is the caller's step.
    device_->GetBlobCache()->Store(miss.key, ToBlob(miss.shader));
    auto second = Run("D3D12.CompileShader");
    ASSERT_TRUE(second.IsSuccess());
    CompiledShaderCacheResult hit = second.TakeValue();
    EXPECT_TRUE(hit.isCached);
    // Still 1: the second shader came from the cache without running the compile function.
    EXPECT_EQ(compile_count_, 1);
    EXPECT_EQ(std::vector<uint8_t>(hit.shader.shaderBlob.Data(),
                                   hit.shader.shaderBlob.Data() + hit.shader.shaderBlob.Size()),
              std::vector<uint8_t>(miss.shader.shaderBlob.Data(),
                                   miss.shader.shaderBlob.Data() + miss.shader.shaderBlob.Size()));
    EXPECT_THAT(platform_.histograms_,
                ElementsAre("D3D12.CompileShader.CacheMiss", "D3D12.CompileShader.CacheHit"));

    // A request that asks for the dump does not find the entry stored without HLSL.
    request_.hlsl.dumpShaders = true;
    // The new flag gives a new key, so this run misses and the count goes to 2.
    auto dumped = Run("D3D12.CompileShader");
    ASSERT_TRUE(dumped.IsSuccess());
    EXPECT_FALSE(dumped.TakeValue().isCached);
    EXPECT_EQ(compile_count_, 2);
}

TEST_F(LoadCachedOrRunTest, AnUnreadableEntryIsLoggedAndCompiledAgain) {
    CacheKey key = request_.CreateCacheKey(device_);
    // Three bytes cannot even hold the eight-byte length at the start of the stored form, so
    // FromBlob fails at its first read.
    device_->GetBlobCache()->Store(key, CreateBlob(std::vector<uint8_t>{9, 0, 0}));
    testing::internal::CaptureStderr();
    auto result = Run("");
    // Taken before the assertions, because this call also ends the capture.
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.IsSuccess());
    // A bad entry costs a compile but does not fail the request, and the result counts as a miss.
    EXPECT_FALSE(result.TakeValue().isCached);
    EXPECT_EQ(compile_count_, 1);
    EXPECT_THAT(log, HasSubstr("Out of bounds."));
    // Without a histogram name nothing is timed.
    EXPECT_TRUE(platform_.histograms_.empty());
}

TEST_F(LoadCachedOrRunTest, CompileErrorsPassThroughAndAreNotCached) {
    hlsl_ = kBrokenShader;
    auto result = Run("D3D12.CompileShader");
    ASSERT_TRUE(result.IsError());
    EXPECT_THAT(result.TakeError()->GetMessage(), HasSubstr("D3D compile failed with: "));
    // A failed compile leaves neither a hit nor a miss sample.
    EXPECT_TRUE(platform_.histograms_.empty());
    EXPECT_TRUE(device_->GetBlobCache()->Load(request_.CreateCacheKey(device_)).Empty());
}

// Uses the real CompileShader in place of the fixture's lambda, so the key includes a parsed
// program and the HLSL is generated from it.
TEST_F(LoadCachedOrRunTest, AProgramCompiledThroughTheCompilePathIsFoundTheSecondTime) {
    kest::Source::File file("test.wgsl", R"(
@compute @workgroup_size(1)
fn main() {}
)");
    kest::Program program = kest::wgsl::reader::Parse(&file);
    ASSERT_TRUE(program.IsValid());
    // The request holds only a pointer, so the program must outlive both runs.
    request_.hlsl.program = &program;
    request_.hlsl.entryPointName = "main";
    request_.hlsl.limits = {256, 256, 64, 256, 16384};
    // The first turn must miss and stores its result; the second must find it. The order matters.
    for (bool expect_cached : {false, true}) {
        SCOPED_TRACE(expect_cached);
        auto result =
            LoadCachedOrRun(device_, request_, FromBlob, CompileShader, "D3D12.CompileShader");
        ASSERT_TRUE(result.IsSuccess()) << result.TakeError()->GetFormattedMessage();
        CompiledShaderCacheResult compiled = result.TakeValue();
        EXPECT_EQ(compiled.isCached, expect_cached);
        EXPECT_FALSE(compiled.shader.shaderBlob.Empty());
        if (!compiled.isCached) {
            device_->GetBlobCache()->Store(compiled.key, ToBlob(compiled.shader));
        }
    }
    EXPECT_THAT(platform_.histograms_,
                ElementsAre("D3D12.CompileShader.CacheMiss", "D3D12.CompileShader.CacheHit"));
}

TEST_F(LoadCachedOrRunTest, TheDumpCarriesTheHlslAndNothingForAnEmptyShader) {
    std::vector<std::string> messages;
    // A lambda without captures is needed to convert to the C callback, so the message list
    // travels through userdata.
    device_->APISetLoggingCallback(
        [](WGPULoggingType, const char* message, void* userdata) {
            static_cast<std::vector<std::string>*>(userdata)->push_back(message);
        },
        &messages);
    DumpCompiledShader(device_, CompiledShader{}, 0);
    // The message is delivered by a queued task, so without the flush an empty list would prove
    // nothing.
    device_->GetCallbackTaskManager()->Flush();
    EXPECT_TRUE(messages.empty());

    CompiledShader shader;
    shader.hlslSource = "void main() {}";
    shader.shaderBlob = CreateBlob(std::vector<uint8_t>{1, 2, 3});
    // The flags 0x2008 come out as the three lines checked in CompileFlagText, and the bytecode
    // being present adds the disassembly section, here with its failure text.
    DumpCompiledShader(device_, shader, 0x2008);
    device_->GetCallbackTaskManager()->Flush();
    // This device has no Direct3D compiler to disassemble with.
    EXPECT_THAT(messages, ElementsAre("/* Dumped generated HLSL */\nvoid main() {}\n"
                                      "/* FXC compile flags */ \n"
                                      "D3DCOMPILE_PACK_MATRIX_ROW_MAJOR\n"
                                      "D3DCOMPILE_IEEE_STRICTNESS\n"
                                      "D3DCOMPILE_OPTIMIZATION_LEVEL1\n\n"
                                      "/* Dumped disassembled DXBC */\n"
                                      "D3D disassemble failed\n"));
}

}  // namespace
}  // namespace vorn::native::d3d
