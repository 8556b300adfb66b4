// The generated native procedures: every slot filled, the name lookup, and the device lock.

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "vorn/native/device.h"
#include "vorn/native/proc_names.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/vorn_native.h"

namespace vorn::native {
namespace {

// The table as an array of its slots, in slot order.
const WGPUProc* Slots(const CProcedureTable& table) {
    // The cast below reads the struct as an array, which holds only while each member is one
    // procedure pointer with no padding. A member added without a matching slot entry stops the
    // build here.
    static_assert(sizeof(CProcedureTable) == kCProcedureSlotCount * sizeof(WGPUProc));
    return reinterpret_cast<const WGPUProc*>(&table);
}

// The struct's members and kCProcedureSlots are two separate orderings of the same procedures.
// Index by index, the name from one must look up the pointer held in the other, so a swapped or
// shifted entry fails under the name in the trace.
TEST(NativeProcs, EverySlotIsFilledAndTheNameLookupFindsTheSameProcedure) {
    const WGPUProc* slots = Slots(GetNativeProcTable());
    for (size_t slot = 0; slot < kCProcedureSlotCount; ++slot) {
        SCOPED_TRACE(kCProcedureSlots[slot].name);
        EXPECT_NE(slots[slot], nullptr);
        EXPECT_EQ(GetNativeProcTable().getProcAddress(nullptr, kCProcedureSlots[slot].name),
                  slots[slot]);
    }
}

TEST(NativeProcs, TheLookupIsExactAndIgnoresTheDevice) {
    auto lookup = GetNativeProcTable().getProcAddress;
    // One name is the other plus a final F, so a lookup that matched on a prefix would return the
    // same pointer for both.
    EXPECT_NE(lookup(nullptr, "wgpuQueueOnSubmittedWorkDone"),
              lookup(nullptr, "wgpuQueueOnSubmittedWorkDoneF"));
    EXPECT_EQ(lookup(nullptr, "wgpuGetProcAddress"), reinterpret_cast<WGPUProc>(lookup));
    // Near misses have to give null: wgpuadapterCreateDevice differs from a real name in the case
    // of one letter, and wgpuAdapterCreate stops before the name is complete.
    for (const char* name : {"", "wgpuadapterCreateDevice", "wgpuAdapterCreate", "wgpuZ"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lookup(nullptr, name), nullptr);
    }
    EXPECT_EQ(lookup(nullptr, nullptr), nullptr);
    // A live device as first argument must lead to the same pointer as a null one.
    testing_utils::NullDevice null;
    EXPECT_EQ(lookup(null.device, "wgpuDeviceTick"), lookup(nullptr, "wgpuDeviceTick"));
    EXPECT_EQ(ListNativeProcNames(), GetNativeProcNames());
}

// The C interface returns booleans as integers, so comparing with 1u also catches a value that is
// merely nonzero, such as a masked bit.
TEST(NativeProcs, BooleansAreExactlyZeroOrOne) {
    testing_utils::NullDevice null;
    EXPECT_EQ(wgpuAdapterHasFeature(null.adapter, WGPUFeatureName_DepthClipControl), 1u);
    EXPECT_EQ(wgpuAdapterHasFeature(null.adapter, static_cast<WGPUFeatureName>(77)), 0u);
    // The adapter has just reported this feature as supported, yet the device answers 0: adapter
    // support does not carry over to a device by itself.
    EXPECT_EQ(wgpuDeviceHasFeature(null.device, WGPUFeatureName_DepthClipControl), 0u);
    WGPUSupportedLimits limits = {};
    EXPECT_EQ(wgpuDeviceGetLimits(null.device, &limits), 1u);
}

// The release gives back just the reference taken on the line before it, so the device must still
// be Alive while the NullDevice holds it.
TEST(NativeProcs, ReferencesOfADeviceAreExternal) {
    testing_utils::NullDevice null;
    wgpuDeviceReference(null.device);
    wgpuDeviceRelease(null.device);
    EXPECT_EQ(reinterpret_cast<DeviceBase*>(null.device)->GetState(), DeviceBase::State::Alive);
}

// With "implicit-device-synchronization" the device's operations never overlap, the encoders'
// operations do not wait for them, and the operations that lock inside do not lock twice.
TEST(NativeProcs, TheDeviceMutexSerialisesDeviceOperations) {
    WGPUFeatureName synchronized = WGPUFeatureName_ImplicitDeviceSynchronization;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &synchronized;
    testing_utils::NullDevice null(&descriptor);
    // These calls run on one thread with nobody else holding the mutex, so trouble here points to
    // an operation locking twice rather than to contention.
    wgpuDeviceTick(null.device);
    wgpuDeviceSetUncapturedErrorCallback(null.device, nullptr, nullptr);
    wgpuDeviceSetLoggingCallback(null.device, nullptr, nullptr);
    wgpuDeviceSetDeviceLostCallback(null.device, nullptr, nullptr);

    // The encoder has to exist before the lock is taken below. Creating it is itself a device
    // operation and would wait for a mutex this same thread holds.
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(null.device, nullptr);
    std::atomic<bool> encoded{false};
    {
        // The lock sits in a unique_ptr so that it can be dropped halfway through the block, while
        // the second thread is still waiting.
        auto held = std::make_unique<Mutex::ScopedLock>(
            reinterpret_cast<DeviceBase*>(null.device)->GetScopedLock());
        std::thread encoding([&] {
            wgpuCommandEncoderPushDebugGroup(encoder, "group");
            wgpuCommandEncoderPopDebugGroup(encoder);
            encoded = true;
        });
        // The join happens with the mutex still held. If the encoder calls needed that mutex, the
        // test would hang here instead of reaching the expectation.
        encoding.join();
        EXPECT_TRUE(encoded.load()) << "the encoder did not wait for the device mutex";

        std::atomic<bool> created{false};
        std::thread creating([&] {
            wgpuSamplerRelease(wgpuDeviceCreateSampler(null.device, nullptr));
            created = true;
        });
        // The pause gives the second thread time to reach the mutex. A thread that starts late can
        // hide an unlocked creation but cannot make a correct one fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(created.load()) << "the creation ran while the device mutex was held";
        // The lock must go before the join, because the creating thread cannot finish until this
        // thread lets go of the mutex.
        held.reset();
        creating.join();
        EXPECT_TRUE(created.load());
    }
    wgpuCommandEncoderRelease(encoder);
}

TEST(NativeInterface, CreatingAnInstanceInstallsTheWgslProgramPrinter) {
    kest::Source::File file("shader.wgsl",
                            "@fragment fn main() -> @location(0) vec4f { return vec4f(1.0); }");
    kest::Program program = kest::wgsl::reader::Parse(&file);
    ASSERT_TRUE(program.IsValid());
    // The placeholder makes the replacement visible. The instance is already destroyed when the
    // printer is called, so the installed printer must outlast it.
    kest::Program::printer = [](const kest::Program&) { return std::string("placeholder"); };
    { Instance instance; }
    // The expected text has line breaks and indentation that the source lacks, which shows that it
    // was printed from the program and not copied from the file.
    EXPECT_EQ(kest::Program::printer(program),
              "@fragment\nfn main() -> @location(0) vec4f {\n  return vec4f(1.0);\n}\n");
}

TEST(NativeInterface, AdapterWrappersOwnOneReferenceEach) {
    testing_utils::InstallNativeProcs();
    Instance instance;
    WGPURequestAdapterOptions null_backend = {};
    null_backend.backendType = WGPUBackendType_Null;
    std::vector<Adapter> adapters = instance.EnumerateAdapters(&null_backend);
    ASSERT_EQ(adapters.size(), 1u);
    auto* base = reinterpret_cast<AdapterBase*>(adapters[0].GetHandle());
    // Others may hold references too, so the checks compare with this starting count rather than
    // with a fixed number.
    uint64_t count = reinterpret_cast<RefCounted*>(base)->GetRefCount();
    {
        Adapter copy = adapters[0];
        Adapter other;
        other = copy;
        Adapter& same = other;
        // Assigning an object to itself through an alias must leave the count alone. With copy and
        // other holding one reference each, the total is count + 2, and both are gone after the
        // block.
        other = same;
        EXPECT_EQ(reinterpret_cast<RefCounted*>(base)->GetRefCount(), count + 2);
    }
    EXPECT_EQ(reinterpret_cast<RefCounted*>(base)->GetRefCount(), count);
    WGPUAdapterProperties properties = {};
    adapters[0].GetProperties(&properties);
    EXPECT_STREQ(properties.name, "Null backend");
    // This frees the strings inside properties, so the name has to be checked first.
    wgpuAdapterPropertiesFreeMembers(properties);
    std::vector<const char*> features = adapters[0].GetSupportedFeatureNames();
    ASSERT_FALSE(features.empty());
    EXPECT_STREQ(features[0], "depth-clip-control");
    EXPECT_FALSE(adapters[0].SupportsExternalImages());

    testing::internal::CaptureStderr();
    EXPECT_TRUE(adapters[0].ResetInternalDeviceForTesting());
    // The call returns true even though it logs an error. The helper turns the line number in the
    // trace into N, so edits to the named source file do not break the expected text.
    EXPECT_EQ(testing_utils::WithoutLineNumbers(testing::internal::GetCapturedStderr()),
              "Error: ResetInternalDeviceForTesting should only be used with the D3D12 "
              "backend.\n"
              "    at ResetInternalDeviceForTestingImpl (src/vorn/native/physical_device.cc:N)\n");

    // The caller owns the returned device, and likewise the queue fetched from it, so each is
    // released explicitly below.
    WGPUDevice device = adapters[0].CreateDevice();
    ASSERT_NE(device, nullptr);
    WGPUQueue queue = wgpuDeviceGetQueue(device);
    EXPECT_FALSE(IsErrorObject(queue));
    wgpuQueueRelease(queue);
    EXPECT_EQ(GetLazyClearCount(device), 0u);
    EXPECT_FALSE(TickDevice(device));
    wgpuDeviceRelease(device);
}

TEST(NativeInterface, TheOlderAdapterListWarnsOnEveryCall) {
    Instance instance;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(instance.GetAdapters().empty());
    // The second call is deliberate: a warning printed just once per process or instance would not
    // match the doubled text.
    EXPECT_TRUE(instance.GetAdapters().empty());
    std::string warning =
        "Warning: GetAdapters() is deprecated. Call EnumerateAdapters(options) instead.\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning + warning);
}

TEST(NativeInterface, BackendValidationLevels) {
    Instance instance;
    auto* base = reinterpret_cast<InstanceBase*>(instance.GetHandle());
    EXPECT_EQ(base->GetBackendValidationLevel(), BackendValidationLevel::Disabled);
    instance.SelectBackendValidationLevel(BackendValidationLevel::Partial);
    // Passing false after Partial leaves the level at Partial, so it is not a reset to Disabled.
    instance.EnableFullBackendValidation(false);
    EXPECT_EQ(base->GetBackendValidationLevel(), BackendValidationLevel::Partial);
    instance.EnableFullBackendValidation(true);
    EXPECT_EQ(base->GetBackendValidationLevel(), BackendValidationLevel::Full);
    EXPECT_NE(instance.GetInstancePlatform(), nullptr);
    EXPECT_EQ(instance.FindToggleInfo("use_dxc"), GetToggleInfo(Toggle::UseDXC));
    // Toggle names are spelled with underscores and feature names with hyphens. The lookup does
    // not convert between them.
    EXPECT_EQ(instance.FindToggleInfo("use-dxc"), nullptr);
    EXPECT_STREQ(instance.GetFeatureInfo(WGPUFeatureName_ShaderF16)->name, "shader-f16");
    EXPECT_STREQ(CopyFeatureInfo(WGPUFeatureName_HostMappedPointer).description,
                 "Support creation of buffers from host-mapped pointers.");
    // Adding or removing a toggle means changing this number.
    EXPECT_EQ(ListAllToggleInfos().size(), 82u);
}

TEST(NativeInterface, InstanceDescriptorsCompareEverythingButTheirKind) {
    VornInstanceDescriptor a;
    VornInstanceDescriptor b;
    b.chain.sType = WGPUSType_Invalid;
    EXPECT_TRUE(a == b);
    // The two arrays hold equal text at different addresses. With equal counts, the descriptors
    // still compare unequal, so the array pointers are compared and not the paths they lead to.
    const char* first[] = {"/x/"};
    const char* second[] = {"/x/"};
    a.additionalRuntimeSearchPathsCount = b.additionalRuntimeSearchPathsCount = 1;
    a.additionalRuntimeSearchPaths = first;
    b.additionalRuntimeSearchPaths = second;
    EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace vorn::native
