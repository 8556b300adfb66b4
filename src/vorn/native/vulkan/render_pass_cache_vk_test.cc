// Tests of the render pass cache on lavapipe: query equality and hashing, sharing of passes, and
// the attachments of the passes handed to Vulkan, which the validation layer checks as well.

#include "vorn/native/vulkan/render_pass_cache_vk.h"

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/stream/byte_vector_sink.h"
#include "vorn/native/vulkan/texture_vk.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

// Checks `RenderPassCacheQuery` as a plain value and `RenderPassCache` through a real device. The
// value tests need no device: they build queries, change fields directly and compare the results
// by equality, hash and key bytes. The cache tests replace the device's `CreateRenderPass` entry
// with a recorder that copies the create info into the fixture's `passes` and then calls the real
// function. The number of entries thus tells how many passes were created, and each entry what
// Vulkan was asked for. The recorder finds the fixture through two globals, which `SetUp` fills
// before the first request, so one fixture at a time can use it.
constexpr WGPUTextureFormat kColor = WGPUTextureFormat_RGBA8Unorm;
constexpr WGPUTextureFormat kDepthStencil = WGPUTextureFormat_Depth24PlusStencil8;

// What one vkCreateRenderPass received, copied out of the call.
struct RecordedRenderPass {
    std::vector<VkAttachmentDescription> attachments;
    // Indexed by colour slot, not by attachment: an unused slot below the highest used one still
    // has an entry, set to `VK_ATTACHMENT_UNUSED`.
    std::vector<VkAttachmentReference> colors;
    // Empty when the subpass had no resolve array, otherwise as long as `colors`, slot for slot.
    std::vector<VkAttachmentReference> resolves;
    bool hasDepthStencil = false;
    // Meaningful only when `hasDepthStencil` is set: the zeroed default would otherwise read as a
    // reference to attachment 0.
    VkAttachmentReference depthStencil = {};
    uint32_t dependencyCount = 0;
};

// Globals, because a Vulkan entry point has a fixed signature with no room for a pointer to the
// fixture.
std::vector<RecordedRenderPass>* recorded_passes = nullptr;
PFN_vkCreateRenderPass real_create_render_pass = nullptr;

// Copies the arrays rather than keeping `info`, whose pointers are only good for the duration of
// the call. The entry is added before the real call, so it counts attempts that reach this
// function, whatever they return. There is no lock here: requests from several threads rely on the
// cache creating its passes one at a time.
VkResult VKAPI_PTR RecordCreateRenderPass(VkDevice device,
                                          const VkRenderPassCreateInfo* info,
                                          const VkAllocationCallbacks* allocator,
                                          VkRenderPass* render_pass) {
    RecordedRenderPass& pass = recorded_passes->emplace_back();
    pass.attachments.assign(info->pAttachments, info->pAttachments + info->attachmentCount);
    const VkSubpassDescription& subpass = info->pSubpasses[0];
    pass.colors.assign(subpass.pColorAttachments,
                       subpass.pColorAttachments + subpass.colorAttachmentCount);
    if (subpass.pResolveAttachments != nullptr) {
        // Vulkan gives the resolve array no count of its own; it has one element per colour
        // reference.
        pass.resolves.assign(subpass.pResolveAttachments,
                             subpass.pResolveAttachments + subpass.colorAttachmentCount);
    }
    pass.hasDepthStencil = subpass.pDepthStencilAttachment != nullptr;
    if (pass.hasDepthStencil) {
        pass.depthStencil = *subpass.pDepthStencilAttachment;
    }
    pass.dependencyCount = info->dependencyCount;
    return real_create_render_pass(device, info, allocator, render_pass);
}

class RenderPassCacheTest : public testing::VulkanTest {
  protected:
    void SetUp() override {
        VulkanTest::SetUp();
        device = CreateDevice();
        ASSERT_NE(device, nullptr);
        // The device's own table: every pass the cache creates is seen here first.
        auto& functions = const_cast<VulkanFunctions&>(device->GetFunctions());
        // The real entry has to be saved before it is replaced, or the recorder would end up
        // calling itself.
        real_create_render_pass = functions.CreateRenderPass;
        functions.CreateRenderPass = &RecordCreateRenderPass;
        recorded_passes = &passes;
    }
    void TearDown() override {
        // `passes` belongs to the fixture, so the pointer is dropped before the teardown goes on.
        // The recorder dereferences it unchecked, which means no pass may be created through the
        // table from here on.
        recorded_passes = nullptr;
        VulkanTest::TearDown();
    }

    // A failure is reported but does not stop the test; the caller then gets a null handle.
    VkRenderPass Get(const RenderPassCacheQuery& query) {
        auto result = device->GetRenderPassCache()->GetRenderPass(query);
        EXPECT_TRUE(result.IsSuccess());
        return result.IsSuccess() ? result.TakeValue() : VK_NULL_HANDLE;
    }

