// Tests of the stand-in's FXC and DXC as the platform's are called: the profiles each takes, the
// error blob of a failure, and the shaders that glslang takes only with the stand-in's help,
// whose SPIR-V spirv-val must accept.

#include "vorn/platform/d3d_standin/hlsl_check.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/utils/memory/compiler_stack.h"
#include "kest/utils/memory/failing_allocations_for_testing.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/common/dynamic_lib.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "vorn/platform/d3d_standin/glslang_workarounds.h"
#include "vorn/platform/d3d_standin/runtime.h"

KEST_REPLACE_OPERATOR_NEW_FOR_TESTING()

namespace vorn::platform::d3d_standin {
namespace {

using kest::test::FailingAllocation;

using ::testing::HasSubstr;

enum class Compiler { Fxc, Dxc };

std::string CompilerName(Compiler compiler) {
    return compiler == Compiler::Fxc ? "FXC" : "DXC";
}

std::string BlobText(const void* data, size_t size) {
    return data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string();
}

// A check runs on a thread of its own: its allocations count as those of the thread that asked.
thread_local bool on_check_thread = false;
std::atomic<std::thread::id> counting_thread;

void ObserveCheckThread(bool begins) {
    on_check_thread = begins;
}

bool OnCountingOrCheckThread(size_t) {
    return on_check_thread || std::this_thread::get_id() == counting_thread.load();
}

// FailingAllocation over the allocations of this thread and of the checks it asks for.
class FailingCheckAllocation : public FailingAllocation {
  public:
    explicit FailingCheckAllocation(uint64_t index)
        : FailingAllocation(index, &OnCountingOrCheckThread) {
        counting_thread = std::this_thread::get_id();
        ObserveCheckThreadsForTesting(&ObserveCheckThread);
    }
    ~FailingCheckAllocation() {
        ObserveCheckThreadsForTesting(nullptr);
        counting_thread = std::thread::id();
    }
    FailingCheckAllocation(const FailingCheckAllocation&) = delete;
    FailingCheckAllocation& operator=(const FailingCheckAllocation&) = delete;
};

// What one compile gave: success, the text of the error blob (empty without one) and the SPIR-V
// in the bytecode; and for a compile whose allocations were counted, their count and whether the
// one to fail did.
struct Compiled {
    bool success = false;
    HRESULT status = E_FAIL;
    bool has_error_blob = false;
    std::string messages;
    std::vector<uint32_t> spirv;
    uint64_t allocations = 0;
    bool failed_allocation = false;
    bool failed_without_throwing = false;
};

// Counts the allocations of one call into a compiler, made on this thread and by its checks, and
// fails one of them.
class CountedCall {
  public:
    CountedCall(std::optional<uint64_t> failing, Compiled* compiled) : compiled_(compiled) {
        if (failing) {
            allocation_.emplace(*failing);
        }
    }
    ~CountedCall() {
        if (allocation_) {
            compiled_->allocations = allocation_->Counted();
            compiled_->failed_allocation = allocation_->Failed();
            compiled_->failed_without_throwing = allocation_->FailedWithoutThrowing();
        }
    }
    CountedCall(const CountedCall&) = delete;
    CountedCall& operator=(const CountedCall&) = delete;

  private:
    std::optional<FailingCheckAllocation> allocation_;
    Compiled* compiled_;
};

class StandInCompilers {
  public:
    StandInCompilers() {
        if (fxc_.Open(kFxcLibraryName)) {
            d3d_compile_ = reinterpret_cast<pD3DCompile>(fxc_.GetProc("D3DCompile"));
        }
        if (dxc_.Open(kDxcCompilerLibraryName)) {
            auto create =
                reinterpret_cast<DxcCreateInstanceProc>(dxc_.GetProc("DxcCreateInstance"));
            if (create != nullptr) {
                create(CLSID_DxcCompiler, IID_PPV_ARGS(&dxc_compiler_));
            }
        }
    }

    bool Ready() const { return d3d_compile_ != nullptr && dxc_compiler_ != nullptr; }

