// Tests of instances through the C functions: descriptors, toggles and backends.

#include "vorn/native/instance.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/adapter.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::CreateTestInstance;
using testing_utils::RequestAdapter;
using testing_utils::TogglesDescriptor;

// Checks what creating an instance, requesting adapters and enumerating them promise, partly
// through the C functions and partly through the InstanceBase behind the handle, reached with
// reinterpret_cast. Refusals and warnings are read from stderr, captured around the calls; most
// are compared as whole text with the line numbers replaced by N, so both the message and its
// trace of functions count. Two tables of cases drive the parameterized tests, one of refused
// descriptor chains and one of adapter requests. An instance that was created carries a reference
// that its test must release.
TEST(Instance, ANullDescriptorMakesAnInstanceWithOnlyUnsafeAPIsOff) {
    WGPUInstance handle = CreateTestInstance();
    ASSERT_NE(handle, nullptr);
    auto* instance = reinterpret_cast<InstanceBase*>(handle);
    const TogglesState& toggles = instance->GetTogglesState();
    EXPECT_EQ(toggles.GetStage(), ToggleStage::Instance);
    EXPECT_TRUE(toggles.IsSet(Toggle::AllowUnsafeAPIs));
    // Set but not enabled: the toggle was explicitly forced off, which differs from never having
    // been decided. That is why IsSet is true while the list of enabled names is empty.
    EXPECT_FALSE(toggles.IsEnabled(Toggle::AllowUnsafeAPIs));
    EXPECT_TRUE(toggles.GetEnabledToggleNames().empty());
    // The module's and the executable's directories, then the system's search.
    ASSERT_FALSE(instance->GetRuntimeSearchPaths().empty());
    // The ASSERT above has to come first, since back() on an empty vector is undefined.
    EXPECT_EQ(instance->GetRuntimeSearchPaths().back(), "");
    wgpuInstanceRelease(handle);
}

TEST(Instance, TheTogglesAndSearchPathsOfTheChainAreTaken) {
    // One name belongs to the instance stage and one to the device stage, so a single descriptor
    // shows both that a toggle is taken and that another is skipped without failing the creation.
    const std::vector<const char*> enabled = {"allow_unsafe_apis", "skip_validation"};
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(enabled);
    const char* paths[] = {"/opt/first/", "/opt/second/"};
    VornInstanceDescriptor vorn;
    // The chain runs from the descriptor to vorn and then to toggles. The links are plain pointers
    // to locals, so these structures and both arrays must stay alive until the instance has been
    // created.
    vorn.chain.next = &toggles.chain;
    vorn.additionalRuntimeSearchPathsCount = 2;
    vorn.additionalRuntimeSearchPaths = paths;
    WGPUInstanceDescriptor descriptor = {};
    descriptor.nextInChain = &vorn.chain;

    WGPUInstance handle = CreateTestInstance(&descriptor);
    ASSERT_NE(handle, nullptr);
    auto* instance = reinterpret_cast<InstanceBase*>(handle);
    EXPECT_TRUE(instance->GetTogglesState().IsEnabled(Toggle::AllowUnsafeAPIs));
    EXPECT_FALSE(instance->GetTogglesState().IsSet(Toggle::SkipValidation))
        << "a device toggle is skipped at the instance stage";
    const std::vector<std::string>& searched = instance->GetRuntimeSearchPaths();
    // The two given paths come first, in the order given, and at least one default must follow
    // them, hence 3. The ASSERT also guards the indexing below.
    ASSERT_GE(searched.size(), 3u);
    EXPECT_EQ(searched[0], "/opt/first/");
    EXPECT_EQ(searched[1], "/opt/second/");
    wgpuInstanceRelease(handle);
}

struct RefusedCase {
    const char* name;
    // The sType written into the head of the chain, whatever structure really carries it.
    WGPUSType first;
    WGPUSType second;  // Invalid: only one structure
    // The whole expected stderr text, trace included, after WithoutLineNumbers.
    const char* logged;
};

class InstanceRefusal : public testing::TestWithParam<RefusedCase> {};

