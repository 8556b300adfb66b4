// Renamer: WGSL in, renamed WGSL and the table of new names out; and the word lists.
#include "kest/lang/wgsl/ast/transform/renamer.h"

#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/long_names_of_words_for_testing.h"
#include "kest/lang/wgsl/ast/transform/renamer_words_autogen.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using testing::Pair;
using testing::UnorderedElementsAre;
using WordList = Renamer::WordList;

// Runs the renamer on small WGSL programs and compares the printed result, and the table of new
// names, with what is expected. Rename applies the transform and stores its table in `names`,
// which the next call overwrites, so a test has to look at `names` right after the call it means.
// The parameterised cases use that helper to try one name against one word list. The long-name
// tests fill in the Config record themselves, since Rename passes on only a word list and the
// non-ASCII flag. The last test checks the word lists and Clashes without a program.
class RenamerTest : public TransformTest {
  protected:
    /// Applies the renamer, with a configuration record when `list` is given, and keeps the
    /// table of new names in `names`.
    std::string Rename(std::string_view wgsl,
                       std::optional<WordList> list = std::nullopt,
                       bool keep_non_ascii = false) {
        DataMap inputs;
        // Without a list no record is added at all, so the renamer runs as it does for a caller
        // that configures nothing; kAllSymbols reaches the same choice through a record.
        if (list) {
            inputs.Add<Renamer::Config>(*list, keep_non_ascii);
        }
        DataMap outputs;
        std::string result = Apply<Renamer>(wgsl, inputs, &outputs);
        const Renamer::Data* data = outputs.Get<Renamer::Data>();
        // A non-fatal check: gtest's ASSERT macros return void and can't stand in a function that
        // returns a string. The next line therefore has to cope with null itself.
        EXPECT_NE(data, nullptr) << "the renamer always reports what it renamed";
        // A copy, because `data` points into `outputs`, which is gone when this function returns.
        names = data != nullptr ? data->name_map : Renamer::Data::NameMap{};
        return result;
    }

    Renamer::Data::NameMap names;
};

// Numbers follow the order in which names are met. `main` takes the bare name, `x` is 1, its type
// `S` is 2 although the struct stands further down, and `m` is 3 from the access `x.m`, so the
// declaration of the struct finds both of its names already made.
TEST_F(RenamerTest, AllSymbolsInTheOrderTheCopyMeetsThem) {
    auto* src = R"(
@compute @workgroup_size(1)
fn main() {
  var x : S;
  x.m = 1;
}

struct S {
  m : i32,
}
)";
    // The expected text starts right after the opening bracket, while the source starts with a
    // line break: the printed program has none, and the comparison is exact.
    auto* expect = R"(@compute @workgroup_size(1)
fn kest_symbol() {
  var kest_symbol_1 : kest_symbol_2;
  kest_symbol_1.kest_symbol_3 = 1;
}

struct kest_symbol_2 {
  kest_symbol_3 : i32,
}
)";
    EXPECT_EQ(Rename(src), expect);
    EXPECT_THAT(names,
                UnorderedElementsAre(Pair("main", "kest_symbol"), Pair("x", "kest_symbol_1"),
                                     Pair("S", "kest_symbol_2"), Pair("m", "kest_symbol_3")));
    // A record that asks for all symbols renames the same way.
    EXPECT_EQ(Rename(src, WordList::kAllSymbols), expect);
}

// The spelling `max` stands for two things here. In `f` it resolves to the builtin and stays; in
// `g` it is a `let` and is renamed at its declaration and its use. The table entry for "max"
// belongs to the `let` alone.
TEST_F(RenamerTest, PreservationIsPerIdentifierAndTheMappingPerSymbol) {
    auto* src = R"(
fn f(a : f32, b : f32) -> f32 {
  return max(a, b);
}

fn g() -> i32 {
  let max = 1;
  return max;
}
)";
    auto* expect = R"(fn kest_symbol(kest_symbol_1 : f32, kest_symbol_2 : f32) -> f32 {
  return max(kest_symbol_1, kest_symbol_2);
}

