// Tests of the function emitter's first checks of a body: every block ends in a terminator that
// stays in the function and never returns to its entry, and every merge instruction names its
// merge block and continue target rightly. Validation refuses all these modules first in a
// read, so each is given to the parser directly.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "source/opt/basic_block.h"
#include "source/opt/function.h"
#include "source/opt/instruction.h"
#include "source/opt/module.h"

namespace kest::spirv::reader::ast_parser {
namespace {

using test::IsValidSpirv;
using test::ParseWithoutValidation;

/// A compute entry point %1 whose body, after its entry block %10, is `blocks`; `after` comes
/// after the function.
std::string Module(const std::string& blocks, const std::string& after = "") {
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %1 "main"
               OpExecutionMode %1 LocalSize 1 1 1
          %2 = OpTypeVoid
          %3 = OpTypeFunction %2
          %4 = OpTypeBool
          %5 = OpConstantTrue %4
          %6 = OpTypeInt 32 0
          %7 = OpConstant %6 1
          %1 = OpFunction %2 None %3
         %10 = OpLabel
)" + blocks +
           "OpFunctionEnd\n" + after;
}

struct Case {
    const char* name;
    std::string module;
    const char* error;
};

TEST(SpirvReaderBlockChecksTest, AcceptedBodies) {
    const Case cases[] = {
        {"a single block that returns", Module("OpReturn\n"), ""},
        {"a loop header that is its own continue target and branches to itself", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %30 %20 None
               OpBranchConditional %5 %20 %30
         %30 = OpLabel
               OpReturn
         )"),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsValidSpirv(c.module));
        EXPECT_EQ(ParseWithoutValidation(c.module), c.error);
    }
}

TEST(SpirvReaderBlockChecksTest, RefusedTerminatorsAndMerges) {
    const Case cases[] = {
        {"a conditional branch whose targets are both the entry", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpBranchConditional %5 %10 %10
         )"),
         "Block 20 branches to function entry block 10"},
        {"a switch back to the entry as a case", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpSelectionMerge %30 None
               OpSwitch %7 %30 1 %10
         %30 = OpLabel
               OpReturn
         )"),
         "Block 20 branches to function entry block 10"},
        {"a branch to a block of another function", Module("OpBranch %90\n", R"(
          %8 = OpFunction %2 None %3
         %90 = OpLabel
               OpReturn
               OpFunctionEnd
         )"),
         "Block 10 in function 1 branches to 90 which is not a block in the function"},
        {"a selection header that ends in a plain branch", Module(R"(
               OpSelectionMerge %30 None
               OpBranch %30
         %30 = OpLabel
               OpReturn
         )"),
         "Selection header 10 does not end in an OpBranchConditional or OpSwitch instruction"},
        {"a loop header that ends in a switch", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %40 %30 None
               OpSwitch %7 %30
         %30 = OpLabel
               OpBranch %20
         %40 = OpLabel
               OpReturn
         )"),
         "Loop header 20 does not end in an OpBranch or OpBranchConditional instruction"},
        {"a merge block that is no block", Module(R"(
               OpSelectionMerge %7 None
               OpBranchConditional %5 %20 %20
         %20 = OpLabel
               OpReturn
         )"),
         "Structured header block 10 declares invalid merge block 7"},
        {"a header that is its own merge block", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpSelectionMerge %20 None
               OpBranchConditional %5 %30 %30
         %30 = OpLabel
               OpReturn
         )"),
         "Structured header block 20 cannot be its own merge block"},
        {"two headers of one merge block, named in function order", Module(R"(
               OpSelectionMerge %40 None
               OpBranchConditional %5 %20 %40
         %20 = OpLabel
               OpSelectionMerge %40 None
               OpBranchConditional %5 %30 %40
         %30 = OpLabel
               OpBranch %40
         %40 = OpLabel
               OpReturn
         )"),
         "Block 40 declared as merge block for more than one header: 10, 20"},
        {"the entry block as a loop header", Module(R"(
               OpLoopMerge %30 %20 None
               OpBranch %20
         %20 = OpLabel
               OpBranch %30
         %30 = OpLabel
               OpReturn
         )"),
         "Function entry block 10 cannot be a loop header"},
        {"a continue target that is no block", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %30 %7 None
               OpBranch %30
         %30 = OpLabel
               OpReturn
         )"),
         "Structured header 20 declares invalid continue target 7"},
        {"a continue target that is the merge block", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %30 %30 None
               OpBranch %30
         %30 = OpLabel
               OpReturn
         )"),
         "Invalid structured header block 20: declares block 30 as both its merge block and "
         "continue target"},
        {"two loops of one continue target", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %60 %50 None
               OpBranch %30
         %30 = OpLabel
               OpLoopMerge %40 %50 None
               OpBranch %50
         %40 = OpLabel
               OpBranch %60
         %50 = OpLabel
               OpBranchConditional %5 %20 %60
         %60 = OpLabel
               OpReturn
         )"),
         "Block 50 declared as continue target for more than one header: 20, 30"},
        {"a block that branches to itself without a loop", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpBranchConditional %5 %20 %30
         %30 = OpLabel
               OpReturn
         )"),
         "Block 20 branches to itself but is not its own continue target"},
        {"a loop header that branches to itself with another continue target", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %40 %30 None
               OpBranchConditional %5 %20 %40
         %30 = OpLabel
               OpBranch %20
         %40 = OpLabel
               OpReturn
         )"),
         "Block 20 branches to itself but is not its own continue target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsValidSpirv(c.module));
        EXPECT_EQ(ParseWithoutValidation(c.module), c.error);
    }
}

// The module's text cannot hold a block without a terminator (SPIRV-Tools does not build one),
// so the terminator of a built one is taken away.
TEST(SpirvReaderBlockChecksTest, BlockWithoutTerminator) {
    const std::string module = Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpReturn
         )");
    EXPECT_EQ(ParseWithoutValidation(module,
                                     [](ASTParser& parser) {
                                         for (auto& function : *parser.ir_module()) {
                                             for (auto& block : function) {
                                                 if (block.id() == 20) {
                                                     block.terminator()->ToNop();
                                                 }
                                             }
                                         }
                                     }),
              "Block 20 has no terminator");
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
