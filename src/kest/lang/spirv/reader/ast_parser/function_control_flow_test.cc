// Tests of the function emitter's constructs and its structured walk: switch cases and their
// marks, where breaks and continues go, if clauses with their flow guards and the blocks where
// they meet, break-ifs, and where values that outlive their construct are declared. Each case is
// one compute function's blocks, read and printed as WGSL, or the exact error.

#include <cctype>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

using test::Dedent;
using test::ReadAsm;

// Builds small SPIR-V compute functions and compares the WGSL, or the exact error, that comes
// back. This preamble opens the module and the entry block; Function appends a case's blocks with
// OpFunctionEnd and cuts main_1 out of the result, and Check compares it and saves the modules
// that read as seeds. The assembler numbers names in order of first appearance, so %main is 1, %x
// is 2 and %entry is 13. The block numbers in the errors and names like guard13 or x_15 rest on
// that: a new name here shifts them.
constexpr const char* kPreamble = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %x "x"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %bool = OpTypeBool
       %true = OpConstantTrue %bool
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
      %int_1 = OpConstant %int 1
         %pu = OpTypePointer Private %uint
          %x = OpVariable %pu Private
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
)";

/// The WGSL function that `blocks` (the body after the entry label) become, or the error.
std::string Function(const std::string& blocks) {
    // The preamble stops inside the entry block, so the blocks must start with the rest of that
    // block, its terminator included, before any label.
    const std::string wgsl = ReadAsm(std::string(kPreamble) + blocks + "OpFunctionEnd\n");
    // The entry point main is only a wrapper; the translated blocks are in main_1.
    const size_t start = wgsl.find("fn main_1() {");
    // Braces of nested statements are indented, so the first closing brace alone at the start of a
    // line after the signature is the one that ends main_1.
    const size_t end = wgsl.find("\n}\n", start);
    // Without main_1 the read has failed and the text is the error. It is returned whole, so that
    // a case can expect it and a mismatch shows it.
    if (start == std::string::npos || end == std::string::npos) {
        return wgsl;
    }
    // The match begins at the newline before the brace, so 3 more characters take in that newline,
    // the brace and the newline after it.
    return wgsl.substr(start, end + 3 - start);
}

// One row of a test's table. The first character of expected decides how Check treats the row: a
// newline, which a raw string opened on its own line has, means WGSL, and anything else means an
// exact error. blocks is a string, not a pointer, because SwitchInLoop puts some of them together
// at run time and the row has to own the result.
struct Case {
    // Labels a failure and also gives the seed its name, where only letters and digits survive.
    // Rows that expect WGSL therefore need names that differ in more than punctuation, across all
    // the tests here.
    const char* name;
    std::string blocks;
    const char* expected;
};

/// A loop whose body is a switch with one clause, which ends with `clause_branch`.
std::string SwitchInLoop(const std::string& clause_branch) {
    // The ids are fixed before clause_branch is reached: header 14, lmerge 15, cont 16, body 17,
    // smerge 18 and a 19, which the error for a loop exit quotes. clause_branch has to end block
    // a, since the label of smerge follows it directly. The store of 2 in smerge stands between
    // the switch and the continuing block, so the printed loop shows which code a continue passes
    // over.
    return R"(
            OpBranch %header
            %header = OpLabel
            OpLoopMerge %lmerge %cont None
            OpBranch %body
            %body = OpLabel
            OpSelectionMerge %smerge None
            OpSwitch %uint_1 %smerge 1 %a
            %a = OpLabel
            )" +
           clause_branch + R"(
            %smerge = OpLabel
            OpStore %x %uint_2
            OpBranch %cont
            %cont = OpLabel
            OpBranchConditional %true %lmerge %header
            %lmerge = OpLabel
            OpReturn
         )";
}

// Compares the complete text of the function, so indentation and blank lines count too. The
// comparison is an EXPECT, so a row that fails is reported under its name and the rows after it
// still run.
void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    if (c.expected[0] == '\n') {
        // The modules that read are the fuzzer's seeds for function bodies.
        std::string name = std::string("control_flow_") + c.name;
        // Makes a plain name of the row's title: "continue from a switch clause" becomes
        // control_flow_continue_from_a_switch_clause. The cast matters because isalnum is
        // undefined for a negative char.
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        // Assembles the same text that Function reads. The two have to change together, or the
        // seed would no longer be the module that the case tests.
        test::SaveSeed(
            name, test::Assemble(std::string(kPreamble) + Dedent(c.blocks) + "OpFunctionEnd\n"));
    }
    // A WGSL expectation is indented along with the test's code and is dedented as the blocks are;
    // an error is compared just as it is written.
    const std::string expected = c.expected[0] == '\n' ? Dedent(c.expected) : c.expected;
    EXPECT_EQ(Function(Dedent(c.blocks)), expected);
}