fn kest_symbol_3() -> i32 {
  let kest_symbol_4 = 1;
  return kest_symbol_4;
}
)";
    EXPECT_EQ(Rename(src), expect);
    EXPECT_EQ(names.at("max"), "kest_symbol_4");
}

// Beside declared names, the source uses a builtin value, access modes, a texel format, diagnostic
// rules, the member `fract` of modf's result and the swizzles `x` and `xyz`. `pos` is a member as
// `fract` is, but the program declares it, so it takes a new name.
TEST_F(RenamerTest, NamesThatWgslDefinesAreKept) {
    auto* src = R"(
diagnostic(off, derivative_uniformity);

struct Out {
  @builtin(position)
  pos : vec4<f32>,
}

@group(0) @binding(0) var<storage, read_write> buffer : array<u32>;

@group(0) @binding(1) var image : texture_storage_2d<rgba8unorm, write>;

@diagnostic(warning, brisalin.unreachable_code)
fn helper(v : vec4<f32>) -> vec3<f32> {
  let parts = modf(v.x);
  buffer[0] = bitcast<u32>(parts.fract);
  return v.xyz;
}

@vertex
fn vs() -> Out {
  var o : Out;
  o.pos = vec4<f32>(helper(vec4<f32>(1.0)), f32(1));
  return o;
}
)";
    auto* expect = R"(diagnostic(off, derivative_uniformity);

struct kest_symbol {
  @builtin(position)
  kest_symbol_1 : vec4<f32>,
}

@group(0) @binding(0) var<storage, read_write> kest_symbol_2 : array<u32>;

@group(0) @binding(1) var kest_symbol_3 : texture_storage_2d<rgba8unorm, write>;

@diagnostic(warning, brisalin.unreachable_code)
fn kest_symbol_4(kest_symbol_5 : vec4<f32>) -> vec3<f32> {
  let kest_symbol_6 = modf(kest_symbol_5.x);
  kest_symbol_2[0] = bitcast<u32>(kest_symbol_6.fract);
  return kest_symbol_5.xyz;
}

@vertex
fn kest_symbol_7() -> kest_symbol {
  var kest_symbol_8 : kest_symbol;
  kest_symbol_8.kest_symbol_1 = vec4<f32>(kest_symbol_4(vec4<f32>(1.0)), f32(1));
  return kest_symbol_8;
}
)";
    EXPECT_EQ(Rename(src), expect);
}

// `V(1.0)`, `S(...)` and `i32(...)` are written alike, yet only the first two name types that the
// program declares. `S` has one new name for its declaration, the return type and the constructor.
TEST_F(RenamerTest, DeclaredTypesAreRenamedWhereverTheyAreNamed) {
    auto* src = R"(
struct S {
  a : i32,
}

alias V = vec4<f32>;

fn f() -> S {
  let v = V(1.0);
  return S(i32(v.x));
}
)";
    auto* expect = R"(struct kest_symbol {
  kest_symbol_1 : i32,
}

alias kest_symbol_2 = vec4<f32>;

fn kest_symbol_3() -> kest_symbol {
  let kest_symbol_4 = kest_symbol_2(1.0);
  return kest_symbol(i32(kest_symbol_4.x));
}
)";
    EXPECT_EQ(Rename(src), expect);
}

// One name tried against one list, and whether it has to change.
struct ClashCase {
    WordList list;
    const char* name;
    bool renamed;
};

class RenamerClashTest : public RenamerTest, public testing::WithParamInterface<ClashCase> {};

