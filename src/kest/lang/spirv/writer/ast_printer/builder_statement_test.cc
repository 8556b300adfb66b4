// The builder's statements: blocks, assignments, variables, returns, ifs, loops and switches.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"
#include "kest/lang/spirv/writer/ast_raise/for_loop_to_loop.h"

namespace kest::spirv::writer {
namespace {

using BuilderStatementTest = BuilderTest;

// The first `if` has no else, so its false edge is the merge block %14 itself and no empty else
// block appears. In the chain the second condition is generated inside the else block %19, with
// its own merge block %23, which then branches to the outer merge %17. The ids also pin the order
// in which they are taken: merge %17, then %18, else %19, and for `!c` the negation %21 ahead of
// its operand %22.
TEST_F(BuilderStatementTest, IfAndElseIfChains) {
    ExpectBuild(R"(
var<private> c : bool;
var<private> x : i32;
@compute @workgroup_size(1) fn main() {
  if (c) {}
  if (c) { x = 1; } else if (!c) { x = 2; } else { x = 3; }
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %11 "main"
        OpExecutionMode %11 LocalSize 1 1 1
        OpName %1 "c"
        OpName %5 "x"
        OpName %11 "main"
        %3 = OpTypeBool
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeInt 32 1
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %10 = OpTypeVoid
        %9 = OpTypeFunction %10
        %20 = OpConstant %7 1
        %26 = OpConstant %7 2
        %27 = OpConstant %7 3
        %11 = OpFunction %10 None %9
        %12 = OpLabel
        %13 = OpLoad %3 %1
        OpSelectionMerge %14 None
        OpBranchConditional %13 %15 %14
        %15 = OpLabel
        OpBranch %14
        %14 = OpLabel
        %16 = OpLoad %3 %1
        OpSelectionMerge %17 None
        OpBranchConditional %16 %18 %19
        %18 = OpLabel
        OpStore %5 %20
        OpBranch %17
        %19 = OpLabel
        %22 = OpLoad %3 %1
        %21 = OpLogicalNot %3 %22
        OpSelectionMerge %23 None
        OpBranchConditional %21 %24 %25
        %24 = OpLabel
        OpStore %5 %26
        OpBranch %23
        %25 = OpLabel
        OpStore %5 %27
        OpBranch %23
        %23 = OpLabel
        OpBranch %17
        %17 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
}

// What leaves no trace matters as much here as what is written. The constants 5 and 4 do not
// appear, because the phony assignment of a constant, the const and the const_assert generate
// nothing, while `_ = g()` keeps its call %20. The let is the load %19, which `a = l` stores later
// without loading b again. Both variables have a null initializer, and only b gets a store. The
// block of `if (c) { return; }` ends in OpReturn with no branch to %22 after it.
TEST_F(BuilderStatementTest, VariablesLetsPhoniesConstantsAndReturns) {
    ExpectBuild(R"(
var<private> c : bool;
fn g() -> i32 { return 1; }
fn f() {
  var a : i32;
  var b : i32 = 3;
  let l = b;
  _ = 5;
  _ = g();
  const k = 4;
  const_assert k == 4;
  if (c) { return; }
  a = l;
}
@compute @workgroup_size(1) fn main() { f(); }
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %24 "main"
        OpExecutionMode %24 LocalSize 1 1 1
        OpName %1 "c"
        OpName %7 "g"
        OpName %12 "f"
        OpName %14 "a"
        OpName %18 "b"
        OpName %24 "main"
        %3 = OpTypeBool
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %6 = OpTypeInt 32 1
        %5 = OpTypeFunction %6
        %9 = OpConstant %6 1
        %11 = OpTypeVoid
        %10 = OpTypeFunction %11
        %15 = OpTypePointer Function %6
        %16 = OpConstantNull %6
        %17 = OpConstant %6 3
        %7 = OpFunction %6 None %5
        %8 = OpLabel
        OpReturnValue %9
        OpFunctionEnd
        %12 = OpFunction %11 None %10
        %13 = OpLabel
        %14 = OpVariable %15 Function %16
        %18 = OpVariable %15 Function %16
        OpStore %18 %17
        %19 = OpLoad %6 %18
        %20 = OpFunctionCall %6 %7
        %21 = OpLoad %3 %1
        OpSelectionMerge %22 None
        OpBranchConditional %21 %23 %22
        %23 = OpLabel
        OpReturn
        %22 = OpLabel
        OpStore %14 %19
        OpReturn
        OpFunctionEnd
        %24 = OpFunction %11 None %10
        %25 = OpLabel
        %26 = OpFunctionCall %11 %12
        OpReturn
        OpFunctionEnd
    )");
}

// The discard stands outside any continuing block, so it is written as OpKill. That instruction
// ends the block, which is why no OpReturn follows it before OpFunctionEnd.
TEST_F(BuilderStatementTest, DiscardIsOpKill) {
    ExpectBuild(R"(
@fragment fn main() { discard; }
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint Fragment %3 "main"
        OpExecutionMode %3 OriginUpperLeft
        OpName %3 "main"
        %2 = OpTypeVoid
        %1 = OpTypeFunction %2
        %3 = OpFunction %2 None %1
        %4 = OpLabel
        OpKill
        OpFunctionEnd
    )");
}

// The first loop has no continuing block and leaves at once, yet its continue block %15 is still
// written with the back edge to %13. In the second, `break if c` turns the back edge into a
// conditional branch: to the merge block %18 when c is true, to the header %17 otherwise. In the
// third, the `break` inside the `if` goes to the loop's merge block %25 and not to the selection's
// merge %29, and the empty continuing block gives the same plain back edge as having none.
TEST_F(BuilderStatementTest, Loops) {
    ExpectBuild(R"(
var<private> x : i32;
var<private> c : bool;
@compute @workgroup_size(1) fn main() {
  loop { break; }
  loop {
    x = 1;
    continuing {
      x = 2;
      break if c;
    }
  }
  loop {
    if (c) { break; }
    continuing {}
  }
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %11 "main"
        OpExecutionMode %11 LocalSize 1 1 1
        OpName %1 "x"
        OpName %5 "c"
        OpName %11 "main"
        %3 = OpTypeInt 32 1
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeBool
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %10 = OpTypeVoid
        %9 = OpTypeFunction %10
        %21 = OpConstant %3 1
        %22 = OpConstant %3 2
        %11 = OpFunction %10 None %9
        %12 = OpLabel
        OpBranch %13
        %13 = OpLabel
        OpLoopMerge %14 %15 None
        OpBranch %16
        %16 = OpLabel
        OpBranch %14
        %15 = OpLabel
        OpBranch %13
        %14 = OpLabel
        OpBranch %17
        %17 = OpLabel
        OpLoopMerge %18 %19 None
        OpBranch %20
        %20 = OpLabel
        OpStore %1 %21
        OpBranch %19
        %19 = OpLabel
        OpStore %1 %22
        %23 = OpLoad %7 %5
        OpBranchConditional %23 %18 %17
        %18 = OpLabel
        OpBranch %24
        %24 = OpLabel
        OpLoopMerge %25 %26 None
        OpBranch %27
        %27 = OpLabel
        %28 = OpLoad %7 %5
        OpSelectionMerge %29 None
        OpBranchConditional %28 %30 %29
        %30 = OpLabel
        OpBranch %25
        %29 = OpLabel
        OpBranch %26
        %26 = OpLabel
        OpBranch %24
        %25 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
}

// The builder takes `for` loops as they are, and must make of them exactly what it makes of the
// `loop`s the chain used to lower them to: the same instructions, ids and order.
TEST_F(BuilderStatementTest, ForLoopsAsTheirLoweredLoops) {
    // Each shader is built twice, once directly and once after lowering, so no expected text is
    // needed. A new shader only has to be valid and contain at least one loop, because the check
    // at the end looks for an OpLoopMerge.
    const char* kShaders[] = {
        // Every part, each part alone, none.
        R"(
var<private> x : i32;
@compute @workgroup_size(1) fn main() {
  for (var i = 0; i < 4; i = i + 1) { x = x + i; }
  for (var i = 0; ; ) { if (i > 2) { break; } x = i; }
  for (; x < 10; ) { x = x * 2; }
  for (; ; x = x + 1) { if (x > 20) { break; } }
  for (;;) { break; }
}
)",
        // Constant conditions: the negation is a constant, true or false.
        R"(
var<private> x : i32;
@compute @workgroup_size(1) fn main() {
  for (; true; x = x + 1) { if (x > 2) { break; } }
  for (; false; ) { x = 7; }
  const go = 1 > 2;
  for (var i = 0u; go; i = i + 1u) { x = 3; }
}
)",
        // Continue, nested loops, switches and loops inside, a let initializer, and a
        // condition that calls a function.
        R"(
var<private> x : i32;
var<private> c : bool;
fn more(n : i32) -> bool { return n < x; }
@compute @workgroup_size(1) fn main() {
  for (var i = 0; more(i); i = i + 1) {
    if (c) { continue; }
    for (let j = 2; j < i; ) {
      switch (j) { case 1: { break; } default: { x = j; } }
      break;
    }
    loop { if (c) { break; } continuing { x = x - 1; } }
  }
}
)",
        // Composites in the initializer, the condition, the body and the continuing statement:
        // the builder's reuse of composites follows the scopes of the lowered form.
        R"(
var<private> v : vec3<f32>;
var<private> f : f32;
@compute @workgroup_size(1) fn main() {
  for (var w = vec3<f32>(f, 1.0, 2.0); all(w != vec3<f32>(f, 1.0, 2.0)); w = vec3<f32>(f, 1.0, 2.0)) {
    v = vec3<f32>(f, 1.0, 2.0);
  }
  v = vec3<f32>(f, 1.0, 2.0);
  for (; f > 0.0; v = vec3<f32>(f, 1.0, 2.0)) {
    if (f > 1.0) { continue; }
    v = vec3<f32>(f, 1.0, 2.0);
  }
}
)",
        // A short-circuit condition, a call as the continuing statement, and a `for` inside a
        // continuing block.
        R"(
var<private> x : i32;
var<private> c : bool;
fn step() { x = x + 1; }
@compute @workgroup_size(1) fn main() {
  for (var i = 0; c && i < 4; step()) { i = i + x; }
  loop {
    if (x > 9) { break; }
    continuing {
      for (var j = 0; j < 2; j = j + 1) { x = x + j; }
    }
  }
}
)",
        // In a function that returns from inside the loop.
        R"(
var<private> x : i32;
fn find(limit : i32) -> i32 {
  for (var i = 0; i < limit; i = i + 1) {
    if (i * i > x) { return i; }
  }
  return -1;
}
@compute @workgroup_size(1) fn main() { x = find(8); }
)",
    };
    for (const char* wgsl : kShaders) {
        SCOPED_TRACE(wgsl);
        // Build returns the disassembly and leaves the module's words and the parsed program in
        // the fixture. The words are copied here as the direct side of the comparison, and the
        // same program is then lowered.
        const std::string direct = Build(wgsl);
        const std::vector<uint32_t> direct_words = words;

        ast::transform::Transform::Output lowered = ForLoopToLoop().Run(parsed.program);
        // A failed assertion leaves the whole test, so the shaders after this one are not tried.
        // The trace above names the shader that failed.
        ASSERT_TRUE(lowered.program.IsValid()) << lowered.program.Diagnostics().Str();
        Builder lowered_builder(lowered.program, false, false);
        ASSERT_TRUE(lowered_builder.Build()) << lowered_builder.Diagnostics().Str();
        // The comparison is word for word, so it covers ids and instruction order as well as
        // meaning. Taking the id of a negated condition after its operand's, for example, would
        // give an equivalent module that still fails here.
        EXPECT_EQ(test::Words(lowered_builder.Module()), direct_words)
            << "direct:\n"
            << direct << "\nlowered:\n"
            << test::Disassemble(test::Words(lowered_builder.Module()));
        // Equal modules alone would also pass if both builds dropped the loop, so the direct one
        // must contain a loop.
        EXPECT_NE(direct.find("OpLoopMerge"), std::string::npos) << direct;
    }
}

