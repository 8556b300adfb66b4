// Tests of adapters through the C functions: enumeration, properties, features and limits.

#include "vorn/native/adapter.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/device.h"
#include "vorn/native/instance.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::TogglesDescriptor;
using testing_utils::WithoutLineNumbers;

// Checks adapters of the Null backend through the C entry points, with a fresh instance and
// adapter for each fixture test. Errors are observed in two ways: calls that report to the
// instance are checked through captured stderr, while RequestDeviceFailure collects the message
// that a device request hands to its callback. Both texts pass through WithoutLineNumbers, so the
// expected traces show N and survive edits to the sources they name. The ordering test at the end
// stands apart: it builds adapters directly on fake physical devices, to get types and backends
// that the fixture's adapter does not have.
class AdapterTest : public testing::Test {
  protected:
    void SetUp() override {
        instance_ = testing_utils::CreateTestInstance();
        adapter_ = testing_utils::RequestNullAdapter(instance_);
        // A fatal failure here makes the test body be skipped, so the tests can use adapter_
        // without checking it.
        ASSERT_NE(adapter_, nullptr);
    }
    void TearDown() override {
        wgpuAdapterRelease(adapter_);
        wgpuInstanceRelease(instance_);
    }

    // Device creation through the request, whose message says why it failed.
    std::string RequestDeviceFailure(const WGPUDeviceDescriptor* descriptor) {
        struct Answer {
            WGPURequestDeviceStatus status = WGPURequestDeviceStatus_Unknown;
            // A copy, since the adapter passes a pointer into a string that is gone once its
            // request returns.
            std::string message;
        } answer;
        // The answer can live on this stack frame only because the adapter runs the callback
        // before the request returns. The lambda captures nothing, as it must convert to a C
        // function pointer, so its state travels through userdata.
        wgpuAdapterRequestDevice(
            adapter_, descriptor,
            [](WGPURequestDeviceStatus status, WGPUDevice device, const char* message,
               void* userdata) {
                auto* into = static_cast<Answer*>(userdata);
                into->status = status;
                into->message = message != nullptr ? message : "";
                // Reached only if the creation wrongly succeeds; the callback then owns a
                // reference and would leak the device without this.
                if (device != nullptr) {
                    wgpuDeviceRelease(device);
                }
            },
            &answer);
        // An EXPECT and not an ASSERT, because a fatal assertion can not be used in a function
        // that returns a value.
        EXPECT_EQ(answer.status, WGPURequestDeviceStatus_Error);
        return WithoutLineNumbers(answer.message);
    }

    WGPUInstance instance_ = nullptr;
    WGPUAdapter adapter_ = nullptr;
};

TEST_F(AdapterTest, PropertiesDescribeTheNullBackend) {
    WGPUVornAdapterPropertiesPowerPreference power = {};
    // The caller sets the sType; the adapter checks it before it writes the power preference
    // through the chain.
    power.chain.sType = WGPUSType_VornAdapterPropertiesPowerPreference;
    WGPUAdapterProperties properties = {};
    properties.nextInChain = &power.chain;
    wgpuAdapterGetProperties(adapter_, &properties);
    EXPECT_EQ(properties.vendorID, 0u);
    EXPECT_EQ(properties.deviceID, 0u);
    EXPECT_STREQ(properties.name, "Null backend");
    // Empty and not null: each text keeps its own terminator in the shared block.
    EXPECT_STREQ(properties.vendorName, "");
    EXPECT_STREQ(properties.architecture, "");
    EXPECT_STREQ(properties.driverDescription, "");
    EXPECT_EQ(properties.adapterType, WGPUAdapterType_CPU);
    EXPECT_EQ(properties.backendType, WGPUBackendType_Null);
    EXPECT_EQ(properties.compatibilityMode, 0u);
    EXPECT_EQ(power.powerPreference, WGPUPowerPreference_Undefined);
    // Frees all the texts at once, so it has to follow the string comparisons.
    wgpuAdapterPropertiesFreeMembers(properties);

    // A zeroed struct has a null vendorName, and freeing it must do nothing.
    WGPUAdapterProperties never_filled = {};
    wgpuAdapterPropertiesFreeMembers(never_filled);
}