    /// The compile; with `failing`, its allocations are counted, and the one so numbered fails.
    Compiled Compile(Compiler compiler,
                     const std::string& hlsl,
                     const std::string& entry_point,
                     const std::string& profile,
                     std::optional<uint64_t> failing = std::nullopt) {
        return compiler == Compiler::Fxc ? CompileFxc(hlsl, entry_point, profile, failing)
                                         : CompileDxc(hlsl, entry_point, profile, failing);
    }

  private:
    Compiled CompileFxc(const std::string& hlsl,
                        const std::string& entry_point,
                        const std::string& profile,
                        std::optional<uint64_t> failing) {
        Compiled compiled;
        ComPtr<ID3DBlob> code;
        ComPtr<ID3DBlob> errors;
        HRESULT result;
        {
            CountedCall call(failing, &compiled);
            result = d3d_compile_(hlsl.data(), hlsl.size(), nullptr, nullptr, nullptr,
                                  entry_point.c_str(), profile.c_str(), 0, 0, &code, &errors);
        }
        compiled.success = SUCCEEDED(result);
        compiled.status = result;
        if (errors != nullptr) {
            compiled.has_error_blob = true;
            compiled.messages = BlobText(errors->GetBufferPointer(), errors->GetBufferSize());
        }
        if (code != nullptr) {
            EXPECT_TRUE(SpirvOfBytecode(code->GetBufferPointer(), code->GetBufferSize(),
                                        BytecodeKind::Dxbc, &compiled.spirv));
        }
        return compiled;
    }

    Compiled CompileDxc(const std::string& hlsl,
                        const std::string& entry_point,
                        const std::string& profile,
                        std::optional<uint64_t> failing) {
        Compiled compiled;
        std::wstring wide_profile(profile.begin(), profile.end());
        std::wstring wide_entry(entry_point.begin(), entry_point.end());
        std::vector<const wchar_t*> arguments = {
            L"-T", wide_profile.c_str(), L"-E", wide_entry.c_str(), L"-HV", L"2018"};
        DxcBuffer source = {hlsl.data(), hlsl.size(), DXC_CP_UTF8};
        ComPtr<IDxcResult> result;
        HRESULT compile_result;
        {
            CountedCall call(failing, &compiled);
            compile_result = dxc_compiler_->Compile(&source, arguments.data(), arguments.size(),
                                                    nullptr, IID_PPV_ARGS(&result));
        }
        if (compile_result != S_OK) {
            ADD_FAILURE() << "IDxcCompiler3::Compile failed";
            return compiled;
        }
        HRESULT status = E_FAIL;
        EXPECT_EQ(result->GetStatus(&status), S_OK);
        compiled.success = SUCCEEDED(status);
        compiled.status = status;
        ComPtr<IDxcBlobEncoding> errors;
        EXPECT_EQ(result->GetErrorBuffer(&errors), S_OK);
        if (errors != nullptr) {
            compiled.has_error_blob = true;
            compiled.messages = BlobText(errors->GetBufferPointer(), errors->GetBufferSize());
        }
        ComPtr<IDxcBlob> object;
        EXPECT_EQ(result->GetResult(&object), S_OK);
        if (object != nullptr) {
            EXPECT_TRUE(SpirvOfBytecode(object->GetBufferPointer(), object->GetBufferSize(),
                                        BytecodeKind::Dxil, &compiled.spirv));
        }
        return compiled;
    }

    DynamicLib fxc_;
    DynamicLib dxc_;
    pD3DCompile d3d_compile_ = nullptr;
    ComPtr<IDxcCompiler3> dxc_compiler_;
};

// spirv-val's verdict on the SPIR-V, empty when valid.
std::string SpirvValidation(const std::vector<uint32_t>& spirv) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                 const char* message) { messages += std::string(message) + "\n"; });
    if (!tools.Validate(spirv) && messages.empty()) {
        messages = "invalid";
    }
    return messages;
}

