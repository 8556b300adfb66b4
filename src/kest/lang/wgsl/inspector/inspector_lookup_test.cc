// Tests of the inspector's queries that need only the syntax tree: entry-point lookup by name,
// its errors, and the enable directives.
#include "kest/lang/wgsl/inspector/inspector.h"

#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::wgsl::inspector {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

/// The messages of an inspector's diagnostics.
std::vector<std::string> Messages(const std::string& errors) {
    // Splits the text at newlines. A trailing newline adds no empty message, because `begin` then
    // equals the size and the loop ends; empty text gives an empty list.
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < errors.size()) {
        size_t end = errors.find('\n', begin);
        if (end == std::string::npos) {
            end = errors.size();
        }
        lines.push_back(errors.substr(begin, end - begin));
        // Steps over the newline. For "a\nb" the pieces start at 0 and 2; after the last one
        // `begin` is 4, past the size of 3, which ends the loop.
        begin = end + 1;
    }
    return lines;
}

// Parses one small module for the tests that use it. It names f16 in two directives and holds one
// helper and one entry point, so both kinds of failed lookup can be provoked.
class InspectorLookupTest : public testing::Test {
  protected:
    InspectorLookupTest()
        : file_("test.wgsl", R"(enable f16, brisalin_experimental_subgroups;
enable f16;
fn helper() {}
@compute @workgroup_size(1) fn main() { helper(); }
)"),
          program_(reader::Parse(&file_)) {}

    // Must stay declared before `program_`: members are initialized in declaration order, and the
    // parser is given this file's address. The sources in the program point back to it as well.
    Source::File file_;
    Program program_;
};

// A name that does not exist and a name of an ordinary function both give null, but with different
// messages, and the messages are kept in the order of the queries.
TEST_F(InspectorLookupTest, UnknownNamesAndHelpersAreErrors) {
    Inspector inspector(program_);
    EXPECT_FALSE(inspector.HasError());
    EXPECT_EQ(inspector.FindEntryPointByName("nothing"), nullptr);
    EXPECT_TRUE(inspector.HasError());
    EXPECT_EQ(inspector.FindEntryPointByName("helper"), nullptr);
    EXPECT_THAT(Messages(inspector.Error()), ElementsAre("error: nothing was not found!",
                                                         "error: helper is not an entry point!"));

    // Errors stay after later queries succeed.
    EXPECT_NE(inspector.FindEntryPointByName("main"), nullptr);
    EXPECT_TRUE(inspector.HasError());
}

// Runs every query that takes an entry point's name through the same check, so a query that
// reported the failed lookup twice, or not at all, would be caught.
TEST_F(InspectorLookupTest, EveryPerEntryPointQueryReportsAnUnknownNameOnce) {
    struct Query {
        const char* name;
        std::function<size_t(Inspector&)> run;  // the size of the result
    };
    const Query queries[] = {
        {"GetEntryPoint", [](Inspector& i) { return i.GetEntryPoint("x").name.size(); }},
        {"GetResourceBindings", [](Inspector& i) { return i.GetResourceBindings("x").size(); }},
        {"GetUniformBufferResourceBindings",
         [](Inspector& i) { return i.GetUniformBufferResourceBindings("x").size(); }},
        {"GetStorageBufferResourceBindings",
         [](Inspector& i) { return i.GetStorageBufferResourceBindings("x").size(); }},
        {"GetReadOnlyStorageBufferResourceBindings",
         [](Inspector& i) { return i.GetReadOnlyStorageBufferResourceBindings("x").size(); }},
        {"GetSamplerResourceBindings",
         [](Inspector& i) { return i.GetSamplerResourceBindings("x").size(); }},
        {"GetComparisonSamplerResourceBindings",
         [](Inspector& i) { return i.GetComparisonSamplerResourceBindings("x").size(); }},
        {"GetSampledTextureResourceBindings",
         [](Inspector& i) { return i.GetSampledTextureResourceBindings("x").size(); }},
        {"GetMultisampledTextureResourceBindings",
         [](Inspector& i) { return i.GetMultisampledTextureResourceBindings("x").size(); }},
        {"GetStorageTextureResourceBindings",
         [](Inspector& i) { return i.GetStorageTextureResourceBindings("x").size(); }},
        {"GetDepthTextureResourceBindings",
         [](Inspector& i) { return i.GetDepthTextureResourceBindings("x").size(); }},
        {"GetDepthMultisampledTextureResourceBindings",
         [](Inspector& i) { return i.GetDepthMultisampledTextureResourceBindings("x").size(); }},
        {"GetExternalTextureResourceBindings",
         [](Inspector& i) { return i.GetExternalTextureResourceBindings("x").size(); }},
        {"GetSamplerTextureUses",
         [](Inspector& i) { return static_cast<size_t>(i.GetSamplerTextureUses("x").Length()); }},
        {"GetSamplerTextureUsesWithPlaceholder",
         [](Inspector& i) {
             // The second argument selects the overload that returns a std::vector, hence size()
             // here and Length() above. The placeholder's value does not matter, since the lookup
             // of the name fails.
             return i.GetSamplerTextureUses("x", BindingPoint{9, 9}).size();
         }},
    };
    for (const Query& query : queries) {
        SCOPED_TRACE(query.name);
        // Each query gets a fresh inspector because errors accumulate; with a shared one the
        // second query would already see two messages.
        Inspector inspector(program_);
        EXPECT_EQ(query.run(inspector), 0u);
        // Matching the complete list, not a substring, is what proves that the error was added
        // exactly once.
        EXPECT_THAT(Messages(inspector.Error()), ElementsAre("error: x was not found!"));
    }
}

