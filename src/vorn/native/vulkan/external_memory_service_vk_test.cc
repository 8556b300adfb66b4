// Tests of the external memory and semaphore services on this platform, where no handle type has
// an implementation.

#include "vorn/native/vulkan/external_memory_service_vk.h"

#include "gtest/gtest.h"
#include "vorn/native/vulkan/external_semaphore_service_vk.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

using ExternalServicesTest = testing::VulkanTest;

// Gives the last part of the memory test a descriptor to pass in. The base class takes the handle
// type in its constructor, so this wrapper fixes it as OpaqueFD and leaves the rest as the base
// sets it.
struct OpaqueFdDescriptor : ExternalImageDescriptor {
    OpaqueFdDescriptor() : ExternalImageDescriptor(ExternalImageType::OpaqueFD) {}
};

// The two static checks are asserted on their own as well as through the adapter, because
// `PhysicalDevice::SupportsExternalImages` joins them with `&&`: one answering true by mistake
// would stay hidden behind the other.
TEST_F(ExternalServicesTest, TheAdapterOffersNoExternalImages) {
    const VulkanDeviceInfo& info = physical_device_->GetDeviceInfo();
    EXPECT_FALSE(ExternalMemoryService::CheckSupport(info));
    EXPECT_FALSE(ExternalSemaphoreService::CheckSupport(
        info, physical_device_->GetVkPhysicalDevice(),
        physical_device_->GetVulkanInstance().GetFunctions()));
    EXPECT_FALSE(adapter_.SupportsExternalImages());
}

// Every type answers unsupported, and the operations that a caller should never reach without
// asking first fail cleanly instead of reaching a missing implementation.
TEST(ExternalMemoryService, EveryTypeIsUnsupported) {
    ExternalMemoryService service;
    for (size_t index = 0; index < ExternalMemoryService::kImageTypeCount + 1; ++index) {
        // The assertions are the same for each type, so a failure message needs the index to tell
        // which type caused it.
        SCOPED_TRACE(index);
        auto type = static_cast<ExternalImageType>(index);
        EXPECT_FALSE(service.SupportsImportMemory(type, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D,
                                                  VK_IMAGE_TILING_OPTIMAL,
                                                  VK_IMAGE_USAGE_SAMPLED_BIT, 0));
        // This query has no way to report an error, so an unsupported type still yields a queue
        // family index.
        EXPECT_EQ(service.GetQueueFamilyIndex(type), VK_QUEUE_FAMILY_EXTERNAL);
        EXPECT_TRUE(service.ImportMemory(type, 3, MemoryImportParams{}, VK_NULL_HANDLE).IsError());
    }

    OpaqueFdDescriptor descriptor;
    // Starts as true so that the check after the call shows that the call itself wrote false.
    bool supports_disjoint = true;
    EXPECT_FALSE(service.SupportsCreateImage(&descriptor, VK_FORMAT_R8G8B8A8_UNORM,
                                             VK_IMAGE_USAGE_SAMPLED_BIT, &supports_disjoint));
    EXPECT_FALSE(supports_disjoint);
    EXPECT_TRUE(service.GetMemoryImportParams(&descriptor, VK_NULL_HANDLE).IsError());
    VkImageCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    EXPECT_TRUE(service.CreateImage(&descriptor, create_info).IsError());
}

TEST(ExternalSemaphoreService, NothingIsSupported) {
    ExternalSemaphoreService service;
    EXPECT_FALSE(service.Supported());
    EXPECT_TRUE(service.ImportSemaphore(3).IsError());
    EXPECT_TRUE(service.CreateExportableSemaphore().IsError());
    EXPECT_TRUE(service.ExportSemaphore(VK_NULL_HANDLE).IsError());
    // The return type carries no error, so refusal shows as the null handle, -1.
    EXPECT_EQ(service.DuplicateHandle(3), kNullExternalSemaphoreHandle);
    // The test opened no descriptor 3 and so must not have it closed; the empty body of
    // `CloseHandle` leaves it alone.
    service.CloseHandle(3);
}

}  // namespace
}  // namespace vorn::native::vulkan