TEST_P(RenamerClashTest, OnlyNamesOfTheListAreRenamed) {
    const ClashCase& c = GetParam();
    // The name stands once as a declaration and once as a use, so a rename that misses either
    // shows in the text. `f` clashes with nothing and stays, which leaves the bare `kest_symbol`
    // for the name under test.
    std::string src =
        std::string("fn f() -> i32 {\n  let ") + c.name + " = 1;\n  return " + c.name + ";\n}\n";
    const char* new_name = c.renamed ? "kest_symbol" : c.name;
    std::string expect = std::string("fn f() -> i32 {\n  let ") + new_name + " = 1;\n  return " +
                         new_name + ";\n}\n";
    EXPECT_EQ(Rename(src, c.list), expect);
    if (c.renamed) {
        EXPECT_THAT(names, UnorderedElementsAre(Pair(c.name, "kest_symbol")));
    } else {
        EXPECT_TRUE(names.empty()) << "a record is made even when nothing is renamed";
    }
}

// The pairs show that case matters (`COLOR` but not `color`, `Hullshader` but not `HullShader`),
// that the lists are separate (`float4` clashes in HLSL and not in GLSL), and that `gl_Foo` and
// `a__b` clash by their shape.
INSTANTIATE_TEST_SUITE_P(Lists,
                         RenamerClashTest,
                         testing::Values(ClashCase{WordList::kHlsl, "float4", true},
                                         ClashCase{WordList::kHlsl, "SV_Target", true},
                                         ClashCase{WordList::kHlsl, "color", false},
                                         ClashCase{WordList::kHlsl, "COLOR", true},
                                         ClashCase{WordList::kHlsl, "Hullshader", true},
                                         ClashCase{WordList::kHlsl, "HullShader", false},
                                         ClashCase{WordList::kGlsl, "gl_Foo", true},
                                         ClashCase{WordList::kGlsl, "a__b", true},
                                         ClashCase{WordList::kGlsl, "texture", true},
                                         ClashCase{WordList::kGlsl, "float4", false},
                                         ClashCase{WordList::kMsl, "metal", true},
                                         ClashCase{WordList::kMsl, "kernel", true},
                                         ClashCase{WordList::kMsl, "uchar4", true},
                                         ClashCase{WordList::kMsl, "color", false}));

TEST_F(RenamerTest, NonAsciiNamesFollowTheKeepFlag) {
    // A hex escape runs on for as long as hex digits follow. Here `j`, a space and `;` end the
    // escapes; a letter from a to f in their place would be read as part of the byte.
    auto* src = "fn f() -> i32 {\n  let d\xC3\xA9j\xC3\xA0 = 1;\n  return d\xC3\xA9j\xC3\xA0;\n}\n";
    // The name is in no list, so it is the flag alone that gets it renamed here and kept below.
    EXPECT_EQ(Rename(src, WordList::kMsl, /* keep_non_ascii */ false),
              "fn f() -> i32 {\n  let kest_symbol = 1;\n  return kest_symbol;\n}\n");
    EXPECT_EQ(Rename(src, WordList::kMsl, /* keep_non_ascii */ true), src + 0);
    EXPECT_TRUE(names.empty());
}

TEST_F(RenamerTest, NewNamesNeverTakeANameTheProgramKeeps) {
    // The clashing name comes first, so a plain counter would give it "kest_symbol" and leave
    // the program's own kest_symbol, met later, to be renamed without a word.
    auto* src = R"(
fn float4() {
}

fn kest_symbol() {
  float4();
}

fn kest_symbol_2() {
}
)";
    // `kest_symbol` is taken, so `float4` gets the next free name, `kest_symbol_1`, and both of
    // the program's own names stay as they are.
    auto* expect = R"(fn kest_symbol_1() {
}

fn kest_symbol() {
  kest_symbol_1();
}

fn kest_symbol_2() {
}
)";
    EXPECT_EQ(Rename(src, WordList::kHlsl), expect);
    EXPECT_THAT(names, UnorderedElementsAre(Pair("float4", "kest_symbol_1")));
}

