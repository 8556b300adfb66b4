// Tests of devices through the C functions: creation, scopes, callbacks, loss and destruction.

#include "vorn/native/device.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/cache_key.h"
#include "vorn/native/instance.h"
#include "vorn/native/object_base.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;
using testing_utils::RecordedError;
using testing_utils::WithoutLineNumbers;

DeviceBase* Base(WGPUDevice device) {
    // The C handle is the object's own address, so the cast takes no reference and the result must
    // not be used after the handle is released.
    return reinterpret_cast<DeviceBase*>(device);
}

WGPUBufferDescriptor BufferDescriptor(WGPUBufferUsageFlags usage, uint64_t size) {
    // Zeroing leaves the label and the chain null, so a test sets just the fields it is about.
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = usage;
    descriptor.size = size;
    return descriptor;
}

// A validation error the device's own creation reports: an invalid usage bit.
void CreateInvalidBuffer(WGPUDevice device) {
    // 0x10000 is 65536, the number that appears in the message expected by the uncaptured error
    // test.
    WGPUBufferDescriptor descriptor = BufferDescriptor(0x10000, 4);
    // A failed creation still returns a handle, which has to be released like any other.
    wgpuBufferRelease(wgpuDeviceCreateBuffer(device, &descriptor));
}

TEST(Device, ANewDeviceIsAliveWithTheDefaultLimitsAndAQueue) {
    NullDevice null;
    ASSERT_NE(null.device, nullptr);
    EXPECT_EQ(Base(null.device)->GetState(), DeviceBase::State::Alive);
    WGPUSupportedLimits limits = {};
    ASSERT_TRUE(wgpuDeviceGetLimits(null.device, &limits));
    EXPECT_EQ(limits.limits.maxTextureDimension2D, 8192u);
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    EXPECT_NE(queue, nullptr);
    wgpuQueueRelease(queue);
    // Both getters add a reference, hence the releases. The adapter handle equals the one the
    // device was created from because the same object is returned, not a wrapper.
    WGPUAdapter adapter = wgpuDeviceGetAdapter(null.device);
    EXPECT_EQ(adapter, null.adapter);
    wgpuAdapterRelease(adapter);
    EXPECT_EQ(reinterpret_cast<InstanceBase*>(null.instance)->GetDeviceCountForTesting(), 1u);
}

TEST(Device, AnEmptyLabelIsNoLabel) {
    WGPUDeviceDescriptor descriptor = {};
    descriptor.label = "";
    NullDevice unnamed(&descriptor);
    EXPECT_EQ(Base(unnamed.device)->GetLabel(), "");
    descriptor.label = "gpu";
    NullDevice named(&descriptor);
    EXPECT_EQ(Base(named.device)->GetLabel(), "gpu");
    // The setter replaces the stored text at once, so no flush is needed before reading it.
    wgpuDeviceSetLabel(named.device, "renamed");
    EXPECT_EQ(Base(named.device)->GetLabel(), "renamed");
}

// Builds a device from the given options and returns its cache key. A null isolation key leaves
// the cache descriptor out of the chain altogether, while a null toggle leaves a toggles
// descriptor with a count of zero.
std::vector<uint8_t> CacheKeyOf(const char* isolation_key, const char* toggle = nullptr) {
    WGPUVornCacheDeviceDescriptor cache = {};
    cache.chain.sType = WGPUSType_VornCacheDeviceDescriptor;
    cache.isolationKey = isolation_key;
    WGPUVornTogglesDescriptor toggles = {};
    toggles.chain.sType = WGPUSType_VornTogglesDescriptor;
    toggles.enabledToggleCount = toggle != nullptr ? 1 : 0;
    // The address of the parameter serves as an array of one name; with a count of 0 it holds no
    // name to read.
    toggles.enabledToggles = &toggle;
    toggles.chain.next = isolation_key != nullptr ? &cache.chain : nullptr;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.nextInChain = &toggles.chain;
    NullDevice null(&descriptor);
    const CacheKey& key = Base(null.device)->GetCacheKey();
    // The bytes are copied because the key is a reference into a device that is local to this
    // call.
    return std::vector<uint8_t>(key.begin(), key.end());
}

