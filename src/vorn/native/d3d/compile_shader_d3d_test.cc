// Tests of the compile path from a WGSL program to bytecode: the transforms, the HLSL writer and
// the stand-in's FXC and DXC, which check the HLSL with glslang's HLSL front end.

#include "vorn/native/d3d/compile_shader_d3d.h"

#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "vorn/native/d3d/platform_functions_d3d.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native::d3d {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::HasSubstr;
using ::testing::Not;

// Sends small WGSL programs through CompileShader and checks the resulting shader, the error, or
// what the runtime recorded of the compiler calls. Parse keeps the program in the fixture and
// Request builds a compile request that points into it, so a request is usable until the next
// Parse. The call log has to be enabled, and cleared after setup, before its contents say anything
// about one compile.
constexpr char kCompute[] = R"(
@group(0) @binding(0) var<storage, read_write> values : array<u32>;

@compute @workgroup_size(8)
fn main(@builtin(global_invocation_id) id : vec3u) {
  values[id.x] = id.x * 2u;
}
)";

// Three entry points share one program, so the vertex index flag has to follow the chosen entry
// point: vs_index reads the index and vs_plain does not, though both come from the same text.
constexpr char kVertexAndFragment[] = R"(
@vertex
fn vs_index(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
  return vec4f(f32(index), 0.0, 0.0, 1.0);
}

@vertex
fn vs_plain() -> @builtin(position) vec4f {
  return vec4f(0.0, 0.0, 0.0, 1.0);
}

@fragment
fn fs() -> @location(0) vec4f {
  return vec4f(1.0, 0.5, 0.25, 1.0);
}
)";

class CompileShaderD3DTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // LoadFunctions has to succeed before DxcCreateInstance is called on the same object; the
        // fatal assertion leaves SetUp early otherwise.
        ASSERT_TRUE(functions_.LoadFunctions().IsSuccess());
        ASSERT_EQ(functions_.DxcCreateInstance(CLSID_DxcCompiler, IID_PPV_ARGS(&dxc_compiler_)),
                  S_OK);
    }

    // Replaces the program of the previous call, so references returned earlier dangle. A parse
    // failure is reported with its diagnostics but does not stop the test, and the invalid program
    // is still returned.
    const kest::Program& Parse(const char* wgsl) {
        file_ = std::make_unique<kest::Source::File>("test.wgsl", wgsl);
        program_ = std::make_unique<kest::Program>(kest::wgsl::reader::Parse(file_.get()));
        EXPECT_TRUE(program_->IsValid()) << program_->Diagnostics().Str();
        return *program_;
    }

    // Fills a request for one compiler. `stage` indexes both profile tables and must be 0, 1 or 2:
    // stage 2 gives "cs_5_1" for FXC and "cs_6_0" for DXC. `entry_point` is stored as a view and
    // must outlive the request.
    D3DCompilationRequest Request(const kest::Program& program,
                                  const char* entry_point,
                                  uint32_t stage,
                                  bool dxc) {
        // The request holds views of these profiles; string literals have static storage, so the
        // views stay valid after the return.
        static const char* const kFxcProfiles[] = {"vs_5_1", "ps_5_1", "cs_5_1"};
        static const wchar_t* const kDxcProfiles[] = {L"vs_6_0", L"ps_6_0", L"cs_6_0"};
        D3DCompilationRequest request;
        request.hlsl.program = &program;
        request.hlsl.entryPointName = entry_point;
        request.hlsl.stage = stage;
        request.hlsl.isRobustnessEnabled = true;
        request.hlsl.firstIndexOffsetRegisterSpace = 5;
        request.hlsl.limits = {256, 256, 64, 256, 16384};
        request.hlsl.usedInterstageLocations.set();
        if (dxc) {
            request.bytecode.compiler = D3DCompiler::Dxc;
            request.bytecode.dxcShaderProfile = kDxcProfiles[stage];
            // A raw pointer: the fixture's ComPtr holds the reference while the request is in use.
            request.bytecode.dxcCompiler = dxc_compiler_.Get();
        } else {
            request.bytecode.compiler = D3DCompiler::Fxc;
            request.bytecode.compilerVersion = 47;
            request.bytecode.fxcShaderProfile = kFxcProfiles[stage];
            request.bytecode.d3dCompile = functions_.D3DCompile;
        }
        return request;
    }

    // Members are destroyed in reverse order, so the program goes before its source file, and the
    // DXC compiler is released while the functions and the runtime still exist.
    standin::CheckedRuntime runtime_;
    PlatformFunctions functions_;
    ComPtr<IDxcCompiler3> dxc_compiler_;
    std::unique_ptr<kest::Source::File> file_;
    std::unique_ptr<kest::Program> program_;
};

