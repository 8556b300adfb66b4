// Types written as HLSL: an array type that would spell more than kMaxSpelledArrayDepth levels of
// brackets, or that holds one declared so, is declared once as a typedef and named at each use,
// and a structure of a name longer than kMaxSpelledNameBytes is named by a short fresh name, so
// that the text grows with the source. The time and memory are measured in
// bench/kest_hlsl_writer_bench.cc.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/spelled_types.h"
#include "kest/lang/hlsl/writer/type_spelling_shapes_for_testing.h"
#include "kest/lang/wgsl/ast/transform/long_names_of_words_for_testing.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"

namespace kest::hlsl::writer {
namespace {

using test::Glslang;
using test::NestedArrays;
using wgsl::test::CountOf;

using HlslSpelledTypesTest = test::GoldenTest;

/// `levels` brackets of one element: "[1][1]...".
std::string Brackets(uint32_t levels) {
    std::string text;
    for (uint32_t i = 0; i < levels; ++i) {
        text += "[1]";
    }
    return text;
}

/// The most brackets that `hlsl` holds one after another.
uint32_t LongestBracketRun(std::string_view hlsl) {
    uint32_t longest = 0;
    uint32_t run = 0;
    for (size_t i = 0; i < hlsl.size(); ++i) {
        if (hlsl.compare(i, 3, "[1]") == 0) {
            run++;
            i += 2;
        } else {
            run = 0;
        }
        longest = std::max(longest, run);
    }
    return longest;
}

/// "array(" `levels` times around `inner`: a value of `levels` nested one-element arrays.
std::string NestedValue(const std::string& inner, uint32_t levels) {
    std::string value = inner;
    for (uint32_t i = 0; i < levels; ++i) {
        value = "array(" + value + ")";
    }
    return value;
}

// An array of kMaxSpelledArrayDepth levels is spelled at its uses as before; one level more is
// declared once as a typedef, and each level above a typedef is a typedef of one level.
TEST_F(HlslSpelledTypesTest, ArraysDeeperThanASpelledTypeAreTypedefs) {
    constexpr uint32_t kDepth = kMaxSpelledArrayDepth;
    struct DepthCase {
        uint32_t levels;
        std::string typedefs;
        std::string type;
    };
    const std::string first = "typedef float kest_array" + Brackets(kDepth + 1) + ";\n";
    const DepthCase cases[] = {
        {kDepth, "", "float v" + Brackets(kDepth) + " = (float" + Brackets(kDepth) + ")0"},
        {kDepth + 1, first + "\n", "kest_array v = (kest_array)0"},
        {kDepth + 3,
         first + "typedef kest_array kest_array_1[1];\ntypedef kest_array_1 kest_array_2[1];\n\n",
         "kest_array_2 v = (kest_array_2)0"},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.levels);
        const std::string wgsl = "var<private> v : " + NestedArrays("f32", c.levels) +
                                 ";\n@compute @workgroup_size(1) fn main() { v = v; }\n";
        // glslang takes no zero cast of an array: the stand-in compilers' check rewrites them.
        EXPECT_EQ(Write(wgsl, NoRobustness(), Glslang::kSkip),
                  c.typedefs + "static " + c.type +
                      ";\n\n[numthreads(1, 1, 1)]\nvoid main() {\n  v = v;\n  return;\n}\n");
    }
}

// A deep array as a structure member, a parameter, a return type (which HLSL declares with a
// typedef of its own), a `let`, a constructor's value and an array of deep arrays: glslang takes
// each, and no use spells more than the typedefs do.
TEST_F(HlslSpelledTypesTest, TypedefsTakeEveryPlaceOfAType) {
    constexpr uint32_t kDepth = kMaxSpelledArrayDepth;
    const std::string deep = NestedArrays("f32", kDepth + 1);
    const std::string deeper = NestedArrays("f32", 2 * kDepth + 3);
    std::string zeros;
    for (uint32_t i = 0; i < 2 * kDepth + 3; ++i) {
        zeros += "[0]";
    }
    const std::string wgsl =
        "struct S { m : " + deep + ", n : f32 }\n" +
        "@group(0) @binding(0) var<storage, read_write> result : array<f32, 2>;\n"
        "fn wrap(x : f32) -> " +
        deeper + " { return " + NestedValue("x", 2 * kDepth + 3) + "; }\n" +
        "fn relay(a : " + deeper + ", s : S) -> " + deeper + " {\n  let b = a;\n  result[1] = s.m" +
        zeros.substr(0, 3 * (kDepth + 1)) + " + s.n;\n  return b;\n}\n" +
        "@compute @workgroup_size(1) fn main() {\n"
        "  let s = S(wrap(2.0)" +
        zeros.substr(0, 3 * (kDepth + 2)) +
        ", 3.0);\n"
        "  let two = array(wrap(4.0), relay(wrap(1.0), s));\n"
        "  result[0] = two[1]" +
        zeros + ";\n}\n";
    const std::string hlsl = Write(wgsl);
    EXPECT_EQ(CountOf(hlsl, "typedef float kest_array" + Brackets(kDepth + 1) + ";"), 1u) << hlsl;
    EXPECT_NE(hlsl.find("  kest_array m;\n"), std::string::npos) << hlsl;
    EXPECT_NE(
        hlsl.find("typedef kest_array_18 relay_ret;\nrelay_ret relay(kest_array_18 a, S s) {"),
        std::string::npos)
        << hlsl;
    EXPECT_NE(hlsl.find("kest_array_19 two = "), std::string::npos) << hlsl;
    EXPECT_LE(LongestBracketRun(hlsl), kDepth + 1) << hlsl;
}

// A structure's name of kMaxSpelledNameBytes is kept; a longer one is replaced by a fresh name made
// of its first 32 bytes, cut where a character begins, wherever the structure is spelled.
TEST_F(HlslSpelledTypesTest, LongStructureNamesAreShortened) {
    struct NameCase {
        std::string name;
        std::string printed;
        Glslang glslang;
    };
    const std::string longest = "S" + std::string(kMaxSpelledNameBytes - 1, 'x');
    std::string accented = "S";
    for (int i = 0; i < 200; ++i) {
        accented += "\xc3\xa9";  // é
    }
    const NameCase cases[] = {
        {longest, longest, Glslang::kCheck},
        {longest + "y", longest.substr(0, 32), Glslang::kCheck},
        // 'S' and 15 two-byte characters: the 16th would be cut in two.
        {accented, accented.substr(0, 31), Glslang::kSkip},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.printed);
        const std::string wgsl =
            "struct " + c.name + " { x : f32 }\n" +
            "@group(0) @binding(0) var<storage, read_write> result : array<f32, 1>;\n"
            "@compute @workgroup_size(1) fn main() {\n  var v : " +
            c.name + ";\n  let l = v;\n  result[0] = l.x;\n}\n";
        const std::string hlsl = Write(wgsl, NoRobustness(), c.glslang);
        EXPECT_EQ(CountOf(hlsl, c.printed), 4u) << hlsl;
        EXPECT_EQ(CountOf(hlsl, "struct " + c.printed + " {"), 1u) << hlsl;
        if (c.printed != c.name) {
            EXPECT_EQ(CountOf(hlsl, c.name), 0u) << hlsl;
        }
    }
}

