// Tests of the Vulkan instance's debug messenger: suppression, logging and routing to devices.

#include "vorn/native/vulkan/vulkan_instance.h"

#include <string>

#include "gtest/gtest.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

class MessengerTest : public testing::VulkanTest {
  protected:
    // Sends a message through every messenger of the instance, naming one object. General
    // messages are not the validation layer's, so the test's own recorder ignores them.
    void Submit(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                const char* id,
                const char* text,
                const char* object_name = nullptr) {
        const VulkanInstance& vulkan_instance = physical_device_->GetVulkanInstance();
        VkDebugUtilsObjectNameInfoEXT object = {};
        object.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
        object.objectType = VK_OBJECT_TYPE_UNKNOWN;
        object.objectHandle = 1;
        object.pObjectName = object_name;
        VkDebugUtilsMessengerCallbackDataEXT data = {};
        data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
        data.pMessageIdName = id;
        data.pMessage = text;
        data.objectCount = 1;
        data.pObjects = &object;
        vulkan_instance.GetFunctions().SubmitDebugUtilsMessageEXT(
            vulkan_instance.GetVkInstance(), severity, VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT,
            &data);
    }

    std::string Logged(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                       const char* id,
                       const char* text,
                       const char* object_name = nullptr) {
        ::testing::internal::CaptureStderr();
        Submit(severity, id, text, object_name);
        return ::testing::internal::GetCapturedStderr();
    }
};

constexpr auto kError = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
constexpr auto kWarning = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;

TEST_F(MessengerTest, KnownNoiseIsDropped) {
    for (const SuppressedMessage& suppressed : kSuppressedMessages) {
        SCOPED_TRACE(suppressed.messageId);
        std::string id = std::string("prefix-") + suppressed.messageId + "-suffix";
        std::string text = std::string("Hazard: ") + suppressed.messageText + " and more";
        EXPECT_EQ(Logged(kError, id.c_str(), text.c_str()), "");
        EXPECT_EQ(Logged(kWarning, id.c_str(), text.c_str()), "");
    }
    // Both texts must match: the same id with another text is no noise.
    EXPECT_EQ(Logged(kWarning, "SYNC-HAZARD-WRITE-AFTER-WRITE", "something else"),
              "Warning: SYNC-HAZARD-WRITE-AFTER-WRITE: something else\n");
}

TEST_F(MessengerTest, ASuccessMessageIsDroppedOnlyWithAnId) {
    EXPECT_EQ(Logged(kWarning, "Some-Id", "VK_SUCCESS"), "");
    EXPECT_EQ(Logged(kWarning, nullptr, "VK_SUCCESS"), "Warning: (no message id): VK_SUCCESS\n");
    EXPECT_EQ(Logged(kWarning, "Some-Id", "VK_SUCCESS and more"),
              "Warning: Some-Id: VK_SUCCESS and more\n");
}

TEST_F(MessengerTest, UnroutedErrorsAreLoggedAsErrorsAndWarningsAsWarnings) {
    EXPECT_EQ(Logged(kError, "VUID-Test", "bad thing", "VornDbg=999999;Vorn_Buffer"),
              "Error: VUID-Test: bad thing\n");
    EXPECT_EQ(Logged(kError, "VUID-Test", "bad thing", "not a device name"),
              "Error: VUID-Test: bad thing\n");
    EXPECT_EQ(Logged(kWarning, "VUID-Test", "odd thing"), "Warning: VUID-Test: odd thing\n");
}

TEST_F(MessengerTest, AnErrorNamingADeviceObjectLosesThatDeviceAtItsNextTick) {
    Device* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    std::string name = device->GetDebugPrefix() + ";Vorn_Buffer_label";
    // A warning is only logged, never routed.
    EXPECT_EQ(Logged(kWarning, "VUID-Test", "odd thing", name.c_str()),
              "Warning: VUID-Test: odd thing\n");
    EXPECT_EQ(Logged(kError, "VUID-Test", "first", name.c_str()), "");
    EXPECT_EQ(Logged(kError, "VUID-Test", "second", name.c_str()), "");
    EXPECT_TRUE(callbacks_.lost.empty());

    // The device ticks while it has work to finish.
    device->GetPendingRecordingContext();
    wgpuDeviceTick(device_);
    ASSERT_EQ(callbacks_.lost.size(), 1u);
    const std::string& message = callbacks_.lost[0].message;
    EXPECT_NE(message.find("The Vulkan validation layer reported uncaught errors."),
              std::string::npos)
        << message;
    // The newest message comes first.
    size_t second = message.find("second");
    size_t first = message.find("first");
    ASSERT_NE(second, std::string::npos) << message;
    ASSERT_NE(first, std::string::npos) << message;
    EXPECT_LT(second, first);
}

