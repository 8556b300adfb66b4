// Tests of TypeShapeRefusal: the steps the type conversion takes, what the types and values unfold
// to and what the values spell out, counted on modules spirv-val accepts; ids that do not fit the
// header's bound; and words that are no module, which it must survive.

#include "kest/lang/spirv/reader/type_depth.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/lang/spirv/reader/glslang_corpus_for_testing.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/utils/test/small_stack.h"

namespace kest::spirv::reader {
namespace {

/// A compute module declaring `types` after a few scalars, with `capabilities` (the lines
/// before the memory model) and `memory_model`, and `body` in `main`.
std::string Module(const std::string& types,
                   const std::string& body,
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
           "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n" + body +
           "OpReturn\nOpFunctionEnd\n";
}

std::string Module(const std::string& types) {
    return Module(types, "");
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
        "", kPhysicalStorageBuffer, "PhysicalStorageBuffer64");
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

/// What Module's own types and values unfold to: %v4 and %m4, each to itself and a float, and
/// the values %uint_2 and %main, each to its type, which has no edges.
constexpr uint64_t kModuleUnfolded = 6;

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
    /// What the module's types and values unfold to, summed, as the test works it out.
    uint64_t unfolded;
    /// Whether to have spirv-val accept the module: it takes seconds on some.
    bool check_validity = true;
    /// Whether the types alone are within the limit, so that the values are what pass it.
    bool by_values = false;
};

/// The refusal of a module of a few words whose values put it past the limit.
std::string ValuesUnfoldTooLargeText() {
    return "types unfold to more than 1048576 types with the type of each value, counted over "
           "the whole module, whose budget is 4 per SPIR-V word and never below 1048576";
}

void PrintTo(const UnfoldCase& test, std::ostream* out) {
    *out << test.name;
}

std::vector<UnfoldCase> UnfoldCases() {
    // The floats that bring Module's types and values and the chain of 17 to the limit exactly.
    const uint64_t to_the_limit =
        kMaxUnfoldedTypes - kModuleUnfolded - SharedStructsUnfolded(17) - 1;
    const uint64_t chain16 = kModuleUnfolded + SharedStructsUnfolded(16);
    const uint64_t c16 = (uint64_t{1} << 18) - 1;
    return {
        {"Chain16", Module(test::SharedStructs(16)), chain16},
        {"Chain17AtTheLimit", Module(test::SharedStructs(17) + StructOfFloats(to_the_limit)),
         kMaxUnfoldedTypes},
        // The types one short of the limit, and Module's two values past it.
        {"Chain17PastTheLimitWithItsValues",
         Module(test::SharedStructs(17) + StructOfFloats(to_the_limit + 1)), kMaxUnfoldedTypes + 1,
         true, true},
        // The types alone past it.
        {"Chain17PastTheLimit", Module(test::SharedStructs(17) + StructOfFloats(to_the_limit + 3)),
         kMaxUnfoldedTypes + 3},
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
        {"WideStruct", test::WideStructAssembly(16383, 60), 1890 + 1 + 16383 * 61 + 2},
        {"SharedStructs24", test::SharedStructsAssembly(24), SharedStructsUnfolded(24), false},
        {"SharedStructs32", test::SharedStructsAssembly(32), SharedStructsUnfolded(32), false},
        {"SharedStructs16And100More", test::SharedStructsAssembly(16, 100),
         SharedStructsUnfolded(16) + 100 * (2 * c16 + 1), false},
        {"SharedStructs16And1000More", test::SharedStructsAssembly(16, 1000),
         SharedStructsUnfolded(16) + 1000 * (2 * c16 + 1), false},
    };
}

class TypesUnfoldTest : public testing::TestWithParam<UnfoldCase> {};

// Modules past the limit are refused, those at it or below are not; a module whose types alone
// pass it reads as it always has. Where the types alone do not pass it, the count is the one the
// test works out, held at one past the limit.
TEST_P(TypesUnfoldTest, CountsWhatTheTypesUnfoldTo) {
    const UnfoldCase& test = GetParam();
    const std::vector<uint32_t> words = WordsOf(test.assembly);
    if (test.check_validity) {
        EXPECT_TRUE(test::IsValid(words));
    }
    const bool refused = test.unfolded > kMaxUnfoldedTypes;
    EXPECT_EQ(TypeShapeRefusal(words), !refused         ? ""
                                       : test.by_values ? ValuesUnfoldTooLargeText()
                                                        : TypesUnfoldTooLargeText());
    if (!refused || test.by_values) {
        EXPECT_EQ(MeasureTypeShape(words).unfolded, std::min(test.unfolded, kMaxUnfoldedTypes + 1));
    }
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

// --- What values unfold to and spell out ---------------------------------------------------------

/// What DeepValuesAssembly(`kind`, `count`, `levels`) unfolds to and spells out, as the test works
/// it out. Its types are the arrays, each of which unfolds to itself and those below it, and two
/// pointers to the outermost; its values the constant 1 and `main`, each of a type without edges,
/// the Private variable, the value `main` loads, and the values of `kind`, and, for each use of a
/// null constant, the null value once more. No type is a structure, so a value spells out what it
/// unfolds to.
TypeShapeSize DeepValuesSize(test::DeepValues kind, uint64_t count, uint64_t levels) {
    const uint64_t value = levels + 1;
    uint64_t values = 1 + 1 + (value + 1) + value;
    switch (kind) {
        case test::DeepValues::kParameters:
            // Each function of up to 255 and the call of it are values of `void`.
            values += count * value + 2 * ((count + 254) / 255);
            break;
        case test::DeepValues::kUndefs:
            values += count * value;
            break;
        case test::DeepValues::kNulls:
            values += count * 2 * value;
            break;
        case test::DeepValues::kFunctionVariables:
            values += count * (value + 1);
            break;
        case test::DeepValues::kUsesOfANull:
            values += (1 + count) * value;
            break;
    }
    const uint64_t types = levels * (levels + 1) / 2 + levels + 2 * (levels + 2);
    return {types + values, values};
}

struct ValuesCase {
    const char* name;
    test::DeepValues kind;
    int count;
    /// The words of OpSourceExtension that make the module larger.
    int padding = 0;
    int levels = 60;
};

void PrintTo(const ValuesCase& test, std::ostream* out) {
    *out << test.name;
}

class ValuesSpellOutTest : public testing::TestWithParam<ValuesCase> {};

// Each value spells out its type and unfolds to it, and so does each use of a null constant: a
// module of few words whose values spell out more than 2^16 types is refused, and one of more
// words is held to one type per word; neither refuses a module within that.
TEST_P(ValuesSpellOutTest, CountsWhatTheValuesSpellOut) {
    const ValuesCase& test = GetParam();
    const std::vector<uint32_t> words =
        WordsOf(test::DeepValuesAssembly(test.kind, test.count, test.levels, test.padding));
    // The large ones take the validator seconds.
    if (words.size() < 100000) {
        EXPECT_TRUE(test::IsValid(words));
    }
    const TypeShapeSize expected = DeepValuesSize(test.kind, test.count, test.levels);
    const uint64_t spelled_limit = std::max(kMaxSpelledTypes, uint64_t{words.size()});
    const bool refused = expected.spelled > spelled_limit;
    // The values unfold to no more than the module may: their types are no structures.
    ASSERT_LE(expected.spelled, expected.unfolded);
    ASSERT_LE(expected.unfolded - expected.spelled, kMaxUnfoldedTypes);
    const TypeShapeSize size = MeasureTypeShape(words);
    EXPECT_EQ(size.spelled, std::min(expected.spelled, spelled_limit + 1));
    if (!refused) {
        ASSERT_LE(expected.unfolded, std::max(kMaxUnfoldedTypes, 4 * uint64_t{words.size()}));
        EXPECT_EQ(size.unfolded, expected.unfolded);
    }
    EXPECT_EQ(TypeShapeRefusal(words), refused ? test::ValuesSpellTooManyText(words.size()) : "");
}

// 1,074 values of 60 nested arrays spell out 2^16 types; 2^16 words with their padding spell out
// as many.
INSTANTIATE_TEST_SUITE_P(
    Modules,
    ValuesSpellOutTest,
    testing::Values(
        ValuesCase{"Parameters", test::DeepValues::kParameters, 1000},
        ValuesCase{"ParametersPastTheFloor", test::DeepValues::kParameters, 1100},
        ValuesCase{"ParametersFarPastTheFloor", test::DeepValues::kParameters, 65000},
        ValuesCase{"Undefs", test::DeepValues::kUndefs, 1000},
        ValuesCase{"UndefsPastTheFloor", test::DeepValues::kUndefs, 1100},
        ValuesCase{"UndefsFarPastTheFloor", test::DeepValues::kUndefs, 43000},
        ValuesCase{"Nulls", test::DeepValues::kNulls, 500},
        ValuesCase{"NullsPastTheFloor", test::DeepValues::kNulls, 550},
        ValuesCase{"NullsFarPastTheFloor", test::DeepValues::kNulls, 43000},
        ValuesCase{"FunctionVariables", test::DeepValues::kFunctionVariables, 1000},
        ValuesCase{"FunctionVariablesPastTheFloor", test::DeepValues::kFunctionVariables, 1100},
        ValuesCase{"FunctionVariablesFarPastTheFloor", test::DeepValues::kFunctionVariables, 16000},
        ValuesCase{"UsesOfANull", test::DeepValues::kUsesOfANull, 1000},
        ValuesCase{"UsesOfANullPastTheFloor", test::DeepValues::kUsesOfANull, 1100},
        ValuesCase{"UsesOfANullFarPastTheFloor", test::DeepValues::kUsesOfANull, 87000},
        // Past the floor, within what the module's words hold, and past that.
        ValuesCase{"ParametersInALargeModule", test::DeepValues::kParameters, 8000, 500000},
        ValuesCase{"ParametersPastALargeModulesBudget", test::DeepValues::kParameters, 9000,
                   500000},
        ValuesCase{"UsesOfANullInALargeModule", test::DeepValues::kUsesOfANull, 8000, 500000},
        ValuesCase{"UsesOfANullPastALargeModulesBudget", test::DeepValues::kUsesOfANull, 9000,
                   500000},
        // Values of types of one level spell out twice as many types as they are.
        ValuesCase{"ShallowUsesOfANull", test::DeepValues::kUsesOfANull, 130000, 1}),
    [](const testing::TestParamInfo<ValuesCase>& info) { return std::string(info.param.name); });

/// A compute module with SharedStructs(15), a Private variable of %s15, and `loads` loads and
/// stores of it in `main`.
std::string StructValuesAssembly(int loads) {
    std::string body;
    for (int i = 0; i < loads; i++) {
        const std::string value = "%l" + std::to_string(i);
        body += value + " = OpLoad %s15 %var\nOpStore %var " + value + "\n";
    }
    return Module(test::SharedStructs(15) +
                      "%ptr = OpTypePointer Private %s15\n"
                      "%var = OpVariable %ptr Private\n",
                  body);
}

// A structure's values are spelled out by its name but unfold to what it does, as the validator
// walks them: five loads of a structure that unfolds to 2^17 - 1 types pass the floor of what the
// module may unfold to, where four did not.
TEST(ValuesUnfoldTest, StructureValuesUnfoldToTheirStructure) {
    const uint64_t s15 = (uint64_t{1} << 17) - 1;
    // Module's types and its two values, the chain, the pointer and the variable of it.
    const uint64_t module = kModuleUnfolded + SharedStructsUnfolded(15) + 2 * (s15 + 1);
    for (const int loads : {4, 5}) {
        SCOPED_TRACE(loads);
        const std::vector<uint32_t> words = WordsOf(StructValuesAssembly(loads));
        EXPECT_TRUE(test::IsValid(words));
        const uint64_t unfolded = module + loads * s15;
        const TypeShapeSize size = MeasureTypeShape(words);
        EXPECT_EQ(size.unfolded, std::min(unfolded, kMaxUnfoldedTypes + 1));
        // %uint_2, %main, the variable (the pointer and %s16) and a name for each load.
        EXPECT_EQ(size.spelled, 1 + 1 + 2 + uint64_t(loads));
        EXPECT_EQ(TypeShapeRefusal(words),
                  unfolded > kMaxUnfoldedTypes ? ValuesUnfoldTooLargeText() : "");
    }
}

// Each use of a module-scope null, undefined or composite constant spells it out again, as the
// reader writes each as a constructor where it is used; a value of the function is named at its
// uses.
TEST(ValuesUnfoldTest, UsesOfConstantsSpelledAtEachUse) {
    const std::string types = Arrays(4) + R"(%ptr = OpTypePointer Private %t4
%var = OpVariable %ptr Private
%null = OpConstantNull %t4
%undef = OpUndef %t4
%float_0 = OpConstant %float 0
%c1 = OpConstantComposite %t1 %float_0 %float_0
%c2 = OpConstantComposite %t2 %c1 %c1
)";
    struct UseCase {
        const char* name;
        std::string body;
        /// What the body's values and uses spell out: %t4 5 types, %t2 3, %t1 2.
        uint64_t spelled;
    };
    const UseCase cases[] = {
        {"none", "", 0},
        {"stores", "OpStore %var %null\nOpStore %var %undef\nOpStore %var %null\n", 3 * 5},
        {"a copy", "%x = OpCopyObject %t4 %null\n", 5 + 5},
        {"a load, stored", "%l = OpLoad %t4 %var\nOpStore %var %l\n", 5},
        {"a part of a composite of composites", "%x = OpCompositeExtract %t1 %c2 1\n", 2 + 3},
    };
    const uint64_t without = MeasureTypeShape(WordsOf(Module(types))).spelled;
    for (const UseCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<uint32_t> with = WordsOf(Module(types, test.body));
        EXPECT_TRUE(test::IsValid(with));
        EXPECT_EQ(MeasureTypeShape(with).spelled - without, test.spelled);
    }
}

// Only the operands that the grammar makes ids use a value: a literal index equal to the id of a
// null constant uses nothing, so 2,000 of them read as they do beside a null of another id. Each
// store of the null spells it out again, and the most stores within the budget are read.
TEST(ValuesUnfoldTest, LiteralsAreNoUses) {
    const std::vector<uint32_t> at_5 = WordsOf(test::LiteralIndicesAssembly(5, 2000));
    const std::vector<uint32_t> at_900 = WordsOf(test::LiteralIndicesAssembly(900, 2000));
    EXPECT_TRUE(test::IsValid(at_5));
    EXPECT_EQ(TypeShapeRefusal(at_5), "");
    EXPECT_EQ(MeasureTypeShape(at_5).spelled, MeasureTypeShape(at_900).spelled);
    EXPECT_EQ(MeasureTypeShape(at_5).unfolded, MeasureTypeShape(at_900).unfolded);
    const Program program = Read(at_5);
    EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();

    // A store spells out the null's 60 arrays and its float.
    const uint64_t without = MeasureTypeShape(at_5).spelled;
    const uint64_t within = (kMaxSpelledTypes - without) / 61;
    for (const uint64_t stores : {within, within + 1}) {
        SCOPED_TRACE(stores);
        const std::vector<uint32_t> words =
            WordsOf(test::LiteralIndicesAssembly(5, 2000, static_cast<int>(stores)));
        ASSERT_LT(words.size(), kMaxSpelledTypes);
        EXPECT_EQ(MeasureTypeShape(words).spelled,
                  std::min(without + 61 * stores, kMaxSpelledTypes + 1));
        EXPECT_EQ(TypeShapeRefusal(words),
                  stores == within ? "" : test::ValuesSpellTooManyText(words.size()));
    }
}

// The reader writes a pointer's access path in full at each use: each use counts the steps of the
// chains that lead to it from its variable, but a chain built on it, or a copy of it, counts its
// own path where it is used instead.
TEST(ValuesUnfoldTest, AccessStepsAtEachUse) {
    const std::string types = R"(%uint_0 = OpConstant %uint 0
%s1 = OpTypeStruct %float
%s2 = OpTypeStruct %s1
%s3 = OpTypeStruct %s2
%ptr = OpTypePointer Private %s3
%ptr2 = OpTypePointer Private %s2
%fptr = OpTypePointer Private %float
%var = OpVariable %ptr Private
)";
    const std::string chain = "%p = OpAccessChain %fptr %var %uint_0 %uint_0 %uint_0\n";
    struct StepsCase {
        const char* name;
        std::string body;
        uint64_t steps;
    };
    const StepsCase cases[] = {
        {"no use", chain, 0},
        {"a load", chain + "%l = OpLoad %float %p\n", 3},
        {"a load and a store", chain + "%l = OpLoad %float %p\nOpStore %p %l\n", 6},
        {"a chain on a chain",
         "%q = OpAccessChain %ptr2 %var %uint_0\n%r = OpAccessChain %fptr %q %uint_0 %uint_0\n"
         "%l = OpLoad %float %r\n%m = OpLoad %s2 %q\n",
         3 + 1},
        {"a copy", chain + "%c = OpCopyObject %fptr %p\n%l = OpLoad %float %c\n", 3},
        {"the variable", "%l = OpLoad %s3 %var\nOpStore %var %l\n", 0},
    };
    for (const StepsCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<uint32_t> words = WordsOf(Module(types, test.body));
        EXPECT_TRUE(test::IsValid(words));
        EXPECT_EQ(MeasureTypeShape(words).steps, test.steps);
    }
}