/// A list of the given words is strictly ascending by byte, so a binary search finds each word.
template <size_t N>
void ExpectSortedAndFindable(const std::array<std::string_view, N>& words, WordList list) {
    // The strict comparison also fails on a duplicate word.
    for (size_t i = 1; i < N; i++) {
        EXPECT_LT(words[i - 1], words[i]) << "at " << i;
    }
    // The words go through Clashes as well, so a list that is in order but not the one looked up
    // for `list` would fail here.
    for (std::string_view word : words) {
        EXPECT_TRUE(Renamer::Clashes(word, list, false)) << word;
    }
}

// Names longer than the limit take their start as a new name, whatever they name; a name of the
// limit, an entry point's name and the names WGSL defines keep theirs.
TEST_F(RenamerTest, LongNamesTakeTheirStart) {
    constexpr size_t kLimit = 40;
    // Lengths on both sides of the limit: `kept` has 1 + 39 = 40 bytes and stays. `entry` has 1 +
    // 40 = 41, one too many, and stays only because it names an entry point.
    const std::string kept = "k" + std::string(kLimit - 1, 'x');
    const std::string entry = "e" + std::string(kLimit, 'x');
    // A long name is one letter 41 times, so its start is that letter 32 times. With a different
    // letter for each, no two starts are equal and no counter is expected.
    auto long_name = [](char first) { return first + std::string(kLimit, first); };
    auto start = [](char first) { return std::string(Renamer::kLongNameHintBytes, first); };
    std::string src;
    src += "struct " + long_name('S') + " { " + long_name('m') + " : f32 }\n";
    src += "alias " + long_name('A') + " = " + long_name('S') + ";\n";
    src += "var<private> " + long_name('v') + " : " + long_name('A') + ";\n";
    src += "var<private> " + kept + " : f32;\n";
    src += "fn " + long_name('f') + "(" + long_name('p') + " : f32) -> f32 {\n";
    src += "  return abs(" + long_name('p') + ");\n}\n";
    src += "@compute @workgroup_size(1) fn " + entry + "() {\n";
    src += "  let " + long_name('l') + " = " + long_name('v') + ";\n";
    src += "  " + kept + " = " + long_name('f') + "(" + long_name('l') + "." + long_name('m');
    src += ");\n}\n";
    DataMap inputs;
    inputs.Add<Renamer::Config>(Renamer::Config::LongNames(kLimit));
    DataMap outputs;
    const std::string result = Apply<Renamer>(src, inputs, &outputs);
    // Both checks are needed: the start alone would also be found inside a name that had not been
    // renamed.
    for (char first : {'S', 'm', 'A', 'v', 'f', 'p', 'l'}) {
        SCOPED_TRACE(first);
        EXPECT_EQ(result.find(long_name(first)), std::string::npos) << result;
        EXPECT_NE(result.find(start(first)), std::string::npos) << result;
    }
    EXPECT_NE(result.find("var<private> " + kept + " : f32;"), std::string::npos) << result;
    EXPECT_NE(result.find("fn " + entry + "()"), std::string::npos) << result;
    EXPECT_NE(result.find("return abs("), std::string::npos) << result;
    const Renamer::Data* data = outputs.Get<Renamer::Data>();
    ASSERT_NE(data, nullptr);
    // The struct, its member, the alias, the variable, the function, its parameter and the `let`.
    // `kept`, `entry` and `abs` must have no entry.
    EXPECT_EQ(data->name_map.size(), 7u);
    EXPECT_EQ(data->name_map.at(long_name('v')), start('v'));
}

