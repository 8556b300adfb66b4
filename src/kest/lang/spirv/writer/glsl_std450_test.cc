// The GLSL.std.450 table checked against the SPIRV-Headers grammar and against its own columns.

#include "kest/lang/spirv/glsl_std450.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/builtin_fn.h"
#include "kest/lang/spirv/writer/spirv_grammar_autogen.h"
#include "kest/lang/wgsl/builtin_fn.h"

namespace kest::spirv::writer {
namespace {

using WgslRow = GlslStd450Row<wgsl::BuiltinFn>;
// The overlap test runs once per road, because rows may share a class as long as they are on
// different roads: max of floats is NMax on the syntax tree road and FMax on the IR road.
constexpr GlslStd450Road kRoads[] = {GlslStd450Road::kSyntaxTree, GlslStd450Road::kIr};

// Gives the row's mask of result classes, one bit per class, for which the road writes this row's
// instruction.
uint8_t TypesOf(const WgslRow& row, GlslStd450Road road) {
    return road == GlslStd450Road::kSyntaxTree ? row.syntax_tree_types : row.ir_types;
}

TEST(GlslStd450Test, TheRowsAreTheGrammarsInstructionsInOrder) {
    std::vector<grammar::Entry> instructions;
    for (const grammar::Entry& entry : grammar::kEntries) {
        if (std::string_view(entry.kind) == "GLSL.std.450") {
            instructions.push_back(entry);
        }
    }
    // The rows are compared with the grammar index by index below, so the entries are put in
    // number order first, whatever order the grammar lists them in.
    std::sort(instructions.begin(), instructions.end(),
              [](const grammar::Entry& a, const grammar::Entry& b) { return a.value < b.value; });
    // This has to stop the test, since the loop uses one index for both sequences and would read
    // past the end of a shorter table.
    ASSERT_EQ(std::size(kGlslStd450Rows<wgsl::BuiltinFn>), instructions.size());
    for (size_t i = 0; i < instructions.size(); i++) {
        const WgslRow& row = kGlslStd450Rows<wgsl::BuiltinFn>[i];
        SCOPED_TRACE(std::string(instructions[i].name));
        EXPECT_STREQ(row.name, instructions[i].name);
        EXPECT_EQ(row.number, instructions[i].value);
        // Comparing addresses checks that the lookup gives the table's own row, not another one
        // with equal contents.
        EXPECT_EQ(GlslStd450RowOf<wgsl::BuiltinFn>(row.number), &row);
    }
    // After the sort, back() has the highest number, so these two lookups are just below and just
    // above the range, where the result must be null.
    EXPECT_EQ(GlslStd450RowOf<wgsl::BuiltinFn>(0), nullptr);
    EXPECT_EQ(GlslStd450RowOf<wgsl::BuiltinFn>(instructions.back().value + 1), nullptr);
}

TEST(GlslStd450Test, BothEnumerationsNameTheSameBuiltins) {
    ASSERT_EQ(std::size(kGlslStd450Rows<wgsl::BuiltinFn>),
              std::size(kGlslStd450Rows<core::BuiltinFn>));
    // The two builtins have different enumeration types, so they are compared by the names their
    // own ToString gives.
    for (size_t i = 0; i < std::size(kGlslStd450Rows<wgsl::BuiltinFn>); i++) {
        SCOPED_TRACE(kGlslStd450Rows<wgsl::BuiltinFn>[i].name);
        EXPECT_STREQ(wgsl::ToString(kGlslStd450Rows<wgsl::BuiltinFn>[i].builtin),
                     core::ToString(kGlslStd450Rows<core::BuiltinFn>[i].builtin));
    }
}

TEST(GlslStd450Test, EachRoadPicksOneInstructionPerBuiltinAndClass) {
    // Overlapping lines would make a road's choice depend on the order of the lines.
    for (GlslStd450Road road : kRoads) {
        for (const WgslRow& row : kGlslStd450Rows<wgsl::BuiltinFn>) {
            SCOPED_TRACE(row.name);
            if (TypesOf(row, road) != kGlslStd450Never) {
                EXPECT_NE(row.builtin, wgsl::BuiltinFn::kNone) << "written for no builtin";
            }
            for (const WgslRow& other : kGlslStd450Rows<wgsl::BuiltinFn>) {
                if (&other != &row && other.builtin == row.builtin) {
                    // A common bit would mean two instructions for one builtin and class. Clamp on
                    // the syntax tree road passes with three rows: NClamp for float, UClamp for
                    // unsigned, SClamp for signed and other.
                    EXPECT_EQ(TypesOf(row, road) & TypesOf(other, road), 0) << other.name;
                }
            }
        }
    }
}

TEST(GlslStd450Test, TheReaderTakesWhatTheWritersWrite) {
    // The writers write the struct-result forms of modf and frexp, which the reader leaves to
    // the SPIR-V producers that use them; every other written instruction reads back, and an
    // instruction written only for integer results of one signedness reads its operands with it.
    const std::vector<std::string_view> written_not_read = {"ModfStruct", "FrexpStruct"};
    for (const WgslRow& row : kGlslStd450Rows<wgsl::BuiltinFn>) {
        SCOPED_TRACE(row.name);
        // The classes of both roads are joined, because a row has a single read mode whichever
        // road wrote the instruction.
        const uint8_t written = row.syntax_tree_types | row.ir_types;
        if (written == kGlslStd450Never) {
            continue;
        }
        const bool refused = row.read == GlslStd450Read::kRefused;
        // The equality works both ways: a refused row must be in the list, and a listed row must
        // be refused.
        EXPECT_EQ(refused, std::count(written_not_read.begin(), written_not_read.end(),
                                      std::string_view(row.name)) == 1);
        // True when no class outside signed and other is written, so a row with just one of the
        // two counts as well. SClamp lands here, UClamp in the next branch, and a row that
        // includes float in the last.
        if ((written & ~kGlslStd450SignedOrOther) == 0) {
            EXPECT_EQ(row.read, GlslStd450Read::kSigned);
        } else if (written == kGlslStd450Unsigned) {
            EXPECT_EQ(row.read, GlslStd450Read::kUnsigned);
        } else if (!refused) {
            EXPECT_EQ(row.read, GlslStd450Read::kPlain);
        }
    }
}

struct ChoiceCase {
    GlslStd450Road road;
    wgsl::BuiltinFn builtin;
    GlslStd450Types type_class;
    // Zero can stand for none because no row has that number.
    uint32_t instruction;  // 0: none
};

TEST(GlslStd450Test, TheChoicesByResultClass) {
    using F = wgsl::BuiltinFn;
    // These are constexpr because they also serve as template arguments below.
    constexpr GlslStd450Road kTree = GlslStd450Road::kSyntaxTree;
    constexpr GlslStd450Road kIr = GlslStd450Road::kIr;
    const ChoiceCase cases[] = {
        {kTree, F::kClamp, kGlslStd450Float, GLSLstd450NClamp},
        {kTree, F::kClamp, kGlslStd450Unsigned, GLSLstd450UClamp},
        {kTree, F::kClamp, kGlslStd450Signed, GLSLstd450SClamp},
        {kTree, F::kClamp, kGlslStd450Other, GLSLstd450SClamp},
        {kTree, F::kMax, kGlslStd450Float, GLSLstd450NMax},
        {kTree, F::kMin, kGlslStd450Float, GLSLstd450NMin},
        {kTree, F::kSign, kGlslStd450Unsigned, GLSLstd450FSign},
        {kTree, F::kSign, kGlslStd450Signed, GLSLstd450SSign},
        {kTree, F::kRound, kGlslStd450Float, GLSLstd450RoundEven},
        {kTree, F::kFirstLeadingBit, kGlslStd450Unsigned, 0},
        {kIr, F::kClamp, kGlslStd450Float, GLSLstd450NClamp},
        {kIr, F::kClamp, kGlslStd450Other, 0},
        {kIr, F::kMax, kGlslStd450Float, GLSLstd450FMax},
        {kIr, F::kMax, kGlslStd450Signed, GLSLstd450SMax},
        {kIr, F::kMin, kGlslStd450Unsigned, GLSLstd450UMin},
        {kIr, F::kAbs, kGlslStd450Float, GLSLstd450FAbs},
        {kIr, F::kAbs, kGlslStd450Unsigned, 0},
        {kIr, F::kSign, kGlslStd450Unsigned, 0},
        {kIr, F::kModf, kGlslStd450Float, GLSLstd450ModfStruct},
        {kIr, F::kDot, kGlslStd450Float, 0},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::string(c.road == kTree ? "syntax tree " : "IR ") +
                     wgsl::ToString(c.builtin) + " class " + std::to_string(c.type_class));
        // The road is a template parameter, so a case's run-time road has to select between two
        // instantiations.
        const uint32_t instruction = c.road == kTree
                                         ? GlslStd450InstructionOf<kTree>(c.builtin, c.type_class)
                                         : GlslStd450InstructionOf<kIr>(c.builtin, c.type_class);
        EXPECT_EQ(instruction, c.instruction);
    }
    // This asks about the builtin as a whole, without a class: sign counts as written on the IR
    // road even though its unsigned case above gives 0.
    EXPECT_TRUE(GlslStd450Writes<kIr>(F::kSign));
    EXPECT_FALSE(GlslStd450Writes<kIr>(F::kDot));
    EXPECT_FALSE(GlslStd450Writes<kTree>(F::kFirstTrailingBit));
}

}  // namespace
}  // namespace kest::spirv::writer