// The most uses of a chain through 60 structures whose steps fit the budget are read, and one
// more is refused; in a larger module the budget is one step per word.
TEST(ValuesUnfoldTest, AccessStepsPastTheBudgetAreRefused) {
    for (const int padding : {0, 131070}) {
        SCOPED_TRACE(padding);
        // Each load and store spells out 122 steps, and adds 7 words.
        const uint64_t words_before =
            WordsOf(test::ReusedAccessChainAssembly(60, 0, padding)).size();
        const uint64_t within = padding == 0 ? kMaxAccessSteps / 122 : words_before / (122 - 7);
        for (const uint64_t loads : {within, within + 1}) {
            SCOPED_TRACE(loads);
            const std::vector<uint32_t> words =
                WordsOf(test::ReusedAccessChainAssembly(60, static_cast<int>(loads), padding));
            ASSERT_EQ(words.size(), words_before + 7 * loads);
            const uint64_t limit = std::max(kMaxAccessSteps, uint64_t{words.size()});
            EXPECT_EQ(MeasureTypeShape(words).steps, std::min(122 * loads, limit + 1));
            EXPECT_EQ(TypeShapeRefusal(words),
                      loads == within ? "" : test::AccessStepsTooManyText(words.size()));
        }
    }
}

/// The words of the OpEntryPoint instructions of `words`.
uint64_t EntryPointWords(const std::vector<uint32_t>& words) {
    uint64_t sum = 0;
    for (size_t at = 5; at < words.size(); at += words[at] >> 16) {
        if ((words[at] & 0xFFFF) == 15) {  // OpEntryPoint
            sum += words[at] >> 16;
        }
    }
    return sum;
}