TEST(Device, TheCacheKeyStartsWithTheVersionAndEndsWithTheIsolationKey) {
    std::vector<uint8_t> key = CacheKeyOf("abc");
    // The version takes 48 bytes, 8 for its length and 40 for its characters, and the tail below
    // takes 12. More than 59 bytes means that both fit without overlapping.
    ASSERT_GT(key.size(), 48u + 11u);
    // The version: a 40-character text.
    EXPECT_EQ(key[0], 40u);
    // The length is stored in eight bytes with the lowest first, so 40 is followed by seven zeros.
    EXPECT_EQ(std::vector<uint8_t>(key.begin() + 1, key.begin() + 8), std::vector<uint8_t>(7, 0));
    // Last: the present cache descriptor and its isolation key as a text.
    std::vector<uint8_t> tail = {1, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'};
    // The 12 bytes are one presence mark, the length 3 in eight bytes, and the three characters.
    EXPECT_EQ(std::vector<uint8_t>(key.end() - 12, key.end()), tail);
    // Without a cache descriptor the key is the same but for an empty isolation key.
    std::vector<uint8_t> without = CacheKeyOf(nullptr);
    // Just the three letters are gone; the presence mark and the eight length bytes remain.
    ASSERT_EQ(without.size(), key.size() - 3);
    // Nine bytes are left out at the end, the mark and the length, as the length differs.
    // Everything before them must match byte for byte.
    EXPECT_TRUE(std::equal(without.begin(), without.end() - 9, key.begin()));
    EXPECT_EQ(std::vector<uint8_t>(without.end() - 9, without.end()),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Equal devices have equal keys; an enabled toggle changes the key, not its size.
    EXPECT_EQ(CacheKeyOf("abc"), key);
    std::vector<uint8_t> toggled = CacheKeyOf("abc", "skip_validation");
    EXPECT_EQ(toggled.size(), key.size());
    EXPECT_NE(toggled, key);
}

TEST(Device, SubgroupLimitsNeedUnsafeAPIsAndTheChainIsKept) {
    NullDevice null;
    // The tail repeats the type of the struct that points to it, which makes the chain invalid
    // although either entry alone would be accepted.
    WGPUChainedStructOut tail = {nullptr, WGPUSType_VornExperimentalSubgroupLimits};
    WGPUVornExperimentalSubgroupLimits subgroups = {};
    subgroups.chain.sType = WGPUSType_VornExperimentalSubgroupLimits;
    subgroups.chain.next = &tail;
    // The 7 is a marker: it must be gone after the successful query, which shows that the field
    // was really written.
    subgroups.maxSubgroupSize = 7;
    WGPUSupportedLimits limits = {};
    limits.nextInChain = &subgroups.chain;
    // The refusal goes to the instance and is printed, so the output is captured to keep it out of
    // the test log.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(wgpuDeviceGetLimits(null.device, &limits)) << "the kind is listed twice";
    testing::internal::GetCapturedStderr();
    // With the duplicate unlinked the same struct is accepted.
    subgroups.chain.next = nullptr;
    ASSERT_TRUE(wgpuDeviceGetLimits(null.device, &limits));
    // The device was created without the unsafe APIs toggle, so the sizes read as undefined.
    EXPECT_EQ(subgroups.maxSubgroupSize, WGPU_LIMIT_U32_UNDEFINED);
    // Type and link must survive the query, or the caller could not walk or reuse its chain.
    EXPECT_EQ(subgroups.chain.sType, WGPUSType_VornExperimentalSubgroupLimits);
    EXPECT_EQ(subgroups.chain.next, nullptr);
}

// --- Error scopes --------------------------------------------------------------------------------

TEST(ErrorScopes, AScopeKeepsTheFirstErrorOfItsType) {
    NullDevice null;
    wgpuDevicePushErrorScope(null.device, WGPUErrorFilter_Validation);
    wgpuDeviceInjectError(null.device, WGPUErrorType_Validation, "first");
    wgpuDeviceInjectError(null.device, WGPUErrorType_Validation, "second");
    wgpuDevicePopErrorScope(null.device, &testing_utils::CallbackRecorder::OnPopped,
                            &null.recorder);
    EXPECT_TRUE(null.recorder.popped.empty()) << "callbacks run only when flushed";
    null.Flush();
    ASSERT_EQ(null.recorder.popped.size(), 1u);
    EXPECT_EQ(null.recorder.popped[0].type, WGPUErrorType_Validation);
    // Messages end with the place where the error was raised. Its line number is replaced by N, so
    // edits to that source do not break the comparison.
    EXPECT_EQ(WithoutLineNumbers(null.recorder.popped[0].message),
              "first\n    at APIInjectError (src/vorn/native/device.cc:N)\n");
    // The scope also takes the second error and drops it; it does not pass on to the uncaptured
    // error callback.
    EXPECT_TRUE(null.recorder.uncaptured.empty());
}

TEST(ErrorScopes, AnErrorGoesToTheInnermostScopeOfItsType) {
    NullDevice null;
    // The stack is validation at the bottom, out of memory above it and internal on top. Each
    // injected error has to pass the scopes above the one that matches its type.
    wgpuDevicePushErrorScope(null.device, WGPUErrorFilter_Validation);
    wgpuDevicePushErrorScope(null.device, WGPUErrorFilter_OutOfMemory);
    wgpuDevicePushErrorScope(null.device, WGPUErrorFilter_Internal);
    wgpuDeviceInjectError(null.device, WGPUErrorType_Validation, "validation");
    wgpuDeviceInjectError(null.device, WGPUErrorType_OutOfMemory, "memory");
    // There are four pops for three scopes, so the last one finds the stack empty.
    for (int i = 0; i < 4; ++i) {
        wgpuDevicePopErrorScope(null.device, &testing_utils::CallbackRecorder::OnPopped,
                                &null.recorder);
    }
    null.Flush();
    ASSERT_EQ(null.recorder.popped.size(), 4u);
    // Pops answer from the top down. The internal scope caught nothing, which is reported as
    // NoError with an empty message.
    EXPECT_EQ(null.recorder.popped[0].type, WGPUErrorType_NoError);
    EXPECT_EQ(null.recorder.popped[0].message, "");
    EXPECT_EQ(null.recorder.popped[1].type, WGPUErrorType_OutOfMemory);
    EXPECT_EQ(null.recorder.popped[2].type, WGPUErrorType_Validation);
    // Popping an empty stack still calls the callback, with the type Unknown, and raises no
    // uncaptured error.
    EXPECT_EQ(null.recorder.popped[3].type, WGPUErrorType_Unknown);
    EXPECT_EQ(null.recorder.popped[3].message, "No error scopes to pop");
    EXPECT_TRUE(null.recorder.uncaptured.empty());
}

TEST(ErrorScopes, AnErrorNoScopeTakesReachesTheUncapturedErrorCallback) {
    NullDevice null;
    // The filter does not match a validation error, so the open scope must let it through.
    wgpuDevicePushErrorScope(null.device, WGPUErrorFilter_OutOfMemory);
    CreateInvalidBuffer(null.device);
    null.Flush();
    ASSERT_EQ(null.recorder.uncaptured.size(), 1u);
    EXPECT_EQ(null.recorder.uncaptured[0].type, WGPUErrorType_Validation);
    EXPECT_EQ(null.recorder.uncaptured[0].message,
              "Value 65536 is invalid for WGPUBufferUsage.\n"
              " - While calling [Device].CreateBuffer([BufferDescriptor]).\n");
}

TEST(ErrorScopes, AnInvalidFilterIsAValidationErrorAndPushesNothing) {
    NullDevice null;
    // The cast is needed because 3 is not a value of the enum.
    wgpuDevicePushErrorScope(null.device, static_cast<WGPUErrorFilter>(3));
    wgpuDevicePopErrorScope(null.device, &testing_utils::CallbackRecorder::OnPopped,
                            &null.recorder);
    null.Flush();
    ASSERT_EQ(null.recorder.uncaptured.size(), 1u);
    EXPECT_EQ(WithoutLineNumbers(null.recorder.uncaptured[0].message),
              "Value 3 is invalid for WGPUErrorFilter.\n"
              "    at ValidateErrorFilter (src/vorn/native/validation_utils_autogen.cc:N)\n");
    ASSERT_EQ(null.recorder.popped.size(), 1u);
    // Unknown is the answer for an empty stack, which proves that the refused push left no scope
    // behind.
    EXPECT_EQ(null.recorder.popped[0].type, WGPUErrorType_Unknown);
}

TEST(ErrorScopes, PoppingALostDeviceSaysItIsDisconnected) {
    NullDevice null;
    wgpuDevicePushErrorScope(null.device, WGPUErrorFilter_Validation);
    // The loss comes while a scope is open; the pop must then report the loss and not that scope's
    // result.
    wgpuDeviceForceLoss(null.device, WGPUDeviceLostReason_Undefined, "gone");
    wgpuDevicePopErrorScope(null.device, &testing_utils::CallbackRecorder::OnPopped,
                            &null.recorder);
    // A null callback is allowed here. It adds no record, so exactly one is expected below.
    wgpuDevicePopErrorScope(null.device, nullptr, nullptr);
    null.Flush();
    ASSERT_EQ(null.recorder.popped.size(), 1u);
    EXPECT_EQ(null.recorder.popped[0].type, WGPUErrorType_DeviceLost);
    EXPECT_EQ(null.recorder.popped[0].message, "GPU device disconnected");
}

// --- Injected errors, loss and callbacks ---------------------------------------------------------

TEST(InjectedErrors, OnlyValidationAndOutOfMemoryCanBeInjected) {
    NullDevice null;
    wgpuDeviceInjectError(null.device, WGPUErrorType_OutOfMemory, "no memory");
    // Internal is a real error type but may not be injected, while 9 is no type at all. The two
    // are refused by different checks, as the differing messages show.
    wgpuDeviceInjectError(null.device, WGPUErrorType_Internal, "ignored");
    wgpuDeviceInjectError(null.device, static_cast<WGPUErrorType>(9), "ignored");
    null.Flush();
    // Each refused injection is itself a validation error, so three calls give three reports.
    ASSERT_EQ(null.recorder.uncaptured.size(), 3u);
    EXPECT_EQ(null.recorder.uncaptured[0].type, WGPUErrorType_OutOfMemory);
    EXPECT_EQ(WithoutLineNumbers(null.recorder.uncaptured[0].message),
              "no memory\n    at APIInjectError (src/vorn/native/device.cc:N)\n");
    EXPECT_EQ(null.recorder.uncaptured[1].type, WGPUErrorType_Validation);
    EXPECT_EQ(WithoutLineNumbers(null.recorder.uncaptured[1].message),
              "Invalid injected error, must be Validation or OutOfMemory\n"
              "    at APIInjectError (src/vorn/native/device.cc:N)\n");
    EXPECT_EQ(WithoutLineNumbers(null.recorder.uncaptured[2].message),
              "Value 9 is invalid for WGPUErrorType.\n"
              "    at ValidateErrorType (src/vorn/native/validation_utils_autogen.cc:N)\n");
    // Asking for an internal error must not act like one: a real internal error would have lost
    // the device.
    EXPECT_EQ(Base(null.device)->GetState(), DeviceBase::State::Alive);
}

TEST(DeviceLoss, ForcingLossCallsTheLostCallbackOnceWithTheReasonAndTheWholeMessage) {
    NullDevice null;
    wgpuDeviceForceLoss(null.device, WGPUDeviceLostReason_Undefined, "forced");
    // The second call must change nothing, so the callback below still sees the first reason and
    // the first message.
    wgpuDeviceForceLoss(null.device, WGPUDeviceLostReason_Destroyed, "again");
    // The state changes during the call itself, whereas the callback waits for the flush.
    EXPECT_EQ(Base(null.device)->GetState(), DeviceBase::State::Disconnected);
    null.Flush();
    ASSERT_EQ(null.recorder.lost.size(), 1u);
    EXPECT_EQ(null.recorder.lost[0].reason, WGPUDeviceLostReason_Undefined);
    // The loss travels as an internal error through the usual error handling, which adds the line
    // about allowed types to the forced text.
    EXPECT_EQ(WithoutLineNumbers(null.recorder.lost[0].message),
              "forced\n"
              " - While handling unexpected error type Internal when allowed errors are "
              "(Validation|DeviceLost).\n"
              "    at APIForceLoss (src/vorn/native/device.cc:N)\n");
    EXPECT_TRUE(null.recorder.uncaptured.empty());
    // A lost device is not lost a second time by its destruction.
    wgpuDeviceDestroy(null.device);
    null.Flush();
    EXPECT_EQ(null.recorder.lost.size(), 1u);
}

TEST(DeviceLoss, CreationsOnALostDeviceFailAsValidationErrors) {
    NullDevice null;
    wgpuDeviceForceLoss(null.device, WGPUDeviceLostReason_Undefined, "forced");
    WGPUBufferDescriptor descriptor = BufferDescriptor(WGPUBufferUsage_Uniform, 16);
    descriptor.label = "late";
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
    // Even a lost device returns a handle, so callers need no null check; failure shows in the
    // object being an error.
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(IsErrorObject(buffer));
    // The error buffer remembers the size it was asked for.
    EXPECT_EQ(wgpuBufferGetSize(buffer), 16u);
    // Destroying an error buffer must add no report of its own, since a single one is expected
    // below.
    wgpuBufferDestroy(buffer);
    wgpuBufferRelease(buffer);
    null.Flush();
    ASSERT_EQ(null.recorder.uncaptured.size(), 1u);
    // The error has the validation type although its text speaks of loss. The label of the
    // descriptor appears in the context line.
    EXPECT_EQ(null.recorder.uncaptured[0].message,
              "[Device] is lost.\n"
              " - While calling [Device].CreateBuffer([BufferDescriptor \"late\"]).\n");
    EXPECT_EQ(null.recorder.lost.size(), 1u);
}

TEST(DeviceLoss, AnErrorOfAKindTheCallMayNotReportLosesTheDevice) {
    // Shared texture memory and fences may report validation errors only; a backend that imports
    // neither answers with an internal error, which loses the device.
    for (bool fence : {false, true}) {
        // The trace names the kind in a failure message, as both rounds run the same checks.
        SCOPED_TRACE(fence ? "fence" : "texture memory");
        // Each round loses its device, so each needs a fresh one.
        NullDevice null;
        if (fence) {
            WGPUSharedFenceDescriptor descriptor = {};
            WGPUSharedFence imported = wgpuDeviceImportSharedFence(null.device, &descriptor);
            // The import returns an error object even though the same call loses the device.
            EXPECT_TRUE(IsErrorObject(imported));
            wgpuSharedFenceRelease(imported);
        } else {
            WGPUSharedTextureMemoryDescriptor descriptor = {};
            WGPUSharedTextureMemory imported =
                wgpuDeviceImportSharedTextureMemory(null.device, &descriptor);
            EXPECT_TRUE(IsErrorObject(imported));
            wgpuSharedTextureMemoryRelease(imported);
        }
        null.Flush();
        EXPECT_EQ(Base(null.device)->GetState(), DeviceBase::State::Disconnected);
        // The error is turned into the loss, so it must not be reported a second time as
        // uncaptured.
        EXPECT_TRUE(null.recorder.uncaptured.empty());
        ASSERT_EQ(null.recorder.lost.size(), 1u);
        EXPECT_EQ(WithoutLineNumbers(null.recorder.lost[0].message),
                  std::string("Unimplemented: Not implemented\n"
                              " - While handling unexpected error type Internal when allowed "
                              "errors are (Validation|DeviceLost).\n"
                              "    at ") +
                      (fence ? "ImportSharedFenceImpl" : "ImportSharedTextureMemoryImpl") +
                      " (src/vorn/native/device.cc:N)\n");
    }

    // An internal error handed to a device that allows none loses it.
    NullDevice null;
    // The error is made in this test, so its trace names TestBody, the function that the gtest
    // macro defines, and this source file.
    Base(null.device)->ConsumeError(VORN_INTERNAL_ERROR("backend failure"));
    EXPECT_EQ(Base(null.device)->GetState(), DeviceBase::State::Disconnected);
    null.Flush();
    ASSERT_EQ(null.recorder.lost.size(), 1u);
    EXPECT_EQ(WithoutLineNumbers(null.recorder.lost[0].message),
              "backend failure\n"
              " - While handling unexpected error type Internal when allowed errors are "
              "(Validation|DeviceLost).\n"
              "    at TestBody (src/vorn/native/device_test.cc:N)\n");
}

TEST(DeviceCallbacks, SettingACallbackRunsTheQueuedOnesWithTheirOwnCallback) {
    NullDevice null;
    testing_utils::CallbackRecorder other;
    // This error is still queued when the callback is replaced.
    wgpuDeviceInjectError(null.device, WGPUErrorType_Validation, "before");
    wgpuDeviceSetUncapturedErrorCallback(null.device,
                                         &testing_utils::CallbackRecorder::OnUncaptured, &other);
    // No Flush comes before this check, so the setter itself must have run the queue. Otherwise
    // the error would wait there while the callback changed.
    EXPECT_EQ(null.recorder.uncaptured.size(), 1u) << "flushed by the setter, to the old callback";
    wgpuDeviceInjectError(null.device, WGPUErrorType_Validation, "after");
    // The second flush must reach the new recorder alone; the old one stays at one error.
    null.Flush();
    EXPECT_EQ(null.recorder.uncaptured.size(), 1u);
    EXPECT_EQ(other.uncaptured.size(), 1u);
}

TEST(DeviceCallbacks, ALostDeviceIgnoresNewCallbacks) {
    NullDevice null;
    wgpuDeviceForceLoss(null.device, WGPUDeviceLostReason_Undefined, "gone");
    testing_utils::CallbackRecorder other;
    // Both setters are called after the loss and must leave the earlier callbacks in place.
    wgpuDeviceSetUncapturedErrorCallback(null.device,
                                         &testing_utils::CallbackRecorder::OnUncaptured, &other);
    wgpuDeviceSetLoggingCallback(null.device, &testing_utils::CallbackRecorder::OnLog, &other);
    // A lost device still reports errors and logs, which makes it possible to see which recorder
    // receives them.
    CreateInvalidBuffer(null.device);
    Base(null.device)->EmitLog(WGPULoggingType_Info, "still the old one");
    null.Flush();
    EXPECT_TRUE(other.uncaptured.empty());
    EXPECT_TRUE(other.logged.empty());
    EXPECT_EQ(null.recorder.uncaptured.size(), 1u);
    ASSERT_EQ(null.recorder.logged.size(), 1u);
    EXPECT_EQ(null.recorder.logged[0].second, "still the old one");
}

TEST(DeviceCallbacks, WarningsAreLoggedOnceAndDeprecationsCountedEachTime) {
    NullDevice null;
    DeviceBase* device = Base(null.device);
    device->EmitWarningOnce("careful");
    device->EmitWarningOnce("careful");
    device->EmitDeprecationWarning("old entry point");
    device->EmitDeprecationWarning("old entry point");
    null.Flush();
    // Four calls give two entries, one for each distinct text.
    ASSERT_EQ(null.recorder.logged.size(), 2u);
    EXPECT_EQ(null.recorder.logged[0],
              std::make_pair(WGPULoggingType_Warning, std::string("careful")));
    EXPECT_EQ(null.recorder.logged[1].second, "old entry point");
    // The count includes the repeated deprecation that was not logged again.
    EXPECT_EQ(GetDeprecationWarningCount(null.device), 2u);
}

// --- Destruction ---------------------------------------------------------------------------------

TEST(DeviceDestruction, DestroyingCallsTheLostCallbackOnceAndEndsTheObjects) {
    NullDevice null;
    WGPUBufferDescriptor descriptor = BufferDescriptor(WGPUBufferUsage_Uniform, 64);
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
    // The second destroy must do nothing, so one loss is expected below. The device handle stays
    // valid until it is released.
    wgpuDeviceDestroy(null.device);
    wgpuDeviceDestroy(null.device);
    EXPECT_EQ(Base(null.device)->GetState(), DeviceBase::State::Destroyed);
    null.Flush();
    ASSERT_EQ(null.recorder.lost.size(), 1u);
    EXPECT_EQ(null.recorder.lost[0].reason, WGPUDeviceLostReason_Destroyed);
    EXPECT_EQ(null.recorder.lost[0].message, "Device was destroyed.");
    // The buffer handle outlives the destroyed object behind it and can still be queried.
    EXPECT_EQ(wgpuBufferGetMapState(buffer), WGPUBufferMapState_Unmapped);
    EXPECT_FALSE(reinterpret_cast<ApiObjectBase*>(buffer)->IsAlive());
    // Calls on an object of a destroyed device fail cleanly.
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    uint32_t data = 0;
    wgpuQueueWriteBuffer(queue, buffer, 0, &data, 4);
    wgpuQueueRelease(queue);
    wgpuBufferRelease(buffer);
    null.Flush();
    // The refused write is the sole uncaptured error; the destruction itself reported none.
    ASSERT_EQ(null.recorder.uncaptured.size(), 1u);
    // A destroyed device gives the same text as a lost one, since ValidateIsAlive accepts no state
    // but Alive. The two byte counts are the offset 0 and the size 4.
    EXPECT_EQ(null.recorder.uncaptured[0].message,
              "[Device] is lost.\n"
              " - While calling [Queue].WriteBuffer([Buffer], (0 bytes), data, (4 bytes))\n");
}

TEST(DeviceDestruction, TheLastReleaseDrainsCallbacksAndLaterOnesOnlyWarn) {
    // The handles are made one by one here because the device's last release has to happen in the
    // middle of the test.
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPUAdapter adapter = testing_utils::RequestNullAdapter(instance);
    testing_utils::CallbackRecorder recorder;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.deviceLostCallback = &testing_utils::CallbackRecorder::OnLost;
    descriptor.deviceLostUserdata = &recorder;
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, &descriptor);
    wgpuDeviceSetUncapturedErrorCallback(device, &testing_utils::CallbackRecorder::OnUncaptured,
                                         &recorder);
    // This error is left in the queue on purpose, with no flush before the release.
    wgpuDeviceInjectError(device, WGPUErrorType_Validation, "pending");
    WGPUBufferDescriptor buffer_descriptor = BufferDescriptor(WGPUBufferUsage_Uniform, 4);
    // The buffer is kept past the device's release to check what a remaining object may still do.
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &buffer_descriptor);
    wgpuDeviceRelease(device);
    // Drained by the release: the pending error, then the loss the destruction reports.
    ASSERT_EQ(recorder.uncaptured.size(), 1u);
    ASSERT_EQ(recorder.lost.size(), 1u);
    // The instance stops counting the device at the last release by the application, even though
    // the buffer still refers to it.
    EXPECT_EQ(reinterpret_cast<InstanceBase*>(instance)->GetDeviceCountForTesting(), 0u);

    // The buffer keeps the device's memory alive; what it reports now is only printed.
    testing::internal::CaptureStderr();
    wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, 4, nullptr, nullptr);
    // The device handle is gone, so events are run through the instance.
    wgpuInstanceProcessEvents(instance);
    std::string printed = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match at the start alone, so this tests for a prefix
    // and ignores the text after it.
    EXPECT_EQ(printed.rfind("Warning: Uncaptured error after last external device reference "
                            "dropped.\n",
                            0),
              0u)
        << printed;
    // The count is still the one from the release: the callback must not be called again once the
    // application has let go of the device.
    EXPECT_EQ(recorder.uncaptured.size(), 1u);
    wgpuBufferRelease(buffer);
    wgpuAdapterRelease(adapter);
    wgpuInstanceRelease(instance);
}