// Switches WGSL can express: one clause per distinct target in structured order (the last
// target's first), its values sorted, the default beside the values of its block or alone at
// the merge.
TEST(SpirvReaderFunctionControlFlowTest, SwitchClauses) {
    // In the first row, block a is the target of 3, -1 and 1 and the default as well. As a 32-bit
    // word -1 is 4294967295, so the values sort to 1, 3, -1, with the default after them in the
    // same clause. Block b comes later in OpSwitch but its clause is printed first. In the second
    // row the literal 4 and the default both go to the merge block, whose code belongs after the
    // switch, so they share one clause with an empty body.
    const Case cases[] = {
        {"literals of one target in one clause, ordered as unsigned words, with the default",
         R"(
            OpSelectionMerge %merge None
            OpSwitch %int_1 %a 3 %a -1 %a 7 %b 1 %a
            %b = OpLabel
            OpStore %x %uint_2
            OpBranch %merge
            %a = OpLabel
            OpStore %x %uint_1
            OpBranch %merge
            %merge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              switch(1i) {
                case 7i: {
                  x = 2u;
                }
                case 1i, 3i, -1i, default: {
                  x = 1u;
                }
              }
              return;
            }
         )"},
        {"a default that is the merge, selected by a literal too",
         R"(
            OpSelectionMerge %merge None
            OpSwitch %uint_1 %merge 2 %a 4 %merge
            %a = OpLabel
            OpStore %x %uint_2
            OpBranch %merge
            %merge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              switch(1u) {
                case 2u: {
                  x = 2u;
                }
                case 4u, default: {
                }
              }
              return;
            }
         )"},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

// Breaks and continues: a branch from a switch inside a loop may continue the loop, but not
// leave it, since the break would leave the switch only.
TEST(SpirvReaderFunctionControlFlowTest, BreaksAndContinues) {
    // In the first row the continue passes over x = 2u, and an empty default clause is printed
    // because WGSL requires a default in every switch. In the second, block 19 is the clause, 15
    // the loop's merge, 17 the switch's header and 18 its merge. Fallthrough fails because block a
    // branches to b, another clause's target. A case value may appear once only, whether its
    // targets differ, as a and b do for 1, or are the same block, as for -1. That message prints
    // the raw word, so -1 reads as 4294967295.
    const Case cases[] = {
        {"continue from a switch clause", SwitchInLoop("OpBranch %cont"),
         R"(
            fn main_1() {
              loop {
                switch(1u) {
                  case 1u: {
                    continue;
                  }
                  default: {
                  }
                }
                x = 2u;

                continuing {
                  break if true;
                }
              }
              return;
            }
         )"},
        {"loop exit from a switch clause", SwitchInLoop("OpBranch %lmerge"),
         "error: Branch from block 19 to block 15 is an invalid exit from construct starting at "
         "block 17; branch bypasses merge block 18"},
        {"fallthrough into the next clause",
         R"(
            OpSelectionMerge %merge None
            OpSwitch %uint_1 %merge 1 %a 2 %b
            %a = OpLabel
            OpStore %x %uint_1
            OpBranch %b
            %b = OpLabel
            OpBranch %merge
            %merge = OpLabel
            OpReturn
         )",
         "error: Fallthrough not permitted in WGSL"},
        {"a repeated case value",
         R"(
            OpSelectionMerge %merge None
            OpSwitch %uint_1 %merge 1 %a 2 %b 1 %b
            %a = OpLabel
            OpBranch %merge
            %b = OpLabel
            OpBranch %merge
            %merge = OpLabel
            OpReturn
         )",
         "error: Duplicate case value 1 in OpSwitch in block 13"},
        {"a repeated negative case value, named by its word",
         R"(
            OpSelectionMerge %merge None
            OpSwitch %int_1 %merge -1 %a 2 %a -1 %a
            %a = OpLabel
            OpBranch %merge
            %merge = OpLabel
            OpReturn
         )",
         "error: Duplicate case value 4294967295 in OpSwitch in block 13"},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