// In the first switch the selectors 1 and 2 share the label %13. The default label %12 has the
// lower id, as it is reserved before the clauses, but its block comes second because blocks follow
// the source order. In the second, `case 3, default` uses %16 both as the default label and for
// the value 3. In the third, `continue` passes over the switch to the loop's continue block %22,
// while `break` leaves only the switch, for its merge block %24.
TEST_F(BuilderStatementTest, Switches) {
    ExpectBuild(R"(
var<private> i : i32;
var<private> x : i32;
@compute @workgroup_size(1) fn main() {
  switch (i) {
    case 1, 2: {}
    default: {}
  }
  switch (i) {
    case 3, default: { x = 1; }
    case -1: { x = 2; }
  }
  loop {
    switch (i) {
      case 0: { continue; }
      default: { break; }
    }
    continuing { break if true; }
  }
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %8 "main"
        OpExecutionMode %8 LocalSize 1 1 1
        OpName %1 "i"
        OpName %5 "x"
        OpName %8 "main"
        %3 = OpTypeInt 32 1
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %5 = OpVariable %2 Private %4
        %7 = OpTypeVoid
        %6 = OpTypeFunction %7
        %18 = OpConstant %3 1
        %19 = OpConstant %3 2
        %28 = OpTypeBool
        %29 = OpConstantTrue %28
        %8 = OpFunction %7 None %6
        %9 = OpLabel
        %11 = OpLoad %3 %1
        OpSelectionMerge %10 None
        OpSwitch %11 %12 1 %13 2 %13
        %13 = OpLabel
        OpBranch %10
        %12 = OpLabel
        OpBranch %10
        %10 = OpLabel
        %15 = OpLoad %3 %1
        OpSelectionMerge %14 None
        OpSwitch %15 %16 3 %16 -1 %17
        %16 = OpLabel
        OpStore %5 %18
        OpBranch %14
        %17 = OpLabel
        OpStore %5 %19
        OpBranch %14
        %14 = OpLabel
        OpBranch %20
        %20 = OpLabel
        OpLoopMerge %21 %22 None
        OpBranch %23
        %23 = OpLabel
        %25 = OpLoad %3 %1
        OpSelectionMerge %24 None
        OpSwitch %25 %26 0 %27
        %27 = OpLabel
        OpBranch %22
        %26 = OpLabel
        OpBranch %24
        %24 = OpLabel
        OpBranch %22
        %22 = OpLabel
        OpBranchConditional %29 %21 %20
        %21 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
    // The selector -1 is written as its two's-complement bits.
    bool found = false;
    // A SPIR-V module starts with a header of five words, so the search begins after it. The bound
    // keeps the read of words[i + 5] within the module.
    for (size_t i = 5; i + 5 < words.size(); i++) {
        // The low 16 bits of an instruction's first word are its opcode, and the high 16 its
        // length. The next word is the id being switched on, and %15 is the load used by the
        // second switch. The search goes word by word and not by instruction, so the id also helps
        // to rule out an operand that happens to look like the opcode.
        if ((words[i] & 0xffff) == OpSwitch && words[i + 1] == 15) {
            // Counted from the opcode, the words are the condition 15, the default label 16, then
            // the pair 3 and 16, then -1 and 17. The fifth word after the opcode is therefore the
            // selector -1.
            EXPECT_EQ(words[i + 5], 0xffffffffu);
            found = true;
        }
    }
    // Without this check the test would pass if the search never met the switch.
    EXPECT_TRUE(found);
}

// Each argument is the address of a whole variable, one for each of the private, workgroup and
// function address spaces. Such a pointer is the id of the OpVariable itself, so the call can take
// it directly.
TEST_F(BuilderStatementTest, PointerArgumentsThatLogicalAddressingTakes) {
    const std::string text = Build(R"(
enable brisalin_experimental_full_ptr_parameters;
var<private> p : i32;
var<workgroup> w : i32;
fn inc(x : ptr<private, i32>) { *x = *x + 1; }
fn winc(x : ptr<workgroup, i32>) { *x = *x + 1; }
fn local(x : ptr<function, i32>) { *x = 2; }
@compute @workgroup_size(1) fn main() {
  var l : i32;
  inc(&p);
  winc(&w);
  local(&l);
}
)");
    // Whole variables pass as they are (Build has checked the module is valid).
    EXPECT_TRUE(HasInstruction(text, "= OpFunctionCall % % %1")) << text;
    EXPECT_TRUE(ice.Messages().empty());
}

// Here the pointers lead into a variable, to a struct member in `&s.a` and to an array element in
// `&a[1]`. The builder does not pass these on: Build fails with one internal error that names the
// transform expected to have removed them.
TEST_F(BuilderStatementTest, PointerArgumentsThatNeedDirectVariableAccess) {
    for (const char* wgsl : {
             R"(
enable brisalin_experimental_full_ptr_parameters;
struct S { a : i32 }
@group(0) @binding(0) var<storage, read_write> s : S;
fn store_one(x : ptr<storage, i32, read_write>) { *x = 1; }
@compute @workgroup_size(1) fn main() { store_one(&s.a); }
)",
             R"(
enable brisalin_experimental_full_ptr_parameters;
var<private> a : array<i32, 4>;
fn store_one(x : ptr<private, i32>) { *x = 1; }
@compute @workgroup_size(1) fn main() { store_one(&a[1]); }
)",
         }) {
        SCOPED_TRACE(wgsl);
        Builder& b = MakeBuilder(wgsl);
        EXPECT_FALSE(b.Build());
        // This is an assertion and not an expectation because the next check reads the first
        // message, which must exist.
        ASSERT_EQ(ice.Messages().size(), 1u);
        EXPECT_NE(ice.Messages()[0].find(
                      "should have been removed by the DirectVariableAccess transform"),
                  std::string::npos)
            << ice.Messages()[0];
        // The messages would otherwise add up over the loop, and the second shader would fail the
        // check for exactly one.
        ice.Reset();
    }
}

// An empty shader has generated no loop or switch, so both target stacks are empty when the
// methods are called directly. Each must report an internal error and return false without reading
// the top of its stack.
TEST_F(BuilderStatementTest, BreakAndContinueOutsideTheirConstructs) {
    Builder& b = MakeBuilder("");
    // Null is enough as an argument, since neither method reads its statement.
    EXPECT_FALSE(b.GenerateBreakStatement(nullptr));
    EXPECT_FALSE(b.GenerateContinueStatement(nullptr));
    // The whole list is compared, so the messages must come in the order of the calls, with
    // nothing reported besides them.
    EXPECT_EQ(ice.Messages(), (std::vector<std::string>{
                                  "Attempted to break without a merge block",
                                  "Attempted to continue without a continue block",
                              }));
    ice.Reset();
}

}  // namespace
}  // namespace kest::spirv::writer
