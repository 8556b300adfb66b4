// The dense benchmark module in GLSL, compiled by glslang, read, printed as WGSL and written
// again on every road. glslang passes every argument as a pointer into function memory, so each
// function takes pointers and is called along one set of access paths: direct variable access
// makes one variant of each, which takes its place, and the output grows with the module.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/dense_module.h"
#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::spirv::reader {
namespace {

// 224 functions, all of them reached from the entry point, which glslang keeps: last turn's limit
// counted the first variant of each and refused the IR road past about 150; at 5,000 the module
// is 19 MB of WGSL, and its writing is measured in bench/kest_spirv_reader_bench.cc.
TEST(DenseGlslTest, EveryRoadWritesTheReadersWgsl) {
    SKIP_WITHOUT_GLSLANG();
    const std::string wgsl = test::ReadGlsl("comp", kest::bench::GenerateDenseGlsl(224));
    ASSERT_NE(wgsl.find("fn update_223_u1_vf4_(index_224 : ptr<function, u32>, "
                        "seed_224 : ptr<function, vec4f>) -> vec4f {"),
              std::string::npos)
        << wgsl.substr(0, 2000);
    const Source::File file("dense.wgsl", wgsl);
    const Program parsed = wgsl::reader::Parse(&file);
    ASSERT_TRUE(parsed.IsValid()) << parsed.Diagnostics().Str();
    // The override kGain takes its default, as a pipeline gives it.
    ast::transform::DataMap inputs;
    inputs.Add<ast::transform::SubstituteOverride::Config>();
    ast::transform::DataMap outputs;
    std::optional<Program> substituted =
        ast::transform::SubstituteOverride().Apply(parsed, inputs, outputs);
    ASSERT_TRUE(substituted);
    const Program& program = *substituted;
    const size_t functions = program.AST()->functions.Length();
    // update_base, the 224 functions, the 7 that stand for the entry points, GLSL's main and
    // the entry point that calls it.
    EXPECT_EQ(functions, 1u + 224u + 7u + 2u);
    // The syntax-tree road leaves pointers into function memory as they are and adds only its
    // polyfills; the IR road makes one variant of each function, so as many functions.
    size_t written[2] = {};
    for (const bool use_ir : {false, true}) {
        SCOPED_TRACE(use_ir);
        const std::vector<uint32_t> words = test::WriteSpirv(program, use_ir);
        written[use_ir] = spirv::writer::test::FunctionCount(words);
        EXPECT_EQ(spirv::writer::test::Validate(words), "");
    }
    EXPECT_GE(written[false], functions);
    EXPECT_EQ(written[true], written[false]);
    auto hlsl = hlsl::writer::Generate(program, hlsl::writer::Options{});
    ASSERT_EQ(hlsl, Success) << hlsl.Failure().reason.Str();
    EXPECT_NE(hlsl->hlsl.find("update_223_u1_vf4_("), std::string::npos);
}

}  // namespace
}  // namespace kest::spirv::reader