// A new name keeps whole characters, and is unique where two long names share their start.
TEST_F(RenamerTest, LongNamesWithTheSameStartStayApart) {
    // The single-byte `a` shifts the two-byte characters to odd offsets, so that a cut after 32
    // bytes would fall in the middle of one.
    std::string accented = "a";
    for (int i = 0; i < 40; ++i) {
        accented += "\xc3\xa9";  // é
    }
    std::string src;
    src += "var<private> " + accented + "1 : i32;\n";
    src += "var<private> " + accented + "2 : i32;\n";
    src += "fn f() -> i32 { return " + accented + "1 + " + accented + "2; }\n";
    DataMap inputs;
    inputs.Add<Renamer::Config>(Renamer::Config::LongNames(Renamer::kLongNameHintBytes));
    DataMap outputs;
    Apply<Renamer>(src, inputs, &outputs);
    const Renamer::Data* data = outputs.Get<Renamer::Data>();
    ASSERT_NE(data, nullptr);
    // 31 bytes: `a` and fifteen characters of two bytes. The sixteenth would end at byte 33, past
    // the limit, so it is dropped whole.
    const std::string start = accented.substr(0, Renamer::kLongNameHintBytes - 1);
    EXPECT_THAT(data->name_map, UnorderedElementsAre(Pair(accented + "1", start),
                                                     Pair(accented + "2", start + "_1")));
}

// A long name whose start is a word of the target's list takes the next name made from that start;
// without a target, it takes the start itself.
TEST_F(RenamerTest, LongNamesAvoidTheTargetsWords) {
    for (const test::LongNameOfWord& c : test::kLongNamesOfWords) {
        SCOPED_TRACE(c.word);
        // Checks the test table itself: if the start of the name were not exactly the word, the
        // cases below would try no clash.
        EXPECT_EQ(Renamer::LongNameHint(c.Name()), c.word);
        const std::string src =
            "var<private> " + c.Name() + " : i32;\nfn f() -> i32 { return " + c.Name() + "; }\n";
        // The run without a target shows that the word itself is free to take, so the `_1` of the
        // other run comes from the HLSL list and not from another symbol of the program.
        for (const bool hlsl : {false, true}) {
            DataMap inputs;
            inputs.Add<Renamer::Config>(Renamer::Config::LongNames(
                Renamer::kLongNameHintBytes, hlsl ? WordList::kHlsl : WordList::kAllSymbols));
            DataMap outputs;
            Apply<Renamer>(src, inputs, &outputs);
            const Renamer::Data* data = outputs.Get<Renamer::Data>();
            ASSERT_NE(data, nullptr);
            EXPECT_THAT(data->name_map, UnorderedElementsAre(Pair(
                                            c.Name(), std::string(c.word) + (hlsl ? "_1" : ""))));
        }
    }
}

TEST(RenamerWordListTest, ListsAreSortedAndComplete) {
    // The sizes and end words are fixed here, so a list that gains or loses a word needs new
    // numbers. Uppercase sorts before lowercase by byte, which puts `AddressU` first in the HLSL
    // list and `while` last.
    EXPECT_EQ(kGlslWords.size(), 356u);
    EXPECT_EQ(kHlslWords.size(), 570u);
    EXPECT_EQ(kMslWords.size(), 270u);
    EXPECT_EQ(kGlslWords.front(), "abs");
    EXPECT_EQ(kGlslWords.back(), "writeonly");
    EXPECT_EQ(kHlslWords.front(), "AddressU");
    EXPECT_EQ(kHlslWords.back(), "while");
    EXPECT_EQ(kMslWords.front(), "HUGE_VALF");
    EXPECT_EQ(kMslWords.back(), "xor_eq");
    ExpectSortedAndFindable(kGlslWords, WordList::kGlsl);
    ExpectSortedAndFindable(kHlslWords, WordList::kHlsl);
    ExpectSortedAndFindable(kMslWords, WordList::kMsl);
    // Sorts after the last word of the list and begins with it, so neither a search that ends past
    // the last entry nor a match on a prefix may count as a clash.
    EXPECT_FALSE(Renamer::Clashes("xor_eq_", WordList::kMsl, false));
    // The cast is well defined, since the enumeration has a fixed underlying type that holds 7.
    EXPECT_TRUE(Renamer::Clashes("anything", static_cast<WordList>(7), false))
        << "a value outside the enumeration renames everything";
}

}  // namespace
}  // namespace kest::ast::transform