TEST_F(AdapterTest, PropertiesWithAnotherChainAreLoggedAndLeftAlone) {
    // This type is accepted when asking for limits but not for properties, so the check has to
    // depend on the call and not just on whether the sType is known.
    WGPUChainedStructOut chain = {nullptr, WGPUSType_VornExperimentalSubgroupLimits};
    WGPUAdapterProperties properties = {};
    properties.nextInChain = &chain;
    testing::internal::CaptureStderr();
    wgpuAdapterGetProperties(adapter_, &properties);
    EXPECT_EQ(WithoutLineNumbers(testing::internal::GetCapturedStderr()),
              "Error: Unsupported sType (SType::VornExperimentalSubgroupLimits). Expected "
              "(SType::VornAdapterPropertiesPowerPreference)\n"
              "    at ValidateSingleSTypeInner (src/vorn/native/chain_utils.cc:N)\n");
    // The chain is checked before anything is written, so no texts were allocated and there is
    // nothing to free.
    EXPECT_EQ(properties.name, nullptr);
}

TEST_F(AdapterTest, ExperimentalFeaturesNeedUnsafeAPIs) {
    // Every stable feature is reported, no experimental one.
    size_t count = wgpuAdapterEnumerateFeatures(adapter_, nullptr);
    // The usual two calls: the first, with a null array, only counts, and the second fills an
    // array of that size.
    std::vector<WGPUFeatureName> features(count);
    EXPECT_EQ(wgpuAdapterEnumerateFeatures(adapter_, features.data()), count);
    size_t stable = 0;
    // Derives the expectation from the feature table, so a new feature is covered without touching
    // this test. Comparing the tally with the count then ties enumeration to the single queries.
    for (size_t index = 0; index < kFeatureCount; ++index) {
        const FeatureInfo& info = GetFeatureInfo(static_cast<Feature>(index));
        WGPUFeatureName api = ToAPI(static_cast<Feature>(index));
        bool expected = info.featureState == FeatureState::Stable;
        stable += expected ? 1 : 0;
        EXPECT_EQ(wgpuAdapterHasFeature(adapter_, api), expected ? 1u : 0u) << info.name;
    }
    EXPECT_EQ(count, stable);
    EXPECT_EQ(wgpuAdapterHasFeature(adapter_, WGPUFeatureName_Undefined), 0u);

    // The toggle is set on the instance alone, yet the adapter requested from it reports the whole
    // table, experimental features included.
    const std::vector<const char*> unsafe = {"allow_unsafe_apis"};
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(unsafe);
    WGPUInstanceDescriptor descriptor = {};
    descriptor.nextInChain = &toggles.chain;
    WGPUInstance unsafe_instance = testing_utils::CreateTestInstance(&descriptor);
    WGPUAdapter unsafe_adapter = testing_utils::RequestNullAdapter(unsafe_instance);
    EXPECT_EQ(wgpuAdapterEnumerateFeatures(unsafe_adapter, nullptr), kFeatureCount);
    wgpuAdapterRelease(unsafe_adapter);
    wgpuInstanceRelease(unsafe_instance);
}

TEST_F(AdapterTest, LimitsAreTheCoreDefaults) {
    WGPUVornExperimentalSubgroupLimits subgroups = {};
    subgroups.chain.sType = WGPUSType_VornExperimentalSubgroupLimits;
    // A value that the query must overwrite: if it were merely left alone, the check for undefined
    // below would fail with 4.
    subgroups.minSubgroupSize = 4;
    WGPUSupportedLimits limits = {};
    limits.nextInChain = &subgroups.chain;
    ASSERT_TRUE(wgpuAdapterGetLimits(adapter_, &limits));
    EXPECT_EQ(limits.limits.maxTextureDimension2D, 8192u);
    // 256 * 1024 * 1024 bytes, or 256 MiB.
    EXPECT_EQ(limits.limits.maxBufferSize, 268435456u);
    EXPECT_EQ(limits.limits.maxStorageBuffersPerShaderStage, 8u);
    EXPECT_EQ(subgroups.minSubgroupSize, WGPU_LIMIT_U32_UNDEFINED);
    EXPECT_EQ(subgroups.maxSubgroupSize, WGPU_LIMIT_U32_UNDEFINED);
    // Only the sizes are written; the chain header stays as the caller set it.
    EXPECT_EQ(subgroups.chain.sType, WGPUSType_VornExperimentalSubgroupLimits);

    // The reverse of the properties test: the struct that properties accept is refused here, and
    // the limits stay zero because the check comes first.
    WGPUChainedStructOut other = {nullptr, WGPUSType_VornAdapterPropertiesPowerPreference};
    WGPUSupportedLimits refused = {};
    refused.nextInChain = &other;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(wgpuAdapterGetLimits(adapter_, &refused));
    EXPECT_EQ(WithoutLineNumbers(testing::internal::GetCapturedStderr()),
              "Error: Unsupported sType SType::VornAdapterPropertiesPowerPreference.\n"
              "    at ValidateSTypes (src/vorn/native/chain_utils.cc:N)\n");
    EXPECT_EQ(refused.limits.maxTextureDimension2D, 0u) << "nothing is written";
}

