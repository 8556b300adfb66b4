// Tests of the printer's instructions: accesses, operators, bit casts, builtin calls of both
// dialects, conversions, memory access, calls, lets and variables.

#include <functional>
#include <string>

#include "kest/lang/core/builtin_fn.h"
#include "kest/lang/core/ir/binary.h"
#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/core/ir/var.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/spirv/builtin_fn.h"
#include "kest/lang/spirv/ir/builtin_call.h"
#include "kest/lang/spirv/ir/literal_operand.h"
#include "kest/lang/spirv/writer/printer/printer.h"
#include "kest/lang/spirv/writer/printer/printer_test_helper.h"

namespace kest::spirv::writer::test {
namespace {

using core::ir::Function;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Ids are handed out in printing order, so the numbers in the expectations follow from what a test
// declares and when. With one u32 private variable, the variable takes 1, its pointer type 2, u32
// 3 and its null initializer 4. Main takes 5 to 8 for the function, void, the function type and
// the label, and the body starts at 9. A type or constant that already has an id is reused. A
// variable added or moved in a test therefore shifts the numbers after it.
class PrinterInstructionTest : public PrinterTest {
  protected:
    /// A compute entry point "main" whose body `body` fills before its return.
    void Main(const std::function<void()>& body) {
        auto* main = b.Function("main", ty_void(), Function::PipelineStage::kCompute,
                                std::array<uint32_t, 3>{1, 1, 1});
        // The return is appended after whatever `body` built, so `body` must not end the block
        // itself.
        b.Append(main->Block(), [&] {
            body();
            b.Return(main);
        });
    }

    /// A private variable of `type`, and a load of it in the current block.
    core::ir::Var* Private(const char* name, const core::type::Type* type) {
        core::ir::Var* var = nullptr;
        // Private variables belong in the root block: inside a function they fail the printer's
        // `!current_function_` assertion, as VariablesOutOfPlaceAreReported shows. Tests load the
        // variable themselves within Main.
        b.Append(mod.root_block,
                 [&] { var = b.Var(name, ty_ptr(core::AddressSpace::kPrivate, type)); });
        return var;
    }

