// Tests of TypeShapeRefusal: the steps the type conversion takes and what the types unfold to,
// counted on modules spirv-val accepts; ids that do not fit the header's bound; and words that
// are no module, which it must survive.

#include "kest/lang/spirv/reader/type_depth.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/utils/test/small_stack.h"

namespace kest::spirv::reader {
namespace {

/// A compute module declaring `types` after a few scalars, with `capabilities` (the lines
/// before the memory model) and `memory_model`.
std::string Module(const std::string& types,
                   const std::string& capabilities = "OpCapability Shader\n",
                   const std::string& memory_model = "Logical") {
    return capabilities + "OpMemoryModel " + memory_model + R"( GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%uint = OpTypeInt 32 0
%uint_2 = OpConstant %uint 2
%v4 = OpTypeVector %float 4
%m4 = OpTypeMatrix %v4 4
)" + types +
           "%main = OpFunction %void None %voidfn\n%entry = OpLabel\nOpReturn\nOpFunctionEnd\n";
}

/// `levels` types %t1 to %t`levels`, each made by `wrap` from the one before, the first from
/// `inner`.
std::string Nest(int levels,
                 const std::string& inner,
                 const std::function<std::string(const std::string&)>& wrap) {
    std::string text;
    std::string previous = inner;
    for (int level = 1; level <= levels; level++) {
        const std::string name = "%t" + std::to_string(level);
        text += name + " = " + wrap(previous) + "\n";
        previous = name;
    }
    return text;
}

std::string Array(const std::string& element) {
    return "OpTypeArray " + element + " %uint_2";
}

/// The deep member second, so that every member counts.
std::string Struct(const std::string& member) {
    return "OpTypeStruct %float " + member;
}

std::string Arrays(int levels, const std::string& inner = "%float") {
    return Nest(levels, inner, Array);
}

/// A pointer to %t`levels`.
std::string PointerTo(int levels) {
    return "%ptr = OpTypePointer Private %t" + std::to_string(levels) + "\n";
}

constexpr char kPhysicalStorageBuffer[] =
    "OpCapability Shader\nOpCapability PhysicalStorageBufferAddresses\n"
    "OpExtension \"SPV_KHR_physical_storage_buffer\"\n";

/// A structure whose one member is declared forward as a pointer to a structure of `levels`
/// arrays: the first structure's conversion takes `levels` + 3 steps to the float.
std::string ThroughAForwardPointer(int levels) {
    return Module(
        "OpTypeForwardPointer %forward PhysicalStorageBuffer\n%holder = OpTypeStruct %forward\n" +
            Arrays(levels) + "%inner = OpTypeStruct %t" + std::to_string(levels) +
            "\n%forward = OpTypePointer PhysicalStorageBuffer %inner\n",
        kPhysicalStorageBuffer, "PhysicalStorageBuffer64");
}

struct Case {
    const char* name;
    std::string assembly;
    bool too_deep;
};

void PrintTo(const Case& test, std::ostream* out) {
    *out << test.name;
}

/// What TypeShapeRefusal gives for a module that is too deep or not.
std::string DepthVerdict(bool too_deep) {
    return too_deep ? TypesNestTooDeepText() : "";
}

class TypesNestTooDeepTest : public testing::TestWithParam<Case> {};

// Every module is valid, and the function says whether the conversion would take more than 64
// steps from one of its types.
TEST_P(TypesNestTooDeepTest, CountsTheConversionsSteps) {
    const Case& test = GetParam();
    const std::vector<uint32_t> words = test::Assemble(test.assembly);
    ASSERT_FALSE(words.empty());
    EXPECT_TRUE(test::IsValid(words));
    EXPECT_EQ(TypeShapeRefusal(words), DepthVerdict(test.too_deep));
}

INSTANTIATE_TEST_SUITE_P(
    Modules,
    TypesNestTooDeepTest,
    testing::Values(Case{"64Arrays", Module(Arrays(64)), false},
                    Case{"65Arrays", Module(Arrays(65)), true},
                    Case{"PointerTo63Arrays", Module(Arrays(63) + PointerTo(63)), false},
                    Case{"PointerTo64Arrays", Module(Arrays(64) + PointerTo(64)), true},
                    Case{"VariableOf63Arrays", test::NestedArraysAssembly(63), false},
                    Case{"VariableOf64Arrays", test::NestedArraysAssembly(64), true},
                    Case{"64Structures", Module(Nest(64, "%float", Struct)), false},
                    Case{"65Structures", Module(Nest(65, "%float", Struct)), true},
                    Case{"RuntimeArrayOf63Arrays",
                         Module(Arrays(63) + "%rt = OpTypeRuntimeArray %t63\n"), false},
                    Case{"RuntimeArrayOf64Arrays",
                         Module(Arrays(64) + "%rt = OpTypeRuntimeArray %t64\n"), true},
                    // A vector and a matrix each take one step to their scalar: the matrix's column
                    // is not a step of its own.
                    Case{"63ArraysOfVectors", Module(Arrays(63, "%v4")), false},
                    Case{"64ArraysOfVectors", Module(Arrays(64, "%v4")), true},
                    Case{"63ArraysOfMatrices", Module(Arrays(63, "%m4")), false},
                    Case{"64ArraysOfMatrices", Module(Arrays(64, "%m4")), true},
                    // A function type's operands are not converted with it.
                    Case{"FunctionOf64Arrays",
                         Module(Arrays(64) + "%fn = OpTypeFunction %t64 %t64\n"), false},
                    Case{"ThroughAForwardPointer", ThroughAForwardPointer(61), false},
                    Case{"ThroughAForwardPointerTooFar", ThroughAForwardPointer(62), true},
                    // GLSL's buffer reference holding a reference of its own type.
                    Case{"SelfReference", test::SelfReferenceAssembly(), true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

/// The words of `assembly`, which must assemble.
std::vector<uint32_t> WordsOf(const std::string& assembly) {
    std::vector<uint32_t> words = test::Assemble(assembly);
    EXPECT_FALSE(words.empty());
    return words;
}

uint32_t Swapped(uint32_t word) {
    return (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
}

// An image's sampled type is no step of the conversion, even where it is a type the validator
// would refuse there.
TEST(TypesNestTooDeepWordsTest, AnImagesSampledTypeIsNoStep) {
    const std::string image = "%image = OpTypeImage %t64 2D 0 0 0 1 Unknown\n";
    const std::vector<uint32_t> words = WordsOf(Module(Arrays(64) + image));
    EXPECT_FALSE(test::IsValid(words));
    EXPECT_EQ(TypeShapeRefusal(words), "");
}

// Either byte order: SPIRV-Tools reads both.
TEST(TypesNestTooDeepWordsTest, InTheOtherByteOrder) {
    for (const int levels : {63, 64}) {
        SCOPED_TRACE(levels);
        std::vector<uint32_t> words = WordsOf(test::NestedArraysAssembly(levels));
        for (uint32_t& word : words) {
            word = Swapped(word);
        }
        EXPECT_EQ(TypeShapeRefusal(words), DepthVerdict(levels == 64));
    }
}

// Words cut short are judged on the instructions they hold: the validator would name the types
// before the cut too.
TEST(TypesNestTooDeepWordsTest, TruncatedWordsAreJudgedOnWhatTheyHold) {
    const std::vector<uint32_t> deep = WordsOf(test::NestedArraysAssembly(200));
    const std::vector<uint32_t> shallow = WordsOf(test::NestedArraysAssembly(63));
    // The deep one cut after about 100 of its arrays, the other in its last store.
    EXPECT_EQ(TypeShapeRefusal({deep.begin(), deep.begin() + deep.size() / 2 + 1}),
              TypesNestTooDeepText());
    EXPECT_EQ(TypeShapeRefusal({shallow.begin(), shallow.end() - 3}), "");
}

// Words that are no module, or whose instructions do not fit them, are not refused and not
// read past their end.
TEST(TypesNestTooDeepWordsTest, SurvivesAnyWords) {
    const std::vector<uint32_t> deep = WordsOf(test::NestedArraysAssembly(100));
    const uint32_t header[] = {deep[0], deep[1], deep[2], deep[3], deep[4]};
    const auto with_header = [&](std::vector<uint32_t> instructions) {
        std::vector<uint32_t> words(std::begin(header), std::end(header));
        words.insert(words.end(), instructions.begin(), instructions.end());
        return words;
    };
    const uint32_t kArray = (4u << 16) | 28u;  // OpTypeArray, 4 words
    struct WordsCase {
        const char* name;
        std::vector<uint32_t> words;
    };
    std::vector<uint32_t> wrong_magic = deep;
    wrong_magic[0] = 0x07230204;
    const WordsCase cases[] = {
        {"empty", {}},
        {"header cut short", {deep[0], deep[1], deep[2], deep[3]}},
        {"wrong magic number", wrong_magic},
        {"header alone", with_header({})},
        {"zero word count", with_header({0u, kArray, 2, 1, 1})},
        {"instruction past the end", with_header({kArray, 2, 1})},
        {"word count past the end", with_header({0xFFFF0000u | 30u, 1, 2})},
        {"instructions too short for their operands",
         with_header({(1u << 16) | 28u, (2u << 16) | 28u, 5, (3u << 16) | 32u, 6, 6})},
        // An array of itself: only OpTypeForwardPointer names a type before its definition.
        {"array of itself", with_header({kArray, 7, 7, 1})},
        {"forward pointer never defined",
         with_header({(3u << 16) | 39u, 9, 5349, (3u << 16) | 30u, 10, 9})},
        {"forward pointer too short", with_header({(1u << 16) | 39u})},
    };
    for (const WordsCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(TypeShapeRefusal(test.words), "");
    }
}

// Random type instructions after a valid header with a bound of 64: their ids are below it and
// none is OpTypeForwardPointer, so each edge goes to one of at most 64 types defined before it.
// No path is longer than the limit, and the few structures among them (of at most 4 members)
// unfold to far fewer types than its limit: none is refused.
TEST(TypesNestTooDeepWordsTest, RandomTypeInstructionsAreNotRefused) {
    const std::vector<uint32_t> valid = WordsOf(test::NestedArraysAssembly(2));
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int trial = 0; trial < 200; trial++) {
        std::vector<uint32_t> words(valid.begin(), valid.begin() + 5);
        words[3] = 64;
        for (int i = 0; i < 100; i++) {
            // From OpTypeVoid (19) to OpTypePipe (38), with 0 to 5 operands.
            const uint32_t count = 1 + next() % 6;
            words.push_back((count << 16) | (19 + next() % 20));
            for (uint32_t operand = 1; operand < count; operand++) {
                words.push_back(next() % 64);
            }
        }
        EXPECT_EQ(TypeShapeRefusal(words), "") << trial;
    }
}

/// Runs `fn` on a thread whose stack is 256 KiB.
void OnA256KiBStack(const std::function<void()>& fn) {
    ::kest::test::RunOnSmallStack(fn, 256 << 10);
}

// However deep, the nest is walked on a stack of fixed depth.
TEST(TypesNestTooDeepWordsTest, DeepNestsOnASmallStack) {
    for (const int levels : {4000, 16000}) {
        SCOPED_TRACE(levels);
        const std::vector<uint32_t> words = WordsOf(test::NestedArraysAssembly(levels));
        std::string refusal;
        OnA256KiBStack([&] { refusal = TypeShapeRefusal(words); });
        EXPECT_EQ(refusal, TypesNestTooDeepText());
    }
}

TEST(TypesNestTooDeepWordsTest, TheReadersText) {
    EXPECT_EQ(TypesNestTooDeepText(), "types nest deeper than 64 levels");
    EXPECT_EQ(TypesUnfoldTooLargeText(), "types unfold to more than 1048576 types");
}

// --- What types unfold to ------------------------------------------------------------------------

/// What SharedStructs(`levels`) unfolds to, summed over its structures.
uint64_t SharedStructsUnfolded(int levels) {
    uint64_t sum = 0;
    for (int level = 0; level <= levels; level++) {
        sum += (uint64_t{1} << (level + 2)) - 1;
    }
    return sum;
}

/// What Module's own types unfold to: %v4 and %m4, each to itself and a float.
constexpr uint64_t kModuleUnfolded = 4;

/// A structure of `count` floats, which unfolds to `count` + 1 types.
std::string StructOfFloats(uint64_t count) {
    std::string text = "%floats = OpTypeStruct";
    for (uint64_t i = 0; i < count; i++) {
        text += " %float";
    }
    return text + "\n";
}

/// Pointers to %s16 in `count` storage classes: each unfolds to %s16 and itself.
std::string PointersToChain16(int count) {
    const char* classes[] = {"Private", "Function", "Workgroup"};
    std::string text;
    for (int i = 0; i < count; i++) {
        text += "%p" + std::to_string(i) + " = OpTypePointer " + classes[i] + " %s16\n";
    }
    return text;
}

struct UnfoldCase {
    const char* name;
    std::string assembly;
    /// What the module's types unfold to, summed, as the test works it out.
    uint64_t unfolded;
    /// Whether to have spirv-val accept the module: it takes seconds on some.
    bool check_validity = true;
};

void PrintTo(const UnfoldCase& test, std::ostream* out) {
    *out << test.name;
}

std::vector<UnfoldCase> UnfoldCases() {
    // The floats that bring Module's types and the chain of 17 to the limit exactly.
    const uint64_t to_the_limit =
        kMaxUnfoldedTypes - kModuleUnfolded - SharedStructsUnfolded(17) - 1;
    const uint64_t chain16 = kModuleUnfolded + SharedStructsUnfolded(16);
    const uint64_t c16 = (uint64_t{1} << 18) - 1;
    return {
        {"Chain16", Module(test::SharedStructs(16)), chain16},
        {"Chain17AtTheLimit", Module(test::SharedStructs(17) + StructOfFloats(to_the_limit)),
         kMaxUnfoldedTypes},
        {"Chain17PastTheLimit", Module(test::SharedStructs(17) + StructOfFloats(to_the_limit + 1)),
         kMaxUnfoldedTypes + 1},
        {"Chain18", Module(test::SharedStructs(18)), kModuleUnfolded + SharedStructsUnfolded(18)},
        // A pointer's pointee counts, as the conversion follows it.
        {"Chain16AndTwoPointers", Module(test::SharedStructs(16) + PointersToChain16(2)),
         chain16 + 2 * (c16 + 1)},
        {"Chain16AndThreePointers", Module(test::SharedStructs(16) + PointersToChain16(3)),
         chain16 + 3 * (c16 + 1)},
        // A function type's operands are not converted with it.
        {"Chain16AndAFunctionOfIt",
         Module(test::SharedStructs(16) + "%fn = OpTypeFunction %void %s16 %s16 %s16 %s16 %s16\n"),
         chain16},
        // Each member is the same 60 arrays: those unfold to 61 types.
        {"WideStruct", test::WideStructAssembly(16383, 60), 1890 + 1 + 16383 * 61},
        {"SharedStructs24", test::SharedStructsAssembly(24), SharedStructsUnfolded(24), false},
        {"SharedStructs32", test::SharedStructsAssembly(32), SharedStructsUnfolded(32), false},
        {"SharedStructs16And100More", test::SharedStructsAssembly(16, 100),
         SharedStructsUnfolded(16) + 100 * (2 * c16 + 1), false},
        {"SharedStructs16And1000More", test::SharedStructsAssembly(16, 1000),
         SharedStructsUnfolded(16) + 1000 * (2 * c16 + 1), false},
    };
}

class TypesUnfoldTest : public testing::TestWithParam<UnfoldCase> {};

// Modules past the limit are refused, those at it or below are not.
TEST_P(TypesUnfoldTest, CountsWhatTheTypesUnfoldTo) {
    const UnfoldCase& test = GetParam();
    const std::vector<uint32_t> words = WordsOf(test.assembly);
    if (test.check_validity) {
        EXPECT_TRUE(test::IsValid(words));
    }
    EXPECT_EQ(TypeShapeRefusal(words),
              test.unfolded > kMaxUnfoldedTypes ? TypesUnfoldTooLargeText() : "");
}

INSTANTIATE_TEST_SUITE_P(Modules,
                         TypesUnfoldTest,
                         testing::ValuesIn(UnfoldCases()),
                         [](const testing::TestParamInfo<UnfoldCase>& info) {
                             return std::string(info.param.name);
                         });

// However much the types unfold to, they are walked once each, on a stack of fixed depth.
TEST(TypesUnfoldWordsTest, OnASmallStack) {
    const std::vector<uint32_t> words = WordsOf(test::SharedStructsAssembly(32, 1000));
    std::string refusal;
    OnA256KiBStack([&] { refusal = TypeShapeRefusal(words); });
    EXPECT_EQ(refusal, TypesUnfoldTooLargeText());
}

// --- Ids and the header's bound ------------------------------------------------------------------

// Every id a type instruction names for the conversion must be below the header's bound.
TEST(TypeShapeIdsTest, IdsAtOrPastTheBoundAreRefused) {
    const std::vector<uint32_t> valid = WordsOf(test::NestedArraysAssembly(2));
    const auto with_bound_10 = [&](std::vector<uint32_t> instructions) {
        std::vector<uint32_t> words(valid.begin(), valid.begin() + 5);
        words[3] = 10;
        words.insert(words.end(), instructions.begin(), instructions.end());
        return words;
    };
    const uint32_t kArray = (4u << 16) | 28u;
    const uint32_t kStruct = (4u << 16) | 30u;
    const uint32_t kPointer = (4u << 16) | 32u;
    const uint32_t kForwardPointer = (3u << 16) | 39u;
    struct IdCase {
        const char* name;
        std::vector<uint32_t> words;
        const char* refusal;
    };
    const IdCase cases[] = {
        {"below the bound", with_bound_10({kArray, 9, 8, 1}), ""},
        {"a result at the bound", with_bound_10({kArray, 10, 8, 1}),
         "type id 10 must be less than the ID bound 10"},
        {"an element past the bound", with_bound_10({kArray, 9, 11, 1}),
         "type id 11 must be less than the ID bound 10"},
        // An array's length is no type.
        {"a length past the bound", with_bound_10({kArray, 9, 8, 12}), ""},
        {"a member past the bound", with_bound_10({kStruct, 9, 8, 13}),
         "type id 13 must be less than the ID bound 10"},
        // Nor is a pointer's storage class.
        {"a storage class past the bound", with_bound_10({kPointer, 9, 5349, 8}), ""},
        {"a pointee past the bound", with_bound_10({kPointer, 9, 6, 14}),
         "type id 14 must be less than the ID bound 10"},
        {"a forward pointer past the bound", with_bound_10({kForwardPointer, 15, 5349}),
         "type id 15 must be less than the ID bound 10"},
        {"the first of two", with_bound_10({kArray, 9, 8, 1, kArray, 16, 9, 1, kArray, 17, 9, 1}),
         "type id 16 must be less than the ID bound 10"},
    };
    for (const IdCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(TypeShapeRefusal(test.words), test.refusal);
    }
}

struct ForwardPointersCase {
    const char* name;
    std::vector<uint32_t> ids;
    bool colliding;
    bool cycle;
    /// The header's bound: as assembled when 0, else this.
    uint32_t bound;
};

/// The issue's shapes: 42,043 forward pointers and one structure of 65,533 members over them,
/// their ids at multiples of 42,043 (one bucket of an identity hash) or scattered.
std::vector<ForwardPointersCase> ForwardPointersCases() {
    const std::vector<uint32_t> colliding = test::CollidingIds(42043);
    const std::vector<uint32_t> scattered = test::ScatteredIds(42043, 1u << 31);
    const std::vector<uint32_t> scattered_below = test::ScatteredIds(42043, 1u << 21);
    return {
        {"colliding", colliding, true, false, 0},
        {"colliding, cycle", colliding, true, true, 0},
        {"scattered", scattered, false, false, 0},
        {"scattered, cycle", scattered, false, true, 0},
        {"colliding, bound at the limit", colliding, true, false, kMaxIdBound},
        {"colliding, bound at the limit, cycle", colliding, true, true, kMaxIdBound},
        {"scattered below the limit", scattered_below, false, false, kMaxIdBound},
        {"scattered below the limit, cycle", scattered_below, false, true, kMaxIdBound},
    };
}

// A bound past the validator's limit is refused with the validator's own text; ids at or past the
// bound with the reader's; otherwise the types are judged as any others.
TEST(TypeShapeIdsTest, ForwardPointersFarApart) {
    // The first multiple of 42,043 at or past the limit.
    const uint32_t first_past_the_limit = (kMaxIdBound + 42042) / 42043 * 42043;
    for (const ForwardPointersCase& test : ForwardPointersCases()) {
        SCOPED_TRACE(test.name);
        std::vector<uint32_t> words =
            WordsOf(test::ForwardPointersAssembly(test.ids, 65533, test.cycle));
        std::string refusal;
        if (test.bound == 0) {
            ASSERT_GT(words[3], kMaxIdBound);
            refusal = test::ValidatorErrors(words);
        } else {
            words[3] = test.bound;
            if (test.colliding) {
                refusal = "type id " + std::to_string(first_past_the_limit) +
                          " must be less than the ID bound " + std::to_string(kMaxIdBound);
            } else if (test.cycle) {
                refusal = TypesNestTooDeepText();
            }
        }
        EXPECT_EQ(TypeShapeRefusal(words), refusal);
    }
}

}  // namespace
}  // namespace kest::spirv::reader