TEST_F(AdapterTest, DeviceTogglesComeFromTheDescriptorTheAdapterAndTheDefaults) {
    // Each name probes one rule. skip_validation is simply turned on, no_such_toggle is unknown,
    // and dump_shaders stands in both lists, where disabling wins. Lazy clearing is on by default,
    // so disabling it shows that the descriptor beats the default.
    const std::vector<const char*> enabled = {"skip_validation", "no_such_toggle", "dump_shaders"};
    const std::vector<const char*> disabled = {"dump_shaders", "lazy_clear_resource_on_first_use",
                                               "Disable_Robustness"};
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(enabled, disabled);
    WGPUDeviceDescriptor descriptor = {};
    descriptor.nextInChain = &toggles.chain;
    // Names the table does not know are ignored without a word.
    testing::internal::CaptureStderr();
    WGPUDevice device = wgpuAdapterCreateDevice(adapter_, &descriptor);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(device, nullptr);
    std::vector<std::string> names;
    for (const char* name : GetEnabledToggleNames(device)) {
        names.push_back(name);
    }
    // timestamp_quantization was not asked for: it comes from the defaults set in CreateDevice.
    // Comparing whole vectors also fixes the order of the names and rules out extra toggles.
    EXPECT_EQ(names, (std::vector<std::string>{"skip_validation", "timestamp_quantization"}));
    // A borrowed view of the handle without a reference of its own, so it must not be used after
    // the release below.
    auto* base = reinterpret_cast<DeviceBase*>(device);
    EXPECT_TRUE(base->IsToggleEnabled(Toggle::SkipValidation));
    EXPECT_FALSE(base->IsToggleEnabled(Toggle::DumpShaders));
    EXPECT_FALSE(base->IsToggleEnabled(Toggle::LazyClearResourceOnFirstUse));
    // Follows from skip_validation being on.
    EXPECT_FALSE(base->IsValidationEnabled());
    wgpuDeviceRelease(device);
}

TEST_F(AdapterTest, ADeviceCannotTurnOnUnsafeAPIsThatTheInstanceKeepsOff) {
    const std::vector<const char*> unsafe = {"allow_unsafe_apis"};
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(unsafe);
    WGPUDeviceDescriptor descriptor = {};
    descriptor.nextInChain = &toggles.chain;
    WGPUDevice device = wgpuAdapterCreateDevice(adapter_, &descriptor);
    // The forbidden toggle does not fail the creation; the device comes out with it off.
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(reinterpret_cast<DeviceBase*>(device)->IsToggleEnabled(Toggle::AllowUnsafeAPIs));
    wgpuDeviceRelease(device);

    // Nor can it require what only unsafe interfaces allow.
    WGPUFeatureName timestamps = WGPUFeatureName_TimestampQuery;
    // The descriptor still chains allow_unsafe_apis. The feature is refused all the same, because
    // features are checked only after the toggles were cut back to what the instance allows.
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &timestamps;
    // The trace reads from the innermost function outwards: the check that raised the error, then
    // the caller that passed it on.
    EXPECT_EQ(RequestDeviceFailure(&descriptor),
              "Feature timestamp-query is guarded by toggle allow_unsafe_apis.\n"
              "    at ValidateFeatureSupportedWithToggles (src/vorn/native/physical_device.cc:N)\n"
              "    at CreateDevice (src/vorn/native/adapter.cc:N)\n");
}

