// Tests of TypesNestTooDeep: the steps the type conversion takes, counted on modules spirv-val
// accepts, and words that are no module, which it must survive.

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

class TypesNestTooDeepTest : public testing::TestWithParam<Case> {};

// Every module is valid, and the function says whether the conversion would take more than 64
// steps from one of its types.
TEST_P(TypesNestTooDeepTest, CountsTheConversionsSteps) {
    const Case& test = GetParam();
    const std::vector<uint32_t> words = test::Assemble(test.assembly);
    ASSERT_FALSE(words.empty());
    EXPECT_TRUE(test::IsValid(words));
    EXPECT_EQ(TypesNestTooDeep(words), test.too_deep);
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
    EXPECT_FALSE(TypesNestTooDeep(words));
}

// Either byte order: SPIRV-Tools reads both.
TEST(TypesNestTooDeepWordsTest, InTheOtherByteOrder) {
    for (const int levels : {63, 64}) {
        SCOPED_TRACE(levels);
        std::vector<uint32_t> words = WordsOf(test::NestedArraysAssembly(levels));
        for (uint32_t& word : words) {
            word = Swapped(word);
        }
        EXPECT_EQ(TypesNestTooDeep(words), levels == 64);
    }
}

// Words cut short are judged on the instructions they hold: the validator would name the types
// before the cut too.
TEST(TypesNestTooDeepWordsTest, TruncatedWordsAreJudgedOnWhatTheyHold) {
    const std::vector<uint32_t> deep = WordsOf(test::NestedArraysAssembly(200));
    const std::vector<uint32_t> shallow = WordsOf(test::NestedArraysAssembly(63));
    // The deep one cut after about 100 of its arrays, the other in its last store.
    EXPECT_TRUE(TypesNestTooDeep({deep.begin(), deep.begin() + deep.size() / 2 + 1}));
    EXPECT_FALSE(TypesNestTooDeep({shallow.begin(), shallow.end() - 3}));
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
        {"ids past the bound",
         with_header({kArray, 0xFFFFFFF0u, 0xFFFFFFFFu, 1, kArray, 0xFFFFFFFFu, 0xFFFFFFF0u, 1})},
        {"forward pointer never defined",
         with_header({(3u << 16) | 39u, 9, 5349, (3u << 16) | 30u, 10, 9})},
        {"forward pointer too short", with_header({(1u << 16) | 39u})},
    };
    for (const WordsCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(TypesNestTooDeep(test.words));
    }
}

// Random type instructions after a valid header: their ids are below 64 and none is
// OpTypeForwardPointer, so each edge goes to one of at most 64 types defined before it. No path
// is longer than the limit, and none is refused.
TEST(TypesNestTooDeepWordsTest, RandomTypeInstructionsAreNotRefused) {
    const std::vector<uint32_t> valid = WordsOf(test::NestedArraysAssembly(2));
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int trial = 0; trial < 200; trial++) {
        std::vector<uint32_t> words(valid.begin(), valid.begin() + 5);
        for (int i = 0; i < 100; i++) {
            // From OpTypeVoid (19) to OpTypePipe (38), with 0 to 5 operands.
            const uint32_t count = 1 + next() % 6;
            words.push_back((count << 16) | (19 + next() % 20));
            for (uint32_t operand = 1; operand < count; operand++) {
                words.push_back(next() % 64);
            }
        }
        EXPECT_FALSE(TypesNestTooDeep(words)) << trial;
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
        bool too_deep = false;
        OnA256KiBStack([&] { too_deep = TypesNestTooDeep(words); });
        EXPECT_TRUE(too_deep);
    }
}

TEST(TypesNestTooDeepWordsTest, TheReadersText) {
    EXPECT_EQ(TypesNestTooDeepText(), "types nest deeper than 64 levels");
}

}  // namespace
}  // namespace kest::spirv::reader