TEST_P(InstanceRefusal, AnInvalidChainLogsWhyAndGivesNoInstance) {
    WGPUChainedStruct second = {nullptr, GetParam().second};
    // A toggles structure stands at the head in each case and only its sType changes. In the
    // "unknownKind" case it therefore claims to be a WGSL shader descriptor; the expected trace
    // shows ValidateSTypes refusing it by that tag.
    WGPUVornTogglesDescriptor first = {};
    first.chain.sType = GetParam().first;
    // With Invalid the chain ends after one structure. In the "duplicate" case it points at the
    // local above, which gives two structures of the same sType.
    first.chain.next = GetParam().second != WGPUSType_Invalid ? &second : nullptr;
    WGPUInstanceDescriptor descriptor = {};
    descriptor.nextInChain = &first.chain;
    // The error is logged during creation, so the capture has to begin before the call and is read
    // right after it.
    testing::internal::CaptureStderr();
    WGPUInstance instance = CreateTestInstance(&descriptor);
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(testing_utils::WithoutLineNumbers(logged), GetParam().logged);
}

// The last argument turns each case's name into the test's name, so names must be unique and made
// of characters GoogleTest accepts, without spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    InstanceRefusal,
    testing::Values(
        RefusedCase{"unknownKind", WGPUSType_ShaderModuleWGSLDescriptor, WGPUSType_Invalid,
                    "Error: Unsupported sType SType::ShaderModuleWGSLDescriptor.\n"
                    "    at ValidateSTypes (src/vorn/native/chain_utils.cc:N)\n"
                    "    at Initialize (src/vorn/native/instance.cc:N)\n"},
        RefusedCase{"duplicate", WGPUSType_VornTogglesDescriptor, WGPUSType_VornTogglesDescriptor,
                    "Error: Extension chain has duplicate sType SType::VornTogglesDescriptor.\n"
                    "    at ValidateSTypes (src/vorn/native/chain_utils.cc:N)\n"
                    "    at Initialize (src/vorn/native/instance.cc:N)\n"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(Instance, TimedWaitsOfMoreThan64FuturesAreRefused) {
    WGPUInstanceDescriptor descriptor = {};
    descriptor.features.timedWaitAnyEnable = 1;
    // 64 is the largest accepted count, so this half tests the limit itself and the half below
    // tests one past it.
    descriptor.features.timedWaitAnyMaxCount = 64;
    WGPUInstance accepted = CreateTestInstance(&descriptor);
    ASSERT_NE(accepted, nullptr);
    EXPECT_TRUE(reinterpret_cast<InstanceBase*>(accepted)->GetEventManager()->IsTimedWaitEnabled());
    wgpuInstanceRelease(accepted);

    // Nothing but the count changes in the descriptor that was just accepted, so the refusal can
    // only come from going from 64 to 65.
    descriptor.features.timedWaitAnyMaxCount = 65;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateTestInstance(&descriptor), nullptr);
    EXPECT_EQ(testing_utils::WithoutLineNumbers(testing::internal::GetCapturedStderr()),
              "Error: Requested timedWaitAnyMaxCount is not supported\n"
              "    at Initialize (src/vorn/native/event_manager.cc:N)\n"
              "    at Initialize (src/vorn/native/instance.cc:N)\n");
}

TEST(Instance, InstanceFeaturesReportTimedWaitsOn64Futures) {
    // The query takes no instance and no test instance is created here, so the test installs the
    // procs itself before its first C call.
    testing_utils::InstallNativeProcs();
    WGPUInstanceFeatures features = {};
    EXPECT_TRUE(wgpuGetInstanceFeatures(&features));
    EXPECT_EQ(features.timedWaitAnyEnable, 1u);
    EXPECT_EQ(features.timedWaitAnyMaxCount, 64u);
    WGPUChainedStruct chain = {nullptr, WGPUSType_VornTogglesDescriptor};
    WGPUInstanceFeatures chained = {};
    // A chained structure makes the query fail, and the count stays at the 0 it was initialized
    // with instead of becoming 64.
    chained.nextInChain = &chain;
    EXPECT_FALSE(wgpuGetInstanceFeatures(&chained));
    EXPECT_EQ(chained.timedWaitAnyMaxCount, 0u);
}

struct RequestCase {
    const char* name;
    WGPUBackendType backend;
    bool force_fallback;
    // Whether the request should yield an adapter; it selects the branch of expectations in the
    // test.
    bool found;
};

class AdapterRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(AdapterRequest, AnswersInsideTheCall) {
    WGPUInstance instance = CreateTestInstance();
    WGPURequestAdapterOptions options = {};
    options.backendType = GetParam().backend;
    options.forceFallbackAdapter = GetParam().force_fallback;
    // Starts with values that no expected answer has: zero calls and status Unknown. A callback
    // that never ran thus can't pass for a success or for an Unavailable answer.
    struct Answer {
        int calls = 0;
        WGPURequestAdapterStatus status = WGPURequestAdapterStatus_Unknown;
        WGPUAdapter adapter = nullptr;
        std::string message;
    } answer;
    wgpuInstanceRequestAdapter(
        instance, &options,
        [](WGPURequestAdapterStatus status, WGPUAdapter adapter, const char* message,
           void* userdata) {
            // A C callback can't capture, so the answer travels through userdata. It lives on the
            // test's stack, which is sound only because the callback runs before the request
            // returns.
            auto* into = static_cast<Answer*>(userdata);
            ++into->calls;
            into->status = status;
            into->adapter = adapter;
            // Building a std::string from a null pointer is undefined, so null becomes a visible
            // marker. It also keeps a null message apart from an empty one.
            into->message = message != nullptr ? message : "(null)";
        },
        &answer);
    // Checked straight after the request, with no event processing in between: exactly one answer
    // must already have arrived.
    EXPECT_EQ(answer.calls, 1);
    if (GetParam().found) {
        EXPECT_EQ(answer.status, WGPURequestAdapterStatus_Success);
        EXPECT_NE(answer.adapter, nullptr);
        EXPECT_EQ(answer.message, "(null)");
        // The callback handed over a reference, which the test must release.
        wgpuAdapterRelease(answer.adapter);
    } else {
        EXPECT_EQ(answer.status, WGPURequestAdapterStatus_Unavailable);
        EXPECT_EQ(answer.adapter, nullptr);
        EXPECT_EQ(answer.message, "No supported adapters.");
    }
    wgpuInstanceRelease(instance);
}

// The two Null cases differ only in forceFallbackAdapter, so "fallbackOnly" shows that the null
// adapter does not count as a fallback. "anyBackend" leaves the backend undefined and does not
// check which one answered.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    AdapterRequest,
    testing::Values(RequestCase{"anyBackend", WGPUBackendType_Undefined, false, true},
                    RequestCase{"nullBackend", WGPUBackendType_Null, false, true},
                    RequestCase{"metalIsNotBuilt", WGPUBackendType_Metal, false, false},
                    RequestCase{"fallbackOnly", WGPUBackendType_Null, true, false}),
    [](const testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

TEST(Instance, AnInvalidBackendTypeIsWarnedAboutOnce) {
    WGPUInstance handle = CreateTestInstance();
    auto* instance = reinterpret_cast<InstanceBase*>(handle);
    WGPURequestAdapterOptions options = {};
    // 99 names no backend; the cast passes it on as a C caller could.
    options.backendType = static_cast<WGPUBackendType>(99);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(instance->EnumerateAdapters(&options).empty());
    // The repeated call is as empty as the first one but adds no text: the expected output below
    // holds the warning a single time for both calls.
    EXPECT_TRUE(instance->EnumerateAdapters(&options).empty());
    EXPECT_EQ(testing_utils::WithoutLineNumbers(testing::internal::GetCapturedStderr()),
              "Warning: Value 99 is invalid for WGPUBackendType.\n"
              "    at ValidateBackendType (src/vorn/native/validation_utils_autogen.cc:N)\n");
    wgpuInstanceRelease(handle);
}

TEST(Instance, EnumerationsMakeNewAdaptersOverTheSamePhysicalDevice) {
    WGPUInstance handle = CreateTestInstance();
    auto* instance = reinterpret_cast<InstanceBase*>(handle);
    EXPECT_EQ(instance->GetPhysicalDeviceCountForTesting(), 0u) << "backends connect lazily";
    // Backends other than null may find physical devices of this machine too.
    std::vector<Ref<AdapterBase>> first = instance->EnumerateAdapters(nullptr);
    WGPURequestAdapterOptions zero = {};
    // Zeroed options must behave like null ones, so the two lists are compared entry by entry.
    // This relies on both enumerations giving the same order.
    std::vector<Ref<AdapterBase>> second = instance->EnumerateAdapters(&zero);
    ASSERT_GE(first.size(), 1u);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        // The adapters are distinct objects, while the physical device beneath them is shared.
        EXPECT_NE(first[i], second[i]);
        EXPECT_EQ(first[i]->GetPhysicalDevice(), second[i]->GetPhysicalDevice());
    }
    // After two enumerations the count equals the length of one list, so the second found nothing
    // new to add.
    EXPECT_EQ(instance->GetPhysicalDeviceCountForTesting(), first.size());

    WGPURequestAdapterOptions compatibility = {};
    compatibility.compatibilityMode = 1;
    std::vector<Ref<AdapterBase>> compat = instance->EnumerateAdapters(&compatibility);
    ASSERT_EQ(compat.size(), first.size());
    for (const Ref<AdapterBase>& adapter : compat) {
        EXPECT_EQ(adapter->GetFeatureLevel(), FeatureLevel::Compatibility);
    }
    // An adapter keeps its instance alive, so the lists are emptied before the release; otherwise
    // they would hold the instance until the end of the scope.
    first.clear();
    second.clear();
    compat.clear();
    wgpuInstanceRelease(handle);
}

TEST(Instance, TheOlderDiscoveryWarnsEveryTimeAndDiscoversOnce) {
    WGPUInstance handle = CreateTestInstance();
    auto* instance = reinterpret_cast<InstanceBase*>(handle);
    testing::internal::CaptureStderr();
    instance->DiscoverDefaultPhysicalDevices();
    instance->DiscoverDefaultPhysicalDevices();
    std::string expected =
        "Warning: DiscoverDefaultPhysicalDevices is deprecated. Call EnumerateAdapters or "
        "RequestAdapter instead.\n";
    // Drivers of this machine that the other backends load may add lines of their own.
    std::string captured = testing::internal::GetCapturedStderr();
    // Looks for the text twice, the second time from just past the first match, because other
    // lines may surround or separate the warnings. Comparing the whole capture would depend on the
    // machine.
    size_t first_warning = captured.find(expected);
    ASSERT_NE(first_warning, std::string::npos);
    EXPECT_NE(captured.find(expected, first_warning + expected.size()), std::string::npos);
    // The null physical device, seen at both feature levels.
    std::vector<Ref<AdapterBase>> adapters = instance->GetAdapters();
    std::vector<Ref<AdapterBase>> null_adapters;
    for (const Ref<AdapterBase>& adapter : adapters) {
        if (adapter->GetPhysicalDevice()->GetBackendType() == WGPUBackendType_Null) {
            null_adapters.push_back(adapter);
        }
    }
    ASSERT_EQ(null_adapters.size(), 2u);
    // The order matters: Compatibility comes before Core for the same physical device.
    EXPECT_EQ(null_adapters[0]->GetFeatureLevel(), FeatureLevel::Compatibility);
    EXPECT_EQ(null_adapters[1]->GetFeatureLevel(), FeatureLevel::Core);
    // Each physical device once in the backends' own count and once in the older list's.
    EXPECT_EQ(instance->GetPhysicalDeviceCountForTesting(), adapters.size());
    null_adapters.clear();
    adapters.clear();
    wgpuInstanceRelease(handle);
}

TEST(Instance, AdaptersKeepTheirInstanceAfterItsLastRelease) {
    WGPUInstance handle = CreateTestInstance();
    WGPUAdapter adapter = testing_utils::RequestNullAdapter(handle);
    ASSERT_NE(adapter, nullptr);
    // The adapter keeps the instance alive after the application let go of it.
    wgpuInstanceRelease(handle);
    // This returns a reference of its own, hence the separate release below. The old handle is
    // only compared as an address, since the test gave up its reference to it.
    WGPUInstance again = wgpuAdapterGetInstance(adapter);
    EXPECT_EQ(again, handle);
    wgpuInstanceRelease(again);
    wgpuAdapterRelease(adapter);
}

}  // namespace
}  // namespace vorn::native
