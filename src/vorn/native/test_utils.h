// What the tests of the device core share.

#ifndef SRC_VORN_NATIVE_TEST_UTILS_H_
#define SRC_VORN_NATIVE_TEST_UTILS_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/test/deadline.h"
#include "vorn/native/vorn_native.h"
#include "webgpu/vorn_proc_table.h"
#include "webgpu/webgpu.h"

// What the tests of the device core share: the native procedures behind the C functions, null
// adapters and devices made through them, and recorders of their callbacks.

namespace vorn::native::testing_utils {

/// The C functions reach the native procedures from the first call on.
inline void InstallNativeProcs() {
    SetCProcedureTable(&GetNativeProcTable());
}

/// A backtrace shows source lines, which move as the code changes; a test compares the rest.
/// Every ":<digits>)" becomes ":N)".
inline std::string WithoutLineNumbers(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        if (text[i] != ':') {
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        if (end > i + 1 && end < text.size() && text[end] == ')') {
            result += 'N';
            i = end - 1;
        }
    }
    return result;
}

struct RecordedError {
    WGPUErrorType type;
    std::string message;
};

struct RecordedLoss {
    WGPUDeviceLostReason reason;
    std::string message;
};

/// Records the callbacks of one device; pass it as their user data.
struct CallbackRecorder {
    std::vector<RecordedError> uncaptured;
    std::vector<RecordedError> popped;
    std::vector<RecordedLoss> lost;
    std::vector<std::pair<WGPULoggingType, std::string>> logged;

    static void OnUncaptured(WGPUErrorType type, const char* message, void* userdata) {
        static_cast<CallbackRecorder*>(userdata)->uncaptured.push_back({type, message});
    }
    static void OnPopped(WGPUErrorType type, const char* message, void* userdata) {
        static_cast<CallbackRecorder*>(userdata)->popped.push_back({type, message});
    }
    static void OnLost(WGPUDeviceLostReason reason, const char* message, void* userdata) {
        static_cast<CallbackRecorder*>(userdata)->lost.push_back({reason, message});
    }
    static void OnLog(WGPULoggingType type, const char* message, void* userdata) {
        static_cast<CallbackRecorder*>(userdata)->logged.emplace_back(type, message);
    }
};

/// The first line of each recorded uncaptured error, which are taken out of the recorder.
inline std::vector<std::string> TakeFirstLines(std::vector<RecordedError>* errors) {
    std::vector<std::string> lines;
    for (const RecordedError& error : *errors) {
        lines.push_back(error.message.substr(0, error.message.find('\n')));
    }
    errors->clear();
    return lines;
}

/// Records the statuses the queue's work-done notification reports.
struct WorkDoneRecorder {
    std::vector<WGPUQueueWorkDoneStatus> statuses;