// If-selections whose clauses meet before the merge, or that are left early: the blocks where
// the clauses meet run in an if after the selection's own, and a flow guard, true until a clause
// leaves the selection, keeps the rest of the selection from running after an early exit.
TEST(SpirvReaderFunctionControlFlowTest, IfClausesWithPremergeAndGuards) {
    // The guard carries the number of the selection's header, 13, and is declared only in the rows
    // with an early exit. In the second row the branch from t to the merge sets it to false, so
    // the store in t2 does not run. The block z, where clauses meet, runs under if (true) when no
    // clause leaves early, and under if (guard13) when one does. When both targets are one block,
    // the condition is still evaluated into x_15, but the if tests true. The last row fails
    // because block 15 branches both to the merge, 14, and to z, 17, which the two clauses share.
    const Case cases[] = {
        {"both clauses reach a block before the merge",
         R"(
            OpSelectionMerge %merge None
            OpBranchConditional %true %t %f
            %t = OpLabel
            OpStore %x %uint_1
            OpBranch %z
            %f = OpLabel
            OpStore %x %uint_2
            OpBranch %z
            %z = OpLabel
            %w = OpIAdd %uint %uint_1 %uint_2
            OpStore %x %w
            OpBranch %merge
            %merge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              if (true) {
                x = 1u;
              } else {
                x = 2u;
              }
              if (true) {
                x = (1u + 2u);
              }
              return;
            }
         )"},
        {"the then clause leaves the selection early",
         R"(
            OpSelectionMerge %merge None
            OpBranchConditional %true %t %f
            %t = OpLabel
            OpStore %x %uint_1
            OpBranchConditional %true %merge %t2
            %t2 = OpLabel
            OpStore %x %uint_2
            OpBranch %merge
            %f = OpLabel
            OpStore %x %uint_2
            OpBranch %merge
            %merge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              var guard13 = true;
              if (true) {
                x = 1u;
                if (true) {
                  guard13 = false;
                }
                if (guard13) {
                  x = 2u;
                  guard13 = false;
                }
              } else {
                if (guard13) {
                  x = 2u;
                  guard13 = false;
                }
              }
              return;
            }
         )"},
        {"an early exit skips the blocks where the clauses meet",
         R"(
            OpSelectionMerge %merge None
            OpBranchConditional %true %t %f
            %t = OpLabel
            OpBranchConditional %true %merge %t2
            %t2 = OpLabel
            OpStore %x %uint_1
            OpBranch %z
            %f = OpLabel
            OpStore %x %uint_2
            OpBranch %z
            %z = OpLabel
            %w = OpIAdd %uint %uint_1 %uint_2
            OpStore %x %w
            OpBranch %merge
            %merge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              var guard13 = true;
              if (true) {
                if (true) {
                  guard13 = false;
                }
                if (guard13) {
                  x = 1u;
                }
              } else {
                if (guard13) {
                  x = 2u;
                }
              }
              if (guard13) {
                x = (1u + 2u);
                guard13 = false;
              }
              return;
            }
         )"},
        {"both branches go to one block of the selection",
         R"(
            %v = OpLoad %uint %x
            %c = OpIEqual %bool %v %uint_1
            OpSelectionMerge %merge None
            OpBranchConditional %c %t %t
            %t = OpLabel
            OpStore %x %uint_2
            OpBranch %merge
            %merge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              let x_15 : bool = (x == 1u);
              if (true) {
                x = 2u;
              }
              return;
            }
         )"},
        {"a clause that is the merge of a header never reached",
         R"(
            OpSelectionMerge %merge None
            OpBranchConditional %true %t %merge
            %dead = OpLabel
            OpSelectionMerge %t None
            OpBranchConditional %true %t %t
            %t = OpLabel
            OpStore %x %uint_1
            OpBranch %merge
            %merge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              if (true) {
                x = 1u;
              }
              return;
            }
         )"},
        {"the first clause both leaves and reaches the second's blocks",
         R"(
            OpSelectionMerge %merge None
            OpBranchConditional %true %t %f
            %t = OpLabel
            OpBranchConditional %true %merge %z
            %f = OpLabel
            OpBranch %z
            %z = OpLabel
            OpBranch %merge
            %merge = OpLabel
            OpReturn
         )",
         "error: Block 15 in if-selection headed at block 13 branches to both the merge block 14 "
         "and also to block 17 later in the selection"},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