// A shader of each stage, for the profiles.
constexpr char kVertex[] = R"(
float4 main(uint index : SV_VertexID) : SV_Position {
  return float4(float(index), 0.0f, 0.0f, 1.0f);
}
)";
constexpr char kPixel[] = R"(
float4 main() : SV_Target0 {
  return float4(1.0f, 0.5f, 0.25f, 1.0f);
}
)";
constexpr char kCompute[] = R"(
RWByteAddressBuffer output : register(u0);
[numthreads(4, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  output.Store(id.x * 4u, id.x);
}
)";
constexpr char kGeometry[] = R"(
struct V { float4 pos : SV_Position; };
[maxvertexcount(3)]
void main(triangle V input[3], inout TriangleStream<V> output) {
  for (uint i = 0; i < 3; ++i) {
    output.Append(input[i]);
  }
}
)";
constexpr char kHull[] = R"(
struct P { float4 pos : POSITION; };
struct C { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
C constants(InputPatch<P, 3> patch) {
  C c;
  c.edges[0] = 1.0f;
  c.edges[1] = 1.0f;
  c.edges[2] = 1.0f;
  c.inside = 1.0f;
  return c;
}
[domain("tri")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("constants")]
P main(InputPatch<P, 3> patch, uint id : SV_OutputControlPointID) {
  return patch[id];
}
)";
constexpr char kDomain[] = R"(
struct P { float4 pos : POSITION; };
struct C { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
[domain("tri")]
float4 main(C c, float3 uvw : SV_DomainLocation, const OutputPatch<P, 3> patch) : SV_Position {
  return patch[0].pos * uvw.x + patch[1].pos * uvw.y + patch[2].pos * uvw.z;
}
)";

const char* ShaderOfStage(const std::string& profile) {
    struct Stage {
        const char* prefix;
        const char* hlsl;
    };
    static constexpr Stage kStages[] = {{"vs", kVertex},   {"ps", kPixel}, {"cs", kCompute},
                                        {"gs", kGeometry}, {"hs", kHull},  {"ds", kDomain}};
    for (const Stage& stage : kStages) {
        if (profile.compare(0, 2, stage.prefix) == 0) {
            return stage.hlsl;
        }
    }
    return kCompute;
}

class StandInCompilersTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(compilers_.Ready()); }

    ScopedRuntime runtime_;
    StandInCompilers compilers_;
};

TEST_F(StandInCompilersTest, EachCompilerTakesItsShaderModelsForEveryStage) {
    for (const char* stage : {"vs", "ps", "cs", "gs", "hs", "ds"}) {
        for (const char* model : {"5_0", "5_1", "6_0", "6_1", "6_2", "6_3", "6_4", "6_5", "6_6"}) {
            std::string profile = std::string(stage) + "_" + model;
            for (Compiler compiler : {Compiler::Fxc, Compiler::Dxc}) {
                SCOPED_TRACE(CompilerName(compiler) + " " + profile);
                Compiled compiled =
                    compilers_.Compile(compiler, ShaderOfStage(profile), "main", profile);
                bool taken = compiler == Compiler::Fxc ? model[0] == '5' : model[0] == '6';
                EXPECT_EQ(compiled.success, taken) << compiled.messages;
                if (compiled.success) {
                    EXPECT_FALSE(compiled.spirv.empty());
                    EXPECT_EQ(SpirvValidation(compiled.spirv), "");
                }
            }
        }
    }
}

