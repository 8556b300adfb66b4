// What the Vulkan backend's tests share: a validated instance, its lavapipe adapter and device.

#ifndef SRC_VORN_NATIVE_VULKAN_VULKAN_TEST_UTILS_H_
#define SRC_VORN_NATIVE_VULKAN_VULKAN_TEST_UTILS_H_

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/test/deadline.h"
#include "kest/utils/test/thread_activity.h"
#include "vorn/native/adapter.h"
#include "vorn/native/device.h"
#include "vorn/native/queue.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/vorn_native.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/physical_device_vk.h"
#include "vorn/native/vulkan/vulkan_instance.h"

// Every test runs the backend on Mesa's CPU driver with the Khronos validation layer on, its
// synchronisation validation included; a messenger of the test's own records every validation
// message of warning or error severity, and any such message fails the test.

namespace vorn::native::vulkan::testing {

/// Ticks `device` until `done` is set or `limit` (a minute), scaled for the build, has passed:
/// lavapipe runs the work on the machine's own CPUs, which other work on a loaded machine slows
/// down. Whether `done` was set; when it was not, the test fails with how long was waited and what
/// the device's work waited on: its serials, the tasks and fences, when the completed serial last
/// rose, and what the process's threads ran in the last 10 s.
inline bool TickUntil(WGPUDevice device,
                      const bool& done,
                      std::chrono::seconds limit = std::chrono::seconds(60),
                      kest::test::Deadline::StallSource stalls = &kest::test::MachineStalls::Now) {
    using Clock = std::chrono::steady_clock;
    const kest::test::Deadline deadline(limit, kest::test::Deadline::Clock::duration::zero(),
                                        stalls);
    kest::test::ThreadActivity activity(std::chrono::seconds(10));
    QueueBase* queue = reinterpret_cast<DeviceBase*>(device)->GetQueue();
    ExecutionSerial completed = queue->GetCompletedSerial();
    const ExecutionSerial first_completed = completed;
    Clock::time_point completed_rose = Clock::time_point::min();
    uint64_t ticks = 0;
    while (!done && !deadline.Passed()) {
        wgpuDeviceTick(device);
        ++ticks;
        if (queue->GetCompletedSerial() != completed) {
            completed = queue->GetCompletedSerial();
            completed_rose = Clock::now();
        }
        activity.Sample();
    }
    if (done) {
        return true;
    }
    std::string progress;
    if (completed_rose == Clock::time_point::min()) {
        progress = "no: the completed serial stayed at " + std::to_string(first_completed) +
                   " all through the wait";
    } else {
        const double ago = std::chrono::duration<double>(Clock::now() - completed_rose).count();
        char text[96];
        std::snprintf(text, sizeof(text), "%s: the completed serial last rose %.1f s ago, to %llu",
                      ago <= 10 ? "yes" : "no", ago, static_cast<unsigned long long>(completed));
        progress = text;
    }
    ADD_FAILURE()
        << "the device's work did not complete: " << deadline.Describe() << " in " << ticks
        << " ticks; "
        << static_cast<Device*>(reinterpret_cast<DeviceBase*>(device))->DescribeWorkForTesting()
        << "; the device's work progressed in the last 10 s: " << progress << "; "
        << activity.Describe();
    return false;
}

/// Maps the first `size` bytes of `buffer` for reading and ticks `device` until the request's
/// callback runs, within TickUntil's limit; whether it reported success. A callback with another
/// status (the device was lost, say) ends the wait at once, and the test fails with it and with
/// the device's loss, if any.
inline bool MapForReading(WGPUDevice device, WGPUBuffer buffer, size_t size) {
    struct Outcome {
        bool called = false;
        WGPUBufferMapAsyncStatus status = WGPUBufferMapAsyncStatus_Unknown;
    } outcome;
    wgpuBufferMapAsync(
        buffer, WGPUMapMode_Read, 0, size,
        [](WGPUBufferMapAsyncStatus status, void* userdata) {
            auto* outcome = static_cast<Outcome*>(userdata);
            outcome->called = true;
            outcome->status = status;
        },
        &outcome);
    if (!TickUntil(device, outcome.called)) {
        return false;
    }
    EXPECT_EQ(outcome.status, WGPUBufferMapAsyncStatus_Success)
        << "the map request ended without the mapping"
        << (reinterpret_cast<DeviceBase*>(device)->IsLost() ? ": the device is lost" : "");
    return outcome.status == WGPUBufferMapAsyncStatus_Success;
}

/// Records the validation layer's warnings and errors about one `VkInstance`.
class ValidationMessageRecorder {
  public:
    ValidationMessageRecorder(const VulkanInstance& vulkan_instance) : instance_(vulkan_instance) {
        const VulkanFunctions& fn = instance_.GetFunctions();
        if (fn.CreateDebugUtilsMessengerEXT == nullptr) {
            return;
        }
        VkDebugUtilsMessengerCreateInfoEXT info = {};
        info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                               VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
        info.pfnUserCallback = &ValidationMessageRecorder::OnMessage;
        info.pUserData = this;
        (void)fn.CreateDebugUtilsMessengerEXT(instance_.GetVkInstance(), &info, nullptr,
                                              &messenger_);
    }
    ~ValidationMessageRecorder() {
        if (messenger_ != VK_NULL_HANDLE) {
            instance_.GetFunctions().DestroyDebugUtilsMessengerEXT(instance_.GetVkInstance(),
                                                                   messenger_, nullptr);
        }
    }
    ValidationMessageRecorder(const ValidationMessageRecorder&) = delete;
    ValidationMessageRecorder& operator=(const ValidationMessageRecorder&) = delete;