// Every name longer than kMaxSpelledNameBytes that the program declares is replaced by a fresh
// name made of its start, so that the steps' uses of it (here a zeroing store for each of 64
// atomics of a workgroup variable) do not spell it; a name of kMaxSpelledNameBytes and the entry
// point's name are kept.
TEST_F(HlslSpelledTypesTest, LongNamesAreSpelledShortAtTheStepsUses) {
    const std::string longest = "w" + std::string(kMaxSpelledNameBytes - 1, 'x');
    const std::string long_variable = "v" + std::string(kMaxSpelledNameBytes, 'x');
    const std::string entry = "e" + std::string(kMaxSpelledNameBytes, 'x');
    const std::string wgsl =
        "struct A { a : array<atomic<u32>, 64> }\n"
        "var<workgroup> " +
        long_variable + " : A;\nvar<workgroup> " + longest +
        " : u32;\n"
        "@compute @workgroup_size(1) fn " +
        entry + "() {\n  atomicAdd(&" + long_variable + ".a[0], 1u);\n  " + longest + " = 1u;\n}\n";
    Options zeroing = NoRobustness();
    zeroing.disable_workgroup_init = false;
    const std::string hlsl = Write(wgsl, zeroing, Glslang::kCheck);
    EXPECT_EQ(CountOf(hlsl, long_variable), 0u) << hlsl;
    EXPECT_GE(CountOf(hlsl, long_variable.substr(0, 32)), 2u) << hlsl;
    EXPECT_EQ(CountOf(hlsl, longest), 3u) << hlsl;  // declared, zeroed and stored
    EXPECT_EQ(CountOf(hlsl, "void " + entry + "("), 1u) << hlsl;
    EXPECT_LT(hlsl.size(), wgsl.size() + 4096) << hlsl;
}