    const core::type::Type* ty_mat3x3() { return mod.Types().GetMat3x3(ty_f32()); }
};

// --- Access, binary, bit cast and SPIR-V dialect calls -------------------------------------------

TEST_F(PrinterInstructionTest, AccessIntoAPointerIsAChainOfIds) {
    // The variable s takes 1, its pointer 2, the struct 3, its members' types 4 and 5 and its null
    // 6. The variable i takes 7 to 10, with u32 at 9, and main 11 to 14, which makes the first
    // load %15.
    auto* str = mod.Types().GetStruct(
        mod.symbol_table.New("S"),
        {{mod.symbol_table.New("a"), ty_f32()}, {mod.symbol_table.New("b"), ty_vec(ty_f32(), 4)}});
    auto* s = Private("s", str);
    auto* i = Private("i", ty_u32());
    Main([&] {
        auto* index = b.Load(i);
        // Index 1 selects member b and the loaded index a lane of it, hence a pointer to f32. An
        // access chain takes ids for its indices, so the constant 1 prints as %18 and not as a
        // literal.
        auto* element = b.Access(ty_ptr(core::AddressSpace::kPrivate, ty_f32()), s,
                                 b.Constant(core::u32(1)), index);
        b.Store(element, b.Constant(core::f32(1.0f)));
    });
    EXPECT_THAT(Print(), HasLines(R"(
        %15 = OpLoad %9 %7
        %16 = OpAccessChain %17 %1 %18 %15
    )"));
    // Print has to run first, because `words` is read here as the binary it produced.
    EXPECT_THAT(Disassemble(words), HasLines("%18 = OpConstant %9 1\n"));
}

// Accesses into loaded values, where the opcode depends on the index. OpVectorExtractDynamic works
// on a vector, so for m[1][i] the column is extracted from %22 as %24, and lane %21 is then picked
// from that column. The access takes its own id, 23, before the one for the column, which is why
// %24 is printed ahead of %23.
TEST_F(PrinterInstructionTest, AccessIntoValues) {
    auto* v = Private("v", ty_vec(ty_f32(), 4));
    auto* m = Private("m", ty_mat3x3());
    auto* i = Private("i", ty_u32());
    Main([&] {
        b.Access(ty_f32(), b.Load(v), b.Constant(core::u32(2)));
        // Loaded in a statement of its own: C++ leaves the evaluation order of arguments open, so
        // two loads inside one call could be appended either way round, and the expected text
        // fixes the index as %21 before the matrix as %22.
        auto* index = b.Load(i);
        b.Access(ty_f32(), b.Load(m), b.Constant(core::u32(1)), index);
        b.Access(ty_f32(), b.Load(v), index);
    });
    // A constant index is a literal; a dynamic one after it extracts the column first.
    EXPECT_THAT(Print(), HasLines(R"(
        %19 = OpLoad %3 %1
        %20 = OpCompositeExtract %4 %19 2
        %21 = OpLoad %13 %11
        %22 = OpLoad %8 %6
        %24 = OpCompositeExtract %9 %22 1
        %23 = OpVectorExtractDynamic %4 %24 %21
        %25 = OpLoad %3 %1
        %26 = OpVectorExtractDynamic %4 %25 %21
    )"));
}

// The matrix has columns 0 to 2, so the constant 5 is out of range. The bound is checked while
// printing, and the dynamic index behind it adds no second message.
TEST_F(PrinterInstructionTest, AccessPastTheEndOfAValueIsReported) {
    auto* m = Private("m", ty_mat3x3());
    auto* i = Private("i", ty_u32());
    Main([&] {
        auto* index = b.Load(i);
        b.Access(ty_f32(), b.Load(m), b.Constant(core::u32(5)), index);
    });
    auto result = printer().Generate();
    EXPECT_THAT(ices.Messages(), ElementsAre("access index out of range"));
    ices.Reset();
}

// One row of the binary operator table, turned into a test by PrinterBinaryTest.
struct BinaryCase {
    // Becomes the suffix of the test's name through the generator at the end of the table, so it
    // must be unique there and hold nothing but letters, digits and underscores.
    const char* name;
    enum core::ir::Binary::Operation operation;
    // A function and not a type, because the rows are built before a fixture exists, while types
    // come from the type manager of the module under test.
    std::function<const core::type::Type*(core::type::Manager&)> operand;
    // When set, the result is bool, or a bool vector as wide as the operand. Otherwise the result
    // has the operand's type.
    bool comparison;
    const char* opcode;
};

class PrinterBinaryTest : public PrinterInstructionTest,
                          public testing::WithParamInterface<BinaryCase> {};

// One loaded value serves as both operands, so the operation and the operand type alone decide the
// opcode. The needle ends in a space so that a longer opcode can't match: "OpULessThan " is not
// found in "OpULessThanEqual ".
TEST_P(PrinterBinaryTest, Opcode) {
    const core::type::Type* operand = GetParam().operand(mod.Types());
    const core::type::Type* result = operand;
    if (GetParam().comparison) {
        auto* vector = operand->As<core::type::Vector>();
        result = vector != nullptr ? ty_vec(ty_bool(), vector->Width()) : ty_bool();
    }
    auto* x = Private("x", operand);
    Main([&] {
        auto* value = b.Load(x);
        b.Binary(GetParam().operation, result, value, value);
    });
    EXPECT_THAT(Print(), HasSubstr(std::string(" = ") + GetParam().opcode + " "));
}

using Op = enum core::ir::Binary::Operation;
// This and the type functions after it match the signature of the std::function fields in the case
// tables, so a row can name a type before there is a module to make it in.
const core::type::Type* I32(core::type::Manager& t) {
    return t.GetI32();
}
const core::type::Type* U32(core::type::Manager& t) {
    return t.GetU32();
}
const core::type::Type* F32(core::type::Manager& t) {
    return t.GetF32();
}
const core::type::Type* Bool(core::type::Manager& t) {
    return t.GetBool();
}
const core::type::Type* Vec3I32(core::type::Manager& t) {
    return t.GetVec3(t.GetI32());
}
const core::type::Type* Vec2F16(core::type::Manager& t) {
    return t.GetVec2(t.GetF16());
}
const core::type::Type* F16(core::type::Manager& t) {
    return t.GetF16();
}

// The rows pair operations with operand types whose signedness or kind changes the opcode. Signed
// modulo is OpSRem, whose result takes the sign of the dividend: -7 modulo 3 is -1, where OpSMod
// would give 2. A signed right shift keeps the sign, so -8 shifted by 1 is -4. Float comparisons
// are the ordered ones, which are false when an operand is NaN, even for OpFOrdNotEqual. Bools
// take the logical opcodes instead of the integer ones.
INSTANTIATE_TEST_SUITE_P(
    Printer,
    PrinterBinaryTest,
    testing::Values(
        BinaryCase{"AddI32", Op::kAdd, I32, false, "OpIAdd"},
        BinaryCase{"AddVec2F16", Op::kAdd, Vec2F16, false, "OpFAdd"},
        BinaryCase{"SubF32", Op::kSubtract, F32, false, "OpFSub"},
        BinaryCase{"MulU32", Op::kMultiply, U32, false, "OpIMul"},
        BinaryCase{"DivI32", Op::kDivide, I32, false, "OpSDiv"},
        BinaryCase{"DivU32", Op::kDivide, U32, false, "OpUDiv"},
        BinaryCase{"ModU32", Op::kModulo, U32, false, "OpUMod"},
        BinaryCase{"ModI32", Op::kModulo, I32, false, "OpSRem"},
        BinaryCase{"ModF16", Op::kModulo, F16, false, "OpFRem"},
        BinaryCase{"AndBool", Op::kAnd, Bool, false, "OpLogicalAnd"},
        BinaryCase{"OrU32", Op::kOr, U32, false, "OpBitwiseOr"},
        BinaryCase{"XorI32", Op::kXor, I32, false, "OpBitwiseXor"},
        BinaryCase{"EqBool", Op::kEqual, Bool, true, "OpLogicalEqual"},
        BinaryCase{"NeqF32", Op::kNotEqual, F32, true, "OpFOrdNotEqual"},
        BinaryCase{"LtU32", Op::kLessThan, U32, true, "OpULessThan"},
        BinaryCase{"GtI32", Op::kGreaterThan, I32, true, "OpSGreaterThan"},
        BinaryCase{"LteF32", Op::kLessThanEqual, F32, true, "OpFOrdLessThanEqual"},
        BinaryCase{"GteU32", Op::kGreaterThanEqual, U32, true, "OpUGreaterThanEqual"},
        BinaryCase{"ShiftLeftU32", Op::kShiftLeft, U32, false, "OpShiftLeftLogical"},
        BinaryCase{"ShiftRightVec3I32", Op::kShiftRight, Vec3I32, false, "OpShiftRightArithmetic"},
        BinaryCase{"ShiftRightU32", Op::kShiftRight, U32, false, "OpShiftRightLogical"}),
    [](const testing::TestParamInfo<BinaryCase>& info) { return info.param.name; });

// A bitcast to the operand's own type prints nothing and takes no id. The store of `same`
// therefore writes %13, the load itself, and the real bitcast to u32 gets the next id, 14.
TEST_F(PrinterInstructionTest, BitcastToTheSameTypeIsTheOperandItself) {
    auto* x = Private("x", ty_f32());
    auto* y = Private("y", ty_u32());
    Main([&] {
        auto* value = b.Load(x);
        auto* same = b.Bitcast(ty_f32(), value);
        b.Store(x, same);
        b.Store(y, b.Bitcast(ty_u32(), value));
    });
    EXPECT_THAT(Print(), HasLines(R"(
        %13 = OpLoad %3 %1
        OpStore %1 %13
        %14 = OpBitcast %7 %13
        OpStore %5 %14
    )"));
}

TEST_F(PrinterInstructionTest, DialectCalls) {
    core::ir::Var* buffer = nullptr;
    auto* str = mod.Types().GetStruct(
        mod.symbol_table.New("Buffer"),
        {{mod.symbol_table.New("values"), mod.Types().GetRuntimeArray(ty_u32())}});
    // Vulkan wants the struct behind a storage buffer decorated as Block, and the variable bound
    // to a set and binding, or the module does not validate.
    str->SetStructFlag(core::type::kBlock);
    b.Append(mod.root_block, [&] {
        buffer = b.Var("buffer", mod.Types().GetPtr(core::AddressSpace::kStorage, str,
                                                    core::Access::kReadWrite));
        buffer->SetBindingPoint(0, 0);
    });
    // Wraps a number so that it is written into the instruction itself. A plain constant would
    // print as the id of an OpConstant, which SPIR-V does not accept for the member index of
    // OpArrayLength or the packed format of the dot products.
    auto literal = [&](uint32_t value) -> core::ir::Value* {
        return mod.value_arena.Create<spirv::ir::LiteralOperand>(
            mod.constant_manager.Get(core::u32(value)));
    };
    Main([&] {
        // OpArrayLength takes the pointer to the struct, not to the array, plus the position of
        // the runtime array among the members, here 0.
        auto* length = b.Call<spirv::ir::BuiltinCall>(ty_u32(), spirv::BuiltinFn::kArrayLength,
                                                      buffer, literal(0));
        // Points at values[0]. Member index and array index are the same u32 constant, so the
        // chain repeats %13.
        auto* element = b.Access(
            mod.Types().GetPtr(core::AddressSpace::kStorage, ty_u32(), core::Access::kReadWrite),
            buffer, b.Constant(core::u32(0)), b.Constant(core::u32(0)));
        // The operands are pointer, scope, semantics and value, in SPIR-V's order. Semantics 0
        // shares the constant %13 with the indices above, and the stored value is the array
        // length, %10.
        b.Call<spirv::ir::BuiltinCall>(ty_void(), spirv::BuiltinFn::kAtomicStore, element,
                                       b.Constant(core::u32(1)), b.Constant(core::u32(0)), length);
        // Both operands are plain u32 values, each read as four packed 8-bit lanes. The trailing
        // literal 0 is the packed vector format and is printed by its name.
        b.Call<spirv::ir::BuiltinCall>(ty_u32(), spirv::BuiltinFn::kSdot, b.Constant(core::u32(1)),
                                       b.Constant(core::u32(2)), literal(0));
        b.Call<spirv::ir::BuiltinCall>(ty_u32(), spirv::BuiltinFn::kUdot, b.Constant(core::u32(1)),
                                       b.Constant(core::u32(2)), literal(0));
    });
    const std::string text = Print();
    // The member index is a literal; the scope and semantics are constant ids; a void call
    // has no result type or id.
    EXPECT_THAT(text, HasLines(R"(
        %10 = OpArrayLength %5 %1 0
        %11 = OpAccessChain %12 %1 %13 %13
        OpAtomicStore %11 %15 %13 %10
        %16 = OpSDot %5 %15 %17 PackedVectorFormat4x8Bit
        %18 = OpUDot %5 %15 %17 PackedVectorFormat4x8Bit
    )"));
    // The packed dot products need two capabilities and, in SPIR-V 1.3, an extension. Two calls
    // use them, and the expected lines hold one declaration of each.
    EXPECT_THAT(text, HasLines(R"(
        OpCapability DotProduct
        OpCapability DotProductInput4x8BitPacked
        OpExtension "SPV_KHR_integer_dot_product"
    )"));
}

// One call yields two messages, because a failed KEST_ASSERT is recorded and execution goes on.
// The lookup of an opcode for kNone then reports as well.
TEST_F(PrinterInstructionTest, DialectCallOfNoFunctionIsReported) {
    Main([&] { b.Call<spirv::ir::BuiltinCall>(ty_u32(), spirv::BuiltinFn::kNone); });
    auto result = printer().Generate();
    EXPECT_THAT(ices.Messages(), ElementsAre("KEST_ASSERT(func != BuiltinFn::kNone)",
                                             "undefined spirv ir function"));
    ices.Reset();
}

// --- Core builtin calls --------------------------------------------------------------------------

struct BuiltinCase {
    // Used as the test's name suffix, under the same limits as in BinaryCase.
    const char* name;
    core::BuiltinFn function;
    // Type of the variable, of the arguments and of the result alike, so a builtin whose result
    // differs in type from its arguments, such as dot, does not fit this table.
    std::function<const core::type::Type*(core::type::Manager&)> type;
    // How many times the one loaded value is passed, from 1 to 3 in the table.
    int arguments;
    // Searched for as a substring of the whole printed module. Rows that end in a newline also pin
    // the operands up to the end of the line.
    const char* instruction;
};

class PrinterBuiltinTest : public PrinterInstructionTest,
                           public testing::WithParamInterface<BuiltinCase> {};

// Passing the same value for each argument keeps the module to a single load, %9, so a row can
// spell out operand ids without knowing the builtin.
TEST_P(PrinterBuiltinTest, Instruction) {
    const core::type::Type* type = GetParam().type(mod.Types());
    auto* x = Private("x", type);
    Main([&] {
        auto* value = b.Load(x);
        Vector<core::ir::Value*, 3> args;
        for (int i = 0; i < GetParam().arguments; i++) {
            args.Push(value->Result());
        }
        b.Call(type, GetParam().function, args);
    });
    EXPECT_THAT(Print(), HasSubstr(GetParam().instruction));
}

// The rows cover both routes: instructions of the GLSL set, printed through OpExtInst, and core
// opcodes such as OpBitCount. In the first row %3 is f32, %9 the load and %11 the import, numbered
// after the call's own id, 10. Float clamp is NClamp, which unlike FClamp defines the result for
// NaN. Round goes to RoundEven, so 2.5 becomes 2 and 3.5 becomes 4.
INSTANTIATE_TEST_SUITE_P(
    Printer,
    PrinterBuiltinTest,
    testing::Values(
        BuiltinCase{"SqrtIsGlsl", core::BuiltinFn::kSqrt, F32, 1, "OpExtInst %3 %11 Sqrt %9\n"},
        BuiltinCase{"ClampF32", core::BuiltinFn::kClamp, F32, 3, "NClamp %9 %9 %9\n"},
        BuiltinCase{"ClampI32", core::BuiltinFn::kClamp, I32, 3, "SClamp"},
        BuiltinCase{"ClampU32", core::BuiltinFn::kClamp, U32, 3, "UClamp"},
        BuiltinCase{"MinF32", core::BuiltinFn::kMin, F32, 2, "FMin"},
        BuiltinCase{"MaxU32", core::BuiltinFn::kMax, U32, 2, "UMax"},
        BuiltinCase{"AbsI32", core::BuiltinFn::kAbs, I32, 1, "SAbs"},
        BuiltinCase{"SignF32", core::BuiltinFn::kSign, F32, 1, "FSign"},
        BuiltinCase{"RoundIsRoundEven", core::BuiltinFn::kRound, F32, 1, "RoundEven"},
        BuiltinCase{"ExtractBitsI32", core::BuiltinFn::kExtractBits, I32, 3, "OpBitFieldSExtract"},
        BuiltinCase{"ExtractBitsU32", core::BuiltinFn::kExtractBits, U32, 3, "OpBitFieldUExtract"},
        BuiltinCase{"CountOneBits", core::BuiltinFn::kCountOneBits, U32, 1, "OpBitCount"},
        BuiltinCase{"ReverseBits", core::BuiltinFn::kReverseBits, I32, 1, "OpBitReverse"},
        BuiltinCase{"QuantizeToF16", core::BuiltinFn::kQuantizeToF16, F32, 1, "OpQuantizeToF16"}),
    [](const testing::TestParamInfo<BuiltinCase>& info) { return info.param.name; });

// abs of an unsigned value and any of a single bool change nothing, and OpAny accepts vectors
// only, so the argument itself is stored: %18 and %19 go straight back. The vector handed to all
// does need an instruction, %21.
TEST_F(PrinterInstructionTest, BuiltinsThatAreTheirArgument) {
    auto* u = Private("u", ty_vec(ty_u32(), 3));
    auto* c = Private("c", ty_bool());
    auto* v = Private("v", ty_vec(ty_bool(), 2));
    Main([&] {
        auto* value = b.Load(u);
        b.Store(u, b.Call(ty_vec(ty_u32(), 3), core::BuiltinFn::kAbs, value));
        auto* scalar = b.Load(c);
        b.Store(c, b.Call(ty_bool(), core::BuiltinFn::kAny, scalar));
        b.Store(c, b.Call(ty_bool(), core::BuiltinFn::kAll, b.Load(v)));
    });
    EXPECT_THAT(Print(), HasLines(R"(
        %18 = OpLoad %3 %1
        OpStore %1 %18
        %19 = OpLoad %8 %6
        OpStore %6 %19
        %20 = OpLoad %12 %10
        %21 = OpAll %8 %20
    )"));
    // The GLSL set is imported on first use, and none of these three calls uses it.
    EXPECT_THAT(Disassemble(words), Not(HasSubstr("OpExtInstImport")));
}

// The first sqrt takes 10 and then has the set imported as 11. The second finds the import in
// place, so it takes 12 and refers to %11 again.
TEST_F(PrinterInstructionTest, OneGlslImportAndOneCapabilityForManyUses) {
    auto* x = Private("x", ty_f32());
    Main([&] {
        auto* value = b.Load(x);
        b.Call(ty_f32(), core::BuiltinFn::kSqrt, value);
        b.Call(ty_f32(), core::BuiltinFn::kSqrt, value);
    });
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(R"(
        %10 = OpExtInst %3 %11 Sqrt %9
        %12 = OpExtInst %3 %11 Sqrt %9
    )"));
    // Counted on the module itself, since the lines above would still match if a second, unused
    // import were declared.
    EXPECT_EQ(printer().Module().ExtInstImports().size(), 1u);
}

// The calls have no arguments, so the printer supplies the operands: execution scope, memory scope
// and memory semantics. Scope 2 is Workgroup. The semantics are AcquireRelease, 8, plus the memory
// concerned: 256 for workgroup memory makes 264, and 64 for uniform memory, which covers storage
// buffers, makes 72. Both barriers share the scope constant %6. The numbers 5 and 9 are skipped in
// the expected text, one ahead of each barrier.
TEST_F(PrinterInstructionTest, BarrierConstants) {
    Main([&] {
        b.Call(ty_void(), core::BuiltinFn::kWorkgroupBarrier);
        b.Call(ty_void(), core::BuiltinFn::kStorageBarrier);
    });
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(R"(
        OpControlBarrier %6 %6 %8
        OpControlBarrier %6 %6 %10
    )"));
    EXPECT_THAT(text, HasLines(R"(
        %6 = OpConstant %7 2
        %8 = OpConstant %7 264
        %10 = OpConstant %7 72
    )"));
}

// The builtin has no arguments here, while the instruction wants a scope and a predicate. The
// printer adds scope 3, Subgroup, and the constant true, so that each active invocation sets its
// bit. A constant takes its id before its type does, hence %9 for true and %10 for bool.
TEST_F(PrinterInstructionTest, SubgroupBallot) {
    Main([&] { b.Call(ty_vec(ty_u32(), 4), core::BuiltinFn::kSubgroupBallot); });
    const std::string text = Print();
    EXPECT_THAT(text, HasLines("%5 = OpGroupNonUniformBallot %6 %8 %9\n"));
    EXPECT_THAT(text, HasLines(R"(
        %8 = OpConstant %7 3
        %10 = OpTypeBool
        %9 = OpConstantTrue %10
    )"));
    EXPECT_THAT(text, HasSubstr("OpCapability GroupNonUniformBallot\n"));
}

// The lookup reports dot and returns spv::Op::Max as its mark for no opcode. The assertion in the
// caller then trips on that mark, which gives the second message.
TEST_F(PrinterInstructionTest, BuiltinWithoutAFormIsReported) {
    auto* x = Private("x", ty_vec(ty_f32(), 3));
    Main([&] {
        auto* value = b.Load(x);
        b.Call(ty_f32(), core::BuiltinFn::kDot, value, value);
    });
    auto result = printer().Generate();
    EXPECT_THAT(ices.Messages(), ElementsAre("unimplemented builtin function: dot",
                                             "KEST_ASSERT(op != spv::Op::Max)"));
    ices.Reset();
}

// --- Conversions, operators and memory access ----------------------------------------------------

struct ConvertCase {
    // Used as the test's name suffix, as in the tables above.
    const char* name;
    // Type of the variable that is loaded. It must differ from `to`, since a conversion to the
    // same type is reported as unhandled.
    std::function<const core::type::Type*(core::type::Manager&)> from;
    std::function<const core::type::Type*(core::type::Manager&)> to;
    // A substring of the printed module, with operand ids where the zero operand matters.
    const char* instruction;
};

class PrinterConvertTest : public PrinterInstructionTest,
                           public testing::WithParamInterface<ConvertCase> {};

// The converted value is left unused: the printer still writes the instruction, and that is what
// the row looks for.
TEST_P(PrinterConvertTest, Instruction) {
    auto* x = Private("x", GetParam().from(mod.Types()));
    Main([&] { b.Convert(GetParam().to(mod.Types()), b.Load(x)); });
    EXPECT_THAT(Print(), HasSubstr(GetParam().instruction));
}

const core::type::Type* Vec2Bool(core::type::Manager& t) {
    return t.GetVec2(t.GetBool());
}
const core::type::Type* Vec2F32(core::type::Manager& t) {
    return t.GetVec2(t.GetF32());
}

// Between i32 and u32 the bits stay as they are, so a bitcast is enough. In the rows to bool, %4
// or %5 is the null constant already made to initialise x, reused as the zero. The float
// comparison is the unordered one, so NaN converts to true.
INSTANTIATE_TEST_SUITE_P(
    Printer,
    PrinterConvertTest,
    testing::Values(ConvertCase{"F32ToI32", F32, I32, "OpConvertFToS"},
                    ConvertCase{"F32ToU32", F32, U32, "OpConvertFToU"},
                    ConvertCase{"I32ToF32", I32, F32, "OpConvertSToF"},
                    ConvertCase{"U32ToF32", U32, F32, "OpConvertUToF"},
                    ConvertCase{"F32ToF16", F32, F16, "OpFConvert"},
                    ConvertCase{"I32ToU32", I32, U32, "OpBitcast"},
                    // The zero operand is the null constant of the argument's type.
                    ConvertCase{"I32ToBool", I32, Bool, "OpINotEqual %10 %9 %4\n"},
                    ConvertCase{"F32ToBool", F32, Bool, "OpFUnordNotEqual %10 %9 %4\n"},
                    // Vectors compare with the null vector, lane by lane.
                    ConvertCase{"Vec2F32ToVec2Bool", Vec2F32, Vec2Bool,
                                "OpFUnordNotEqual %11 %10 %5\n"}),
    [](const testing::TestParamInfo<ConvertCase>& info) { return info.param.name; });

// OpSelect takes the value for true first, so true lanes become 1 and false lanes 0: (true, false)
// gives (1, 0). The condition is a vector and picks lane by lane, which is why both choices are
// vec2 values, the splat %14 and the null %16, and not scalars.
TEST_F(PrinterInstructionTest, SelectOfBoolsTakesSplatsOfOneAndZero) {
    auto* x = Private("x", ty_vec(ty_bool(), 2));
    Main([&] { b.Convert(ty_vec(ty_f32(), 2), b.Load(x)); });
    EXPECT_THAT(Print(), HasLines(R"(
        %15 = OpConstant %12 1
        %14 = OpConstantComposite %11 %15 %15
        %16 = OpConstantNull %11
    )"));
    EXPECT_THAT(Disassemble(words), HasLines(R"(
        %13 = OpSelect %11 %10 %14 %16
    )"));
}

// Unlike a bitcast or a construct to the operand's own type, which pass the operand through, a
// convert between equal types matches no case and is reported.
TEST_F(PrinterInstructionTest, ConvertToTheSameTypeIsReported) {
    auto* x = Private("x", ty_f32());
    Main([&] { b.Convert(ty_f32(), b.Load(x)); });
    auto result = printer().Generate();
    EXPECT_THAT(ices.Messages(), ElementsAre("unhandled convert instruction"));
    ices.Reset();
}

TEST_F(PrinterInstructionTest, ConstructLetSwizzleUnaryAndCalls) {
    auto* v = Private("v", ty_vec(ty_f32(), 3));
    auto* i = Private("i", ty_i32());
    // Created ahead of main and so printed first: f already has its id, 10, when the call at the
    // end of main refers to it.
    auto* f = b.Function("f", ty_f32());
    auto* p = b.FunctionParam("p", ty_f32());
    f->SetParams({p});
    b.Append(f->Block(), [&] { b.Return(f, p); });
    Main([&] {
        auto* value = b.Load(v);
        // A construct from one value of the same type and the let after it print nothing. `same`
        // and `let` both stand for the load, %18, which the shuffle and the extract then use
        // directly.
        auto* same = b.Construct(ty_vec(ty_f32(), 3), value);
        auto* let = b.Let("l", same);
        // OpVectorShuffle takes two vectors, so the operand is given twice. The indices 2, 1 and 0
        // all lie below the width 3 and so select from the first one.
        b.Swizzle(ty_vec(ty_f32(), 3), let, Vector<uint32_t, 3>{2, 1, 0});
        auto* x = b.Access(ty_f32(), let, b.Constant(core::u32(0)));
        b.Construct(ty_vec(ty_f32(), 2), x, x);
        // The operand type picks the opcode: OpFNegate for this f32, OpSNegate for the i32 on the
        // next line.
        b.Negation(ty_f32(), x);
        b.Negation(ty_i32(), b.Load(i));
        b.Complement(ty_i32(), b.Load(i));
        b.Call(ty_f32(), f, x);
    });
    EXPECT_THAT(Print(), HasLines(R"(
        %18 = OpLoad %3 %1
        %19 = OpVectorShuffle %3 %18 %18 2 1 0
        %20 = OpCompositeExtract %4 %18 0
        %22 = OpCompositeConstruct %21 %20 %20
        %23 = OpFNegate %4 %20
        %24 = OpLoad %8 %6
        %25 = OpSNegate %8 %24
        %26 = OpLoad %8 %6
        %27 = OpNot %8 %26
        %28 = OpFunctionCall %4 %10 %20
    )"));
    // The let's name goes to the value it stands for.
    EXPECT_THAT(Disassemble(words), HasSubstr("OpName %18 \"l\"\n"));
}

// A lane is reached through a pointer of its own, so a store to lane 2 writes that lane and leaves
// the other three alone. Each of the two operations builds its own chain on %10, the load with
// index %15 and the store with %18.
TEST_F(PrinterInstructionTest, VectorElementLoadsAndStoresGoThroughAnElementPointer) {
    auto* str = mod.Types().GetStruct(mod.symbol_table.New("B"),
                                      {{mod.symbol_table.New("v"), ty_vec(ty_u32(), 4)}});
    str->SetStructFlag(core::type::kBlock);
    core::ir::Var* buffer = nullptr;
    b.Append(mod.root_block, [&] {
        buffer = b.Var("buffer", mod.Types().GetPtr(core::AddressSpace::kStorage, str,
                                                    core::Access::kReadWrite));
        buffer->SetBindingPoint(0, 0);
    });
    Main([&] {
        auto* vector = b.Access(mod.Types().GetPtr(core::AddressSpace::kStorage,
                                                   ty_vec(ty_u32(), 4), core::Access::kReadWrite),
                                buffer, b.Constant(core::u32(0)));
        // Returns the loaded u32 and not a pointer, so the store below can take it as its value.
        // In the text this is the chain %13 followed by the load %16.
        auto* element = b.LoadVectorElement(vector, b.Constant(core::u32(1)));
        b.StoreVectorElement(vector, b.Constant(core::u32(2)), element);
    });
    EXPECT_THAT(Print(), HasLines(R"(
        %10 = OpAccessChain %11 %1 %12
        %13 = OpAccessChain %14 %10 %15
        %16 = OpLoad %5 %13
        %17 = OpAccessChain %14 %10 %18
        OpStore %17 %16
    )"));
    // The element pointer is a type the test never names: the printer derives it from the vector
    // pointer, keeping its address space and replacing the vector by u32, %5.
    EXPECT_THAT(Disassemble(words), HasSubstr("%14 = OpTypePointer StorageBuffer %5\n"));
}

// --- Variables and their decorations -------------------------------------------------------------

TEST_F(PrinterInstructionTest, PrivateAndFunctionVariablesAndTheirInitializers) {
    // x has no initializer and is given the null constant of its type, %4. y is initialised with
    // %6 and shares the pointer type %2.
    b.Append(mod.root_block, [&] {
        b.Var("x", ty_ptr(core::AddressSpace::kPrivate, ty_i32()));
        auto* y = b.Var("y", ty_ptr(core::AddressSpace::kPrivate, ty_i32()));
        y->SetInitializer(b.Constant(core::i32(3)));
    });
    // A function variable without an initializer gets a null one as well, as `a` shows with %14.
    // The one given to `c` turns into a store after the declarations. SPIR-V wants a function's
    // variables at the top of its first block and a constant as an OpVariable initializer, while a
    // store can take any value.
    Main([&] {
        b.Var("a", ty_function_ptr(ty_f32()));
        auto* c = b.Var("c", ty_function_ptr(ty_f32()));
        c->SetInitializer(b.Constant(core::f32(2.0f)));
    });
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(R"(
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %6 = OpConstant %3 3
        %5 = OpVariable %2 Private %6
    )"));
    EXPECT_THAT(text, HasLines(R"(
        %10 = OpLabel
        %11 = OpVariable %12 Function %14
        %15 = OpVariable %12 Function
        OpStore %15 %16
        OpReturn
    )"));
}

TEST_F(PrinterInstructionTest, WorkgroupVariablesAreNullInitialisedOnRequest) {
    for (bool zero : {false, true}) {
        SCOPED_TRACE(zero);
        // Each pass starts from an empty module, swapped into `mod`, so that the variable is %1
        // both times. The previous contents move into `fresh` and are dropped at the end of the
        // pass.
        core::ir::Module fresh;
        std::swap(mod, fresh);
        b.Append(mod.root_block,
                 [&] { b.Var("w", ty_ptr(core::AddressSpace::kWorkgroup, ty_u32())); });
        AddEmptyEntryPoint();
        // The flag is given to the constructor, so each pass needs its own printer. The local name
        // hides the fixture's printer() from here on.
        Printer printer(mod, zero);
        auto result = printer.Generate();
        ASSERT_EQ(result, Success);
        EXPECT_EQ(Validate(*result), "");
        // The needles run to the end of the line, so without the flag a null initializer behind
        // "Workgroup" would fail the match. With it, %4 follows the variable, its pointer type and
        // u32.
        EXPECT_THAT(Disassemble(*result), HasSubstr(zero ? "%1 = OpVariable %2 Workgroup %4\n"
                                                         : "%1 = OpVariable %2 Workgroup\n"));
    }
}

TEST_F(PrinterInstructionTest, ResourceBindingsAndAccess) {
    auto* str =
        mod.Types().GetStruct(mod.symbol_table.New("B"), {{mod.symbol_table.New("v"), ty_u32()}});
    str->SetStructFlag(core::type::kBlock);
    // The access that counts for a storage texture is the one in its type. This one is write-only
    // and gets NonReadable, although its variable is declared below with kRead like the sampled
    // texture's.
    auto* texture = mod.Types().Get<core::type::StorageTexture>(core::type::TextureDimension::k2d,
                                                                core::TexelFormat::kR32Float,
                                                                core::Access::kWrite, ty_f32());
    auto* sampled =
        mod.Types().Get<core::type::SampledTexture>(core::type::TextureDimension::k2d, ty_f32());
    b.Append(mod.root_block, [&] {
        // Puts every variable in set 1 with a binding of its own, so the expected Binding number
        // tells which resource a group of decorations belongs to. Read-only buffers, storage and
        // uniform, add NonWritable; the read-write one adds nothing.
        auto add = [&](const char* name, core::AddressSpace space, const core::type::Type* type,
                       core::Access access, uint32_t binding) {
            auto* var = b.Var(name, mod.Types().GetPtr(space, type, access));
            var->SetBindingPoint(1, binding);
        };
        add("ro", core::AddressSpace::kStorage, str, core::Access::kRead, 0);
        add("rw", core::AddressSpace::kStorage, str, core::Access::kReadWrite, 1);
        add("u", core::AddressSpace::kUniform, str, core::Access::kRead, 2);
        add("t", core::AddressSpace::kHandle, texture, core::Access::kRead, 3);
        add("s", core::AddressSpace::kHandle, sampled, core::Access::kRead, 4);
    });
    AddEmptyEntryPoint();
    EXPECT_THAT(Print(), HasLines(R"(
        OpDecorate %1 DescriptorSet 1
        OpDecorate %1 Binding 0
        OpDecorate %1 NonWritable
        OpDecorate %5 DescriptorSet 1
        OpDecorate %5 Binding 1
        OpDecorate %7 DescriptorSet 1
        OpDecorate %7 Binding 2
        OpDecorate %7 NonWritable
        OpDecorate %9 DescriptorSet 1
        OpDecorate %9 Binding 3
        OpDecorate %9 NonReadable
        OpDecorate %13 DescriptorSet 1
        OpDecorate %13 Binding 4
        %4 = OpTypeInt 32 0
    )"));
}

TEST_F(PrinterInstructionTest, InterfaceDecorations) {
    b.Append(mod.root_block, [&] {
        auto* coord = b.Var("coord", ty_ptr(core::AddressSpace::kIn, ty_vec(ty_f32(), 4)));
        // The position builtin depends on direction: as an input it is FragCoord.
        coord->SetAttributes({.builtin = core::BuiltinValue::kPosition, .invariant = true});
        auto* color = b.Var("color", ty_ptr(core::AddressSpace::kIn, ty_vec(ty_f32(), 4)));
        // Linear interpolation becomes NoPerspective. Perspective, used for `shade` below, is
        // SPIR-V's default and prints no decoration, which leaves Sample alone there.
        color->SetAttributes(
            {.location = 1,
             .interpolation = core::ir::Interpolation{core::InterpolationType::kLinear,
                                                      core::InterpolationSampling::kCentroid}});
        auto* shade = b.Var("shade", ty_ptr(core::AddressSpace::kIn, ty_f32()));
        shade->SetAttributes(
            {.location = 2,
             .interpolation = core::ir::Interpolation{core::InterpolationType::kPerspective,
                                                      core::InterpolationSampling::kSample}});
        auto* sample = b.Var("sample", ty_ptr(core::AddressSpace::kIn, ty_u32()));
        sample->SetAttributes({.builtin = core::BuiltinValue::kSampleIndex});
        auto* out = b.Var("out", ty_ptr(core::AddressSpace::kOut, ty_vec(ty_f32(), 4)));
        // Location and index are both set to 0, and both are printed: an attribute set to zero is
        // not the same as one left out.
        out->SetAttributes({.location = 0, .index = 0});
    });
    auto* main = b.Function("main", ty_void(), Function::PipelineStage::kFragment);
    b.Append(main->Block(), [&] { b.Return(main); });
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(R"(
        OpDecorate %1 BuiltIn FragCoord
        OpDecorate %1 Invariant
        OpDecorate %5 Location 1
        OpDecorate %5 NoPerspective
        OpDecorate %5 Centroid
        OpDecorate %6 Location 2
        OpDecorate %6 Sample
        OpDecorate %8 BuiltIn SampleId
        OpDecorate %11 Location 0
        OpDecorate %11 Index 0
    )"));
    // Sample interpolation and the sample index both call for SampleRateShading, and the
    // capability appears once.
    EXPECT_THAT(text, HasLines(R"(
        OpCapability Shader
        OpCapability SampleRateShading
        OpMemoryModel Logical GLSL450
    )"));
}

// The root block is printed before the functions, so the first message belongs to the function
// variable placed outside one, and the second to the private variable inside main.
TEST_F(PrinterInstructionTest, VariablesOutOfPlaceAreReported) {
    b.Append(mod.root_block, [&] { b.Var("f", ty_function_ptr(ty_i32())); });
    Main([&] { b.Var("p", ty_ptr(core::AddressSpace::kPrivate, ty_i32())); });
    auto result = printer().Generate();
    EXPECT_THAT(ices.Messages(),
                ElementsAre("KEST_ASSERT(current_function_)", "KEST_ASSERT(!current_function_)"));
    ices.Reset();
}

TEST_F(PrinterInstructionTest, UnencodableAddressSpaceIsReportedButNamed) {
    b.Append(mod.root_block, [&] {
        auto* str = mod.Types().GetStruct(mod.symbol_table.New("P"),
                                          {{mod.symbol_table.New("a"), ty_u32()}});
        b.Var("p", ty_ptr(core::AddressSpace::kPixelLocal, str));
    });
    AddEmptyEntryPoint();
    auto result = printer().Generate();
    EXPECT_THAT(ices.Messages(), ElementsAre("unimplemented variable address space pixel_local"));
    // The module is not valid SPIR-V (the writer fails it), but the variable is still named.
    bool named = false;
    // Looks the name up in the module's debug instructions, since the printed text of an invalid
    // module is not used here. The variable is the first thing to take an id, so the name must be
    // attached to 1.
    for (const Instruction& debug : printer().Module().Debug()) {
        named = named || debug == Instruction(OpName, {1u, std::string("p")});
    }
    EXPECT_TRUE(named);
    ices.Reset();
}

}  // namespace
}  // namespace kest::spirv::writer::test
