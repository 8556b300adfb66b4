// The binding checks of the writer options and the remapping tables made from them.

#include "kest/lang/spirv/writer/options.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::spirv::writer {
namespace {

// Checks the default options, the duplicate reports of ValidateBindingOptions and the maps made by
// BuildBindingRemapping. Message keeps only the severity and text of a diagnostic, so a test can
// compare the whole list, order included, with the expected error and note. The failing cases each
// set up a single clash, so the expected messages do not depend on the iteration order of the
// unordered maps.
struct Message {
    diag::Severity severity;
    std::string text;
    bool operator==(const Message&) const = default;
};

std::vector<Message> Messages(const diag::List& list) {
    std::vector<Message> messages;
    for (const diag::Diagnostic& diagnostic : list) {
        messages.push_back({diagnostic.severity, diagnostic.message});
        // The system is not part of Message, so it is checked here for every diagnostic a test
        // converts.
        EXPECT_EQ(diagnostic.system, diag::System::Writer);
    }
    return messages;
}

TEST(OptionsTest, Defaults) {
    const Options options;
    EXPECT_FALSE(options.disable_robustness);
    EXPECT_FALSE(options.disable_workgroup_init);
    EXPECT_TRUE(options.emit_vertex_point_size);
    EXPECT_FALSE(options.clamp_frag_depth);
    EXPECT_FALSE(options.use_kest_ir);
    EXPECT_TRUE(options.bindings.uniform.empty());
}

TEST(OptionsTest, EmptyTablesPassAndMapNothing) {
    const Options options;
    diag::List diagnostics;
    EXPECT_TRUE(ValidateBindingOptions(options, diagnostics));
    EXPECT_EQ(diagnostics.Count(), 0u);
    BindingMap remapping;
    ExternalTexturePlanesMap external;
    BuildBindingRemapping(options, remapping, external);
    EXPECT_TRUE(remapping.empty());
    EXPECT_TRUE(external.empty());
}

TEST(OptionsTest, DuplicateWgslPointAcrossTables) {
    Options options;
    options.bindings.uniform[{0, 1}] = {0, 1};
    // The WGSL key repeats while the SPIR-V points differ, so only the WGSL claim can fail.
    // Uniform is read before storage, which is why the note names storage.
    options.bindings.storage[{0, 1}] = {0, 2};
    diag::List diagnostics;
    EXPECT_FALSE(ValidateBindingOptions(options, diagnostics));
    EXPECT_EQ(Messages(diagnostics),
              (std::vector<Message>{{diag::Severity::Error,
                                     "Found duplicate WGSL binding point: [group: 0, binding: 1]"},
                                    {diag::Severity::Note, "When processing storage"}}));
}

TEST(OptionsTest, DuplicateSpirvPointAcrossTables) {
    Options options;
    options.bindings.uniform[{0, 1}] = {3, 4};
    // Here the keys differ and the targets are equal: the WGSL claim passes and the SPIR-V claim
    // fails.
    options.bindings.sampler[{0, 2}] = {3, 4};
    diag::List diagnostics;
    EXPECT_FALSE(ValidateBindingOptions(options, diagnostics));
    EXPECT_EQ(
        Messages(diagnostics),
        (std::vector<Message>{
            {diag::Severity::Error, "Found duplicate SPIR-V binding point: [group: 3, binding: 4]"},
            {diag::Severity::Note, "When processing sampler"}}));
}

TEST(OptionsTest, ExternalTexturePlaneClashesWithAnEarlierResource) {
    Options options;
    options.bindings.texture[{0, 0}] = {0, 5};
    // Plane 0 equals the texture's own WGSL point, which is no clash because the two sides are
    // claimed separately. Plane 1 then meets {0, 5}, already claimed by the texture table, and the
    // parameters are not reached.
    options.bindings.external_texture[{0, 1}] =
        ExternalTextureBinding{/* params */ {0, 6}, /* plane0 */ {0, 1}, /* plane1 */ {0, 5}};
    diag::List diagnostics;
    EXPECT_FALSE(ValidateBindingOptions(options, diagnostics));
    EXPECT_EQ(
        Messages(diagnostics),
        (std::vector<Message>{
            {diag::Severity::Error, "Found duplicate SPIR-V binding point: [group: 0, binding: 5]"},
            {diag::Severity::Note, "When processing external_texture"}}));
}

TEST(OptionsTest, IdentityEntriesClaimTheirPointButMoveNothing) {
    Options options;
    options.bindings.uniform[{0, 0}] = {0, 0};
    options.bindings.storage[{1, 0}] = {2, 3};
    options.bindings.external_texture[{4, 0}] =
        ExternalTextureBinding{/* params */ {4, 2}, /* plane0 */ {4, 7}, /* plane1 */ {4, 1}};
    diag::List diagnostics;
    // The SPIR-V points claimed are {0, 0}, {2, 3}, {4, 7}, {4, 1} and {4, 2}, all different.
    EXPECT_TRUE(ValidateBindingOptions(options, diagnostics));

    BindingMap remapping;
    ExternalTexturePlanesMap external;
    BuildBindingRemapping(options, remapping, external);
    // Three resources give two moves, since the uniform stays at {0, 0}. Plane 1 and the
    // parameters appear only in the external map.
    EXPECT_EQ(remapping.size(), 2u);
    EXPECT_EQ(remapping.count({0, 0}), 0u);
    EXPECT_EQ(remapping.at({1, 0}), (BindingPoint{2, 3}));
    EXPECT_EQ(remapping.at({4, 0}), (BindingPoint{4, 7}));
    ASSERT_EQ(external.size(), 1u);
    // Keyed by where the texture is after the move.
    EXPECT_EQ(external.at({4, 7}).plane1, (BindingPoint{4, 1}));
    EXPECT_EQ(external.at({4, 7}).params, (BindingPoint{4, 2}));

    // A second table that reuses the SPIR-V point of the identity entry collides with it.
    options.bindings.texture[{5, 5}] = {0, 0};
    diag::List again;
    // The WGSL point {5, 5} is new, so it is the SPIR-V claim on {0, 0} that fails, which shows
    // that unmoved entries are claimed too.
    EXPECT_FALSE(ValidateBindingOptions(options, again));
}

}  // namespace
}  // namespace kest::spirv::writer