    static void OnDone(WGPUQueueWorkDoneStatus status, void* userdata) {
        static_cast<WorkDoneRecorder*>(userdata)->statuses.push_back(status);
    }
};

/// An instance descriptor that allows the unsafe APIs, which experimental features and some
/// validation rules need.
inline const WGPUInstanceDescriptor* UnsafeInstanceDescriptor() {
    static const char* const kToggles[] = {"allow_unsafe_apis"};
    static const WGPUVornTogglesDescriptor kTogglesDescriptor = {
        {nullptr, WGPUSType_VornTogglesDescriptor}, 1, kToggles, 0, nullptr};
    static const WGPUInstanceDescriptor kDescriptor = {&kTogglesDescriptor.chain, {}};
    return &kDescriptor;
}

/// A toggles descriptor that enables `enabled` and disables `disabled`. It points into both
/// vectors, which must outlive it: the overloads that take a temporary are deleted, since the
/// descriptor would point into a vector gone at the end of the statement.
inline WGPUVornTogglesDescriptor TogglesDescriptor(const std::vector<const char*>& enabled,
                                                   const std::vector<const char*>& disabled) {
    WGPUVornTogglesDescriptor descriptor = {};
    descriptor.chain.sType = WGPUSType_VornTogglesDescriptor;
    descriptor.enabledToggleCount = enabled.size();
    descriptor.enabledToggles = enabled.data();
    descriptor.disabledToggleCount = disabled.size();
    descriptor.disabledToggles = disabled.data();
    return descriptor;
}
WGPUVornTogglesDescriptor TogglesDescriptor(std::vector<const char*>&&,
                                            const std::vector<const char*>&) = delete;
WGPUVornTogglesDescriptor TogglesDescriptor(const std::vector<const char*>&,
                                            std::vector<const char*>&&) = delete;
WGPUVornTogglesDescriptor TogglesDescriptor(std::vector<const char*>&&,
                                            std::vector<const char*>&&) = delete;

/// A toggles descriptor that enables `enabled`, which must outlive it, and disables nothing.
inline WGPUVornTogglesDescriptor TogglesDescriptor(const std::vector<const char*>& enabled) {
    static const std::vector<const char*> kNone;
    return TogglesDescriptor(enabled, kNone);
}
WGPUVornTogglesDescriptor TogglesDescriptor(std::vector<const char*>&&) = delete;

/// A device descriptor that asks for the features.
inline WGPUDeviceDescriptor DeviceWithFeatures(const std::vector<WGPUFeatureName>& features) {
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredFeatureCount = features.size();
    descriptor.requiredFeatures = features.data();
    return descriptor;
}

inline WGPUInstance CreateTestInstance(const WGPUInstanceDescriptor* descriptor = nullptr) {
    InstallNativeProcs();
    return wgpuCreateInstance(descriptor);
}

/// The first adapter of a request, or null.
inline WGPUAdapter RequestAdapter(WGPUInstance instance,
                                  const WGPURequestAdapterOptions* options = nullptr) {
    struct Answer {
        WGPURequestAdapterStatus status;
        WGPUAdapter adapter = nullptr;
    } answer = {WGPURequestAdapterStatus_Unknown};
    wgpuInstanceRequestAdapter(
        instance, options,
        [](WGPURequestAdapterStatus status, WGPUAdapter adapter, const char*, void* userdata) {
            auto* into = static_cast<Answer*>(userdata);
            into->status = status;
            into->adapter = adapter;
        },
        &answer);
    return answer.adapter;
}

/// A shader module of the WGSL text on the device.
inline WGPUShaderModule CreateShaderModule(WGPUDevice device, const char* wgsl_code) {
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = wgsl_code;
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &wgsl.chain;
    return wgpuDeviceCreateShaderModule(device, &descriptor);
}

/// A shader module of the SPIR-V words on the device.
inline WGPUShaderModule CreateSpirvShaderModule(WGPUDevice device,
                                                const std::vector<uint32_t>& words) {
    WGPUShaderModuleSPIRVDescriptor spirv = {};
    spirv.chain.sType = WGPUSType_ShaderModuleSPIRVDescriptor;
    spirv.codeSize = static_cast<uint32_t>(words.size());
    spirv.code = words.data();
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &spirv.chain;
    return wgpuDeviceCreateShaderModule(device, &descriptor);
}

/// The bytes of a map-read buffer, read through a mapping that ticks of the device complete; empty
/// (and a test failure) when the mapping does not succeed. A GPU (lavapipe's too) may take a
/// while, so the device is ticked until the mapping ends, for up to a minute.
inline std::vector<uint8_t> ReadBackBuffer(WGPUDevice device, WGPUBuffer buffer, uint64_t size) {
    struct Answer {
        bool done = false;
        WGPUBufferMapAsyncStatus status = WGPUBufferMapAsyncStatus_Unknown;
    } answer;
    wgpuBufferMapAsync(
        buffer, WGPUMapMode_Read, 0, size,
        [](WGPUBufferMapAsyncStatus status, void* userdata) {
            *static_cast<Answer*>(userdata) = {true, status};
        },
        &answer);
    const kest::test::Deadline deadline(std::chrono::seconds(60));
    while (!answer.done && !deadline.Passed()) {
        wgpuDeviceTick(device);
    }
    EXPECT_TRUE(answer.done) << "the mapping of the read-back buffer did not end: "
                             << deadline.Describe();
    EXPECT_EQ(answer.status, WGPUBufferMapAsyncStatus_Success);
    if (answer.status != WGPUBufferMapAsyncStatus_Success) {
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, size));
    std::vector<uint8_t> contents(bytes, bytes + size);
    wgpuBufferUnmap(buffer);
    return contents;
}