    /// Takes the messages recorded so far.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(messages_);
    }

  private:
    static VkBool32 VKAPI_PTR OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                        VkDebugUtilsMessageTypeFlagsEXT types,
                                        const VkDebugUtilsMessengerCallbackDataEXT* data,
                                        void* user_data) {
        // What the library drops as noise is no failure of a test either.
        if (IsSuppressedMessage(data->pMessageIdName, data->pMessage)) {
            return VK_FALSE;
        }
        auto* recorder = static_cast<ValidationMessageRecorder*>(user_data);
        std::lock_guard<std::mutex> lock(recorder->mutex_);
        recorder->messages_.push_back(
            std::string(data->pMessageIdName != nullptr ? data->pMessageIdName : "") + ": " +
            (data->pMessage != nullptr ? data->pMessage : ""));
        return VK_FALSE;
    }

    const VulkanInstance& instance_;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

/// An instance with full backend validation and its Vulkan adapter: lavapipe on this machine.
class VulkanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_utils::InstallNativeProcs();
        instance_ = std::make_unique<native::Instance>(InstanceDescriptor());
        instance_->EnableFullBackendValidation(BackendValidation());
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_Vulkan;
        std::vector<Adapter> adapters = instance_->EnumerateAdapters(&options);
        ASSERT_FALSE(adapters.empty()) << "no Vulkan adapter: is lavapipe installed?";
        adapter_ = adapters[0];
        physical_device_ = static_cast<PhysicalDevice*>(GetAdapterBase()->GetPhysicalDevice());
        recorder_ =
            std::make_unique<ValidationMessageRecorder>(physical_device_->GetVulkanInstance());
    }

    void TearDown() override {
        if (device_ != nullptr) {
            wgpuDeviceRelease(device_);
            device_ = nullptr;
        }
        if (recorder_ != nullptr) {
            std::vector<std::string> messages = recorder_->Take();
            for (const std::string& message : messages) {
                ADD_FAILURE() << "validation message: " << message;
            }
        }
        recorder_ = nullptr;
        adapter_ = Adapter();
        instance_ = nullptr;
    }

    /// What the instance is created with; tests of experimental features allow unsafe APIs.
    virtual const WGPUInstanceDescriptor* InstanceDescriptor() const { return nullptr; }
    /// Whether the instance has the library's validation, which every test has but those of an
    /// instance without it.
    virtual bool BackendValidation() const { return true; }

    AdapterBase* GetAdapterBase() const {
        return reinterpret_cast<AdapterBase*>(adapter_.GetHandle());
    }

    /// A device with callbacks that record into `callbacks_`.
    Device* CreateDevice(const WGPUDeviceDescriptor* descriptor = nullptr) {
        WGPUDeviceDescriptor with_callbacks =
            descriptor != nullptr ? *descriptor : WGPUDeviceDescriptor{};
        with_callbacks.deviceLostCallback = &testing_utils::CallbackRecorder::OnLost;
        with_callbacks.deviceLostUserdata = &callbacks_;
        device_ = adapter_.CreateDevice(&with_callbacks);
        if (device_ == nullptr) {
            return nullptr;
        }
        wgpuDeviceSetUncapturedErrorCallback(
            device_, &testing_utils::CallbackRecorder::OnUncaptured, &callbacks_);
        return static_cast<Device*>(reinterpret_cast<DeviceBase*>(device_));
    }

    /// Replaces the device, if there is one, by one whose SPIR-V writer takes the IR road (the
    /// "use_kest_ir" toggle) when `use_ir` and the syntax-tree road otherwise; null when none is
    /// made. The replaced device's loss, as destroyed, is not kept in `callbacks_`.
    Device* RecreateDeviceOnRoad(bool use_ir) {
        if (device_ != nullptr) {
            wgpuDeviceRelease(device_);
            device_ = nullptr;
        }
        const std::vector<const char*> toggle = {"use_kest_ir"};
        const std::vector<const char*> none;
        WGPUVornTogglesDescriptor toggles = use_ir ? testing_utils::TogglesDescriptor(toggle, none)
                                                   : testing_utils::TogglesDescriptor(none, toggle);
        WGPUDeviceDescriptor descriptor = {};
        descriptor.nextInChain = &toggles.chain;
        Device* device = CreateDevice(&descriptor);
        callbacks_.lost.clear();
        return device;
    }

    std::unique_ptr<native::Instance> instance_;
    Adapter adapter_;
    PhysicalDevice* physical_device_ = nullptr;
    std::unique_ptr<ValidationMessageRecorder> recorder_;
    testing_utils::CallbackRecorder callbacks_;
    WGPUDevice device_ = nullptr;
};

}  // namespace vorn::native::vulkan::testing

#endif  // SRC_VORN_NATIVE_VULKAN_VULKAN_TEST_UTILS_H_
