// Tests of the type and number patterns: conversions, shapes, textures, pointers and sets.

#include "kest/lang/core/intrinsic/patterns.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/intrinsic/any.h"
#include "kest/lang/core/intrinsic/match_state.h"
#include "kest/lang/core/intrinsic/test_table_for_testing.h"
#include "kest/lang/core/intrinsic/type_parser_for_testing.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/struct.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core::intrinsic {
namespace {

using namespace testing;  // NOLINT: the indices of the test table

// The helpers below default to kConst because the abstract patterns accept there, while at the two
// later stages they refuse.
constexpr EvaluationStage kConst = EvaluationStage::kConstant;
constexpr EvaluationStage kOverride = EvaluationStage::kOverride;
constexpr EvaluationStage kRuntime = EvaluationStage::kRuntime;

// An overload whose type template 0 is named T and whose number templates are named N and M.
constexpr OverloadRecord kOverload = {kFunctionOverload, 0,         1,         2,        1, 0,
                                      kNoIndex16,        kNoIndex8, kNoIndex8, kNoIndex8};

// Each test gets a fresh fixture, and every MatchState it makes shares the fixture's type manager
// and bindings. Matched types are compared with parsed ones by pointer, which works because both
// come from the same manager and equal descriptions yield the same object.
class IntrinsicPatternTest : public ::testing::Test {
  protected:
    // The outcome of one match together with how far it advanced through the two pattern streams.
    // The counts let a test tell where a rejection happened, not only that it happened.
    struct Walk {
        const type::Type* type;
        // Counted in PatternIndex entries, as it comes from subtracting two cursors. The entry of
        // the outermost pattern is included, so a match that fails on shape alone still reports 1.
        size_t type_bytes_read;
        // Stays 0 when the sequence was matched without a number stream.
        size_t number_bytes_read;
    };

    // Makes a state over the shared bindings. The null cursors suit patterns that are called
    // directly and read no sub-patterns, such as scalars and sets; a pattern that reads an element
    // type or a number needs real cursors, which MatchAt supplies.
    MatchState State(EvaluationStage stage = kConst,
                     const PatternIndex* type_cursor = nullptr,
                     const PatternIndex* number_cursor = nullptr) {
        // Through kOverload the state learns the template names, so descriptions print T, N and M.
        return MatchState(types, symbols, bindings, kTestTable, kOverload, stage, type_cursor,
                          number_cursor);
    }

    // Matches the sequence at `type_offset` (numbers at `number_offset`) against `type`.
    Walk MatchAt(uint8_t type_offset,
                 uint8_t number_offset,
                 const type::Type* type,
                 EvaluationStage stage = kConst) {
        // The starting positions are kept apart from the state because matching moves the state's
        // own cursors.
        const PatternIndex* type_start = kTestTable.type_pattern_stream.data + type_offset;
        // An offset of kNoIndex8 marks a sequence without numbers. It becomes a null cursor and is
        // never added to the stream's base address.
        const PatternIndex* number_start =
            number_offset == kNoIndex8 ? nullptr
                                       : kTestTable.number_pattern_stream.data + number_offset;
        // A named state is needed here, since its cursors are read again after the match.
        MatchState state = State(stage, type_start, number_start);
        // Match takes the first pattern index from the type cursor and hands the type to that
        // pattern, which reads its own sub-patterns in turn.
        const type::Type* matched = state.Match(type);
        // The cursors are left where matching stopped, also on failure, so the differences tell
        // how many entries were read.
        return {matched, static_cast<size_t>(state.type_cursor - type_start),
                number_start ? static_cast<size_t>(state.number_cursor - number_start) : 0};
    }

    // Shorthand for sequences that read no numbers and for types that can be written as text. Any
    // has no text here, so tests that pass it use the longer form.
    const type::Type* MatchAt(uint8_t type_offset,
                              const char* type,
                              EvaluationStage stage = kConst) {
        return MatchAt(type_offset, kNoIndex8, T(type), stage).type;
    }

    // Prints the sequence instead of matching it, reading the same entries in the same order. A
    // sequence that contains numbers must be given its number offset here too.
    std::string DescribeAt(uint8_t type_offset, uint8_t number_offset = kNoIndex8) {
        MatchState state = State(kConst, kTestTable.type_pattern_stream.data + type_offset,
                                 number_offset == kNoIndex8
                                     ? nullptr
                                     : kTestTable.number_pattern_stream.data + number_offset);
        return state.DescribeType();
    }

    // Parses a type. A text that fails to parse is reported at once with the text itself; without
    // that check the null result could pass for an expected "no match".
    const type::Type* T(const char* text) {
        const type::Type* type = parser.Parse(text);
        EXPECT_NE(type, nullptr) << text;
        return type;
    }