// The application's handles go in every order; nothing may leak or crash, and the device's
// objects end exactly once.
class DestructionOrder : public testing::TestWithParam<std::vector<int>> {};

// Steps 0 to 5 each release one handle and step 6 destroys the device. Each order must contain
// every release exactly once, or a handle would leak or be released twice.
TEST_P(DestructionOrder, AnyOrderOfReleasesIsSafe) {
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPUAdapter adapter = testing_utils::RequestNullAdapter(instance);
    // The device ends once, whichever release or destroy ends it; the buffer's pending mapping
    // is answered once, whichever of the buffer and the device goes first.
    int lost = 0;
    // Both counters are passed as userdata, so they must outlive every release below.
    int mapped = 0;
    WGPUDeviceDescriptor device_descriptor = {};
    device_descriptor.deviceLostCallback = [](WGPUDeviceLostReason, const char*, void* userdata) {
        ++*static_cast<int*>(userdata);
    };
    device_descriptor.deviceLostUserdata = &lost;
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, &device_descriptor);
    WGPUBufferDescriptor descriptor = BufferDescriptor(WGPUBufferUsage_MapWrite, 64);
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &descriptor);
    // The mapping is not waited for, so it is still unanswered when the releases begin.
    wgpuBufferMapAsync(
        buffer, WGPUMapMode_Write, 0, 64,
        [](WGPUBufferMapAsyncStatus, void* userdata) { ++*static_cast<int*>(userdata); }, &mapped);
    WGPUQueue queue = wgpuDeviceGetQueue(device);
    // A null descriptor asks for a sampler with default settings.
    WGPUSampler sampler = wgpuDeviceCreateSampler(device, nullptr);
    for (int step : GetParam()) {
        switch (step) {
            case 0:
                wgpuInstanceRelease(instance);
                break;
            case 1:
                wgpuAdapterRelease(adapter);
                break;
            case 2:
                wgpuDeviceRelease(device);
                break;
            case 3:
                wgpuBufferRelease(buffer);
                break;
            case 4:
                wgpuQueueRelease(queue);
                break;
            case 5:
                wgpuSamplerRelease(sampler);
                break;
            case 6:
                // This uses the device handle, so step 6 has to come before step 2 in any order
                // that has both.
                wgpuDeviceDestroy(device);
                break;
        }
    }
    // The loss is counted once whether step 6 or the last release ended the device; with both, the
    // release must not report it again.
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(mapped, 1);
}

