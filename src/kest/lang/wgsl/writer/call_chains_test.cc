// A fragment entry point above a chain of 50,000 calls, lowered to IR and written back as WGSL on
// the compiler's own stack: the lowering and the raise walk the chain without a frame per level,
// so each shape is written, and its text parses and resolves again with every level.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/call_chain_shapes_for_testing.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/compiler_stack.h"

namespace kest::wgsl::writer {
namespace {

class WgslCallChainTest : public testing::TestWithParam<test::CallChainCase> {};

TEST_P(WgslCallChainTest, WrittenThroughIROnTheCompilersStack) {
    const std::string wgsl = test::CallChainShader(GetParam().bottom);
    ASSERT_TRUE(RunOnCompilerStack([&] {
        Source::File file("chain.wgsl", wgsl);
        Program program = reader::Parse(&file);
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        auto ir = reader::ProgramToIR(program);
        ASSERT_EQ(ir, Success) << ir.Failure().reason.Str();
        auto text = GenerateFromIR(*ir);
        ASSERT_EQ(text, Success) << text.Failure().reason.Str();
        Source::File written("written.wgsl", text->wgsl);
        Program reread = reader::Parse(&written);
        ASSERT_TRUE(reread.IsValid()) << reread.Diagnostics().Str();
        EXPECT_EQ(reread.AST()->functions.Length(), test::kCallChainLevels + 1);
    }));
}

INSTANTIATE_TEST_SUITE_P(,
                         WgslCallChainTest,
                         testing::ValuesIn(test::kCallChainCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kest::wgsl::writer