// What each terminator of a block that opens no construct becomes: a kill and a terminated
// invocation are discards, a value is returned, and where control never arrives a function
// returns its type's zero value.
TEST(SpirvReaderFunctionControlFlowTest, Terminators) {
    // Needs a module of its own: OpKill is valid only in a fragment shader, and returning a value
    // takes a second function. The ids start afresh, with %l at 15, %r at 23 and %w at 29, which
    // gives x_15, x_23 and x_29 below; a new name ahead of them changes those names.
    const std::string module = R"(
               OpCapability Shader
               OpExtension "SPV_KHR_terminate_invocation"
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
               OpName %x "x"
               OpName %value "value"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %bool = OpTypeBool
       %true = OpConstantTrue %bool
       %uint = OpTypeInt 32 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
         %v2 = OpTypeVector %uint 2
    %valuefn = OpTypeFunction %v2
         %pu = OpTypePointer Private %uint
          %x = OpVariable %pu Private
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
          %l = OpLoad %uint %x
          %c = OpULessThan %bool %l %uint_2
               OpSelectionMerge %merge None
               OpBranchConditional %c %kill %other
       %kill = OpLabel
               OpKill
      %other = OpLabel
          %d = OpIEqual %bool %l %uint_1
               OpSelectionMerge %inner None
               OpBranchConditional %d %end %inner
        %end = OpLabel
               OpTerminateInvocation
      %inner = OpLabel
          %r = OpFunctionCall %v2 %value
          %e = OpCompositeExtract %uint %r 0
               OpStore %x %e
               OpBranch %merge
      %merge = OpLabel
               OpReturn
               OpFunctionEnd
      %value = OpFunction %v2 None %valuefn
     %vstart = OpLabel
               OpSelectionMerge %vmerge None
               OpBranchConditional %true %vret %vnot
       %vret = OpLabel
          %w = OpCompositeConstruct %v2 %uint_1 %uint_2
               OpReturnValue %w
       %vnot = OpLabel
               OpUnreachable
     %vmerge = OpLabel
               OpUnreachable
               OpFunctionEnd
)";
    // Stops the test if the module itself is invalid, so that a slip in the SPIR-V above is not
    // taken for a wrong translation.
    ASSERT_TRUE(test::IsValid(test::Assemble(module)));
    // Compares the whole module, since two functions matter. value is printed ahead of its caller
    // main_1, though it comes second in the SPIR-V. Its block vnot ends in OpUnreachable, yet a
    // WGSL function with a result has to return on that path, hence vec2u(). Its merge block is
    // unreachable too, but both clauses have returned by then and nothing is printed for it.
    EXPECT_EQ(ReadAsm(module), Dedent(R"(
        var<private> x : u32;

        fn value() -> vec2u {
          if (true) {
            let x_29 : vec2u = vec2u(1u, 2u);
            return x_29;
          } else {
            return vec2u();
          }
        }

        fn main_1() {
          var x_15 : u32;
          x_15 = x;
          if ((x_15 < 2u)) {
            discard;
          } else {
            if ((x_15 == 1u)) {
              discard;
            }
            let x_23 : vec2u = value();
            x = x_23.x;
          }
          return;
        }

        @fragment
        fn main() {
          main_1();
        }
        )"));
}

// The branches that end blocks: a continuing block leaves its loop through a break-if, a loop
// that is its own continuing block through an if; branches to the block that follows in
// structured order need no statement, and a branch out of a switch clause from inside an if is
// a break.
TEST(SpirvReaderFunctionControlFlowTest, BranchStatements) {
    // The order of the targets decides the break-if: in the first row true goes back to the
    // header, so the condition is negated, while the second row names the merge first and keeps it
    // as it is. In the third row the header is its own continue target, so no continuing block is
    // printed and the exit is a break in the else, the side of the merge. Two equal targets need
    // no condition at all. In the last row the branch from the inner if to smerge must be a break,
    // while the branch that ends the clause prints nothing, since a WGSL clause leaves the switch
    // at its end.
    const Case cases[] = {
        {"a continuing block that ends the loop when its condition is false",
         R"(
            OpBranch %header
            %header = OpLabel
            OpLoopMerge %merge %cont None
            OpBranch %cont
            %cont = OpLabel
            OpStore %x %uint_1
            OpBranchConditional %true %header %merge
            %merge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              loop {

                continuing {
                  x = 1u;
                  break if !(true);
                }
              }
              return;
            }
         )"},
        {"a continuing block that starts with an if",
         R"(
            OpBranch %header
            %header = OpLabel
            OpLoopMerge %merge %cont None
            OpBranch %cont
            %cont = OpLabel
            OpSelectionMerge %cmerge None
            OpBranchConditional %true %then %cmerge
            %then = OpLabel
            OpStore %x %uint_1
            OpBranch %cmerge
            %cmerge = OpLabel
            OpBranchConditional %true %merge %header
            %merge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              loop {

                continuing {
                  if (true) {
                    x = 1u;
                  }
                  break if true;
                }
              }
              return;
            }
         )"},
        {"a loop that is its own continue target",
         R"(
            OpBranch %header
            %header = OpLabel
            OpStore %x %uint_1
            OpLoopMerge %merge %header None
            OpBranchConditional %true %header %merge
            %merge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              loop {
                x = 1u;
                if (true) {
                } else {
                  break;
                }
              }
              return;
            }
         )"},
        {"a conditional branch whose targets are one block",
         R"(
            OpStore %x %uint_1
            OpBranchConditional %true %next %next
            %next = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              x = 1u;
              return;
            }
         )"},
        {"an if in a switch clause that leaves the switch",
         R"(
            OpSelectionMerge %smerge None
            OpSwitch %uint_1 %smerge 1 %a
            %a = OpLabel
            OpSelectionMerge %amerge None
            OpBranchConditional %true %smerge %amerge
            %amerge = OpLabel
            OpStore %x %uint_1
            OpBranch %smerge
            %smerge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              switch(1u) {
                case 1u: {
                  if (true) {
                    break;
                  }
                  x = 1u;
                }
                default: {
                }
              }
              return;
            }
         )"},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

