// Tests of the inspector's module-wide queries: override ids and defaults, enabled extensions.
#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/inspector/inspector_test_helper.h"

namespace kest::wgsl::inspector {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

// Declares b before a, so the expected order "a", "b" can only come from the map's sorted string
// keys, not from declaration order. Only a has an explicit @id; b gets an id that the test does
// not pin, beyond its being different from 7.
TEST_F(InspectorTest, OverrideIdsAreOrderedByName) {
    Inspector* inspector = Inspect(R"(
override b : f32;
@id(7) override a : f32;
@compute @workgroup_size(1) fn main() {}
)");
    std::map<std::string, uint16_t> ids = inspector->GetNamedOverrideIds();
    // Collecting the names first proves that both keys exist. The `ids["b"]` lookup below would
    // insert 0 for a missing key, and 0 also differs from 7, so that check alone would not notice
    // a lost override.
    std::vector<std::string> names;
    for (const auto& [name, id] : ids) {
        names.push_back(name);
    }
    EXPECT_THAT(names, ElementsAre("a", "b"));
    EXPECT_EQ(ids["a"], 7u);
    EXPECT_NE(ids["b"], 7u);  // ids are unique
}

TEST_F(InspectorTest, OverrideDefaults) {
    Inspector* inspector = Inspect(R"(
enable f16;
@id(0) override f : f32 = 1.5;
@id(1) override h : f16 = 0.1h;
@id(2) override yes : bool = true;
@id(3) override none : i32;
@id(4) override negative : i32 = -3;
@id(5) override big : u32 = 4000000000u;
@id(6) override derived = f * 2.0;
@compute @workgroup_size(1) fn main() {}
)");
    std::map<uint16_t, ScalarValue> values = inspector->GetOverrideDefaultValues();
    // An assertion that stops the test, because `values[n]` below would quietly add an empty entry
    // for a missing id. An override without a usable default still has its entry, which is why
    // seven are expected and not five.
    ASSERT_EQ(values.size(), 7u);
    EXPECT_TRUE(values[0].IsFloat());
    EXPECT_EQ(values[0].AsFloat(), 1.5f);
    // 0.1 taken toward zero to the nearest binary16 value: 0x2E66, 1638/16384.
    EXPECT_TRUE(values[1].IsFloat());
    EXPECT_EQ(values[1].AsFloat(), 1638.0f / 16384.0f);
    EXPECT_TRUE(values[2].IsBool());
    EXPECT_TRUE(values[2].AsBool());
    EXPECT_TRUE(values[3].IsEmpty());
    EXPECT_TRUE(values[4].IsI32());
    EXPECT_EQ(values[4].AsI32(), -3);
    EXPECT_TRUE(values[5].IsU32());
    // 4000000000 is above the largest i32, 2147483647, so it survives only if the value is kept as
    // unsigned.
    EXPECT_EQ(values[5].AsU32(), 4000000000u);
    // An initializer that depends on another override has no value before the pipeline.
    EXPECT_TRUE(values[6].IsEmpty());
}

TEST_F(InspectorTest, ModuleWithoutOverrides) {
    Inspector* inspector = Inspect("@compute @workgroup_size(1) fn main() {}");
    EXPECT_THAT(inspector->GetNamedOverrideIds(), IsEmpty());
    EXPECT_THAT(inspector->GetOverrideDefaultValues(), IsEmpty());
    EXPECT_THAT(inspector->GetUsedExtensionNames(), IsEmpty());
    EXPECT_THAT(inspector->GetEnableDirectives(), IsEmpty());
}

// f16 is enabled twice: the list of names holds it once, while the list of directives keeps both
// occurrences, each with its own source position.
TEST_F(InspectorTest, UsedExtensionNames) {
    Inspector* inspector = Inspect(R"(
enable f16;
enable f16, brisalin_experimental_subgroups;
@compute @workgroup_size(1) fn main() {}
)");
    EXPECT_THAT(inspector->GetUsedExtensionNames(),
                ElementsAre("f16", "brisalin_experimental_subgroups"));
    std::vector<std::string> directives;
    for (const auto& [name, source] : inspector->GetEnableDirectives()) {
        directives.push_back(name + "@" + std::to_string(source.range.begin.line) + ":" +
                             std::to_string(source.range.begin.column));
    }
    EXPECT_THAT(directives,
                ElementsAre("f16@2:8", "f16@3:8", "brisalin_experimental_subgroups@3:13"));
}

}  // namespace
}  // namespace kest::wgsl::inspector