TEST_F(AdapterTest, DevicesOfAnUnsafeInstanceMayRequireExperimentalFeatures) {
    const std::vector<const char*> unsafe = {"allow_unsafe_apis"};
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(unsafe);
    WGPUInstanceDescriptor instance_descriptor = {};
    instance_descriptor.nextInChain = &toggles.chain;
    WGPUInstance instance = testing_utils::CreateTestInstance(&instance_descriptor);
    WGPUAdapter adapter = testing_utils::RequestNullAdapter(instance);

    WGPUFeatureName features[] = {WGPUFeatureName_TimestampQuery, WGPUFeatureName_ShaderF16};
    // No toggles are chained here, so the device can get allow_unsafe_apis only by inheriting it
    // from its adapter.
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredFeatureCount = 2;
    descriptor.requiredFeatures = features;
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, &descriptor);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(wgpuDeviceHasFeature(device, WGPUFeatureName_TimestampQuery));
    EXPECT_TRUE(wgpuDeviceHasFeature(device, WGPUFeatureName_ShaderF16));
    // This adapter supports the whole feature table, but a device has only what its descriptor
    // required.
    EXPECT_FALSE(wgpuDeviceHasFeature(device, WGPUFeatureName_DepthClipControl));
    // Room for exactly the two required features; a device that listed more would write past the
    // end.
    WGPUFeatureName listed[2] = {};
    EXPECT_EQ(wgpuDeviceEnumerateFeatures(device, listed), 2u);
    EXPECT_EQ(listed[0], WGPUFeatureName_TimestampQuery);
    EXPECT_EQ(listed[1], WGPUFeatureName_ShaderF16);
    std::unordered_set<std::string> allowed =
        reinterpret_cast<DeviceBase*>(device)->GetWGSLExtensionAllowList();
    // Compares whole sets, so an extra extension fails the test just as a missing one does, while
    // their order does not matter.
    EXPECT_EQ(allowed,
              (std::unordered_set<std::string>{"f16", "brisalin_disable_uniformity_analysis"}));
    wgpuDeviceRelease(device);
    wgpuAdapterRelease(adapter);
    wgpuInstanceRelease(instance);
}

TEST_F(AdapterTest, RequiredFeaturesMustBeKnown) {
    // A number that names no feature. It is turned down as a name, before the question of support
    // or toggles comes up, as the first frame of the trace shows.
    WGPUFeatureName unknown = static_cast<WGPUFeatureName>(13);
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &unknown;
    EXPECT_EQ(RequestDeviceFailure(&descriptor),
              "Value 13 is invalid for WGPUFeatureName.\n"
              "    at ValidateFeatureName (src/vorn/native/validation_utils_autogen.cc:N)\n"
              "    at ValidateFeatureSupportedWithToggles (src/vorn/native/physical_device.cc:N)\n"
              "    at CreateDevice (src/vorn/native/adapter.cc:N)\n");
}

TEST_F(AdapterTest, RequiredLimitsAreCheckedAgainstTheSupportedOnes) {
    WGPURequiredLimits required = {};
    // Marks the limits as not requested, so that only the ones set next take part in the check.
    required.limits = UndefinedLimits();
    required.limits.maxBindGroups = 2;
    // For an alignment, smaller is better, so 512 asks for less than the default of 256, just as 2
    // bind groups ask for less than 4.
    required.limits.minUniformBufferOffsetAlignment = 512;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredLimits = &required;
    WGPUDevice device = wgpuAdapterCreateDevice(adapter_, &descriptor);
    ASSERT_NE(device, nullptr);
    WGPUSupportedLimits limits = {};
    ASSERT_TRUE(wgpuDeviceGetLimits(device, &limits));
    // The device gets the better of request and default: the larger of 2 and 4 is 4, and for the
    // alignment the smaller of 512 and 256 is 256.
    EXPECT_EQ(limits.limits.maxBindGroups, 4u) << "below the default is raised to it";
    EXPECT_EQ(limits.limits.minUniformBufferOffsetAlignment, 256u);
    wgpuDeviceRelease(device);

    // One above the supported 8192. The descriptor points at this struct, so the change takes
    // effect without setting it again; the two earlier requests still pass, which leaves this
    // limit as the one named.
    required.limits.maxTextureDimension2D = 8193;
    // The contexts run from the inside out: the limit's name first, then the text that
    // CreateDevice adds around the whole check.
    EXPECT_EQ(RequestDeviceFailure(&descriptor),
              "Required limit (8193) is greater than the supported limit (8192).\n"
              " - While validating maxTextureDimension2D\n"
              " - While validating required limits\n");

    WGPUChainedStruct extra = {nullptr, WGPUSType_VornTogglesDescriptor};
    // Takes back the excessive 8193, so the chained struct is the only thing left to object to.
    required.limits = UndefinedLimits();
    required.nextInChain = &extra;
    EXPECT_EQ(RequestDeviceFailure(&descriptor),
              "can not chain after requiredLimits.\n"
              "    at CreateDevice (src/vorn/native/adapter.cc:N)\n");
}

// The counterpart of the request tests: without a callback to tell, the same kind of error goes to
// the instance, which prints it with "Error: " in front, and the caller sees only null.
TEST_F(AdapterTest, AFailedCreationIsLoggedAndGivesNoDevice) {
    WGPUFeatureName unknown = static_cast<WGPUFeatureName>(0);
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &unknown;
    testing::internal::CaptureStderr();
    EXPECT_EQ(wgpuAdapterCreateDevice(adapter_, &descriptor), nullptr);
    EXPECT_EQ(WithoutLineNumbers(testing::internal::GetCapturedStderr()),
              "Error: Value 0 is invalid for WGPUFeatureName.\n"
              "    at ValidateFeatureName (src/vorn/native/validation_utils_autogen.cc:N)\n"
              "    at ValidateFeatureSupportedWithToggles (src/vorn/native/physical_device.cc:N)\n"
              "    at CreateDevice (src/vorn/native/adapter.cc:N)\n");
}