    Device* device = nullptr;
    std::vector<RecordedRenderPass> passes;
};

RenderPassCacheQuery OneColor(WGPULoadOp load = WGPULoadOp_Clear) {
    RenderPassCacheQuery query;
    query.SetColor(0, kColor, load, WGPUStoreOp_Store, false);
    query.SetSampleCount(1);
    return query;
}

// The bytes the query adds to a cache key. The cast gives a reference into the local sink, so the
// bytes are copied out on return.
std::vector<uint8_t> KeyOf(const RenderPassCacheQuery& query) {
    stream::ByteVectorSink sink;
    stream::StreamIn(&sink, query);
    return static_cast<std::vector<uint8_t>&>(sink);
}

// The fields are assigned directly instead of through the setters, so that `colorMask` and
// `hasDepthStencil` stay as `OneColor` left them and the new values belong to nothing in use.
TEST(RenderPassCacheQuery, ValuesOutsideTheMasksAreIgnored) {
    RenderPassCacheQuery a = OneColor();
    RenderPassCacheQuery b = OneColor();
    b.colorFormats[3] = WGPUTextureFormat_R8Unorm;
    b.colorLoadOp[5] = WGPULoadOp_Load;
    b.depthStencilFormat = kDepthStencil;
    b.depthLoadOp = WGPULoadOp_Load;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(RenderPassCacheQueryHash()(a), RenderPassCacheQueryHash()(b));
    EXPECT_EQ(KeyOf(a), KeyOf(b));
}

// The base uses a depth-stencil attachment so that its fields count as well. Hashes are not
// compared, since different queries may share one; equality and the cache key have to tell them
// apart.
TEST(RenderPassCacheQuery, EveryUsedValueTells) {
    const RenderPassCacheQuery base = [] {
        RenderPassCacheQuery query = OneColor();
        query.SetDepthStencil(kDepthStencil, WGPULoadOp_Load, WGPUStoreOp_Store, WGPULoadOp_Clear,
                              WGPUStoreOp_Discard, false);
        return query;
    }();
    // The size has to match the assignments below: a variant left unchanged would equal the base
    // and fail.
    std::vector<RenderPassCacheQuery> variants(10, base);
    // Clear and undefined both become a Vulkan clear, and still make different queries.
    variants[0].colorLoadOp[0] = WGPULoadOp_Undefined;
    variants[1].colorStoreOp[0] = WGPUStoreOp_Discard;
    variants[2].colorFormats[0] = WGPUTextureFormat_BGRA8Unorm;
    variants[3].SetColor(1, kColor, WGPULoadOp_Clear, WGPUStoreOp_Store, false);
    // Only the resolve bit changes; slot 0 keeps its format and operations.
    variants[4].resolveTargetMask.set(0);
    variants[5].sampleCount = 4;
    variants[6].depthLoadOp = WGPULoadOp_Clear;
    variants[7].stencilStoreOp = WGPUStoreOp_Store;
    variants[8].readOnlyDepthStencil = true;
    // The depth-stencil values stay in the struct but no longer count, so the key loses their 21
    // bytes and the flag changes.
    variants[9].hasDepthStencil = false;
    for (size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(base == variants[i]);
        EXPECT_NE(KeyOf(base), KeyOf(variants[i]));
    }
}

TEST(RenderPassCacheQuery, CacheKeyBytes) {
    RenderPassCacheQuery query;
    // Slot 2 alone is used: the size must follow the number of used slots, not the highest index.
    // That makes 12 + 12 + 1 = 25 bytes.
    query.SetColor(2, kColor, WGPULoadOp_Load, WGPUStoreOp_Store, false);
    query.SetSampleCount(1);
    // Masks and sample count, the one slot's three values, and the depth-stencil flag.
    EXPECT_EQ(KeyOf(query).size(), 4u * 3 + 4u * 3 + 1);
    query.SetDepthStencil(kDepthStencil, WGPULoadOp_Load, WGPUStoreOp_Store, WGPULoadOp_Load,
                          WGPUStoreOp_Store, true);
    // Adds the format and four operations, 20 bytes, and the read-only flag, 1 byte: 46 in all.
    EXPECT_EQ(KeyOf(query).size(), 4u * 3 + 4u * 3 + 1 + 4u * 5 + 1);
}