TEST_F(StandInCompilersTest, OtherProfilesFailWithTheCompilersMessageInAnErrorBlob) {
    struct Case {
        Compiler compiler;
        const char* profile;
        const char* message;
    };
    const Case cases[] = {
        {Compiler::Fxc, "cs_6_0", "error: unrecognized compiler target 'cs_6_0'\n"},
        {Compiler::Fxc, "vs_4_0", "error: unrecognized compiler target 'vs_4_0'\n"},
        {Compiler::Fxc, "cs_5_2", "error: unrecognized compiler target 'cs_5_2'\n"},
        {Compiler::Fxc, "xs_5_0", "error: unrecognized compiler target 'xs_5_0'\n"},
        {Compiler::Fxc, "cs_5_10", "error: unrecognized compiler target 'cs_5_10'\n"},
        {Compiler::Fxc, "", "error: unrecognized compiler target ''\n"},
        {Compiler::Dxc, "cs_5_1", "error: invalid profile cs_5_1\n"},
        {Compiler::Dxc, "ps_6_7", "error: invalid profile ps_6_7\n"},
        {Compiler::Dxc, "lib_6_3", "error: invalid profile lib_6_3\n"},
        {Compiler::Dxc, "CS_6_0", "error: invalid profile CS_6_0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CompilerName(c.compiler) + " " + c.profile);
        Compiled compiled = compilers_.Compile(c.compiler, kCompute, "main", c.profile);
        EXPECT_FALSE(compiled.success);
        EXPECT_TRUE(compiled.has_error_blob);
        EXPECT_EQ(compiled.messages, c.message);
        EXPECT_TRUE(compiled.spirv.empty());
    }
}

TEST_F(StandInCompilersTest, AShaderThatDoesNotCompileFailsWithAnErrorBlob) {
    constexpr char kBroken[] = "[numthreads(1, 1, 1)] void main() { undeclared = 1; }";
    for (Compiler compiler : {Compiler::Fxc, Compiler::Dxc}) {
        SCOPED_TRACE(CompilerName(compiler));
        const char* profile = compiler == Compiler::Fxc ? "cs_5_1" : "cs_6_0";
        for (const char* entry_point : {"main", "missing"}) {
            SCOPED_TRACE(entry_point);
            Compiled compiled = compilers_.Compile(
                compiler, std::string(entry_point) == "main" ? kBroken : kCompute, entry_point,
                profile);
            EXPECT_FALSE(compiled.success);
            EXPECT_TRUE(compiled.has_error_blob);
            EXPECT_THAT(compiled.messages, HasSubstr("error"));
        }
    }
}

// A compile that runs out of memory anywhere in it, the check of glslang's included, fails with
// E_OUTOFMEMORY and an error blob that says so; the next compile on the same thread makes the
// same SPIR-V as one before any failed.
TEST_F(StandInCompilersTest, RunningOutOfMemoryFailsOnlyThatCompile) {
    for (Compiler compiler : {Compiler::Fxc, Compiler::Dxc}) {
        SCOPED_TRACE(CompilerName(compiler));
        const char* profile = compiler == Compiler::Fxc ? "hs_5_1" : "hs_6_0";
        const Compiled made = compilers_.Compile(compiler, kHull, "main", profile);
        ASSERT_TRUE(made.success) << made.messages;
        const Compiled counted =
            compilers_.Compile(compiler, kHull, "main", profile, FailingAllocation::kNone);
        ASSERT_GT(counted.allocations, 0u);
        // Spread over the compile; it makes some thousands.
        constexpr uint64_t kFailures = 48;
        for (uint64_t failure = 0; failure < kFailures; ++failure) {
            const uint64_t index = counted.allocations * failure / kFailures;
            SCOPED_TRACE(index);
            const Compiled failed = compilers_.Compile(compiler, kHull, "main", profile, index);
            ASSERT_TRUE(failed.failed_allocation);
            if (!failed.failed_without_throwing) {
                EXPECT_FALSE(failed.success);
                EXPECT_EQ(failed.status, E_OUTOFMEMORY);
                EXPECT_EQ(failed.messages, kOutOfMemoryMessage);
                EXPECT_TRUE(failed.spirv.empty());
            }
            const Compiled next = compilers_.Compile(compiler, kHull, "main", profile);
            EXPECT_TRUE(next.success) << next.messages;
            EXPECT_EQ(next.spirv, made.spirv);
        }
    }
}

// Called directly, the check answers the same, and so does the next check on the same thread.
TEST(CheckHlsl, RunningOutOfMemoryFailsOnlyThatCheck) {
    const HlslCheckResult made = CheckHlsl(kHull, "main", "hs_6_0", false, BytecodeKind::Dxil);
    ASSERT_TRUE(made.success) << made.messages;
    uint64_t allocations = 0;
    {
        FailingCheckAllocation counting(FailingAllocation::kNone);
        CheckHlsl(kHull, "main", "hs_6_0", false, BytecodeKind::Dxil);
        allocations = counting.Counted();
    }
    constexpr uint64_t kFailures = 48;
    for (uint64_t failure = 0; failure < kFailures; ++failure) {
        const uint64_t index = allocations * failure / kFailures;
        SCOPED_TRACE(index);
        std::optional<HlslCheckResult> failed;
        bool failed_by_throwing = false;
        {
            FailingCheckAllocation failing(index);
            failed.emplace(CheckHlsl(kHull, "main", "hs_6_0", false, BytecodeKind::Dxil));
            ASSERT_TRUE(failing.Failed());
            failed_by_throwing = !failing.FailedWithoutThrowing();
        }
        if (failed_by_throwing) {
            EXPECT_FALSE(failed->success);
            EXPECT_TRUE(failed->out_of_memory);
            EXPECT_EQ(failed->messages, kOutOfMemoryMessage);
            EXPECT_TRUE(failed->bytecode.empty());
        }
        const HlslCheckResult next = CheckHlsl(kHull, "main", "hs_6_0", false, BytecodeKind::Dxil);
        EXPECT_TRUE(next.success) << next.messages;
        EXPECT_EQ(next.bytecode, made.bytecode);
    }
}

// When the first check of a process runs out of memory inside glslang, whose state for the process
// is then half made, that check and every later one are refused for want of memory: none hangs
// on the lock glslang kept.
[[noreturn]] void CheckFirstWithoutMemory() {
    bool refused = true;
    // The first check makes about 3,000 allocations, most of them for glslang's built-in symbols.
    for (const uint64_t index : {uint64_t{1000}, FailingAllocation::kNone}) {
        FailingAllocation failing(index);
        const HlslCheckResult result =
            CheckHlsl(kCompute, "main", "cs_6_0", false, BytecodeKind::Dxil);
        refused = refused && result.out_of_memory && result.messages == kOutOfMemoryMessage;
    }
    _exit(refused ? 0 : 1);
}

TEST(CheckHlslDeathTest, AProcessWhoseFirstCheckRunsOutOfMemoryRefusesTheRest) {
    // A process of its own, whose first check this is.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckFirstWithoutMemory(), testing::ExitedWithCode(0), "");
}

// Shaders that FXC and DXC take and glslang's HLSL front end takes only in another form, each
// with the form the HLSL writer prints.
struct LimitCase {
    const char* name;
    const char* hlsl;
};

const LimitCase kLimitCases[] = {
    {"ZeroArrayAtModuleScope", R"(
static float p[4] = (float[4])0;
RWByteAddressBuffer output : register(u0);
[numthreads(1, 1, 1)]
void main() {
  output.Store(0u, asuint(p[1]));
}
)"},
    {"ZeroArrayInAFunction", R"(
RWByteAddressBuffer output : register(u0);
float first(float values[4]) {
  return values[0];
}
[numthreads(1, 1, 1)]
void main() {
  float local[4] = (float[4])0;
  local = (float[4])0;
  output.Store(0u, asuint(local[2] + first((float[4])0)));
}
)"},
    {"ZeroArrayOfStructuresAndOfArrays", R"(
struct S {
  float4 a;
  int b[3];
};

static S structures[2] = (S[2])0;
static uint2 nested[3][2] = (uint2[3][2])0;
RWByteAddressBuffer output : register(u0);
[numthreads(1, 1, 1)]
void main() {
  structures = (S[2])0;
  output.Store(0u, asuint(structures[1].b[2]) + nested[2][1].y);
}
)"},
    {"ZeroArrayOfGenericVectors", R"(
static vector<float, 3> p[2] = (vector<float, 3>[2])0;
RWByteAddressBuffer output : register(u0);
[numthreads(1, 1, 1)]
void main() {
  output.Store(0u, asuint(p[1].z));
}
)"},
    {"ZeroArrayInAVertexShader", R"(
struct Out {
  float4 pos : SV_Position;
};
static float4 corners[3] = (float4[3])0;
Out main(uint index : SV_VertexID) {
  Out result = (Out)0;
  result.pos = corners[index];
  return result;
}
)"},
    // A structure constant that the HLSL writer declares once holds a zero array.
    {"ZeroArrayInAStaticConst", R"(
struct S {
  float h[4];
  uint v[3];
  float x;
};
static const S named = {(float[4])0, {1u, 2u, 3u}, 1.0f};
RWByteAddressBuffer output : register(u0);
[numthreads(1, 1, 1)]
void main(uint i : SV_GroupIndex) {
  S a = named;
  S b[2] = {named, named};
  output.Store(0u, asuint(float(a.v[i] + b[1].v[i]) + b[0].h[i] + a.x));
}
)"},
    // Deep array types named through typedefs, as the HLSL writer names them (a level above a
    // typedef is a typedef of its own, a function's return type a typedef of one), and the
    // arrays of them that FXC and DXC take as well.
    {"ZeroCastsOfArrayTypedefs", R"(
struct S {
  float x;
};
typedef S kest_array[1][2];
typedef kest_array kest_array_1[3];
static kest_array_1 p[2] = (kest_array_1[2])0;
typedef kest_array_1 pick_ret;
pick_ret pick(uint i) {
  kest_array_1 local = (kest_array_1)0;
  local[i] = (kest_array)0;
  return local;
}
RWByteAddressBuffer output : register(u0);
[numthreads(1, 1, 1)]
void main(uint i : SV_GroupIndex) {
  pick_ret r = (pick_ret)0;
  r = pick(i);
  output.Store(0u, asuint(r[2][0][1].x + p[1][2][0][1].x));
}
)"},
    {"SignedLiteralOfAnAtomicLoad", R"(
RWByteAddressBuffer buffer : register(u0);
uint bufferatomicLoad(uint offset) {
  uint value = 0;
  buffer.InterlockedOr(offset, 0, value);
  return value;
}
[numthreads(1, 1, 1)]
void main() {
  buffer.Store(4u, bufferatomicLoad(0u));
}
)"},
    {"SignedValuesOfIntegerAtomics", R"(
RWByteAddressBuffer buffer : register(u0);
int bufferatomicAdd(uint offset, int value) {
  int original_value = 0;
  buffer.InterlockedAdd(offset, value, original_value);
  return original_value;
}
int bufferatomicSub(uint offset, int value) {
  int original_value = 0;
  buffer.InterlockedAdd(offset, -value, original_value);
  return original_value;
}
int bufferatomicMax(uint offset, int value) {
  int original_value = 0;
  buffer.InterlockedMax(offset, value, original_value);
  return original_value;
}
void bufferatomicStore(uint offset, int value) {
  int ignored;
  buffer.InterlockedExchange(offset, value, ignored);
}
[numthreads(1, 1, 1)]
void main() {
  int total = bufferatomicAdd(0u, 1) + bufferatomicSub(0u, 2) + bufferatomicMax(0u, -3);
  bufferatomicStore(4u, total);
  buffer.InterlockedAdd(8u, 1);
}
)"},
    {"SignedOperandsOfACompareExchange", R"(
struct exchange_result {
  int old_value;
  bool exchanged;
};
RWByteAddressBuffer buffer : register(u0);
exchange_result bufferatomicCompareExchangeWeak(uint offset, int compare, int value) {
  exchange_result result=(exchange_result)0;
  buffer.InterlockedCompareExchange(offset, compare, value, result.old_value);
  result.exchanged = result.old_value == compare;
  return result;
}
[numthreads(1, 1, 1)]
void main() {
  exchange_result r = bufferatomicCompareExchangeWeak(0u, 1, 2);
  buffer.Store(4u, uint(r.exchanged));
  buffer.InterlockedCompareStore(8u, 1, 2);
}
)"},
};

// The constants that the HLSL writer declares once at module scope and names, in initializers and
// inside the brace lists of others, as FXC and DXC take them: glslang takes them as they are.
TEST_F(StandInCompilersTest, NamedConstantsOfTheHlslWriterCompile) {
    std::string values;
    for (int i = 0; i < 65; i++) {
        values += (i > 0 ? ", " : "") + std::to_string(i) + "u";
    }
    const std::string hlsl = R"(
struct T {
  uint values[65];
  uint scale;
};
static const uint kest_constant[65] = {)" +
                             values +
                             R"(};
static const uint kest_constant_1[2][65] = {kest_constant, kest_constant};
static const T kest_constant_2 = {kest_constant, 3u};
static const T kest_constant_3[2] = {kest_constant_2, {kest_constant, 5u}};
RWByteAddressBuffer output : register(u0);
static uint p[2][65] = kest_constant_1;
uint scaled(T t, uint i) {
  return t.values[i] * t.scale;
}
[numthreads(1, 1, 1)]
void main(uint i : SV_GroupIndex) {
  uint a[2][65] = kest_constant_1;
  const T t[2] = kest_constant_3;
  output.Store(0u, a[1][i] + p[0][i] + scaled(kest_constant_2, i) + t[1].scale + kest_constant[i]);
}
)";
    for (Compiler compiler : {Compiler::Fxc, Compiler::Dxc}) {
        SCOPED_TRACE(CompilerName(compiler));
        Compiled compiled = compilers_.Compile(compiler, hlsl, "main",
                                               compiler == Compiler::Fxc ? "cs_5_1" : "cs_6_0");
        ASSERT_TRUE(compiled.success) << compiled.messages;
        EXPECT_EQ(SpirvValidation(compiled.spirv), "");
    }
    EXPECT_EQ(WorkAroundGlslangLimits(hlsl), hlsl);
}