/// The first `row_size` bytes of each of `row_count` rows that start `row_pitch` bytes apart in
/// `rows`, one after another; empty when `rows` is too short to hold them.
inline std::vector<uint8_t> TightlyPacked(const std::vector<uint8_t>& rows,
                                          uint64_t row_pitch,
                                          uint64_t row_size,
                                          uint64_t row_count) {
    if (row_count == 0 || rows.size() < row_pitch * (row_count - 1) + row_size) {
        return {};
    }
    std::vector<uint8_t> packed;
    packed.reserve(row_size * row_count);
    for (uint64_t row = 0; row < row_count; ++row) {
        const uint8_t* start = rows.data() + row * row_pitch;
        packed.insert(packed.end(), start, start + row_size);
    }
    return packed;
}

/// The bytes of `count` texels of the value `texel`.
inline std::vector<uint8_t> RepeatedTexel(const std::vector<uint8_t>& texel, size_t count) {
    std::vector<uint8_t> texels;
    texels.reserve(texel.size() * count);
    for (size_t index = 0; index < count; ++index) {
        texels.insert(texels.end(), texel.begin(), texel.end());
    }
    return texels;
}

inline WGPUAdapter RequestNullAdapter(WGPUInstance instance) {
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_Null;
    return RequestAdapter(instance, &options);
}

/// An instance, its null adapter and a device with callbacks that record into `recorder`.
class NullDevice {
  public:
    explicit NullDevice(const WGPUDeviceDescriptor* descriptor = nullptr,
                        const WGPUInstanceDescriptor* instance_descriptor = nullptr) {
        instance = CreateTestInstance(instance_descriptor);
        adapter = RequestNullAdapter(instance);
        WGPUDeviceDescriptor defaults = {};
        WGPUDeviceDescriptor with_callback = descriptor != nullptr ? *descriptor : defaults;
        if (with_callback.deviceLostCallback == nullptr) {
            with_callback.deviceLostCallback = &CallbackRecorder::OnLost;
            with_callback.deviceLostUserdata = &recorder;
        }
        device = wgpuAdapterCreateDevice(adapter, &with_callback);
        if (device != nullptr) {
            wgpuDeviceSetUncapturedErrorCallback(device, &CallbackRecorder::OnUncaptured,
                                                 &recorder);
            wgpuDeviceSetLoggingCallback(device, &CallbackRecorder::OnLog, &recorder);
        }
    }
    ~NullDevice() {
        if (device != nullptr) {
            wgpuDeviceRelease(device);
        }
        if (adapter != nullptr) {
            wgpuAdapterRelease(adapter);
        }
        if (instance != nullptr) {
            wgpuInstanceRelease(instance);
        }
    }
    NullDevice(const NullDevice&) = delete;
    NullDevice& operator=(const NullDevice&) = delete;

    /// Runs the callbacks queued so far.
    void Flush() { wgpuDeviceTick(device); }

    /// The uncaptured errors reported since the last call, their whole texts.
    std::vector<std::string> TakeErrors() {
        Flush();
        std::vector<std::string> messages;
        for (const RecordedError& error : recorder.uncaptured) {
            messages.push_back(error.message);
        }
        recorder.uncaptured.clear();
        return messages;
    }

    /// The first line of the one error reported since the last call; "" when there was none.
    /// More than one error fails the test.
    std::string TakeError() {
        std::vector<std::string> messages = TakeErrors();
        if (messages.empty()) {
            return "";
        }
        EXPECT_EQ(messages.size(), 1u) << messages[1];
        return messages[0].substr(0, messages[0].find('\n'));
    }

    CallbackRecorder recorder;
    WGPUInstance instance = nullptr;
    WGPUAdapter adapter = nullptr;
    WGPUDevice device = nullptr;
};

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_TEST_UTILS_H_