std::vector<std::vector<int>> ReleaseOrders() {
    // Every order of instance, adapter, device and buffer, with the queue and the sampler and
    // an explicit destroy woven in at fixed places.
    std::vector<std::vector<int>> orders;
    // The list has to start sorted: next_permutation then visits all 24 orders and returns false
    // when it wraps around.
    std::vector<int> four = {0, 1, 2, 3};
    int variant = 0;
    do {
        // The steps are woven into a copy, as next_permutation needs the four numbers unchanged to
        // find the next order.
        std::vector<int> order = four;
        // Four entries have five places to insert at, 0 to 4, and after that five entries have
        // six. The remainders keep each position in range, with the end included.
        order.insert(order.begin() + (variant % 5), 4);
        order.insert(order.begin() + (variant % 6), 5);
        // Half of the 24 orders get a destroy. Variant 0 grows from 0 1 2 3 to 4 0 1 2 3, then 5 4
        // 0 1 2 3, and ends as 5 4 0 1 6 2 3. Variant 1 ends as 0 5 4 1 3 2, without a destroy.
        if (variant % 2 == 0) {
            // The destroy comes before the device's release.
            auto device = std::find(order.begin(), order.end(), 2);
            // Inserting may move the elements, so the iterator must not be used after this line.
            order.insert(device, 6);
        }
        orders.push_back(order);
        ++variant;
    } while (std::next_permutation(four.begin(), four.end()));
    return orders;
}

// Every order becomes a test case of its own, so a failure points to one sequence of releases.
INSTANTIATE_TEST_SUITE_P(Orders, DestructionOrder, testing::ValuesIn(ReleaseOrders()));

}  // namespace
}  // namespace vorn::native