// Values used outside the construct they are defined in are declared at the start of the
// innermost construct whose names reach every use: a loop's names reach its continuing block,
// and a continuing block's own names reach the constructs in it.
TEST(SpirvReaderFunctionControlFlowTest, HoistedValues) {
    // In the first row %v is 18: x_18 is declared at the top of the loop, ahead of the continue,
    // and the continuing block can still name it. In the second, %w is 18 and both its definition
    // and its use lie in the continuing block, so a let there is enough. In the third, %v is 15
    // and is used after the loop, where names declared inside the loop are gone. x_15 is therefore
    // declared before the loop and assigned in each pass, so after the break it holds the value of
    // the last one.
    const Case cases[] = {
        {"defined in a loop's body, used in its continuing block",
         R"(
            OpBranch %header
            %header = OpLabel
            OpLoopMerge %lmerge %cont None
            OpBranch %body
            %body = OpLabel
            %v = OpLoad %uint %x
            OpSelectionMerge %if_merge None
            OpBranchConditional %true %then %if_merge
            %then = OpLabel
            OpBranch %cont
            %if_merge = OpLabel
            OpBranch %cont
            %cont = OpLabel
            %w = OpIAdd %uint %v %uint_1
            OpStore %x %w
            OpBranchConditional %true %lmerge %header
            %lmerge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              loop {
                var x_18 : u32;
                x_18 = x;
                if (true) {
                  continue;
                }

                continuing {
                  x = (x_18 + 1u);
                  break if true;
                }
              }
              return;
            }
         )"},
        {"defined in a continuing block, used in an if of the same continuing block",
         R"(
            OpBranch %header
            %header = OpLabel
            OpLoopMerge %lmerge %cont None
            OpBranch %cont
            %cont = OpLabel
            %v = OpLoad %uint %x
            %w = OpIAdd %uint %v %uint_1
            OpBranch %if_header
            %if_header = OpLabel
            OpSelectionMerge %if_merge None
            OpBranchConditional %true %then %if_merge
            %then = OpLabel
            OpStore %x %w
            OpBranch %if_merge
            %if_merge = OpLabel
            OpBranchConditional %true %lmerge %header
            %lmerge = OpLabel
            OpReturn
         )",
         R"(
            fn main_1() {
              loop {

                continuing {
                  let x_18 : u32 = (x + 1u);
                  if (true) {
                    x = x_18;
                  }
                  break if true;
                }
              }
              return;
            }
         )"},
        {"defined in a loop's header, used after the loop",
         R"(
            OpBranch %header
            %header = OpLabel
            %v = OpLoad %uint %x
            OpLoopMerge %lmerge %cont None
            OpBranchConditional %true %body %lmerge
            %body = OpLabel
            OpBranch %cont
            %cont = OpLabel
            OpBranch %header
            %lmerge = OpLabel
            OpStore %x %v
            OpReturn
         )",
         R"(
            fn main_1() {
              var x_15 : u32;
              loop {
                x_15 = x;
                if (true) {
                } else {
                  break;
                }
              }
              x = x_15;
              return;
            }
         )"},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

}  // namespace
}  // namespace kest::spirv::reader