    // Must be declared before the parser, which is constructed from it; members are initialized in
    // declaration order.
    type::Manager types;
    SymbolTable symbols{GenerationID::New()};
    // Outlives the single states, so what one match binds constrains the next match in the same
    // test. Tests use this both to check bindings and to set them up by hand.
    TemplateBindings bindings;
    TypeParser parser{types};
    // Passed by address as the argument when a pattern should produce its type from its
    // sub-patterns and bindings rather than check a given one.
    Any any;
};

// --- Scalars -------------------------------------------------------------------------------------

TEST_F(IntrinsicPatternTest, AbstractIntegerConvertsToEveryNumericScalar) {
    MatchState state = State();
    auto* ai = T("abstract-int");
    // The answer is the type the argument converts to, not the argument's own type: abstract-int
    // given to the i32 pattern yields i32.
    EXPECT_EQ(MatchI32(state, ai), types.GetI32());
    EXPECT_EQ(MatchU32(state, ai), types.GetU32());
    EXPECT_EQ(MatchF32(state, ai), types.GetF32());
    EXPECT_EQ(MatchF16(state, ai), types.GetF16());
    EXPECT_EQ(MatchAbstractInt(state, ai), types.GetAInt());
    EXPECT_EQ(MatchAbstractFloat(state, ai), types.GetAFloat());
    // Bool is not numeric, so no conversion leads to it.
    EXPECT_EQ(MatchBool(state, ai), nullptr);
}

TEST_F(IntrinsicPatternTest, AbstractFloatConvertsToFloatScalars) {
    MatchState state = State();
    auto* af = T("abstract-float");
    EXPECT_EQ(MatchF32(state, af), types.GetF32());
    EXPECT_EQ(MatchF16(state, af), types.GetF16());
    EXPECT_EQ(MatchAbstractFloat(state, af), types.GetAFloat());
    // Conversion runs one way only: abstract-int may become abstract-float, but an abstract float
    // becomes no integer, not even an abstract one.
    EXPECT_EQ(MatchI32(state, af), nullptr);
    EXPECT_EQ(MatchU32(state, af), nullptr);
    EXPECT_EQ(MatchAbstractInt(state, af), nullptr);
}

TEST_F(IntrinsicPatternTest, ConcreteScalarsMatchOnlyThemselves) {
    MatchState state = State();
    EXPECT_EQ(MatchF32(state, T("f32")), types.GetF32());
    // Concrete types do not widen, so f16 is refused where f32 is wanted.
    EXPECT_EQ(MatchF32(state, T("f16")), nullptr);
    EXPECT_EQ(MatchI32(state, T("u32")), nullptr);
    EXPECT_EQ(MatchBool(state, T("bool")), types.GetBool());
    EXPECT_EQ(MatchBool(state, T("i32")), nullptr);
    EXPECT_EQ(MatchAbstractInt(state, T("i32")), nullptr);
    // Given Any, a scalar pattern answers with its own type.
    EXPECT_EQ(MatchBool(state, &any), types.GetBool());
}

TEST_F(IntrinsicPatternTest, AbstractPatternsOnlyAtTheConstantStage) {
    for (EvaluationStage stage : {kOverride, kRuntime}) {
        MatchState state = State(stage);
        EXPECT_EQ(MatchAbstractInt(state, T("abstract-int")), nullptr);
        EXPECT_EQ(MatchAbstractFloat(state, T("abstract-float")), nullptr);
        // Any is refused as well, so a wildcard cannot bring an abstract type into a later stage.
        EXPECT_EQ(MatchAbstractInt(state, &any), nullptr);
        EXPECT_EQ(MatchAbstractFloat(state, &any), nullptr);
        // The concrete patterns take abstract arguments at every stage.
        EXPECT_EQ(MatchI32(state, T("abstract-int")), types.GetI32());
        EXPECT_EQ(MatchF32(state, T("abstract-float")), types.GetF32());
    }
    // The stage for expressions that are not evaluated counts as earlier than the constant stage,
    // so abstract types are allowed.
    MatchState unevaluated = State(EvaluationStage::kNotEvaluated);
    EXPECT_EQ(MatchAbstractInt(unevaluated, &any), types.GetAInt());
}

// --- Vectors and matrices ------------------------------------------------------------------------

TEST_F(IntrinsicPatternTest, Vectors) {
    EXPECT_EQ(MatchAt(kAtVec3F32, "vec3<f32>"), T("vec3<f32>"));
    // The element is matched by the f32 sub-pattern, which converts it, and the vector is built
    // from that answer. The result is therefore vec3<f32> and not the argument.
    EXPECT_EQ(MatchAt(kAtVec3F32, "vec3<abstract-int>"), T("vec3<f32>"));
    EXPECT_EQ(MatchAt(kAtVec3F32, "vec3<i32>"), nullptr);
    // A packed vector matches as well; the result is unpacked.
    EXPECT_EQ(MatchAt(kAtVec3F32, "packed_vec3<f32>"), T("vec3<f32>"));
    // Any builds the vector that the sub-patterns describe.
    EXPECT_EQ(MatchAt(kAtVec3F32, kNoIndex8, &any).type, T("vec3<f32>"));
    // A vector of another width is rejected before the element is read.
    Walk walk = MatchAt(kAtVec2T, kNoIndex8, T("vec3<f32>"));
    EXPECT_EQ(walk.type, nullptr);
    // The one entry is that of vec2 itself; had T been read too, the count would be 2 and T could
    // have been bound to f32.
    EXPECT_EQ(walk.type_bytes_read, 1u);
}

TEST_F(IntrinsicPatternTest, VectorOfAnyWidth) {
    // The width goes to number template N and the element to type template T, so this one match
    // binds N to 3 and T to u32.
    Walk walk = MatchAt(kAtVecNT, kNumberAtN, T("vec3<u32>"));
    EXPECT_EQ(walk.type, T("vec3<u32>"));
    // ASSERT is used because the next line indexes the list, which must not be empty.
    ASSERT_EQ(bindings.bound_numbers.Length(), 1u);
    EXPECT_EQ(bindings.bound_numbers[0].value, 3u);
    ASSERT_EQ(bindings.bound_types.Length(), 1u);
    EXPECT_EQ(bindings.bound_types[0], types.GetU32());
    // The width is bound now: a vector of another width does not match.
    EXPECT_EQ(MatchAt(kAtVecNT, kNumberAtN, T("vec2<u32>")).type, nullptr);
}

TEST_F(IntrinsicPatternTest, VectorOfAnyWidthBuildsFromBindings) {
    // Nothing bound: the width answers empty and the element is not read.
    Walk walk = MatchAt(kAtVecNT, kNumberAtN, &any);
    EXPECT_EQ(walk.type, nullptr);
    EXPECT_EQ(walk.type_bytes_read, 1u);
    // The entry for N was read, since asking for the width is what revealed that nothing was
    // bound.
    EXPECT_EQ(walk.number_bytes_read, 1u);
    // With both templates bound, the same wildcard call succeeds: N answers 4, T answers f16, and
    // the result is vec4<f16>.
    bindings.BindType(0, types.GetF16());
    bindings.BindNumber(0, PatternNumber::Known(4));
    EXPECT_EQ(MatchAt(kAtVecNT, kNumberAtN, &any).type, T("vec4<f16>"));
}

TEST_F(IntrinsicPatternTest, MatrixOfAnyShape) {
    // Two numbers are read, columns before rows, so mat2x3 binds N to 2 and M to 3.
    Walk walk = MatchAt(kAtMatCxRF32, kNumberAtCR, T("mat2x3<f32>"));
    EXPECT_EQ(walk.type, T("mat2x3<f32>"));
    ASSERT_EQ(bindings.bound_numbers.Length(), 2u);
    EXPECT_EQ(bindings.bound_numbers[0].value, 2u);  // columns
    EXPECT_EQ(bindings.bound_numbers[1].value, 3u);  // rows
    EXPECT_EQ(walk.number_bytes_read, 2u);
    // Refused because of the earlier match: N is already 2 and this matrix has 3 columns.
    EXPECT_EQ(MatchAt(kAtMatCxRF32, kNumberAtCR, T("mat3x2<f32>")).type, nullptr);
    EXPECT_EQ(MatchAt(kAtMatCxRF32, kNumberAtCR, T("vec2<f32>")).type, nullptr);
}

TEST_F(IntrinsicPatternTest, DescribeVectorsAndMatrices) {
    // Nothing is bound here, and the template names stand in for the width and the element type.
    EXPECT_EQ(DescribeAt(kAtVecNT, kNumberAtN), "vecN<T>");
    EXPECT_EQ(DescribeAt(kAtVec3F32), "vec3<f32>");
    EXPECT_EQ(DescribeAt(kAtVec2T), "vec2<T>");
    // The shape is printed with the names of the overload's two number templates, hence N and M.
    EXPECT_EQ(DescribeAt(kAtMatCxRF32, kNumberAtCR), "matNxM<f32>");
}

// --- Samplers and textures -----------------------------------------------------------------------

TEST_F(IntrinsicPatternTest, Samplers) {
    EXPECT_EQ(MatchAt(kAtSampler, "sampler"), T("sampler"));
    // The two sampler kinds do not convert to each other, in either direction.
    EXPECT_EQ(MatchAt(kAtSampler, "sampler_comparison"), nullptr);
    EXPECT_EQ(MatchAt(kAtSamplerComparison, "sampler_comparison"), T("sampler_comparison"));
    EXPECT_EQ(MatchAt(kAtSamplerComparison, "sampler"), nullptr);
    EXPECT_EQ(MatchAt(kAtSampler, kNoIndex8, &any).type, T("sampler"));
    EXPECT_EQ(MatchAt(kAtSamplerComparison, kNoIndex8, &any).type, T("sampler_comparison"));
}

TEST_F(IntrinsicPatternTest, TextureClassesAndDimensions) {
    EXPECT_EQ(MatchAt(kAtTextureDepth2d, "texture_depth_2d"), T("texture_depth_2d"));
    // The array form is a different dimension, and the multisampled form on the next line is a
    // different class of texture; each is enough for a refusal.
    EXPECT_EQ(MatchAt(kAtTextureDepth2d, "texture_depth_2d_array"), nullptr);
    EXPECT_EQ(MatchAt(kAtTextureDepth2d, "texture_depth_multisampled_2d"), nullptr);
    // Sharing the 2d dimension does not help: a depth texture is not a sampled texture, and
    // neither is a multisampled one.
    EXPECT_EQ(MatchAt(kAtTexture2dF32, "texture_depth_2d"), nullptr);
    EXPECT_EQ(MatchAt(kAtTexture2dF32, "texture_multisampled_2d<f32>"), nullptr);
    EXPECT_EQ(MatchAt(kAtMultisampledT, "texture_2d<f32>"), nullptr);
    EXPECT_EQ(MatchAt(kAtTexture2dF32, "texture_2d<f32>"), T("texture_2d<f32>"));
    EXPECT_EQ(MatchAt(kAtTexture2dF32, "texture_2d<i32>"), nullptr);
    // Rejected by its dimension before the sample type is read.
    Walk walk = MatchAt(kAtTexture2dF32, kNoIndex8, T("texture_cube_array<f32>"));
    EXPECT_EQ(walk.type, nullptr);
    EXPECT_EQ(walk.type_bytes_read, 1u);
    // A depth texture has no sample type, so Any is enough to build it without bindings.
    EXPECT_EQ(MatchAt(kAtTextureDepth2d, kNoIndex8, &any).type, T("texture_depth_2d"));
}

TEST_F(IntrinsicPatternTest, SampledTextureBuildsFromBindings) {
    // T is unbound and has no answer for Any, so no texture can be built until T is bound below.
    EXPECT_EQ(MatchAt(kAtMultisampledT, kNoIndex8, &any).type, nullptr);
    bindings.BindType(0, types.GetF32());
    EXPECT_EQ(MatchAt(kAtMultisampledT, kNoIndex8, &any).type, T("texture_multisampled_2d<f32>"));
}

TEST_F(IntrinsicPatternTest, StorageTextures) {
    Walk walk = MatchAt(kAtTextureStorage2d, kNumberAtFormatAccess,
                        T("texture_storage_2d<r32float, read>"));
    EXPECT_EQ(walk.type, T("texture_storage_2d<r32float, read>"));
    // One entry for the format and one for the access.
    EXPECT_EQ(walk.number_bytes_read, 2u);
    // The access is rejected after both numbers were read.
    walk = MatchAt(kAtTextureStorage2d, kNumberAtFormatAccess,
                   T("texture_storage_2d<r32float, write>"));
    EXPECT_EQ(walk.type, nullptr);
    EXPECT_EQ(walk.number_bytes_read, 2u);
    // The format is rejected first; the access is not read.
    walk = MatchAt(kAtTextureStorage2d, kNumberAtFormatAccess,
                   T("texture_storage_2d<rgba8sint, read>"));
    EXPECT_EQ(walk.type, nullptr);
    EXPECT_EQ(walk.number_bytes_read, 1u);
    EXPECT_EQ(
        MatchAt(kAtTextureStorage2d, kNumberAtFormatAccess, T("texture_storage_3d<r32float, read>"))
            .type,
        nullptr);
    // Sets never answer a wildcard, so the pattern cannot build a type.
    EXPECT_EQ(MatchAt(kAtTextureStorage2d, kNumberAtFormatAccess, &any).type, nullptr);
    // The description joins the format set and the access set with a comma, and each set lists its
    // members with "or" before the last.
    EXPECT_EQ(DescribeAt(kAtTextureStorage2d, kNumberAtFormatAccess),
              "texture_storage_2d<bgra8unorm, rgba8unorm, rgba8snorm, rgba16float, r32float, "
              "rg32float or rgba32float, read or read_write>");
}

// --- Type sets -----------------------------------------------------------------------------------

TEST_F(IntrinsicPatternTest, TypeSets) {
    using Match = const type::Type* (*)(MatchState&, const type::Type*);
    // One call of a type set's match function. The set name serves only the failure trace.
    struct Case {
        Match set;
        const char* set_name;
        const char* type;  // null for Any
        EvaluationStage stage;
        const char* expected;  // null for no match
    };
    // Rows that give an abstract argument at a later stage pin the match order. For abstract-int
    // at runtime the full set answers i32, and the set without i32 answers u32, although f32 is
    // printed before both. The SPIR-V scalar set answers f32 for the same argument.
    const Case cases[] = {
        {&MatchTypeSetAbstractIntAbstractFloatF32F16I32U32Bool, "scalars", "abstract-int", kConst,
         "abstract-int"},
        {&MatchTypeSetAbstractIntAbstractFloatF32F16I32U32Bool, "scalars", "abstract-int",
         EvaluationStage::kNotEvaluated, "abstract-int"},
        {&MatchTypeSetAbstractIntAbstractFloatF32F16I32U32Bool, "scalars", "abstract-int",
         kOverride, "i32"},
        {&MatchTypeSetAbstractIntAbstractFloatF32F16I32U32Bool, "scalars", "abstract-int", kRuntime,
         "i32"},
        {&MatchTypeSetAbstractIntAbstractFloatF32F16I32U32Bool, "scalars", "abstract-float",
         kRuntime, "f32"},
        {&MatchTypeSetAbstractIntAbstractFloatF32F16I32U32Bool, "scalars", nullptr, kRuntime,
         "i32"},
        {&MatchTypeSetAbstractIntAbstractFloatF32F16U32Bool, "no i32", "abstract-int", kRuntime,
         "u32"},
        {&MatchTypeSetAbstractIntAbstractFloatF32F16U32Bool, "no i32", nullptr, kConst,
         "abstract-int"},
        {&MatchTypeSetAbstractIntAbstractFloatI32F16U32Bool, "no f32", "abstract-float", kRuntime,
         "f16"},
        {&MatchTypeSetAbstractIntAbstractFloatI32F16U32Bool, "no f32", "f32", kConst, nullptr},
        {&MatchTypeSetAbstractFloatF32F16, "float", "abstract-int", kConst, "abstract-float"},
        {&MatchTypeSetAbstractFloatF32F16, "float", "abstract-int", kRuntime, "f32"},
        {&MatchTypeSetAbstractFloatF32F16, "float", nullptr, kConst, "abstract-float"},
        {&MatchTypeSetAbstractIntI32U32, "integer", "abstract-float", kConst, nullptr},
        {&MatchTypeSetAbstractIntI32, "exponent", "abstract-float", kRuntime, nullptr},
        {&MatchTypeSetI32U32, "i32 or u32", "abstract-float", kConst, nullptr},
        {&MatchTypeSetI32U32, "i32 or u32", "abstract-int", kConst, "i32"},
        {&MatchTypeSetI32U32, "i32 or u32", nullptr, kConst, "i32"},
        {&MatchTypeSetF32F16, "f32 or f16", "i32", kConst, nullptr},
        {&MatchTypeSetF32F16, "f32 or f16", "abstract-int", kConst, "f32"},
        {&MatchTypeSetF32F16, "f32 or f16", "abstract-int", kRuntime, "f32"},
        {&MatchTypeSetF32F16I32U32Bool, "concrete", "abstract-int", kConst, "i32"},
        {&MatchTypeSetF32F16I32U32Bool, "concrete", "bool", kConst, "bool"},
        {&MatchTypeSetF32F16I32U32Bool, "concrete", "vec3<f32>", kConst, nullptr},
        {&MatchTypeSetAbstractFloatAbstractIntF32I32U32F16, "numeric", "abstract-int", kConst,
         "abstract-int"},
        {&MatchTypeSetAbstractFloatAbstractIntF32I32U32F16, "numeric", "bool", kConst, nullptr},
        {&MatchTypeSetF32I32U32, "texel", "f16", kConst, nullptr},
        {&MatchTypeSetF32I32U32, "texel", "u32", kConst, "u32"},
        {&MatchTypeSetF32I32U32, "texel", "sampler", kConst, nullptr},
        // The SPIR-V dialect's sets have no abstract members and settle on their first member.
        {&MatchSpirvTypeSetF32F16I32U32Bool, "spirv scalar", "abstract-int", kConst, "f32"},
        {&MatchSpirvTypeSetF32F16I32U32Bool, "spirv scalar", "abstract-float", kRuntime, "f32"},
        {&MatchSpirvTypeSetF32F16I32U32Bool, "spirv scalar", nullptr, kConst, "f32"},
        {&MatchSpirvTypeSetF32F16I32U32Bool, "spirv scalar", "bool", kRuntime, "bool"},
        {&MatchSpirvTypeSetF32F16I32U32Bool, "spirv scalar", "vec2<f32>", kRuntime, nullptr},
        {&MatchSpirvTypeSetF32I32U32, "spirv texel", "abstract-int", kConst, "f32"},
        {&MatchSpirvTypeSetF32I32U32, "spirv texel", "u32", kRuntime, "u32"},
        {&MatchSpirvTypeSetF32I32U32, "spirv texel", "f16", kRuntime, nullptr},
        {&MatchSpirvTypeSetSamplerSamplerComparison, "samplers", nullptr, kRuntime, "sampler"},
        {&MatchSpirvTypeSetSamplerSamplerComparison, "samplers", "sampler_comparison", kRuntime,
         "sampler_comparison"},
        {&MatchSpirvTypeSetSamplerSamplerComparison, "samplers", "sampler", kRuntime, "sampler"},
        {&MatchSpirvTypeSetSamplerSamplerComparison, "samplers", "f32", kRuntime, nullptr},
    };
    for (const Case& c : cases) {
        // The trace names the set, the argument and the stage, which together identify the failing
        // row.
        SCOPED_TRACE(std::string(c.set_name) + " given " + (c.type ? c.type : "Any") +
                     " at stage " + std::to_string(static_cast<int>(c.stage)));
        // The stage is given when a state is made, so each row needs its own.
        MatchState state = State(c.stage);
        // A null type must select Any before T is called, as T expects text to parse.
        const type::Type* matched = c.set(state, c.type ? T(c.type) : &any);
        EXPECT_EQ(matched, c.expected ? T(c.expected) : nullptr);
    }
}

TEST_F(IntrinsicPatternTest, TypeSetTexts) {
    MatchState state = State();
    EXPECT_EQ(DescribeTypeSetAbstractFloatF32(state), "abstract-float or f32");
    // Print order is not match order: abstract-float comes first here, yet the table above has
    // this set answer abstract-int for abstract-int. Trying abstract-float first would convert the
    // argument instead.
    EXPECT_EQ(DescribeTypeSetAbstractFloatAbstractIntF32I32U32F16(state),
              "abstract-float, abstract-int, f32, i32, u32 or f16");
    EXPECT_EQ(DescribeTypeSetAbstractIntAbstractFloatF32F16I32U32Bool(state),
              "abstract-int, abstract-float, f32, f16, i32, u32 or bool");
    // With two members the text has only "or" and no comma.
    EXPECT_EQ(DescribeTypeSetI32U32(state), "i32 or u32");
    EXPECT_EQ(DescribeSpirvTypeSetF32F16I32U32Bool(state), "f32, f16, i32, u32 or bool");
    EXPECT_EQ(DescribeSpirvTypeSetF32I32U32(state), "f32, i32 or u32");
    EXPECT_EQ(DescribeSpirvTypeSetSamplerSamplerComparison(state), "sampler or sampler_comparison");
}

// --- Pointers, atomics, arrays and result structures ---------------------------------------------

TEST_F(IntrinsicPatternTest, PointersMatchPointersOnly) {
    // A reference is not a pointer, whatever it refers to.
    EXPECT_EQ(
        MatchAt(kAtPtrAtomic, kNumberAtSReadWrite, T("ref<storage, atomic<i32>, read_write>")).type,
        nullptr);
    Walk walk =
        MatchAt(kAtPtrAtomic, kNumberAtSReadWrite, T("ptr<storage, atomic<i32>, read_write>"));
    EXPECT_EQ(walk.type, T("ptr<storage, atomic<i32>, read_write>"));
    // The three entries are ptr, atomic and T.
    EXPECT_EQ(walk.type_bytes_read, 3u);
    EXPECT_EQ(walk.number_bytes_read, 2u);
    // The address space is matched by number template N, which is now bound to storage.
    EXPECT_EQ(bindings.bound_numbers[0].value, static_cast<uint32_t>(AddressSpace::kStorage));
    // Address space and store type agree with the bindings, so the access alone causes the
    // refusal: the sequence asks for read_write and gets read.
    EXPECT_EQ(MatchAt(kAtPtrAtomic, kNumberAtSReadWrite, T("ptr<storage, atomic<i32>, read>")).type,
              nullptr);
}

TEST_F(IntrinsicPatternTest, AddressSpaceIsMatchedFirst) {
    // The sequence wants storage. The function address space fails on the first number, so neither
    // the store type nor the access is read.
    Walk walk = MatchAt(kAtPtrArray, kNumberAtStorageA, T("ptr<function, array<f32>, read_write>"));
    EXPECT_EQ(walk.type, nullptr);
    EXPECT_EQ(walk.type_bytes_read, 1u);
    EXPECT_EQ(walk.number_bytes_read, 1u);
}

TEST_F(IntrinsicPatternTest, RuntimeSizedArrays) {
    // An array with a fixed count of 4 is not runtime-sized, so the whole pointer is refused.
    EXPECT_EQ(MatchAt(kAtPtrArray, kNumberAtStorageA, T("ptr<storage, array<f32, 4>, read>")).type,
              nullptr);
    auto* arg = T("ptr<storage, array<f32>, read>");
    const type::Type* matched = MatchAt(kAtPtrArray, kNumberAtStorageA, arg).type;
    ASSERT_NE(matched, nullptr);
    // The pointer is rebuilt around the array that the sub-pattern answers, so the caller gets a
    // different object from the one it passed.
    EXPECT_NE(matched, arg);
    auto* array = matched->As<type::Pointer>()->StoreType()->As<type::Array>();
    ASSERT_NE(array, nullptr);
    EXPECT_TRUE(array->Count()->Is<type::RuntimeArrayCount>());
    EXPECT_EQ(array->ElementType(), types.GetF32());
    // The rebuilt array carries an element type and a runtime count but no layout. Size, alignment
    // and stride read from a matched type are 0 and say nothing about the argument's layout.
    EXPECT_EQ(array->Align(), 0u);
    EXPECT_EQ(array->Size(), 0u);
    EXPECT_EQ(array->Stride(), 0u);
    EXPECT_EQ(array->ImplicitStride(), 0u);
}

TEST_F(IntrinsicPatternTest, PointerBuildsFromBindings) {
    bindings.BindType(0, types.GetI32());
    bindings.BindNumber(0, PatternNumber::Known(static_cast<uint32_t>(AddressSpace::kWorkgroup)));
    // The address space and T come from the bindings, while read_write comes from the single-value
    // pattern, which answers a wildcard with itself.
    EXPECT_EQ(MatchAt(kAtPtrAtomic, kNumberAtSReadWrite, &any).type,
              T("ptr<workgroup, atomic<i32>, read_write>"));
    // Descriptions print template names even though both templates are bound at this point.
    EXPECT_EQ(DescribeAt(kAtPtrAtomic, kNumberAtSReadWrite), "ptr<N, atomic<T>, read_write>");
}

TEST_F(IntrinsicPatternTest, PackedVectors) {
    // The relation is one-sided: the vec3 pattern takes a packed vector, but the packed pattern
    // does not take an ordinary one.
    EXPECT_EQ(MatchAt(kAtPackedVec3T, "vec3<f32>"), nullptr);
    EXPECT_EQ(MatchAt(kAtPackedVec3T, "packed_vec3<f32>"), T("packed_vec3<f32>"));
}

TEST_F(IntrinsicPatternTest, ResultStructuresAreReturnTypesOnly) {
    // The width and element type of the result structure come from these bindings, as they would
    // from the arguments matched before a return type.
    bindings.BindType(0, types.GetF32());
    bindings.BindNumber(0, PatternNumber::Known(3));
    const type::Type* result = MatchAt(kAtModfResultVec, kNumberAtN, &any).type;
    ASSERT_NE(result, nullptr);
    // The name is put together from the bound values: 3 gives vec3 and T gives f32.
    EXPECT_EQ(result->FriendlyName(), "__modf_result_vec3_f32");
    // Even the structure the pattern has just built is refused as an argument; the pattern answers
    // only Any.
    EXPECT_EQ(MatchAt(kAtModfResultVec, kNumberAtN, result).type, nullptr);
    EXPECT_EQ(MatchAt(kAtModfResultVec, kNumberAtN, T("vec3<f32>")).type, nullptr);
    EXPECT_EQ(DescribeAt(kAtModfResultVec, kNumberAtN), "__modf_result_vecN_T");
}

// --- Enumeration sets ----------------------------------------------------------------------------

TEST_F(IntrinsicPatternTest, EnumerationSets) {
    MatchState state = State();
    const PatternNumber wildcard = PatternNumber::Wildcard();
    // Zero is the undefined enumerator, which must be refused by sets and by single values alike.
    const PatternNumber undefined = PatternNumber::Known(0);
    using Match = PatternNumber (*)(MatchState&, PatternNumber);
    for (Match set : {&MatchFloatTexelFormats, &MatchSintTexelFormats, &MatchUintTexelFormats,
                      &MatchReadOrReadWrite, &MatchWriteOrReadWrite,
                      &MatchFunctionPrivateOrWorkgroup, &MatchWorkgroupOrStorage}) {
        // A set has several members and no reason to prefer one, so it leaves a wildcard
        // unanswered.
        EXPECT_FALSE(set(state, wildcard).IsKnown());
        EXPECT_FALSE(set(state, undefined).IsKnown());
    }
    for (Match value : {&MatchWrite, &MatchReadWrite, &MatchStorage, &MatchWorkgroup}) {
        // A single value has just one possible answer and gives it, while zero is still refused on
        // the next line.
        EXPECT_TRUE(value(state, wildcard).IsKnown());
        EXPECT_FALSE(value(state, undefined).IsKnown());
    }
    // Takes any of the enumerations used here and turns it into the plain number that patterns
    // work with.
    auto known = [](auto value) { return PatternNumber::Known(static_cast<uint32_t>(value)); };
    EXPECT_EQ(MatchReadWrite(state, wildcard).value, static_cast<uint32_t>(Access::kReadWrite));
    EXPECT_EQ(MatchStorage(state, wildcard).value, static_cast<uint32_t>(AddressSpace::kStorage));
    EXPECT_TRUE(MatchReadOrReadWrite(state, known(Access::kRead)).IsKnown());
    EXPECT_TRUE(MatchReadOrReadWrite(state, known(Access::kReadWrite)).IsKnown());
    EXPECT_FALSE(MatchReadOrReadWrite(state, known(Access::kWrite)).IsKnown());
    EXPECT_TRUE(MatchWriteOrReadWrite(state, known(Access::kWrite)).IsKnown());
    EXPECT_FALSE(MatchWriteOrReadWrite(state, known(Access::kRead)).IsKnown());
    // Single values match exactly: write does not cover read_write, nor read_write cover write.
    EXPECT_FALSE(MatchWrite(state, known(Access::kReadWrite)).IsKnown());
    EXPECT_FALSE(MatchReadWrite(state, known(Access::kWrite)).IsKnown());
    for (auto space : {AddressSpace::kUniform, AddressSpace::kPrivate, AddressSpace::kFunction}) {
        EXPECT_FALSE(MatchWorkgroupOrStorage(state, known(space)).IsKnown());
    }
    EXPECT_TRUE(MatchWorkgroupOrStorage(state, known(AddressSpace::kWorkgroup)).IsKnown());

    using F = TexelFormat;
    // A texel format and the one set that should accept it.
    struct FormatCase {
        F format;
        Match set;
    };
    const FormatCase formats[] = {
        {F::kRgba8Snorm, &MatchFloatTexelFormats}, {F::kBgra8Unorm, &MatchFloatTexelFormats},
        {F::kRgba8Sint, &MatchSintTexelFormats},   {F::kRgba8Uint, &MatchUintTexelFormats},
        {F::kR32Uint, &MatchUintTexelFormats},     {F::kRg32Float, &MatchFloatTexelFormats},
    };
    for (const FormatCase& c : formats) {
        SCOPED_TRACE(static_cast<int>(c.format));
        for (Match set :
             {&MatchFloatTexelFormats, &MatchSintTexelFormats, &MatchUintTexelFormats}) {
            // Comparing the function pointers makes the owning set the only one expected to
            // accept; the other two must refuse.
            EXPECT_EQ(set(state, known(c.format)).IsKnown(), set == c.set);
        }
    }
    // Every defined format lies in exactly one of the three sets.
    for (uint32_t format = 1; format <= static_cast<uint32_t>(F::kRgba8Unorm); format++) {
        int sets = 0;
        for (Match set :
             {&MatchFloatTexelFormats, &MatchSintTexelFormats, &MatchUintTexelFormats}) {
            sets += set(state, PatternNumber::Known(format)).IsKnown() ? 1 : 0;
        }
        // A count of 0 would mean that a format was left out of the sets, and 2 or more that the
        // sets overlap.
        EXPECT_EQ(sets, 1) << format;
    }
    EXPECT_EQ(DescribeWorkgroupOrStorage(state), "workgroup or storage");
    EXPECT_EQ(DescribeFunctionPrivateOrWorkgroup(state), "function, private or workgroup");
    EXPECT_EQ(DescribeSintTexelFormats(state),
              "rgba8sint, rgba16sint, r32sint, rg32sint or rgba32sint");
}

}  // namespace
}  // namespace kest::core::intrinsic
