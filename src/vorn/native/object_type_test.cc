// Tests of the generated object kinds: numbering, names and values of no kind.

#include "vorn/native/object_type_autogen.h"

#include "gtest/gtest.h"

namespace vorn::native {
namespace {

// Checks the generated object kinds against a handwritten list, so that a kind added, dropped,
// renamed or renumbered fails here. The position of a name in that list is the number its
// enumerator must have.
TEST(ObjectType, KindsAreNumberedAlphabeticallyAndNamedAsTheirEnumerators) {
    const char* const kNames[] = {
        "Adapter",
        "BindGroup",
        "BindGroupLayout",
        "Buffer",
        "CommandBuffer",
        "CommandEncoder",
        "ComputePassEncoder",
        "ComputePipeline",
        "Device",
        "ExternalTexture",
        "Instance",
        "PipelineLayout",
        "QuerySet",
        "Queue",
        "RenderBundle",
        "RenderBundleEncoder",
        "RenderPassEncoder",
        "RenderPipeline",
        "Sampler",
        "ShaderModule",
        "SharedFence",
        "SharedTextureMemory",
        "Surface",
        "SwapChain",
        "Texture",
        "TextureView",
    };
    // Stops the test on a mismatch, because the loop indexes kNames by value and a 27th kind would
    // read past its end.
    ASSERT_EQ(kObjectTypeCount, 26u);
    for (uint32_t value = 0; value < kObjectTypeCount; ++value) {
        SCOPED_TRACE(value);
        EXPECT_STREQ(ObjectTypeName(static_cast<ObjectType>(value)), kNames[value]);
    }
}

TEST(ObjectType, Examples) {
    EXPECT_EQ(static_cast<uint32_t>(ObjectType::Adapter), 0u);
    // "QuerySet" sorts before "Queue" because they first differ at "r" and "u".
    EXPECT_EQ(static_cast<uint32_t>(ObjectType::QuerySet), 12u);
    EXPECT_EQ(static_cast<uint32_t>(ObjectType::Queue), 13u);
    EXPECT_EQ(static_cast<uint32_t>(ObjectType::TextureView), 25u);
    EXPECT_STREQ(ObjectTypeName(ObjectType::QuerySet), "QuerySet");
    EXPECT_STREQ(ObjectTypeName(ObjectType::Queue), "Queue");
}

TEST(ObjectType, AValueOfNoKindHasAnEmptyName) {
    // TextureView is 25, so 26 is the first value past the last kind.
    EXPECT_STREQ(ObjectTypeName(static_cast<ObjectType>(26)), "");
    EXPECT_STREQ(ObjectTypeName(static_cast<ObjectType>(0xFFFFFFFFu)), "");
}

}  // namespace
}  // namespace vorn::native