// A long name whose start is a word of HLSL's, beside the barriers that print two such words, as
// a local, a function, a structure and a member: its fresh name is the next one made from that
// start, and glslang takes the text.
TEST_F(HlslSpelledTypesTest, LongNamesAreNotSpelledAsWordsOfHlsl) {
    /// Where a name stands: what the module declares with it, the statements of the entry point
    /// before its barriers, and the value that the entry point then stores.
    struct Place {
        const char* name;
        std::string (*declaration)(const std::string& name);
        std::string (*before)(const std::string& name);
        std::string (*value)(const std::string& name);
    };
    static const Place kPlaces[] = {
        {"local", [](const std::string&) { return std::string(); },
         [](const std::string& name) { return "var " + name + " : i32 = 1;"; },
         [](const std::string& name) { return name; }},
        {"function",
         [](const std::string& name) { return "fn " + name + "() -> i32 { return 1; }"; },
         [](const std::string&) { return std::string(); },
         [](const std::string& name) { return name + "()"; }},
        {"structure", [](const std::string& name) { return "struct " + name + " { x : i32 }"; },
         [](const std::string& name) { return "var v : " + name + ";"; },
         [](const std::string&) { return std::string("v.x"); }},
        {"member", [](const std::string& name) { return "struct S { " + name + " : i32 }"; },
         [](const std::string& name) { return "var v : S;\n  v." + name + " = 1;"; },
         [](const std::string& name) { return "v." + name; }},
    };
    for (const ast::transform::test::LongNameOfWord& c : ast::transform::test::kLongNamesOfWords) {
        for (const Place& place : kPlaces) {
            SCOPED_TRACE(std::string(c.word) + " as a " + place.name);
            const std::string name = c.Name();
            const std::string wgsl =
                "@group(0) @binding(0) var<storage, read_write> result : array<i32, 1>;\n" +
                place.declaration(name) + "\n@compute @workgroup_size(1) fn main() {\n  " +
                place.before(name) +
                "\n  workgroupBarrier();\n  storageBarrier();\n  result[0] = " + place.value(name) +
                ";\n}\n";
            const std::string hlsl = Write(wgsl, NoRobustness(), Glslang::kCheck);
            EXPECT_GE(CountOf(hlsl, std::string(c.word) + "_1"), 2u) << hlsl;
        }
    }
}

class HlslTypeSpellingShapesTest : public testing::TestWithParam<test::TypeSpellingShape> {};

// At n and 2n, both past a spelled type's depth, each shape's text grows with its source: the text
// of a byte of source stays within a few bytes, and grows by less than half over the doubling
// (spelled out, the arrays' types would double it).
TEST_P(HlslTypeSpellingShapesTest, TextGrowsWithTheSource) {
    const test::TypeSpellingShape& shape = GetParam();
    constexpr uint32_t kN = 2 * kMaxSpelledArrayDepth;
    double text_per_byte[2] = {};
    for (const uint32_t n : {kN, 2 * kN}) {
        SCOPED_TRACE(n);
        const std::string wgsl = shape.text(n);
        const std::string hlsl = test::WriteWithDefaultOptions(wgsl);
        ASSERT_FALSE(hlsl.empty());
        EXPECT_LE(hlsl.size(), 16 * wgsl.size());
        text_per_byte[n == kN ? 0 : 1] =
            static_cast<double>(hlsl.size()) / static_cast<double>(wgsl.size());
    }
    EXPECT_LE(text_per_byte[1], 3 * text_per_byte[0] / 2)
        << text_per_byte[0] << " -> " << text_per_byte[1];
}

std::vector<test::TypeSpellingShape> WgslShapes() {
    std::vector<test::TypeSpellingShape> shapes;
    for (const test::TypeSpellingShape& shape : test::kTypeSpellingShapes) {
        if (!shape.spirv && !shape.budgeted) {
            shapes.push_back(shape);
        }
    }
    return shapes;
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         HlslTypeSpellingShapesTest,
                         testing::ValuesIn(WgslShapes()),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string_view(info.param.name).substr(6)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace kest::hlsl::writer
