// Tests of the printer's constants, types, and the ids of values, labels, null and undefined
// values.

#include <functional>
#include <vector>

#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/ir/exit_if.h"
#include "kest/lang/core/ir/if.h"
#include "kest/lang/core/ir/loop.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/spirv/ir/literal_operand.h"
#include "kest/lang/spirv/writer/printer/printer.h"
#include "kest/lang/spirv/writer/printer/printer_test_helper.h"

namespace kest::spirv::writer::test {
namespace {

using core::type::TextureDimension;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// --- Constants -----------------------------------------------------------------------------------

struct ConstantCase {
    // Becomes the last part of the test's name through the lambda at the end of the suite, so
    // gtest needs it unique and made of letters, digits and underscores.
    const char* name;
    // A function instead of a ready value, because a constant belongs to a module and the fixture
    // makes its module only when the test runs.
    std::function<const core::constant::Value*(core::ir::Module&)> make;
    // The expected declarations as consecutive lines. Their ids hold only if the constant is the
    // first thing the printer is asked for.
    const char* lines;
};

// Serves the table of cases below and also the plain TEST_F tests on constants. Those must not
// call GetParam(), which has a value only inside a TEST_P.
class PrinterConstantTest : public PrinterTest, public testing::WithParamInterface<ConstantCase> {};

// The id numbers show the order in which ids were handed out, and the line order shows the order
// of declaration. The two differ: a constant reserves %1, then its type takes %2, yet the type is
// printed first because SPIR-V wants it defined before it is used.
TEST_P(PrinterConstantTest, Declaration) {
    // The constant is asked for first, in a fresh printer, so its ids start at 1.
    printer().ConstantId(GetParam().make(mod));
    // This only builds IR. The entry point's own types and function get their ids later, when
    // Print generates the module, so they can't shift the numbers expected in the cases.
    AddEmptyEntryPoint();
    EXPECT_THAT(Print(), HasLines(GetParam().lines));
}

using Elements = Vector<const core::constant::Value*, 4>;

// Constants must come from the manager of the module under test, so each case passes its module
// here instead of making a manager of its own.
core::constant::Manager& Constants(core::ir::Module& mod) {
    return mod.constant_manager;
}

// The scalar cases pin the literal forms, such as the hexadecimal floats the disassembler writes
// for f16. The composite cases pin when a zero collapses: a scalar zero stays OpConstant 0, while
// an all-zero vector becomes OpConstantNull.
INSTANTIATE_TEST_SUITE_P(
    Printer,
    PrinterConstantTest,
    testing::Values(
        ConstantCase{"I32MinusOne",
                     [](core::ir::Module& mod) { return Constants(mod).Get(core::i32(-1)); },
                     R"(
                        %2 = OpTypeInt 32 1
                        %1 = OpConstant %2 -1
                     )"},
        ConstantCase{
            "U32Large",
            [](core::ir::Module& mod) { return Constants(mod).Get(core::u32(4000000000u)); },
            R"(
                %2 = OpTypeInt 32 0
                %1 = OpConstant %2 4000000000
            )"},
        ConstantCase{"F32Zero",
                     [](core::ir::Module& mod) { return Constants(mod).Get(core::f32(0.0f)); },
                     R"(
                        %2 = OpTypeFloat 32
                        %1 = OpConstant %2 0
                     )"},
        ConstantCase{"F16One",
                     [](core::ir::Module& mod) { return Constants(mod).Get(core::f16(1.0f)); },
                     R"(
                        %2 = OpTypeFloat 16
                        %1 = OpConstant %2 0x1p+0
                     )"},
        ConstantCase{"F16MinusTwo",
                     [](core::ir::Module& mod) { return Constants(mod).Get(core::f16(-2.0f)); },
                     R"(
                        %2 = OpTypeFloat 16
                        %1 = OpConstant %2 -0x1p+1
                     )"},
        ConstantCase{"BoolFalse", [](core::ir::Module& mod) { return Constants(mod).Get(false); },
                     R"(
                        %2 = OpTypeBool
                        %1 = OpConstantFalse %2
                     )"},
        ConstantCase{"ZeroVectorIsNull",
                     [](core::ir::Module& mod) {
                         // An all-zero composite needs no elements, so no OpConstant 0 stands
                         // between the vector type and the null. The vector constant takes 1, its
                         // type 2 and f32 3.
                         return Constants(mod).Splat(mod.Types().GetVec3(mod.Types().GetF32()),
                                                     Constants(mod).Get(core::f32(0.0f)), 3);
                     },
                     R"(
                        %3 = OpTypeFloat 32
                        %2 = OpTypeVector %3 3
                        %1 = OpConstantNull %2
                     )"},
        ConstantCase{"CompositeTakesItsIdBeforeItsElements",
                     [](core::ir::Module& mod) {
                         // The composite takes 1, its type 2 and 3, and its elements 4 and 5. Its
                         // own line still comes last, since OpConstantComposite may only name
                         // constants declared before it.
                         auto& c = Constants(mod);
                         // The zero element is written as an ordinary OpConstant 0, and the
                         // element 1 beside it keeps the vector from becoming a null constant.
                         return c.Composite(mod.Types().GetVec2(mod.Types().GetI32()),
                                            Elements{c.Get(core::i32(0)), c.Get(core::i32(1))});
                     },
                     R"(
                        %3 = OpTypeInt 32 1
                        %2 = OpTypeVector %3 2
                        %4 = OpConstant %3 0
                        %5 = OpConstant %3 1
                        %1 = OpConstantComposite %2 %4 %5
                     )"},
        ConstantCase{"SplatNamesOneElementFourTimes",
                     [](core::ir::Module& mod) {
                         // The element 7 is declared once as %4 and named four times. Declaring it
                         // per element would give four ids to one value.
                         return Constants(mod).Splat(mod.Types().GetVec4(mod.Types().GetU32()),
                                                     Constants(mod).Get(core::u32(7)), 4);
                     },
                     R"(
                        %3 = OpTypeInt 32 0
                        %2 = OpTypeVector %3 4
                        %4 = OpConstant %3 7
                        %1 = OpConstantComposite %2 %4 %4 %4 %4
                     )"},
        ConstantCase{"MatrixWithAZeroColumn",
                     [](core::ir::Module& mod) {
                         // The matrix takes 1, its type 2, the column type 3 and f32 4. The zero
                         // column then takes 5, the second column 6, and that column's elements
                         // 1.0 and 2.0 take 7 and 8.
                         auto& c = Constants(mod);
                         auto* f32 = mod.Types().GetF32();
                         auto* column = mod.Types().GetVec2(f32);
                         // Being all zero, this column becomes OpConstantNull on its own, although
                         // the matrix around it does not. Its scalar 0.0 is therefore not declared
                         // for it.
                         auto* zero = c.Splat(column, c.Get(core::f32(0.0f)), 2);
                         auto* second = c.Composite(
                             column, Elements{c.Get(core::f32(1.0f)), c.Get(core::f32(2.0f))});
                         return c.Composite(mod.Types().GetMat2x2(f32), Elements{zero, second});
                     },
                     R"(
                        %4 = OpTypeFloat 32
                        %3 = OpTypeVector %4 2
                        %2 = OpTypeMatrix %3 2
                        %5 = OpConstantNull %3
                        %7 = OpConstant %4 1
                        %8 = OpConstant %4 2
                        %6 = OpConstantComposite %3 %7 %8
                        %1 = OpConstantComposite %2 %5 %6
                     )"}),
    [](const testing::TestParamInfo<ConstantCase>& info) { return info.param.name; });

// Two requests reach f16, one through a constant and one through a vector. The capabilities are
// expected as one unbroken run that ends at the memory model.
TEST_F(PrinterConstantTest, F16BringsItsFourCapabilitiesOnce) {
    printer().ConstantId(mod.constant_manager.Get(core::f16(1.0f)));
    // The constant has already declared f16 as %2, so this adds just the vector type, %3.
    printer().TypeId(mod.Types().GetVec2(mod.Types().GetF16()));
    AddEmptyEntryPoint();
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(R"(
        OpCapability Float16
        OpCapability UniformAndStorageBuffer16BitAccess
        OpCapability StorageBuffer16BitAccess
        OpCapability StorageInputOutput16
        OpCapability Shader
        OpMemoryModel Logical GLSL450
    )"));
    EXPECT_THAT(text, HasLines(R"(
        %2 = OpTypeFloat 16
        %1 = OpConstant %2 0x1p+0
        %3 = OpTypeVector %2 2
    )"));
}

// The id is shared by everything that asks for the value, whereas the name is written on each
// request by a named IR constant. Hence two calls of ValueId give one OpConstant and two OpName
// lines.
TEST_F(PrinterConstantTest, OneDeclarationPerValueAndANameOnEveryUseOfANamedConstant) {
    auto* named = b.Constant(core::i32(5));
    mod.SetName(named, "five");
    const uint32_t first = printer().ValueId(named);
    const uint32_t second = printer().ValueId(named);
    EXPECT_EQ(first, second);
    // Asks with the bare constant value instead of the named IR constant. Both routes have to end
    // at the same id, or the value 5 would be declared twice.
    EXPECT_EQ(printer().ConstantId(mod.constant_manager.Get(core::i32(5))), first);
    AddEmptyEntryPoint();
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(R"(
        OpName %1 "five"
        OpName %1 "five"
    )"));
    EXPECT_THAT(text, HasLines("%1 = OpConstant %2 5\n"));
}

// Some SPIR-V operands are numbers written into the instruction itself, not ids. For those,
// ValueId returns the number, so its result must not be read as the id of a constant.
TEST_F(PrinterConstantTest, LiteralOperandIsANumberAndDeclaresNothing) {
    auto* five =
        mod.value_arena.Create<spirv::ir::LiteralOperand>(mod.constant_manager.Get(core::u32(5)));
    auto* truncated = mod.value_arena.Create<spirv::ir::LiteralOperand>(
        mod.constant_manager.Get(core::f32(-2.75f)));
    EXPECT_EQ(printer().ValueId(five), 5u);
    // The fraction is dropped towards zero, so -2.75 becomes -2, whose 32-bit two's complement is
    // 0xfffffffe.
    EXPECT_EQ(printer().ValueId(truncated), 0xfffffffeu);
    EXPECT_TRUE(printer().Module().Types().empty());
    // Ids start at 1 and the bound lies one above the highest id in use, so a bound of 1 means
    // that no id was taken.
    EXPECT_EQ(printer().Module().IdBound(), 1u);
}

// Print isn't called here, because it expects that no internal compiler error was captured.
TEST_F(PrinterConstantTest, AbstractConstantIsReported) {
    printer().ConstantId(mod.constant_manager.Get(core::AInt(3)));
    EXPECT_THAT(ices.Messages(), ElementsAre("unhandled constant type: abstract-int"));
    ices.Reset();
}

// --- Types ---------------------------------------------------------------------------------------

using PrinterTypeTest = PrinterTest;

// Types that differ in the IR but have the same SPIR-V declaration must share an id, as SPIR-V
// forbids declaring such a type twice. The twelve requests below return five different ids; the
// sixth in the expected text, %3, is the f32 the images are built on.
TEST_F(PrinterTypeTest, OneIdPerCanonicalType) {
    auto& types = mod.Types();
    const uint32_t i32 = printer().TypeId(types.GetI32());
    EXPECT_EQ(printer().TypeId(types.GetI32()), i32);
    // SPIR-V has no atomic type: atomicity lies in the instructions, so atomic<i32> is plain i32.
    EXPECT_EQ(printer().TypeId(types.GetAtomic(types.GetI32())), i32);

    const uint32_t sampled = printer().TypeId(
        types.Get<core::type::SampledTexture>(TextureDimension::k2d, types.GetF32()));
    // The depth operand of OpTypeImage, the first number after the dimension, is 0 for both
    // textures. Nothing is left to tell a depth texture from a sampled f32 texture.
    EXPECT_EQ(printer().TypeId(types.Get<core::type::DepthTexture>(TextureDimension::k2d)),
              sampled);
    const uint32_t multisampled = printer().TypeId(
        types.Get<core::type::MultisampledTexture>(TextureDimension::k2d, types.GetF32()));
    EXPECT_EQ(
        printer().TypeId(types.Get<core::type::DepthMultisampledTexture>(TextureDimension::k2d)),
        multisampled);
    const uint32_t sampler =
        printer().TypeId(types.Get<core::type::Sampler>(core::type::SamplerKind::kSampler));
    // OpTypeSampler has no operands, so the two kinds of sampler can't have separate declarations.
    EXPECT_EQ(printer().TypeId(
                  types.Get<core::type::Sampler>(core::type::SamplerKind::kComparisonSampler)),
              sampler);
    // The image declaration has no access operand: a second declaration for another access
    // would be a duplicate type, which SPIR-V forbids.
    auto storage = [&](core::Access access) {
        // Just the access varies between calls; dimension, format and component type stay fixed,
        // so a difference in ids could come from the access alone.
        return types.Get<core::type::StorageTexture>(
            TextureDimension::k2d, core::TexelFormat::kR32Float, access, types.GetF32());
    };
    const uint32_t written = printer().TypeId(storage(core::Access::kWrite));
    EXPECT_EQ(printer().TypeId(storage(core::Access::kRead)), written);
    EXPECT_EQ(printer().TypeId(storage(core::Access::kReadWrite)), written);
    AddEmptyEntryPoint();
    // After the dimension come depth, arrayed, multisampled and sampled, then the format. %4
    // differs from %2 in the multisampled 1, and %6 has sampled 2, which marks a storage image,
    // and a known format.
    EXPECT_THAT(Print(), HasLines(R"(
        %1 = OpTypeInt 32 1
        %3 = OpTypeFloat 32
        %2 = OpTypeImage %3 2D 0 0 0 1 Unknown
        %4 = OpTypeImage %3 2D 0 0 1 1 Unknown
        %5 = OpTypeSampler
        %6 = OpTypeImage %3 2D 0 0 0 2 R32f
    )"));
}

// The array takes 1, u32 takes 2 and the count 4 takes 3. The count is itself a u32 constant, so
// it reuses %2 and has to be declared before the array type that names it.
TEST_F(PrinterTypeTest, ArraysCarryTheirStrideAndConstantCount) {
    auto& types = mod.Types();
    printer().TypeId(types.array(types.GetU32(), 4));
    printer().TypeId(types.GetRuntimeArray(types.GetU32()));
    AddEmptyEntryPoint();
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(R"(
        %2 = OpTypeInt 32 0
        %3 = OpConstant %2 4
        %1 = OpTypeArray %2 %3
        %4 = OpTypeRuntimeArray %2
    )"));
    // Both strides are the 4 bytes of a u32. The runtime array has no count but still needs its
    // stride, from which element addresses are worked out.
    EXPECT_THAT(text, HasLines(R"(
        OpDecorate %1 ArrayStride 4
        OpDecorate %4 ArrayStride 4
    )"));
}

// Checks layout decorations through three levels: a structure, an array of matrices in it, and a
// nested structure that holds a matrix.
TEST_F(PrinterTypeTest, StructureMembersAndNestedStructures) {
    auto& types = mod.Types();
    auto* f32 = types.GetF32();
    // A column of mat2x2<f16> is two 2-byte floats, so the matrix stride is 4 and Inner is 8 bytes
    // long.
    auto* inner = types.GetStruct(mod.symbol_table.New("Inner"),
                                  {{mod.symbol_table.New("m"), types.GetMat2x2(types.GetF16())}});
    // The second member has an empty symbol, which gives it no OpMemberName. The expected names
    // therefore go from member 0 of %1 to its member 2.
    auto* outer =
        types.GetStruct(mod.symbol_table.New("Outer"),
                        {{mod.symbol_table.New("a"), types.array(types.GetMat3x3(f32), 2)},
                         {Symbol(), inner},
                         {mod.symbol_table.New("c"), f32}});
    outer->SetStructFlag(core::type::kBlock);
    printer().TypeId(outer);
    AddEmptyEntryPoint();
    // Outer takes 1, its array member 2 to 7 (the count constant 6 before its type), Inner 8 to
    // 11. Inner is complete, names and decorations, before Outer's member 1 is decorated.
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(R"(
        OpMemberName %1 0 "a"
        OpMemberName %8 0 "m"
        OpName %8 "Inner"
        OpMemberName %1 2 "c"
        OpName %1 "Outer"
    )"));
    // A vec3<f32> column is padded to 16 bytes, so a mat3x3 takes 48, which is the array stride.
    // Two of them put Inner at 96, and its 8 bytes put c at 104. The matrix decorations of member
    // 0 stand on the member, although the matrix lies inside an array.
    EXPECT_THAT(text, HasLines(R"(
        OpDecorate %2 ArrayStride 48
        OpMemberDecorate %1 0 Offset 0
        OpMemberDecorate %1 0 ColMajor
        OpMemberDecorate %1 0 MatrixStride 16
        OpMemberDecorate %8 0 Offset 0
        OpMemberDecorate %8 0 ColMajor
        OpMemberDecorate %8 0 MatrixStride 4
        OpMemberDecorate %1 1 Offset 96
        OpMemberDecorate %1 2 Offset 104
        OpDecorate %1 Block
    )"));
    // Member c reuses %5, the f32 that was declared for the matrix columns of member 0.
    EXPECT_THAT(text, HasLines(R"(
        %8 = OpTypeStruct %9
        %1 = OpTypeStruct %2 %8 %5
    )"));
    // Block follows the flag set on Outer and must not spread to the structures nested in it.
    EXPECT_THAT(text, Not(HasSubstr("OpDecorate %8 Block")));
}

struct ImageCase {
    const char* name;
    // Gets the type manager of the test's module, so that the image and its component type belong
    // to that module.
    std::function<const core::type::Type*(core::type::Manager&)> make;
    const char* image;
    // An empty string means that the case expects no particular capability.
    const char* capability;
};

class PrinterImageTest : public PrinterTest, public testing::WithParamInterface<ImageCase> {};

// The image is asked for first, so it is %1 and its component type %2 in each case.
TEST_P(PrinterImageTest, Declaration) {
    printer().TypeId(GetParam().make(mod.Types()));
    AddEmptyEntryPoint();
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(GetParam().image));
    if (*GetParam().capability != '\0') {
        EXPECT_THAT(text, HasLines(GetParam().capability));
    }
}

// The cases vary the dimension, the arrayed operand, sampled against storage use, and the format,
// since these decide which capability has to be declared.
INSTANTIATE_TEST_SUITE_P(
    Printer,
    PrinterImageTest,
    testing::Values(
        ImageCase{"Sampled1D",
                  [](core::type::Manager& t) {
                      // A sampled 1D image, with sampled operand 1, needs Sampled1D; the storage
                      // case below has operand 2 and needs Image1D instead.
                      return t.Get<core::type::SampledTexture>(TextureDimension::k1d, t.GetF32());
                  },
                  "%1 = OpTypeImage %2 1D 0 0 0 1 Unknown\n", "OpCapability Sampled1D\n"},
        ImageCase{"Storage1D",
                  [](core::type::Manager& t) {
                      return t.Get<core::type::StorageTexture>(TextureDimension::k1d,
                                                               core::TexelFormat::kR32Float,
                                                               core::Access::kWrite, t.GetF32());
                  },
                  "%1 = OpTypeImage %2 1D 0 0 0 2 R32f\n", "OpCapability Image1D\n"},
        ImageCase{"CubeArray",
                  [](core::type::Manager& t) {
                      // The array part of the dimension shows in the arrayed operand, 1, while the
                      // dimension itself is written as plain Cube.
                      return t.Get<core::type::SampledTexture>(TextureDimension::kCubeArray,
                                                               t.GetI32());
                  },
                  "%1 = OpTypeImage %2 Cube 0 1 0 1 Unknown\n", "OpCapability SampledCubeArray\n"},
        ImageCase{"ExtendedFormat",
                  [](core::type::Manager& t) {
                      // Rg32ui is outside the small set of storage formats that Shader alone
                      // allows, which is why this case needs a further capability and R32f above
                      // does not.
                      return t.Get<core::type::StorageTexture>(TextureDimension::k2dArray,
                                                               core::TexelFormat::kRg32Uint,
                                                               core::Access::kWrite, t.GetU32());
                  },
                  "%1 = OpTypeImage %2 2D 0 1 0 2 Rg32ui\n",
                  "OpCapability StorageImageExtendedFormats\n"},
        ImageCase{"ThreeD",
                  [](core::type::Manager& t) {
                      return t.Get<core::type::SampledTexture>(TextureDimension::k3d, t.GetU32());
                  },
                  "%1 = OpTypeImage %2 3D 0 0 0 1 Unknown\n", ""}),
    [](const testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

// TypeId reserves the vector's id before it turns to the element type, so the vector is 1 and f32
// is 2. The declarations come out the other way round, as an operand type must be declared first.
TEST_F(PrinterTypeTest, VectorIdComesBeforeItsElementButItsDeclarationAfter) {
    const uint32_t vector = printer().TypeId(mod.Types().GetVec3(mod.Types().GetF32()));
    EXPECT_EQ(vector, 1u);
    AddEmptyEntryPoint();
    EXPECT_THAT(Print(), HasLines(R"(
        %2 = OpTypeFloat 32
        %1 = OpTypeVector %2 3
    )"));
}

// The address space is part of the pointer type, so there are two pointers, %1 and %4. The
// structure they point to keeps one declaration, %2, and one layout.
TEST_F(PrinterTypeTest, PointersOfTwoAddressSpacesShareTheirStructure) {
    auto& types = mod.Types();
    auto* str =
        types.GetStruct(mod.symbol_table.New("S"), {{mod.symbol_table.New("x"), types.GetI32()}});
    printer().TypeId(types.GetPtr(core::AddressSpace::kStorage, str, core::Access::kReadWrite));
    printer().TypeId(types.GetPtr(core::AddressSpace::kUniform, str, core::Access::kRead));
    AddEmptyEntryPoint();
    EXPECT_THAT(Print(), HasLines(R"(
        %3 = OpTypeInt 32 1
        %2 = OpTypeStruct %3
        %1 = OpTypePointer StorageBuffer %2
        %4 = OpTypePointer Uniform %2
    )"));
}

// The id is remembered even though nothing is declared for it. The second request finds it and
// raises no second message, so one faulty type is reported once.
TEST_F(PrinterTypeTest, AbstractTypeIsReportedAndDeclaresNothing) {
    const uint32_t id = printer().TypeId(mod.Types().GetAFloat());
    EXPECT_EQ(printer().TypeId(mod.Types().GetAFloat()), id);
    EXPECT_THAT(ices.Messages(), ElementsAre("unhandled type: abstract-float"));
    EXPECT_TRUE(printer().Module().Types().empty());
    ices.Reset();
}

// Losing an entry from the quick store may cost time but must not change an id, since earlier
// instructions may already name it.
TEST_F(PrinterTypeTest, ManyTypesKeepTheirIdsAndANullTypeIsReportedAtEachAsk) {
    // More types than the printer keeps at hand, asked for in turns, so that they displace one
    // another there.
    auto& types = mod.Types();
    std::vector<const core::type::Type*> arrays;
    std::vector<uint32_t> ids;
    // Counts start at 1 because an array needs at least one element. Each count makes a different
    // type, so the 300 arrays can't share ids.
    for (uint32_t count = 1; count <= 300; count++) {
        arrays.push_back(types.array(types.GetU32(), count));
        ids.push_back(printer().TypeId(arrays.back()));
    }
    // The first pass begins with arrays that later ones may have displaced, and the second begins
    // after the first has filled the store again.
    for (int pass = 0; pass < 2; pass++) {
        for (size_t i = 0; i < arrays.size(); i++) {
            ASSERT_EQ(printer().TypeId(arrays[i]), ids[i]);
        }
    }
    // Zero is never a valid SPIR-V id, so it can stand for the failure. Unlike the abstract type
    // above, a null type is not remembered, and two requests give two messages.
    EXPECT_EQ(printer().TypeId(nullptr), 0u);
    EXPECT_EQ(printer().TypeId(nullptr), 0u);
    EXPECT_THAT(ices.Messages(), ElementsAre("attempting to generate type from null type",
                                             "attempting to generate type from null type"));
    ices.Reset();
}

// --- Ids of values, labels, null and undefined values --------------------------------------------

using PrinterIdTest = PrinterTest;

// The null constant takes 1, vec4 takes 2 and f32 takes 3. A null IR value gives id 0 without an
// internal compiler error, which Print would otherwise find among the captured messages.
TEST_F(PrinterIdTest, NullConstantTakesItsIdBeforeItsType) {
    auto* vec4 = mod.Types().GetVec4(mod.Types().GetF32());
    const uint32_t null = printer().ConstantNullId(vec4);
    EXPECT_EQ(printer().ConstantNullId(vec4), null);
    EXPECT_EQ(printer().ValueId(nullptr), 0u);
    AddEmptyEntryPoint();
    EXPECT_THAT(Print(), HasLines(R"(
        %3 = OpTypeFloat 32
        %2 = OpTypeVector %3 4
        %1 = OpConstantNull %2
    )"));
}

// A control instruction ends its SPIR-V block, and whatever follows it is printed under the merge
// label. A branch from there must be named by that label, for instance as the predecessor in a
// phi, and not by the label of the IR block.
TEST_F(PrinterIdTest, BranchSourceIsTheMergeOfTheLastControlInstructionBeforeTheTerminator) {
    auto* fn = b.Function("main", ty_void(), core::ir::Function::PipelineStage::kCompute,
                          std::array<uint32_t, 3>{1, 1, 1});
    core::ir::Loop* loop = nullptr;
    core::ir::Terminator* after_loop = nullptr;
    core::ir::Terminator* plain = nullptr;
    b.Append(fn->Block(), [&] {
        auto* var = b.Var(ty_function_ptr(ty_i32()));
        loop = b.Loop();
        // The exit has no control instruction before it in the body, so its source stays the label
        // of the body block.
        b.Append(loop->Body(), [&] { plain = b.ExitLoop(loop); });
        // The store keeps the loop from standing directly before the return, so the search has to
        // go back past ordinary instructions to find it.
        b.Store(var, b.Constant(core::i32(1)));
        after_loop = b.Return(fn);
    });
    EXPECT_EQ(printer().BranchSourceLabel(after_loop), printer().MergeLabelId(loop));
    EXPECT_EQ(printer().BranchSourceLabel(plain), printer().LabelId(loop->Body()));
    // Reads the label before printing, to show that a label requested early is kept and not
    // replaced by a new one.
    const uint32_t merge = printer().MergeLabelId(loop);
    Print();
    // The label that was asked for first is the one the block is printed with.
    EXPECT_THAT(Disassemble(words), HasSubstr("%" + std::to_string(merge) + " = OpLabel\n"));
}

}  // namespace
}  // namespace kest::spirv::writer::test