class GlslangLimitTest : public StandInCompilersTest,
                         public ::testing::WithParamInterface<LimitCase> {};

TEST_P(GlslangLimitTest, BothCompilersTakeItAndMakeValidSpirv) {
    bool vertex = std::string(GetParam().name).find("Vertex") != std::string::npos;
    for (Compiler compiler : {Compiler::Fxc, Compiler::Dxc}) {
        SCOPED_TRACE(CompilerName(compiler));
        std::string profile =
            std::string(vertex ? "vs" : "cs") + (compiler == Compiler::Fxc ? "_5_1" : "_6_0");
        Compiled compiled = compilers_.Compile(compiler, GetParam().hlsl, "main", profile);
        ASSERT_TRUE(compiled.success) << compiled.messages;
        EXPECT_EQ(SpirvValidation(compiled.spirv), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Shaders,
                         GlslangLimitTest,
                         ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                             return std::string(info.param.name);
                         });

// The rewrite keeps every line where it was, so that glslang's messages name the right ones, and
// leaves alone what is not one of the forms.
TEST(WorkAroundGlslangLimitsTest, RewritesOnlyTheFormsAndKeepsTheLines) {
    struct Case {
        const char* source;
        const char* rewritten;
    };
    const Case cases[] = {
        {"static float p[4] = (float[4])0;\n",
         " struct vorn_standin_zero_0 { float value[4]; }; static float p[4] = "
         "((vorn_standin_zero_0)0).value;\n"},
        // One structure for each array type; a structure's comes after its declaration.
        {"struct S {\n  int a;\n};\nvoid f() {\n  S s[2] = (S[2])0;\n  S t[2] = ( S [ 2u ] ) 0;\n"
         "  float u[1] = (float[1])0;\n}\n",
         " struct vorn_standin_zero_1 { float value[1]; }; struct S {\n  int a;\n};"
         " struct vorn_standin_zero_0 { S value[2]; }; \nvoid f() {\n"
         "  S s[2] = ((vorn_standin_zero_0)0).value;\n"
         "  S t[2] = ((vorn_standin_zero_0)0).value;\n"
         "  float u[1] = ((vorn_standin_zero_1)0).value;\n}\n"},
        // The name of an array typedef, or of a typedef of one: its structure follows it.
        {"typedef float A[2][3];\ntypedef A B;\nstatic A p = (A)0;\nstatic B q[4] = ( B [4] )0;\n",
         "typedef float A[2][3]; struct vorn_standin_zero_0 { A value; }; \ntypedef A B;"
         " typedef B vorn_standin_zero_1_value[4]; struct vorn_standin_zero_1 {"
         " vorn_standin_zero_1_value value; }; \nstatic A p = ((vorn_standin_zero_0)0).value;\n"
         "static B q[4] = ((vorn_standin_zero_1)0).value;\n"},
        // Not the name of an array typedef: a structure's, or one declared in a block.
        {"struct S {\n  int a;\n};\ntypedef S T;\nvoid f() {\n  typedef float U[2];\n"
         "  T t = (T)0;\n  U u = (U)0;\n}\n",
         "struct S {\n  int a;\n};\ntypedef S T;\nvoid f() {\n  typedef float U[2];\n"
         "  T t = (T)0;\n  U u = (U)0;\n}\n"},
        // A taken name is not used again.
        {"int vorn_standin_zero_0;\nstatic int q[2] = (int[2])0;\n",
         " struct vorn_standin_zero_1 { int value[2]; }; int vorn_standin_zero_0;\n"
         "static int q[2] = ((vorn_standin_zero_1)0).value;\n"},
        // Not a zero cast of an array, or in a comment.
        {"float a[4] = (float[4])1; float b = (float)0; float c[4] = (float[4])0.0f;\n"
         "// (float[4])0\n/* (float[4])0 */ float d = (float[4])0x1;\n",
         "float a[4] = (float[4])1; float b = (float)0; float c[4] = (float[4])0.0f;\n"
         "// (float[4])0\n/* (float[4])0 */ float d = (float[4])0x1;\n"},
        // The value operands of the methods, not the offset or the original value.
        {"b.InterlockedOr(offset, 0, value);\nb . InterlockedCompareExchange(o, f(c, 1), v, r);\n"
         "b.InterlockedAdd(0u, -(x));\n",
         "b.InterlockedOr(offset, asuint(0), value);\n"
         "b . InterlockedCompareExchange(o, asuint(f(c, 1)), asuint(v), r);\n"
         "b.InterlockedAdd(0u, asuint(-(x)));\n"},
        // The free functions and other names are left alone.
        {"InterlockedAdd(g, 1, o);\nb.InterlockedAdd64(0u, 1, o);\nb.MyInterlockedAdd(0u, 1);\n",
         "InterlockedAdd(g, 1, o);\nb.InterlockedAdd64(0u, 1, o);\nb.MyInterlockedAdd(0u, 1);\n"},
        // Unfinished text stays as it is.
        {"b.InterlockedAdd(0u, 1", "b.InterlockedAdd(0u, 1"},
        {"x = (float[4", "x = (float[4"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(WorkAroundGlslangLimits(c.source), c.rewritten);
    }
}

// Any text, however cut short, is rewritten without a line more or less.
TEST(WorkAroundGlslangLimitsTest, EveryCutOfTheShadersKeepsItsLines) {
    for (const LimitCase& c : kLimitCases) {
        std::string_view hlsl = c.hlsl;
        for (size_t length = 0; length <= hlsl.size(); ++length) {
            std::string_view cut = hlsl.substr(0, length);
            std::string rewritten = WorkAroundGlslangLimits(cut);
            ASSERT_EQ(std::count(rewritten.begin(), rewritten.end(), '\n'),
                      std::count(cut.begin(), cut.end(), '\n'))
                << c.name << " cut at " << length;
        }
    }
}

// glslang's SPIR-V builder recurses once for each block of a function, and each `if` makes two
// (the HLSL writer makes one of each short-circuit operator): 30,000 of them in one entry point,
// checked from a thread of the compiler's 4 MiB, overflowed its stack and ended the process. The
// check has a stack of its own.
TEST(HlslCheckTest, AnEntryPointOfManyBlocksIsChecked) {
    std::string hlsl =
        "RWByteAddressBuffer b : register(u0);\n[numthreads(1, 1, 1)]\n"
        "void main() {\n  uint x = b.Load(0u);\n";
    for (int i = 0; i < 30000; ++i) {
        hlsl += "  if ((x < 1u)) {\n    x = 2u;\n  }\n";
    }
    hlsl += "  b.Store(0u, x);\n}\n";
    HlslCheckResult result;
    ASSERT_TRUE(kest::RunOnStack(kest::kCompilerStackSize, [&] {
        result = CheckHlsl(hlsl, "main", "cs_5_1", false, BytecodeKind::Dxbc);
    }));
    EXPECT_TRUE(result.success) << result.messages;
}

}  // namespace
}  // namespace vorn::platform::d3d_standin
