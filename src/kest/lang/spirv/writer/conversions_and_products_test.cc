// The table of conversions and products checked against the SPIRV-Headers grammar and against the
// opcodes' names.

#include "kest/lang/spirv/writer/conversions_and_products.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "gtest/gtest.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/spirv/writer/spirv_grammar_autogen.h"

namespace kest::spirv::writer {
namespace {

using C = ConversionClass;

/// The grammar's number of opcode Op`name`; nullopt for a name the grammar does not have.
std::optional<uint32_t> GrammarOpcode(std::string_view name) {
    const std::string op = "Op" + std::string(name);
    for (const grammar::Entry& entry : grammar::kEntries) {
        if (std::string_view(entry.kind) == "Op" && entry.name == op) {
            return entry.value;
        }
    }
    return std::nullopt;
}

TEST(ConversionsAndProductsTest, EveryOpcodeIsTheGrammars) {
    for (const ConversionRow& row : kConversionRows) {
        for (auto [name, opcode] :
             {std::pair{row.syntax_tree_name, row.syntax_tree}, std::pair{row.ir_name, row.ir}}) {
            SCOPED_TRACE(name);
            if (std::string_view(name) == "None") {
                EXPECT_EQ(opcode, 0u);
                continue;
            }
            EXPECT_EQ(GrammarOpcode(name), std::optional<uint32_t>(opcode));
        }
    }
    for (const ProductRow& row : kProductRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GrammarOpcode(row.name), std::optional<uint32_t>(row.opcode));
    }
}

TEST(ConversionsAndProductsTest, EachConversionIsWhatItsOpcodeConverts) {
    // The classes each opcode takes and gives, from what the grammar's opcodes do: ConvertFToS
    // takes a float and gives a signed integer, FConvert changes a float's width, Bitcast keeps
    // an integer's, the comparisons give a bool, and Select picks between numbers by a bool. The
    // IR road compares a bool with its null as well, with the float comparison.
    struct Opcode {
        std::string_view name;
        std::initializer_list<C> from;
        std::initializer_list<C> to;
    };
    const Opcode kOpcodes[] = {
        {"ConvertFToS", {C::kFloat}, {C::kSigned}},
        {"ConvertFToU", {C::kFloat}, {C::kUnsigned}},
        {"ConvertSToF", {C::kSigned}, {C::kFloat}},
        {"ConvertUToF", {C::kUnsigned}, {C::kFloat}},
        {"FConvert", {C::kFloat}, {C::kFloat}},
        {"Bitcast", {C::kSigned, C::kUnsigned}, {C::kSigned, C::kUnsigned}},
        {"INotEqual", {C::kSigned, C::kUnsigned}, {C::kBool}},
        {"FUnordNotEqual", {C::kFloat, C::kBool}, {C::kBool}},
        {"Select", {C::kBool}, {C::kFloat, C::kSigned, C::kUnsigned}},
        {"None",
         {C::kFloat, C::kSigned, C::kUnsigned, C::kBool},
         {C::kFloat, C::kSigned, C::kUnsigned, C::kBool}},
    };
    auto holds = [](std::initializer_list<C> classes, C c) {
        return std::find(classes.begin(), classes.end(), c) != classes.end();
    };
    for (const ConversionRow& row : kConversionRows) {
        for (const char* name : {row.syntax_tree_name, row.ir_name}) {
            SCOPED_TRACE(std::string(name) + " from " + std::to_string(static_cast<int>(row.from)) +
                         " to " + std::to_string(static_cast<int>(row.to)));
            const Opcode* opcode = nullptr;
            for (const Opcode& candidate : kOpcodes) {
                if (candidate.name == name) {
                    opcode = &candidate;
                }
            }
            ASSERT_NE(opcode, nullptr) << "an opcode the test does not know";
            EXPECT_TRUE(holds(opcode->from, row.from));
            EXPECT_TRUE(holds(opcode->to, row.to));
        }
    }
    // Between two classes, both roads convert.
    for (const ConversionRow& row : kConversionRows) {
        if (row.from != row.to) {
            EXPECT_NE(row.syntax_tree, 0u);
            EXPECT_NE(row.ir, 0u);
        }
    }
}

TEST(ConversionsAndProductsTest, ConversionRowOfIndexesTheLines) {
    for (const ConversionRow& row : kConversionRows) {
        EXPECT_EQ(&ConversionRowOf(row.from, row.to), &row);
    }
    EXPECT_EQ(ConversionRowOf(C::kSigned, C::kFloat).syntax_tree, OpConvertSToF);
    EXPECT_EQ(ConversionRowOf(C::kBool, C::kUnsigned).ir, OpSelect);
}

/// The shape SPIR-V's name of a product gives one of its operands: "Vector" in
/// "VectorTimesScalar".
std::optional<OperandShape> ShapeNamed(std::string_view name) {
    if (name == "Scalar") {
        return OperandShape::kScalar;
    }
    if (name == "Vector") {
        return OperandShape::kVector;
    }
    if (name == "Matrix") {
        return OperandShape::kMatrix;
    }
    return std::nullopt;
}

/// `name` in the builtin functions' spelling: MatrixTimesScalar as matrix_times_scalar.
std::string SnakeCase(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            if (!out.empty()) {
                out += '_';
            }
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    return out;
}

TEST(ConversionsAndProductsTest, EachProductTakesItsOperandsInTheOrderItsOpcodeNames) {
    // SPIR-V names a product by its operands in order: OpVectorTimesScalar takes the vector
    // first, so a WGSL scalar * vector is Swapped.
    for (const ProductRow& row : kProductRows) {
        SCOPED_TRACE(row.name);
        const std::string_view name = row.name;
        const size_t times = name.find("Times");
        ASSERT_NE(times, std::string_view::npos);
        const std::optional<OperandShape> first = ShapeNamed(name.substr(0, times));
        const std::optional<OperandShape> second = ShapeNamed(name.substr(times + 5));
        ASSERT_TRUE(first.has_value() && second.has_value());
        const bool swapped = row.order == ProductOrder::kSwapped;
        EXPECT_EQ(swapped ? row.rhs : row.lhs, *first);
        EXPECT_EQ(swapped ? row.lhs : row.rhs, *second);
        EXPECT_EQ(SnakeCase(name), spirv::ToString(row.builtin));
        // The swapped and the in-order lines of a product share its builtin.
        ASSERT_NE(ProductRowOf(row.builtin), nullptr);
        EXPECT_EQ(ProductRowOf(row.builtin)->opcode, row.opcode);
    }
    EXPECT_EQ(ProductRowOf(spirv::BuiltinFn::kSelect), nullptr);
}

TEST(ConversionsAndProductsTest, EveryPairOfShapesButTheComponentWiseHasOneProduct) {
    const OperandShape kShapes[] = {OperandShape::kScalar, OperandShape::kVector,
                                    OperandShape::kMatrix};
    for (OperandShape lhs : kShapes) {
        for (OperandShape rhs : kShapes) {
            SCOPED_TRACE(std::to_string(static_cast<int>(lhs)) + " * " +
                         std::to_string(static_cast<int>(rhs)));
            size_t lines = 0;
            for (const ProductRow& row : kProductRows) {
                lines += row.lhs == lhs && row.rhs == rhs ? 1 : 0;
            }
            const bool component_wise = lhs == rhs && lhs != OperandShape::kMatrix;
            EXPECT_EQ(lines, component_wise ? 0u : 1u);
            EXPECT_EQ(ProductRowOf(lhs, rhs) == nullptr, component_wise);
        }
    }
}

TEST(ConversionsAndProductsTest, ConversionClassOfTypes) {
    core::type::Manager ty;
    const std::pair<const core::type::Type*, std::optional<C>> kCases[] = {
        {ty.GetF32(), C::kFloat},
        {ty.GetVec4(ty.GetF16()), C::kFloat},
        {ty.GetI32(), C::kSigned},
        {ty.GetVec2(ty.GetI32()), C::kSigned},
        {ty.GetU32(), C::kUnsigned},
        {ty.GetVec3(ty.GetU32()), C::kUnsigned},
        {ty.GetBool(), C::kBool},
        {ty.GetVec3(ty.GetBool()), C::kBool},
        {ty.GetMat2x2(ty.GetF32()), std::nullopt},
        {ty.GetVoid(), std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& [type, expected] : kCases) {
        SCOPED_TRACE(type != nullptr ? type->FriendlyName() : "nullptr");
        EXPECT_EQ(ConversionClassOf(type), expected);
    }
}

}  // namespace
}  // namespace kest::spirv::writer
