// Tests of the printer's module and function walk and of the entry points it declares.

#include "kest/lang/spirv/writer/printer/printer.h"

#include "kest/lang/core/ir/var.h"
#include "kest/lang/spirv/writer/printer/printer_test_helper.h"

namespace kest::spirv::writer::test {
namespace {

using core::ir::Function;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

using PrinterModuleTest = PrinterTest;

// Five header words, two for the capability and three for the memory model make the ten expected.
// The size is asserted before the words are indexed.
TEST_F(PrinterModuleTest, EmptyModuleIsTheHeaderTheShaderCapabilityAndTheMemoryModel) {
    // Printed only: without an entry point no Vulkan module is valid, so this one is not sent
    // to the validator.
    auto result = printer().Generate();
    ASSERT_EQ(result, Success);
    ASSERT_EQ(result->size(), 10u);
    // The low half of the generator word is the writer's version. The word is then cleared, so the
    // full comparison below does not depend on its upper half.
    EXPECT_EQ((*result)[2] & 0xffffu, kIrWriterVersion);
    (*result)[2] = 0;
    // The bound is 1 because no id was taken and ids start there. Each instruction opens with its
    // length in words in the upper 16 bits and its opcode in the lower ones, so the capability has
    // 2 and the memory model 3.
    EXPECT_THAT(*result,
                ElementsAre(0x07230203u, 0x00010300u, 0u, 1u, 0u, (2u << 16) | OpCapability,
                            CapabilityShader, (3u << 16) | OpMemoryModel, AddressingModelLogical,
                            MemoryModelGLSL450));
}

// Pins the whole text, including the order of sections. The function takes its id first, then
// void, the function type and the label, although the types are printed ahead of the function.
TEST_F(PrinterModuleTest, FunctionIdsAreTakenInTheOrderTheyAreNeeded) {
    auto* f = b.Function("f", ty_void(), Function::PipelineStage::kCompute,
                         std::array<uint32_t, 3>{1, 1, 1});
    b.Append(f->Block(), [&] { b.Return(f); });
    EXPECT_EQ(Print(), Dedent(R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %1 "f"
        OpExecutionMode %1 LocalSize 1 1 1
        OpName %1 "f"
        %2 = OpTypeVoid
        %3 = OpTypeFunction %2
        %1 = OpFunction %2 None %3
        %4 = OpLabel
        OpReturn
        OpFunctionEnd
    )"));
    // Word 3 is the bound, one more than the highest id in use, %4.
    EXPECT_EQ(words[3], 5u);
}

// The order of the parameter types is part of a signature: (i32, f32) is shared by g and h, while
// (f32, i32) gets a type of its own. The empty entry point takes 1 to 4.
TEST_F(PrinterModuleTest, FunctionTypesAreSharedByEqualSignaturesOnly) {
    AddEmptyEntryPoint();
    // Makes a function that returns i32 and takes an unnamed parameter and one named q. The
    // returned constant 1 is the same in each, so it is declared once, as %12.
    auto make = [&](const char* name, const core::type::Type* a, const core::type::Type* c) {
        auto* fn = b.Function(name, ty_i32());
        auto* p = b.FunctionParam(a);
        auto* q = b.FunctionParam("q", c);
        fn->SetParams({p, q});
        b.Append(fn->Block(), [&] { b.Return(fn, b.Constant(core::i32(1))); });
    };
    make("g", ty_i32(), ty_f32());
    make("h", ty_i32(), ty_f32());
    make("k", ty_f32(), ty_i32());
    // g takes 5, its types 6 and 8, its parameters 7 and 9, its function type 10, its label
    // 11; h reuses that function type, k has its own.
    EXPECT_THAT(Print(), HasLines(R"(
        %6 = OpTypeInt 32 1
        %8 = OpTypeFloat 32
        %10 = OpTypeFunction %6 %6 %8
        %12 = OpConstant %6 1
        %20 = OpTypeFunction %6 %8 %6
    )"));
    EXPECT_THAT(Disassemble(words), HasLines(R"(
        %13 = OpFunction %6 None %10
    )"));
    // The unnamed first parameters get no name; the named ones do, after their function's.
    EXPECT_THAT(Disassemble(words), HasLines(R"(
        OpName %5 "g"
        OpName %9 "q"
        OpName %13 "h"
        OpName %15 "q"
    )"));
}

TEST_F(PrinterModuleTest, CalleePrintedLaterKeepsTheIdOfTheCall) {
    auto* callee = b.Function("callee", ty_void());
    auto* main = b.Function("main", ty_void(), Function::PipelineStage::kCompute,
                            std::array<uint32_t, 3>{1, 1, 1});
    // The callee is printed after main: move it to the end of the list.
    mod.functions.Clear();
    // The order of this list is the order of printing. The callee had to be created first, since
    // the call needs it.
    mod.functions.Push(main);
    mod.functions.Push(callee);
    b.Append(main->Block(), [&] {
        b.Call(ty_void(), callee);
        b.Return(main);
    });
    b.Append(callee->Block(), [&] { b.Return(callee); });
    // The call's result is numbered before its callee.
    EXPECT_THAT(Print(), HasLines(R"(
        %1 = OpFunction %2 None %3
        %4 = OpLabel
        %5 = OpFunctionCall %2 %6
        OpReturn
        OpFunctionEnd
        %6 = OpFunction %2 None %3
    )"));
}

// A let is not handled at module scope. It is reported and passed over without taking an id, so
// the variable after it is still %1. Generate succeeds all the same, and the module validates,
// which is why the messages have to be checked separately from the result.
TEST_F(PrinterModuleTest, RootBlockInstructionThatIsNoVariableIsReportedAndSkipped) {
    AddEmptyEntryPoint();
    b.Append(mod.root_block, [&] {
        b.Let("l", b.Constant(core::i32(1)));
        b.Var("v", ty_ptr(core::AddressSpace::kPrivate, ty_i32()));
    });
    auto result = printer().Generate();
    ASSERT_EQ(result, Success);
    EXPECT_THAT(ices.Messages(),
                ElementsAre("unimplemented root block instruction: kest::core::ir::Let"));
    const std::string text = Disassemble(*result);
    EXPECT_THAT(text, HasSubstr("OpName %1 \"v\""));
    EXPECT_THAT(text, HasSubstr("OpEntryPoint GLCompute"));
    EXPECT_EQ(Validate(*result), "");
}

// --- Entry points --------------------------------------------------------------------------------

using PrinterEntryPointTest = PrinterTest;

// The three sizes are printed in the order given, x, y and z. No variable is used, so the entry
// point line ends at the name.
TEST_F(PrinterEntryPointTest, ComputeWorkgroupSizeAndEmptyInterface) {
    auto* main = b.Function("main", ty_void(), Function::PipelineStage::kCompute,
                            std::array<uint32_t, 3>{8, 4, 1});
    b.Append(main->Block(), [&] { b.Return(main); });
    EXPECT_THAT(Print(), HasLines(R"(
        OpEntryPoint GLCompute %1 "main"
        OpExecutionMode %1 LocalSize 8 4 1
    )"));
}

// Vulkan requires the DepthReplacing mode of a shader that writes FragDepth, and OriginUpperLeft
// of fragment shaders in general. The store makes main use the variable, which puts %1 in the
// interface list.
TEST_F(PrinterEntryPointTest, FragDepthOutputReplacesDepthAndIsListed) {
    core::ir::Var* depth = nullptr;
    b.Append(mod.root_block, [&] {
        depth = b.Var("depth", ty_ptr(core::AddressSpace::kOut, ty_f32()));
        depth->SetAttributes({.builtin = core::BuiltinValue::kFragDepth});
    });
    auto* main = b.Function("main", ty_void(), Function::PipelineStage::kFragment);
    b.Append(main->Block(), [&] {
        b.Store(depth, b.Constant(core::f32(0.5f)));
        b.Return(main);
    });
    EXPECT_THAT(Print(), HasLines(R"(
        OpEntryPoint Fragment %4 "main" %1
        OpExecutionMode %4 OriginUpperLeft
        OpExecutionMode %4 DepthReplacing
    )"));
    EXPECT_THAT(Disassemble(words), HasLines("OpDecorate %1 BuiltIn FragDepth\n"));
}

// The variables index, position and unused get 1, 4 and 8. The first function stores position and
// lists %4 alone, the second lists %1 and %4, and %8 appears in neither.
TEST_F(PrinterEntryPointTest, InterfaceListsOnlyTheVariablesTheEntryPointItselfUses) {
    core::ir::Var* index = nullptr;
    core::ir::Var* position = nullptr;
    core::ir::Var* unused = nullptr;
    b.Append(mod.root_block, [&] {
        index = b.Var("index", ty_ptr(core::AddressSpace::kIn, ty_u32()));
        index->SetAttributes({.builtin = core::BuiltinValue::kVertexIndex});
        position = b.Var("position", ty_ptr(core::AddressSpace::kOut, ty_vec(ty_f32(), 4)));
        position->SetAttributes({.builtin = core::BuiltinValue::kPosition});
        unused = b.Var("unused", ty_ptr(core::AddressSpace::kOut, ty_f32()));
        unused->SetAttributes({.location = 0});
    });
    auto* first = b.Function("first", ty_void(), Function::PipelineStage::kVertex);
    b.Append(first->Block(), [&] {
        b.Store(position, b.Splat(ty_vec(ty_f32(), 4), b.Constant(core::f32(0.0f)), 4));
        b.Return(first);
    });
    // The second uses the input inside an if inside a loop.
    auto* second = b.Function("second", ty_void(), Function::PipelineStage::kVertex);
    b.Append(second->Block(), [&] {
        auto* loop = b.Loop();
        b.Append(loop->Body(), [&] {
            auto* branch = b.If(b.Constant(true));
            b.Append(branch->True(), [&] {
                // The loaded value goes nowhere: the reference itself counts as use. It sits two
                // blocks deep, so the search for used variables has to descend into nested blocks
                // to find it.
                b.Load(index);
                b.ExitIf(branch);
            });
            b.ExitLoop(loop);
        });
        b.Store(position, b.Splat(ty_vec(ty_f32(), 4), b.Constant(core::f32(0.0f)), 4));
        b.Return(second);
    });
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(R"(
        OpEntryPoint Vertex %10 "first" %4
        OpEntryPoint Vertex %15 "second" %1 %4
    )"));
    // A vertex entry point sets no execution mode.
    EXPECT_THAT(text, Not(HasSubstr("OpExecutionMode")));
}

TEST_F(PrinterEntryPointTest, UndefinedStageIsReported) {
    AddEmptyEntryPoint();
    auto* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] { b.Return(f); });
    // Calls the step directly with a number that is no pipeline stage. Generate has not run, so
    // the empty entry point in the module is not declared yet, and the empty lists below show that
    // the bad stage added neither an entry point nor an execution mode.
    printer().DeclareEntryPoint(f, 99);
    EXPECT_THAT(ices.Messages(), ElementsAre("undefined pipeline stage for entry point"));
    EXPECT_TRUE(printer().Module().EntryPoints().empty());
    EXPECT_TRUE(printer().Module().ExecutionModes().empty());
}

}  // namespace
}  // namespace kest::spirv::writer::test
