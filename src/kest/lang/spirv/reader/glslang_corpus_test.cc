// Real SPIR-V from an outside compiler: GLSL shaders compiled by glslang go through the reader,
// resolve, print as WGSL, and go back through the SPIR-V writer to modules that pass spirv-val.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/glslang_corpus_for_testing.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"

namespace kest::spirv::reader {
namespace {

using test::CorpusShader;
using test::kCorpus;

/// The corpus's shaders that the reader refuses by design, with the message it gives.
struct Refusal {
    const char* name;
    const char* message;
};
const Refusal kRefused[] = {
    {"VertexStructOutputs", "cannot store a value other than constant 1.0 to PointSize builtin: "},
};

const Refusal* FindRefusal(const char* name) {
    for (const Refusal& refusal : kRefused) {
        if (std::string(refusal.name) == name) {
            return &refusal;
        }
    }
    return nullptr;
}

class GlslangCorpusTest : public testing::TestWithParam<CorpusShader> {};

TEST_P(GlslangCorpusTest, ReadsResolvesAndWritesValidSpirv) {
    if (!test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    const CorpusShader& shader = GetParam();
    std::string error;
    std::vector<uint32_t> words = test::CompileGlsl(shader.stage, shader.glsl, &error);
    ASSERT_FALSE(words.empty()) << error;
    test::SaveSeed(std::string("glslang_") + shader.name, words);
    Program program = Read(words);
    const std::string wgsl = test::ToWgsl(program);
    if (const Refusal* refusal = FindRefusal(shader.name)) {
        // WGSL's point size is 1.0: a shader that writes another is refused, not changed.
        EXPECT_FALSE(program.IsValid()) << wgsl;
        EXPECT_NE(wgsl.find(refusal->message), std::string::npos) << wgsl;
        return;
    }
    ASSERT_TRUE(program.IsValid()) << wgsl;
    if (std::getenv("KEST_PRINT_WGSL") != nullptr) {
        std::printf("%s\n", wgsl.c_str());
    }
    auto written = spirv::writer::Generate(program, spirv::writer::Options{});
    ASSERT_EQ(written, Success) << written.Failure().reason.Str() << "\n" << wgsl;
    EXPECT_EQ(spirv::writer::test::Validate(written->spirv), "") << wgsl;
}

INSTANTIATE_TEST_SUITE_P(Shaders,
                         GlslangCorpusTest,
                         testing::ValuesIn(kCorpus),
                         [](const testing::TestParamInfo<CorpusShader>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kest::spirv::reader