TEST_F(RenderPassCacheTest, EqualQueriesShareOnePass) {
    VkRenderPass first = Get(OneColor());
    RenderPassCacheQuery same = OneColor();
    // Slot 4 is not in the mask, so this is still the same query.
    same.colorFormats[4] = WGPUTextureFormat_R32Float;
    EXPECT_EQ(Get(same), first);
    EXPECT_NE(Get(OneColor(WGPULoadOp_Undefined)), first);
    // Three requests, two creations: the second was answered from the cache, while the undefined
    // load made a pass of its own.
    EXPECT_EQ(passes.size(), 2u);
}

// Slots 0 and 2 are used. The attachments are packed, so there are two, but the references run up
// to the highest used slot, so there are three: slot 0 refers to attachment 0, slot 1 to none and
// slot 2 to attachment 1.
TEST_F(RenderPassCacheTest, UnusedSlotsBelowTheHighestStayUnused) {
    RenderPassCacheQuery query;
    query.SetColor(0, kColor, WGPULoadOp_Clear, WGPUStoreOp_Store, false);
    query.SetColor(2, WGPUTextureFormat_R8Unorm, WGPULoadOp_Load, WGPUStoreOp_Discard, false);
    query.SetSampleCount(1);
    Get(query);
    ASSERT_EQ(passes.size(), 1u);
    const RecordedRenderPass& pass = passes[0];
    ASSERT_EQ(pass.attachments.size(), 2u);
    ASSERT_EQ(pass.colors.size(), 3u);
    EXPECT_EQ(pass.colors[0].attachment, 0u);
    EXPECT_EQ(pass.colors[1].attachment, VK_ATTACHMENT_UNUSED);
    EXPECT_EQ(pass.colors[2].attachment, 1u);
    EXPECT_TRUE(pass.resolves.empty());
    EXPECT_FALSE(pass.hasDepthStencil);
    EXPECT_EQ(pass.dependencyCount, 0u);

    EXPECT_EQ(pass.attachments[0].format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(pass.attachments[0].loadOp, VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(pass.attachments[0].storeOp, VK_ATTACHMENT_STORE_OP_STORE);
    EXPECT_EQ(pass.attachments[1].format, VK_FORMAT_R8_UNORM);
    EXPECT_EQ(pass.attachments[1].loadOp, VK_ATTACHMENT_LOAD_OP_LOAD);
    EXPECT_EQ(pass.attachments[1].storeOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    for (const VkAttachmentDescription& attachment : pass.attachments) {
        EXPECT_EQ(attachment.samples, VK_SAMPLE_COUNT_1_BIT);
        EXPECT_EQ(attachment.initialLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        EXPECT_EQ(attachment.finalLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    }
}

// Two colours take indices 0 and 1, the depth-stencil attachment 2, and the single resolve target
// 3. Slot 0 resolves nothing, yet needs an unused entry to keep slot 1's reference in its place.
TEST_F(RenderPassCacheTest, AttachmentsAreColorThenDepthStencilThenResolve) {
    RenderPassCacheQuery query;
    query.SetColor(0, kColor, WGPULoadOp_Clear, WGPUStoreOp_Store, false);
    query.SetColor(1, WGPUTextureFormat_BGRA8Unorm, WGPULoadOp_Clear, WGPUStoreOp_Discard, true);
    // The two aspects keep their own operations.
    query.SetDepthStencil(kDepthStencil, WGPULoadOp_Load, WGPUStoreOp_Discard, WGPULoadOp_Clear,
                          WGPUStoreOp_Store, false);
    query.SetSampleCount(4);
    Get(query);
    ASSERT_EQ(passes.size(), 1u);
    const RecordedRenderPass& pass = passes[0];
    ASSERT_EQ(pass.attachments.size(), 4u);
    ASSERT_EQ(pass.colors.size(), 2u);
    EXPECT_EQ(pass.colors[0].attachment, 0u);
    EXPECT_EQ(pass.colors[1].attachment, 1u);
    ASSERT_TRUE(pass.hasDepthStencil);
    EXPECT_EQ(pass.depthStencil.attachment, 2u);
    EXPECT_EQ(pass.depthStencil.layout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    ASSERT_EQ(pass.resolves.size(), 2u);
    EXPECT_EQ(pass.resolves[0].attachment, VK_ATTACHMENT_UNUSED);
    EXPECT_EQ(pass.resolves[1].attachment, 3u);

    EXPECT_EQ(pass.attachments[0].samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(pass.attachments[1].samples, VK_SAMPLE_COUNT_4_BIT);
    const VkAttachmentDescription& depth = pass.attachments[2];
    // Whichever depth-stencil format the adapter has for depth24plus-stencil8.
    EXPECT_EQ(depth.format, ToVkFormat(device, kDepthStencil));
    EXPECT_EQ(depth.samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(depth.loadOp, VK_ATTACHMENT_LOAD_OP_LOAD);
    EXPECT_EQ(depth.storeOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    EXPECT_EQ(depth.stencilLoadOp, VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(depth.stencilStoreOp, VK_ATTACHMENT_STORE_OP_STORE);
    const VkAttachmentDescription& resolve = pass.attachments[3];
    EXPECT_EQ(resolve.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(resolve.samples, VK_SAMPLE_COUNT_1_BIT);
    // The resolve overwrites the target, so its old contents need no load. Its result is stored
    // even though slot 1's own multisampled contents are discarded.
    EXPECT_EQ(resolve.loadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    EXPECT_EQ(resolve.storeOp, VK_ATTACHMENT_STORE_OP_STORE);
    EXPECT_EQ(resolve.initialLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
}

TEST_F(RenderPassCacheTest, ReadOnlyDepthStencilKeepsTheReadOnlyLayout) {
    RenderPassCacheQuery query;
    query.SetDepthStencil(kDepthStencil, WGPULoadOp_Load, WGPUStoreOp_Store, WGPULoadOp_Load,
                          WGPUStoreOp_Store, true);
    query.SetSampleCount(1);
    Get(query);
    ASSERT_EQ(passes.size(), 1u);
    const RecordedRenderPass& pass = passes[0];
    EXPECT_TRUE(pass.colors.empty());
    ASSERT_EQ(pass.attachments.size(), 1u);
    EXPECT_EQ(pass.depthStencil.layout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    EXPECT_EQ(pass.attachments[0].initialLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    EXPECT_EQ(pass.attachments[0].finalLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    // Lavapipe has Vulkan 1.3: the attachment, which nothing writes, is not stored.
    ASSERT_GE(device->GetDeviceInfo().properties.apiVersion, uint32_t{VK_API_VERSION_1_3});
    EXPECT_EQ(pass.attachments[0].loadOp, VK_ATTACHMENT_LOAD_OP_LOAD);
    // The query asked for a store of both aspects; the read-only flag overrides it, while the load
    // stays as asked.
    EXPECT_EQ(pass.attachments[0].storeOp, VK_ATTACHMENT_STORE_OP_NONE);
    EXPECT_EQ(pass.attachments[0].stencilStoreOp, VK_ATTACHMENT_STORE_OP_NONE);
}

TEST_F(RenderPassCacheTest, AFailedCreationIsNotKept) {
    auto& functions = const_cast<VulkanFunctions&>(device->GetFunctions());
    functions.CreateRenderPass = [](VkDevice, const VkRenderPassCreateInfo*,
                                    const VkAllocationCallbacks*,
                                    VkRenderPass*) { return VK_ERROR_OUT_OF_HOST_MEMORY; };
    auto failed = device->GetRenderPassCache()->GetRenderPass(OneColor());
    ASSERT_TRUE(failed.IsError());
    std::unique_ptr<ErrorData> error = failed.TakeError();
    EXPECT_NE(error->GetMessage().find("CreateRenderPass failed with"), std::string::npos)
        << error->GetMessage();
    std::vector<std::string> functions_passed;
    for (const auto& record : error->GetBacktrace()) {
        functions_passed.push_back(record.function);
    }
    // After the result check's own record.
    ASSERT_GE(functions_passed.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(functions_passed.end() - 2, functions_passed.end()),
              (std::vector<std::string>{"CreateRenderPassForQuery", "GetRenderPass"}));

    // A later request tries again.
    functions.CreateRenderPass = &RecordCreateRenderPass;
    Get(OneColor());
    // The one entry comes from the retry. Had the failure been cached, the recorder would not have
    // been reached.
    EXPECT_EQ(passes.size(), 1u);
}

// Pipelines build their compatible passes from worker threads while passes are recorded.
TEST_F(RenderPassCacheTest, ConcurrentRequestsMakeOnePassPerQuery) {
    std::vector<std::thread> threads;
    // Sized before the threads start: each one writes only its own element, so the vector never
    // reallocates and needs no lock.
    std::vector<VkRenderPass> results(8);
    for (size_t i = 0; i < results.size(); ++i) {
        // `i` is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            auto result = device->GetRenderPassCache()->GetRenderPass(
                OneColor(i % 2 == 0 ? WGPULoadOp_Clear : WGPULoadOp_Load));
            results[i] = result.IsSuccess() ? result.TakeValue() : VK_NULL_HANDLE;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Read after the joins, so no thread is still recording. Even indices ask for a clear and odd
    // ones for a load: eight requests, two distinct queries.
    EXPECT_EQ(passes.size(), 2u);
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_NE(results[i], VK_NULL_HANDLE);
        // Compares each handle with the first of its kind, for example result 5 with result 1.
        EXPECT_EQ(results[i], results[i % 2]);
    }
}

}  // namespace
}  // namespace vorn::native::vulkan