TEST_F(CompileShaderD3DTest, EveryStageCompilesWithBothCompilers) {
    runtime_->GetCallLog().SetEnabled(true);
    struct Case {
        const char* wgsl;
        const char* entry_point;
        uint32_t stage;
        bool uses_vertex_index;
    };
    const Case cases[] = {
        {kCompute, "main", 2, false},
        {kVertexAndFragment, "vs_index", 0, true},
        {kVertexAndFragment, "vs_plain", 0, false},
        {kVertexAndFragment, "fs", 1, false},
    };
    for (const Case& c : cases) {
        // Four cases with two compilers make eight compiles, each on a freshly parsed program.
        for (bool dxc : {false, true}) {
            SCOPED_TRACE(std::string(c.entry_point) + (dxc ? " DXC" : " FXC"));
            const kest::Program& program = Parse(c.wgsl);
            // Drops earlier entries, so that the single call expected below is the one made by
            // this compile.
            runtime_->GetCallLog().Clear();
            ResultOrError<CompiledShader> compiled =
                CompileShader(Request(program, c.entry_point, c.stage, dxc));
            ASSERT_TRUE(compiled.IsSuccess()) << compiled.TakeError()->GetFormattedMessage();
            CompiledShader shader = compiled.TakeValue();
            EXPECT_FALSE(shader.shaderBlob.Empty());
            // Request leaves dumpShaders false, so the generated text must not be kept.
            EXPECT_TRUE(shader.hlslSource.empty());
            EXPECT_EQ(shader.usesVertexIndex, c.uses_vertex_index);
            EXPECT_FALSE(shader.usesInstanceIndex);
            // The compiler was given the renamed entry point.
            std::vector<std::string> calls = runtime_->GetCallLog().Take();
            // Fatal, because the next line indexes the first call.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_THAT(calls[0], Not(HasSubstr(c.entry_point)));
        }
    }
}

TEST_F(CompileShaderD3DTest, TheHlslIsKeptOnlyForTheDump) {
    const kest::Program& program = Parse(kCompute);
    D3DCompilationRequest request = Request(program, "main", 2, false);
    request.hlsl.dumpShaders = true;
    ResultOrError<CompiledShader> compiled = CompileShader(request);
    ASSERT_TRUE(compiled.IsSuccess());
    // WGSL gives omitted workgroup dimensions the value 1, so @workgroup_size(8) becomes 8, 1, 1.
    EXPECT_THAT(compiled.TakeValue().hlslSource, HasSubstr("[numthreads(8, 1, 1)]"));
}

TEST_F(CompileShaderD3DTest, WithoutRenamingTheEntryPointKeepsItsName) {
    const kest::Program& program = Parse(kCompute);
    D3DCompilationRequest request = Request(program, "main", 2, true);
    // Set on a DXC request because the name is checked in DXC's argument list.
    request.hlsl.disableSymbolRenaming = true;
    ResultOrError<CompiledShader> compiled = CompileShader(request);
    ASSERT_TRUE(compiled.IsSuccess()) << compiled.TakeError()->GetFormattedMessage();
    std::vector<std::string> arguments = runtime_->GetLastDxcArguments();
    ASSERT_GE(arguments.size(), 4u);
    // The profile's arguments come first and fill indices 0 and 1, which puts the entry point's
    // flag at 2 and its name at 3.
    EXPECT_EQ(arguments[2], "-E");
    EXPECT_EQ(arguments[3], "main");
}

TEST_F(CompileShaderD3DTest, AWorkgroupOverTheLimitsFailsBeforeTheCompiler) {
    runtime_->GetCallLog().SetEnabled(true);
    const kest::Program& program = Parse(kCompute);
    D3DCompilationRequest request = Request(program, "main", 2, false);
    // The program asks for a width of 8, so a limit of 4 must reject it.
    request.hlsl.limits.maxComputeWorkgroupSizeX = 4;
    runtime_->GetCallLog().Clear();
    ResultOrError<CompiledShader> compiled = CompileShader(request);
    ASSERT_TRUE(compiled.IsError());
    std::unique_ptr<ErrorData> error = compiled.TakeError();
    EXPECT_EQ(error->GetType(), InternalErrorType::Validation);
    EXPECT_STREQ(error->GetBacktrace().back().function, "CompileShader");
    // An empty log shows that the size check ended the compile before a compiler was called.
    EXPECT_TRUE(runtime_->GetCallLog().Take().empty());
}

TEST_F(CompileShaderD3DTest, ARequestWithoutAProgramFails) {
    // A default request has a null program, which must come back as an error and not be
    // dereferenced.
    D3DCompilationRequest request;
    EXPECT_TRUE(CompileShader(request).IsError());
}

}  // namespace
}  // namespace vorn::native::d3d
