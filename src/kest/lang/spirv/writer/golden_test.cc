// Whole shaders through the writer: each testdata/NAME.wgsl is written and compared with the
// disassembly in testdata/NAME.spvasm, and the module must pass SPIRV-Tools' validation.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/test/source_tree.h"

namespace kest::spirv::writer {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

TEST(GoldenTest, EveryShaderOfTheTestDataFolder) {
    const char* root = kest::test::SourceTree();
    const fs::path folder = fs::path(root) / "src/kest/lang/spirv/writer/testdata";
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".wgsl") {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());

    for (const fs::path& input : inputs) {
        const fs::path expected_path = fs::path(input).replace_extension(".spvasm");
        SCOPED_TRACE(input.filename().string());
        ICECaptureForTesting ice;
        test::ParsedProgram parsed = test::Parse(ReadFile(input), input.filename().string());
        ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Result<Output> result = Generate(parsed.program, Options{});
        ASSERT_EQ(result, Success) << result.Failure().reason.Str();
        EXPECT_EQ(test::Validate(result->spirv), "");
        ASSERT_TRUE(fs::exists(expected_path)) << "no " << expected_path.filename();
        EXPECT_EQ(test::Disassemble(result->spirv), ReadFile(expected_path))
            << "in " << expected_path.filename();
    }
}

}  // namespace
}  // namespace kest::spirv::writer