// On a machine stalled on memory the layer's bookkeeping thread falls behind the ten seconds
// that the layer's own waits for it allow, and the layer reports each such wait, naming the
// fence, semaphore or queue of a device. Routed as the device's error, the report lost the
// device at its next tick: a map request then ended with the device lost, and a test that
// waited for its success ticked out its whole minute ("the device's work did not complete",
// the stall seen on a loaded CI run). The reports are noise, neither logged nor routed: the
// device lives on and the map request completes.
TEST_F(MessengerTest, TheLayersReportsOfItsOwnTimeoutsLoseNoDevice) {
    Device* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    const std::string name = device->GetDebugPrefix() + ";Vorn_Buffer_label";
    const struct {
        const char* id;
        const char* text;
    } reports[] = {
        {"UNASSIGNED-VkFence-state-timeout",
         "Validation Error: [ UNASSIGNED-VkFence-state-timeout ] Object 0: handle = "
         "0x2210000000221, type = VK_OBJECT_TYPE_FENCE; | MessageID = 0xcf5eead0 | Timeout "
         "waiting for fence state to update. This is most likley a validation bug."},
        {"UNASSIGNED-VkSemaphore-state-timeout",
         "Timeout waiting for timeline semaphore state to update. This is most likely a "
         "validation bug. completed_.payload=3 wait_payload=4"},
        {"UNASSIGNED-VkQueue-state-timeout",
         "Timeout waiting for queue state to update. This is most likely a validation bug. "
         "seq=7 until=8"},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.id);
        EXPECT_EQ(Logged(kError, report.id, report.text, name.c_str()), "");
    }
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    descriptor.size = 4;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(device_, &descriptor);
    EXPECT_TRUE(testing::MapForReading(device_, buffer, 4));
    EXPECT_TRUE(callbacks_.lost.empty());
    wgpuBufferRelease(buffer);
}

// An instance without the library's validation, as a C program's is when the loader adds the
// layer from VK_INSTANCE_LAYERS: nothing would report what a device collected.
class MessengerWithoutBackendValidationTest : public MessengerTest {
  protected:
    bool BackendValidation() const override { return false; }
};

TEST_F(MessengerWithoutBackendValidationTest, AnErrorNamingADeviceObjectIsLogged) {
    Device* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    std::string name = device->GetDebugPrefix() + ";Vorn_Buffer_label";
    EXPECT_EQ(Logged(kError, "VUID-Test", "bad thing", name.c_str()),
              "Error: VUID-Test: bad thing\n");
    device->GetPendingRecordingContext();
    wgpuDeviceTick(device_);
    EXPECT_TRUE(callbacks_.lost.empty());
}

TEST_F(MessengerTest, AValidationErrorOfTheLayerReachesTheDeviceThatCausedIt) {
    Device* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    const VulkanFunctions& fn = device->GetFunctions();
    // A buffer of size 0 is invalid; the layer's report names the device, whose name carries
    // its prefix.
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 0;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    ::testing::internal::CaptureStderr();
    (void)fn.CreateBuffer(device->GetVkDevice(), &info, nullptr, &buffer);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the message was routed";
    if (buffer != VK_NULL_HANDLE) {
        fn.DestroyBuffer(device->GetVkDevice(), buffer, nullptr);
    }
    std::vector<std::string> recorded = recorder_->Take();
    ASSERT_FALSE(recorded.empty());

    device->GetPendingRecordingContext();
    wgpuDeviceTick(device_);
    ASSERT_EQ(callbacks_.lost.size(), 1u);
    EXPECT_NE(callbacks_.lost[0].message.find("VUID-VkBufferCreateInfo-size"), std::string::npos)
        << callbacks_.lost[0].message;
}

}  // namespace
}  // namespace vorn::native::vulkan