TEST_F(InspectorLookupTest, EnableDirectivesListEveryNamedExtensionWithItsSource) {
    Inspector inspector(program_);
    auto directives = inspector.GetEnableDirectives();
    // f16 is named in both directives and must be listed twice; the result is not reduced to
    // distinct names.
    ASSERT_EQ(directives.size(), 3u);
    EXPECT_EQ(directives[0].first, "f16");
    EXPECT_EQ(directives[1].first, "brisalin_experimental_subgroups");
    EXPECT_EQ(directives[2].first, "f16");
    // Line and column of each name, counted from one.
    EXPECT_EQ(directives[0].second.range.begin.line, 1u);
    EXPECT_EQ(directives[0].second.range.begin.column, 8u);
    // The end column is exclusive: `f16` fills columns 8 to 10, so its range ends at 11. The comma
    // is at 11 and a space at 12, which puts the next name at 13.
    EXPECT_EQ(directives[0].second.range.end.column, 11u);
    EXPECT_EQ(directives[1].second.range.begin.column, 13u);
    EXPECT_EQ(directives[2].second.range.begin.line, 2u);
    EXPECT_EQ(directives[2].second.range.begin.column, 8u);
    EXPECT_EQ(directives[0].second.file, &file_);
    EXPECT_FALSE(inspector.HasError());
}

// `f` has no stage attribute and `c` is a const, not an override, so each list and map is empty.
// Having nothing to report is no error, unlike asking for a name that is missing.
TEST(InspectorSyntaxOnlyTest, ModuleWithoutEntryPointsOrDirectives) {
    Source::File file("test.wgsl", "fn f() {}\nconst c = 1;\n");
    Program program = reader::Parse(&file);
    // Declared after the program, so it is destroyed first and the program outlives it as the
    // constructor requires.
    Inspector inspector(program);
    EXPECT_THAT(inspector.GetEntryPoints(), IsEmpty());
    EXPECT_THAT(inspector.GetEnableDirectives(), IsEmpty());
    EXPECT_THAT(inspector.GetNamedOverrideIds(), IsEmpty());
    EXPECT_THAT(inspector.GetOverrideDefaultValues(), IsEmpty());
    EXPECT_FALSE(inspector.HasError());
}

// A default-constructed program has had no source parsed into it. The queries must still give
// empty results, and a lookup by name must still fail with its usual message.
TEST(InspectorSyntaxOnlyTest, EmptyProgram) {
    Program program;
    Inspector inspector(program);
    EXPECT_THAT(inspector.GetEntryPoints(), IsEmpty());
    EXPECT_THAT(inspector.GetUsedExtensionNames(), IsEmpty());
    EXPECT_EQ(inspector.FindEntryPointByName("main"), nullptr);
    EXPECT_THAT(inspector.Error(), HasSubstr("main was not found!"));
}

}  // namespace
}  // namespace kest::wgsl::inspector