// The validator checks each entry point's name against those before it, and each entry point of a
// function against the declarations of all of them: each entry point counts the words of every
// entry point's declaration. The most entry points within the budget are read and one more is
// refused, of one function or of their own, in a module of few words and in a larger one.
TEST(ValuesUnfoldTest, EntryPointsCountEachOthersDeclarations) {
    for (const bool shared : {true, false}) {
        for (const int padding : {0, 65535}) {
            SCOPED_TRACE(std::string(shared ? "shared" : "own functions") + ", padding " +
                         std::to_string(padding));
            const uint64_t words_before =
                WordsOf(test::EntryPointsAssembly(0, shared, padding)).size();
            // The words of "main"'s declaration and those of `more` more: the opcode, the model,
            // the function and the name, with its end, in words of 4 bytes.
            auto declarations = [](uint64_t more) {
                uint64_t sum = 5;
                for (uint64_t i = 0; i < more; i++) {
                    sum += 3 + (("e" + std::to_string(i)).size() + 4) / 4;
                }
                return sum;
            };
            // And what else one more entry point adds: its mode, and its function of a label, a
            // store and a return.
            const uint64_t other = shared ? 0 : 6 + 5 + 2 + 3 + 1 + 1;
            auto words_of = [&](uint64_t more) {
                return words_before + declarations(more) - 5 + more * other;
            };
            auto past = [&](uint64_t more) {
                return (more + 1) * declarations(more) >
                       std::max(kMaxEntryPointWords, kEntryPointWordsPerWord * words_of(more));
            };
            uint64_t within = 0;
            while (!past(within + 1)) {
                within++;
            }
            for (const uint64_t more : {within, within + 1}) {
                SCOPED_TRACE(more);
                const std::vector<uint32_t> words =
                    WordsOf(test::EntryPointsAssembly(static_cast<int>(more), shared, padding));
                ASSERT_EQ(words.size(), words_of(more));
                ASSERT_EQ(EntryPointWords(words), declarations(more));
                const uint64_t limit =
                    std::max(kMaxEntryPointWords, kEntryPointWordsPerWord * words.size());
                EXPECT_EQ(MeasureTypeShape(words).entry_points,
                          std::min((more + 1) * declarations(more), limit + 1));
                EXPECT_EQ(TypeShapeRefusal(words),
                          more == within ? "" : test::EntryPointsText(words.size()));
            }
        }
    }
}