TEST(AdapterOrder, RanksAdapterTypesThenBackends) {
    // Adapters made directly on stand-in physical devices of other kinds and backends.
    class StandIn : public PhysicalDeviceBase {
      public:
        StandIn(InstanceBase* instance, WGPUBackendType backend, WGPUAdapterType type)
            : PhysicalDeviceBase(instance, backend) {
            // Sets the base class's field directly, because the sort reads the type and no
            // initialization runs here to find it.
            adapter_type_ = type;
        }
        bool SupportsExternalImages() const override { return false; }
        bool SupportsFeatureLevel(FeatureLevel) const override { return true; }
        void SetupBackendAdapterToggles(TogglesState*) const override {}
        void SetupBackendDeviceToggles(TogglesState*) const override {}

      private:
        ResultOrError<Ref<DeviceBase>> CreateDeviceImpl(AdapterBase*,
                                                        const WGPUDeviceDescriptor*,
                                                        const TogglesState&) override {
            // Sorting never creates a device, so this override only has to exist.
            return VORN_INTERNAL_ERROR("stand-in");
        }
        MaybeError InitializeImpl() override { return {}; }
        void InitializeSupportedFeaturesImpl() override {}
        MaybeError InitializeSupportedLimitsImpl(CombinedLimits*) override { return {}; }
        MaybeError ValidateFeatureSupportedWithTogglesImpl(Feature,
                                                           const TogglesState&) const override {
            return {};
        }
    };
    WGPUInstance handle = testing_utils::CreateTestInstance();
    auto* instance = reinterpret_cast<InstanceBase*>(handle);
    auto make = [&](WGPUBackendType backend, WGPUAdapterType type) {
        return AcquireRef(new AdapterBase(AcquireRef(new StandIn(instance, backend, type)),
                                          FeatureLevel::Core, TogglesState(ToggleStage::Adapter),
                                          WGPUPowerPreference_Undefined));
    };
    Ref<AdapterBase> integrated_d3d12 = make(WGPUBackendType_D3D12, WGPUAdapterType_IntegratedGPU);
    Ref<AdapterBase> discrete_vulkan = make(WGPUBackendType_Vulkan, WGPUAdapterType_DiscreteGPU);
    Ref<AdapterBase> discrete_d3d11 = make(WGPUBackendType_D3D11, WGPUAdapterType_DiscreteGPU);
    Ref<AdapterBase> cpu_vulkan = make(WGPUBackendType_Vulkan, WGPUAdapterType_CPU);
    Ref<AdapterBase> null = make(WGPUBackendType_Null, WGPUAdapterType_CPU);
    // Has the best backend rank but an unlisted type, to show that the type decides first.
    Ref<AdapterBase> unknown = make(WGPUBackendType_D3D12, WGPUAdapterType_Unknown);

    // Starts in an order that matches neither expected result, so both sorts have to move
    // elements.
    std::vector<Ref<AdapterBase>> adapters = {null,           unknown,         cpu_vulkan,
                                              discrete_d3d11, discrete_vulkan, integrated_d3d12};
    // Null options count as no wish for high performance. The keys in the expected order are (0,
    // 0), (1, 1), (1, 2), (2, 1), (2, 6) and (3, 0); no two are equal, so an unstable sort still
    // has just one result.
    SortAdapters(&adapters, nullptr);
    EXPECT_EQ(adapters, (std::vector<Ref<AdapterBase>>{integrated_d3d12, discrete_vulkan,
                                                       discrete_d3d11, cpu_vulkan, null, unknown}));
    WGPURequestAdapterOptions fast = {};
    fast.powerPreference = WGPUPowerPreference_HighPerformance;
    // Only the first three change places: the discrete adapters become (0, 1) and (0, 2), and the
    // integrated one (1, 0). The CPU and unknown adapters keep their keys.
    SortAdapters(&adapters, &fast);
    EXPECT_EQ(adapters,
              (std::vector<Ref<AdapterBase>>{discrete_vulkan, discrete_d3d11, integrated_d3d12,
                                             cpu_vulkan, null, unknown}));
    adapters.clear();
    wgpuInstanceRelease(handle);
}

}  // namespace
}  // namespace vorn::native
