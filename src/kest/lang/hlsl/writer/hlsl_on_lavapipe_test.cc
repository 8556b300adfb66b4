// The compute shaders of the polyfill and robustness tables, written as HLSL, compiled by
// glslang's HLSL front end and run on lavapipe with the validation layer: they must write what
// the SPIR-V writer's module of the same WGSL writes, and what the standard library computes.

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/spirv/writer/polyfill_on_lavapipe_for_testing.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"

namespace kest::hlsl::writer {
namespace {

using spirv::writer::lavapipe::Case;
using spirv::writer::lavapipe::Lavapipe;
using spirv::writer::lavapipe::Operands;
using spirv::writer::lavapipe::Shader;

/// Indices that robustness must keep in bounds: every input, then the edges of u32.
std::vector<Operands> Indices(size_t count) {
    std::vector<Operands> inputs;
    for (uint32_t i = 0; i < count; i++) {
        inputs.push_back({i, i * 3 + 1, 0x80000000u + i, 0xffffffffu - i});
    }
    for (uint32_t v : {uint32_t(count), uint32_t(count + 1), 0x7fffffffu, 0xffffffffu}) {
        inputs.push_back({v, v, v, v});
    }
    return inputs;
}

/// The out-of-bounds accesses of robustness, clamped to the last element. `inputs` is the table
/// the shader runs on, which it also reads as its operand buffer.
std::vector<Case> RobustnessCases() {
    std::vector<Case> cases;
    const std::vector<Operands> inputs = Indices(40);
    const auto at = [inputs](uint32_t index) {
        return inputs[std::min<size_t>(index, inputs.size() - 1)];
    };
    cases.push_back({"runtime-sized array", "return operands[a].y;",
                     [at](const Operands& v) { return at(v.a).b; }, inputs});
    cases.push_back({"runtime-sized array by a signed index", "return operands[bitcast<i32>(c)].x;",
                     // A negative index becomes a huge u32, which clamps to the last element.
                     [at](const Operands& v) { return at(v.c).a; }, inputs});
    cases.push_back({"fixed array", "var arr = array<u32, 4>(a, b, c, d); return arr[b] + arr[d];",
                     [](const Operands& v) {
                         const uint32_t arr[4] = {v.a, v.b, v.c, v.d};
                         return arr[std::min(v.b, 3u)] + arr[std::min(v.d, 3u)];
                     },
                     inputs});
    cases.push_back(
        {"vector and matrix",
         "var m = mat2x2f(f32(a), f32(b), f32(c), f32(d)); var v = vec4u(a, b, c, d);"
         " return v[c] + u32(m[a][b]);",
         [](const Operands& v) {
             const uint32_t vec[4] = {v.a, v.b, v.c, v.d};
             const float mat[2][2] = {{float(v.a), float(v.b)}, {float(v.c), float(v.d)}};
             const float m = mat[std::min(v.a, 1u)][std::min(v.b, 1u)];
             const uint32_t mu = m >= 4294967296.0f ? 0xffffffffu : static_cast<uint32_t>(m);
             return vec[std::min(v.c, 3u)] + mu;
         },
         inputs});
    return cases;
}

/// What glslang's HLSL front end makes wrongly of correct HLSL: an any() of a scalar bool, which
/// the integer remainder's helper prints, becomes an OpAny of a scalar that spirv-val refuses.
constexpr const char* kGlslangScalarAny = "Expected operand to be vector bool: Any";

/// The SPIR-V of the HLSL writer's text for `wgsl`, through glslang; empty after a failure, and
/// `glslang_limit` set when glslang, not the text, is at fault. As
/// the Direct3D backends do (GetDimensions gives the size of the whole resource, not of the
/// bound range), the lengths of both buffers come from the uniform of sizes at binding 2.
std::vector<uint32_t> ThroughHlsl(const std::string& wgsl, bool& glslang_limit) {
    test::ParsedProgram parsed = test::Parse(wgsl);
    EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Options options;
    options.array_length_from_uniform.ubo_binding = {0, 2};
    options.array_length_from_uniform.bindpoint_to_size_index = {{{0, 0}, 0}, {{0, 1}, 1}};
    Result<Output> written = Generate(parsed.program, options);
    if (!(written == Success)) {
        ADD_FAILURE() << written.Failure().reason.Str();
        return {};
    }
    test::GlslangResult compiled =
        test::CompileWithGlslang(written->hlsl, ast::PipelineStage::kCompute, "main");
    glslang_limit = !compiled.ok && compiled.log.find(kGlslangScalarAny) != std::string::npos;
    if (!compiled.ok) {
        EXPECT_TRUE(glslang_limit) << compiled.log << "\n" << written->hlsl;
        return {};
    }
    return compiled.spirv;
}

/// The SPIR-V writer's module of `wgsl`; empty after a failure.
std::vector<uint32_t> ThroughSpirv(const std::string& wgsl) {
    test::ParsedProgram parsed = test::Parse(wgsl);
    Result<spirv::writer::Output> written =
        spirv::writer::Generate(parsed.program, spirv::writer::Options{});
    if (!(written == Success)) {
        ADD_FAILURE() << written.Failure().reason.Str();
        return {};
    }
    return written->spirv;
}

/// Runs `c` with its body in the table's shader after `declarations` (module-scope text).
void RunCase(Lavapipe& device, const Case& c, const std::string& declarations = "") {
    SCOPED_TRACE(c.name);
    const std::string wgsl = declarations + Shader(c.body);
    bool glslang_limit = false;
    const std::vector<uint32_t> hlsl_spirv = ThroughHlsl(wgsl, glslang_limit);
    if (glslang_limit) {
        std::cout << c.name << ": not run, glslang makes an OpAny of a scalar\n";
        return;
    }
    const std::vector<uint32_t> spirv = ThroughSpirv(wgsl);
    ASSERT_FALSE(hlsl_spirv.empty());
    ASSERT_FALSE(spirv.empty());
    const std::vector<uint32_t> through_hlsl = device.Run(hlsl_spirv, c.inputs, /* sizes */ true);
    const std::vector<uint32_t> through_spirv = device.Run(spirv, c.inputs);
    ASSERT_EQ(through_hlsl.size(), c.inputs.size());
    EXPECT_EQ(through_hlsl, through_spirv);
    for (size_t i = 0; i < through_hlsl.size(); i++) {
        const Operands& v = c.inputs[i];
        EXPECT_EQ(through_hlsl[i], c.expected(v))
            << std::hex << "a=0x" << v.a << " b=0x" << v.b << " c=0x" << v.c << " d=0x" << v.d;
    }
}

void RunTable(Lavapipe& device, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        RunCase(device, c);
    }
}

TEST(HlslOnLavapipeTest, PolyfilledBuiltinsMatchTheSpirvWriterAndTheStandardLibrary) {
    Lavapipe device;
    if (!device.Unavailable().empty()) {
        GTEST_SKIP() << device.Unavailable();
    }
    RunTable(device, spirv::writer::lavapipe::Cases());
    EXPECT_EQ(device.Messages(), "");
}

TEST(HlslOnLavapipeTest, ClampedAccessesMatchTheSpirvWriterAndTheStandardLibrary) {
    Lavapipe device;
    if (!device.Unavailable().empty()) {
        GTEST_SKIP() << device.Unavailable();
    }
    RunTable(device, RobustnessCases());
    EXPECT_EQ(device.Messages(), "");
}

// Constants that the writer declares once and names (more than kMaxRepeatedConstantScalars
// scalars, printed more than once) hold their values wherever they are named: in initializers,
// in the brace lists of larger ones, as arguments.
TEST(HlslOnLavapipeTest, NamedConstantsHoldTheirValues) {
    Lavapipe device;
    if (!device.Unavailable().empty()) {
        GTEST_SKIP() << device.Unavailable();
    }
    std::vector<Operands> inputs;
    for (uint32_t i = 0; i < 70; i++) {
        inputs.push_back({i * 37u + 3u, i * 101u + 5u, i, 0xffffffffu - i});
    }
    const auto table = wgsl::test::LiteralTableEntries(256);
    const std::string lut = "const lut = array<vec4u, 256>(\n" +
                            wgsl::test::LiteralTableElements(256) +
                            ");\n"
                            "  return lut[a % 256u].x + lut[b % 256u].y + lut[(a + d) % 256u].w;";
    std::string nested = "const c0 = array(1u, 2u);\n";
    for (uint32_t i = 1; i <= 8; i++) {
        nested += "  const c" + std::to_string(i) + " = array(c" + std::to_string(i - 1) + ", c" +
                  std::to_string(i - 1) + ");\n";
    }
    nested +=
        "  return c8[a % 2u][0][1][0][1][0][1][0][b % 2u] + 10u * c7[d % 2u][1][0][1][0][1][0][a % "
        "2u];";
    std::string values;
    for (uint32_t i = 0; i < 70; i++) {
        values += (i > 0 ? ", " : "") + std::to_string(3 * i + 1) + "u";
    }
    const std::string structure =
        "struct T { values : array<u32, 70>, scale : u32 }\n"
        "const t = T(array<u32, 70>(" +
        values +
        "), 5u);\n"
        "fn scaled(x : T, i : u32) -> u32 { return x.values[i] * x.scale; }\n";
    const Case cases[] = {
        {"a lookup table of 1,024 scalars read at three places", lut.c_str(),
         [&](const Operands& v) {
             return table[v.a % 256][0] + table[v.b % 256][1] + table[(v.a + v.d) % 256][3];
         },
         inputs},
        {"a constant that holds another twice at every level", nested.c_str(),
         [](const Operands& v) { return (1 + v.b % 2) + 10 * (1 + v.a % 2); }, inputs},
        {"a structure of an array, as an initializer and an argument",
         "var x = t; return scaled(t, a % 70u) + x.values[b % 70u];",
         [](const Operands& v) { return (3 * (v.a % 70) + 1) * 5 + 3 * (v.b % 70) + 1; }, inputs},
    };
    RunCase(device, cases[0]);
    RunCase(device, cases[1]);
    RunCase(device, cases[2], structure);
    EXPECT_EQ(device.Messages(), "");
}

}  // namespace
}  // namespace kest::hlsl::writer