// The validator looks for the stride of each array or matrix member of a buffer's structure among
// all of the structure's decorations: each such member counts them. The most members within the
// budget are read and one more is refused; members of other types count nothing.
TEST(ValuesUnfoldTest, StridedMembersCountTheirStructuresDecorations) {
    // Each member counts the Block and every member's Offset.
    const uint64_t within = 2047;
    ASSERT_LE(within * (within + 1), kMaxStridedMemberDecorations);
    for (const uint64_t members : {within, within + 1}) {
        SCOPED_TRACE(members);
        const std::vector<uint32_t> words =
            WordsOf(test::DecoratedMembersAssembly(static_cast<int>(members), true));
        ASSERT_LT(64 * words.size(), kMaxStridedMemberDecorations);
        EXPECT_EQ(MeasureTypeShape(words).strided_members,
                  std::min(members * (members + 1), kMaxStridedMemberDecorations + 1));
        EXPECT_EQ(TypeShapeRefusal(words),
                  members == within ? "" : test::StridedMembersText(words.size()));
    }
    EXPECT_EQ(MeasureTypeShape(WordsOf(test::DecoratedMembersAssembly(16383))).strided_members, 0u);
}

/// The words of the SPIR-V file at `path`.
std::vector<uint32_t> ReadWords(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Real shaders come nowhere near either floor: the glslang corpus and the modules the fuzzers
// start from (what the SPIR-V writer makes of the project's WGSL, and what glslang makes) unfold
// to at most 487 types and spell out at most 227.
TEST(ValuesUnfoldTest, TheCorporaComeNowhereNear) {
    std::vector<std::pair<std::string, std::vector<uint32_t>>> modules;
    if (test::HaveGlslang()) {
        for (const test::CorpusShader& shader : test::kCorpus) {
            std::string error;
            modules.emplace_back(shader.name, test::CompileGlsl(shader.stage, shader.glsl, &error));
            EXPECT_FALSE(modules.back().second.empty()) << error;
        }
    }
    if (const char* source = std::getenv("VORN_SOURCE_DIR")) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(source) + "/fuzz/corpus/spirv")) {
            modules.emplace_back(entry.path().filename().string(),
                                 ReadWords(entry.path().string()));
        }
    }
    if (modules.empty()) {
        GTEST_SKIP() << "neither glslangValidator nor VORN_SOURCE_DIR is there";
    }
    for (const auto& [name, words] : modules) {
        SCOPED_TRACE(name);
        const TypeShapeSize size = MeasureTypeShape(words);
        EXPECT_LT(size.unfolded, kMaxUnfoldedTypes / 512);
        EXPECT_LT(size.spelled, kMaxSpelledTypes / 128);
        EXPECT_EQ(TypeShapeRefusal(words), "");
    }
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
