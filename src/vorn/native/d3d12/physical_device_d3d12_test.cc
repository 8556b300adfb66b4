// Tests of the Direct3D 12 adapters that discovery lists from the stand-in's adapter profiles,
// read back through the C functions: what they report, the features they offer and the device
// toggles they default, and what the offered features open.

#include "vorn/native/d3d12/physical_device_d3d12.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/adapter.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/native/instance.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/toggles.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native::d3d12 {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Holds its own copy of what one adapter reports. The driver description is stored as a
// std::string because the C properties' strings are freed at the end of the same loop pass, long
// before the expectations read them.
struct ListedAdapter {
    uint32_t vendor = 0;
    uint32_t device = 0;
    WGPUAdapterType type = WGPUAdapterType_Unknown;
    std::string driver;
};

// Replaces the runtime's adapter list with three profiles, creates an instance, enumerates its
// D3D12 adapters and reads each one back through the C properties call. The profiles are chosen so
// that the three adapter types, discrete, integrated and CPU, each appear once.
TEST(D3D12Adapters, EveryProfileIsListedWithWhatItReports) {
    standin::CheckedRuntime runtime;
    runtime->UpdateSettings([](standin::Settings* settings) {
        standin::AdapterProfile discrete;
        discrete.description = "Stand-in discrete";
        discrete.vendor_id = 0x10DE;
        discrete.device_id = 0x2204;
        // DXGI identifies an adapter by its LUID, so the profiles in the list are given different
        // ones: 0x2000, 0x3000 and 0x4000.
        discrete.luid_low = 0x2000;
        // The version is four 16-bit fields, highest first: 0x001F is 31, 0x0000 is 0, 0x0065 is
        // 101 and 0x08A2 is 2210. The driver description expected below spells out the same four
        // numbers.
        discrete.driver_version = 0x001F0000006508A2ull;  // 31.0.101.2210
        standin::AdapterProfile integrated;
        integrated.description = "Stand-in integrated";
        integrated.vendor_id = 0x8086;
        integrated.device_id = 0x9A49;
        integrated.luid_low = 0x3000;
        integrated.uma = true;
        // Emptying the optional makes this an adapter with no driver version, which is the case
        // behind the empty driver description expected further down.
        integrated.driver_version.reset();
        standin::AdapterProfile software;
        software.description = "Stand-in software";
        software.luid_low = 0x4000;
        software.software = true;
        settings->adapters = {discrete, integrated, software};
    });
    // Created after the settings are in place, so that discovery sees the three profiles and not
    // the default list.
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D12;
    std::vector<Ref<AdapterBase>> adapters =
        reinterpret_cast<InstanceBase*>(instance)->EnumerateAdapters(&options);
    // By name: the instance orders adapters by its own preference, not the factory's.
    std::map<std::string, ListedAdapter> listed;
    // Each description serves as the map key. Two adapters reporting the same name would collapse
    // into one entry, which the size check after the loop would show as fewer than three.
    for (const Ref<AdapterBase>& adapter : adapters) {
        WGPUAdapterProperties properties = {};
        wgpuAdapterGetProperties(reinterpret_cast<WGPUAdapter>(adapter.Get()), &properties);
        EXPECT_EQ(properties.backendType, WGPUBackendType_D3D12);
        listed[properties.name] = {properties.vendorID, properties.deviceID, properties.adapterType,
                                   properties.driverDescription};
        // Frees the strings that the properties call handed out. It has to come after the
        // assignment to the map, which copies the name and the driver description.
        wgpuAdapterPropertiesFreeMembers(properties);
    }
    // Stops the test unless there are three names. The lookups below use operator[], which inserts
    // a default entry for a name that is not there, so a misnamed adapter would show up as vendor
    // 0 and type Unknown rather than as a missing key.
    ASSERT_EQ(listed.size(), 3u);
    const ListedAdapter& discrete = listed["Stand-in discrete"];
    EXPECT_EQ(discrete.vendor, 0x10DEu);
    EXPECT_EQ(discrete.device, 0x2204u);
    EXPECT_EQ(discrete.type, WGPUAdapterType_DiscreteGPU);
    EXPECT_EQ(discrete.driver, "D3D12 driver version 31.0.101.2210");
    const ListedAdapter& integrated = listed["Stand-in integrated"];
    EXPECT_EQ(integrated.vendor, 0x8086u);
    EXPECT_EQ(integrated.device, 0x9A49u);
    EXPECT_EQ(integrated.type, WGPUAdapterType_IntegratedGPU);
    // A driver whose version cannot be queried has none to describe.
    EXPECT_EQ(integrated.driver, "");
    EXPECT_EQ(listed["Stand-in software"].type, WGPUAdapterType_CPU);
    // Drops the adapter references while the instance is still held, so the instance is the last
    // of these objects that the test lets go.
    adapters.clear();
    wgpuInstanceRelease(instance);
}

// Every adapter offers the multi-planar formats, read through plane-slice views; P010 is not
// among them.
TEST(D3D12Adapters, EveryAdapterOffersTheMultiPlanarFormats) {
    // Two profiles from the weak end are enough to make the point: one hardware adapter with
    // shared resource tier 0 and one software adapter. If the formats depended on the tier or on
    // real hardware, one of them would lack the feature.
    standin::CheckedRuntime runtime;
    runtime->UpdateSettings([](standin::Settings* settings) {
        standin::AdapterProfile low_tier;
        low_tier.description = "Stand-in tier 0";
        low_tier.luid_low = 0x2000;
        low_tier.shared_resource_tier = 0;
        standin::AdapterProfile software;
        software.description = "Stand-in software";
        software.luid_low = 0x3000;
        software.software = true;
        settings->adapters = {low_tier, software};
    });
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D12;
    std::vector<Ref<AdapterBase>> adapters =
        reinterpret_cast<InstanceBase*>(instance)->EnumerateAdapters(&options);
    // Without this check an empty enumeration would pass, since the loop that holds the
    // expectations would not run.
    ASSERT_EQ(adapters.size(), 2u);
    for (const Ref<AdapterBase>& adapter : adapters) {
        auto* c_adapter = reinterpret_cast<WGPUAdapter>(adapter.Get());
        EXPECT_TRUE(wgpuAdapterHasFeature(c_adapter, WGPUFeatureName_VornMultiPlanarFormats));
        EXPECT_FALSE(wgpuAdapterHasFeature(c_adapter, WGPUFeatureName_MultiPlanarFormatP010));
    }
    adapters.clear();
    wgpuInstanceRelease(instance);
}

// The adapter of the one profile that `setup` makes, on an instance that shows experimental
// features; the caller releases both.
struct ProfileAdapter {
    // Both handles start as null, so a caller can tell from the adapter whether the request
    // succeeded. The tests assert on it before they use it.
    WGPUInstance instance = nullptr;
    WGPUAdapter adapter = nullptr;
};
// Sets up the runtime, creates an instance and requests its D3D12 adapter, in that order, because
// the adapter's features and toggles are worked out from the profile it is discovered with. The
// "use_dxc" toggle goes to the adapter request, not to a device, since it affects which features
// the adapter offers.
ProfileAdapter RequestProfileAdapter(const std::function<void(standin::Settings*)>& setup,
                                     bool use_dxc = false) {
    standin::Runtime::Get().UpdateSettings([&](standin::Settings* settings) {
        // The list is cut down to one default profile before the setup runs. A setup can therefore
        // write to adapters[0] without checking the size, and it starts from the profile's
        // defaults rather than from the changes of an earlier case.
        settings->adapters = {standin::AdapterProfile{}};
        setup(settings);
    });
    ProfileAdapter result;
    result.instance = testing_utils::CreateTestInstance(testing_utils::UnsafeInstanceDescriptor());
    const char* const kUseDxc[] = {"use_dxc"};
    WGPUVornTogglesDescriptor toggles = {};
    toggles.chain.sType = WGPUSType_VornTogglesDescriptor;
    // With a count of 0 the name array is ignored, so the same descriptor can be chained in both
    // cases and the adapter simply gets no toggle of its own.
    toggles.enabledToggleCount = use_dxc ? 1 : 0;
    toggles.enabledToggles = kUseDxc;
    WGPURequestAdapterOptions options = {};
    options.nextInChain = &toggles.chain;
    options.backendType = WGPUBackendType_D3D12;
    result.adapter = testing_utils::RequestAdapter(result.instance, &options);
    return result;
}

// One row of the feature table. The setup receives the whole settings, not just the profile,
// because some cases change the versions of DXC, which do not belong to an adapter.
struct FeatureCase {
    const char* name;
    std::function<void(standin::Settings*)> setup;
    // What the adapter offers beyond the features that every adapter has, when its toggles
    // ask for DXC; without, the features that need DXC are not offered.
    std::set<WGPUFeatureName> conditional;
};

// Offered by every adapter, whatever it answers.
const std::set<WGPUFeatureName> kAlwaysOffered = {
    WGPUFeatureName_TextureCompressionBC,
    WGPUFeatureName_VornMultiPlanarFormats,
    WGPUFeatureName_Depth32FloatStencil8,
    WGPUFeatureName_IndirectFirstInstance,
    WGPUFeatureName_RG11B10UfloatRenderable,
    WGPUFeatureName_DepthClipControl,
    WGPUFeatureName_SurfaceCapabilities,
    WGPUFeatureName_Float32Filterable,
    WGPUFeatureName_DualSourceBlending,
    WGPUFeatureName_Norm16TextureFormats,
    WGPUFeatureName_PipelineStatisticsQuery,
    WGPUFeatureName_SharedTextureMemoryDXGISharedHandle,
    WGPUFeatureName_SharedFenceDXGISharedHandle,
};

// Keeps a checked runtime alive for the whole of a test, including the adapters and devices made
// in its body. The tests reach the runtime through this member, while RequestProfileAdapter goes
// through Runtime::Get().
class D3D12AdapterProfileTest : public ::testing::Test {
  protected:
    standin::CheckedRuntime runtime_;
};

TEST_F(D3D12AdapterProfileTest, FeaturesFollowWhatTheAdapterAnswers) {
    const std::set<WGPUFeatureName> kTimestamps = {WGPUFeatureName_TimestampQuery,
                                                   WGPUFeatureName_TimestampQueryInsidePasses};
    // Returns the union of two sets. The first is taken by value, so the shared sets passed in
    // stay as they are and can be reused by later cases.
    auto with = [](std::set<WGPUFeatureName> a, const std::set<WGPUFeatureName>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    const std::set<WGPUFeatureName> kDefault =
        with(kTimestamps,
             {WGPUFeatureName_BrisalinExperimentalSubgroups, WGPUFeatureName_BGRA8UnormStorage});
    // Shared by the cases that need an adapter able to offer the DXC shader features. The shader
    // model holds the major version in the high four bits and the minor in the low four, so 0x64
    // is 6.4.
    const auto kModel64 = [](standin::Settings* settings) {
        settings->adapters[0].highest_shader_model = 0x64;
        settings->adapters[0].native_16bit_shader_ops = true;
    };
    const FeatureCase kCases[] = {
        {"DefaultProfile", [](standin::Settings*) {}, kDefault},
        {"ShaderModel64With16BitOpsAndExistingHeaps",
         [&](standin::Settings* settings) {
             // ShaderF16 and the packed dot products come from this shader model setup, and
             // HostMappedPointer from the existing heaps set next. The case of shader model 6.2
             // below gains ShaderF16 alone, which shows that the dot products need a higher model.
             kModel64(settings);
             settings->adapters[0].existing_heaps = true;
         },
         with(kDefault, {WGPUFeatureName_ShaderF16, WGPUFeatureName_BrisalinExperimentalDp4a,
                         WGPUFeatureName_HostMappedPointer})},
        // 16-bit operations need shader model 6.2 as well as the driver's support.
        {"ShaderModel61With16BitOps",
         [](standin::Settings* settings) {
             settings->adapters[0].highest_shader_model = 0x61;
             settings->adapters[0].native_16bit_shader_ops = true;
         },
         kDefault},
        {"ShaderModel62Without16BitOps",
         [](standin::Settings* settings) { settings->adapters[0].highest_shader_model = 0x62; },
         kDefault},
        {"ShaderModel62With16BitOps",
         [](standin::Settings* settings) {
             settings->adapters[0].highest_shader_model = 0x62;
             settings->adapters[0].native_16bit_shader_ops = true;
         },
         with(kDefault, {WGPUFeatureName_ShaderF16})},
        {"NoTimestampFrequencyNoWavesNoTypedBGRA8Storage",
         [](standin::Settings* settings) {
             // 0x80004005 is E_FAIL. As an unsigned literal it does not fit a signed 32-bit
             // integer, so the cast turns it into the negative HRESULT -2147467259, which counts
             // as a failure. With wave operations and the typed BGRA8 view also off, none of the
             // four default conditional features is left.
             settings->adapters[0].timestamp_frequency_result = static_cast<int32_t>(0x80004005);
             settings->adapters[0].wave_ops = false;
             settings->adapters[0].bgra8_typed_uav = false;
         },
         {}},
        // A clock of no ticks per second gives no durations: no timestamp features.
        {"TimestampFrequencyZero",
         [](standin::Settings* settings) { settings->adapters[0].timestamp_frequency = 0; },
         {WGPUFeatureName_BrisalinExperimentalSubgroups, WGPUFeatureName_BGRA8UnormStorage}},
        // Shader model 5.1 has no wave operations to ask about.
        {"ShaderModel51",
         [](standin::Settings* settings) { settings->adapters[0].highest_shader_model = 0x51; },
         with(kTimestamps, {WGPUFeatureName_BGRA8UnormStorage})},
        // DXC before 1.6 is not used at all, so nothing that needs it is offered.
        {"DxcCompilerOlderThan16",
         [&](standin::Settings* settings) {
             kModel64(settings);
             settings->dxc_compiler_version = {1, 5};
         },
         with(kTimestamps, {WGPUFeatureName_BGRA8UnormStorage})},
        {"DxcValidatorOlderThan16",
         [&](standin::Settings* settings) {
             kModel64(settings);
             settings->dxc_validator_version = {1, 3};
         },
         with(kTimestamps, {WGPUFeatureName_BGRA8UnormStorage})},
    };
    for (const FeatureCase& test : kCases) {
        // The adapter is requested afresh for both values, because the toggle is fixed when the
        // adapter is requested.
        for (bool use_dxc : {true, false}) {
            SCOPED_TRACE(std::string(test.name) + (use_dxc ? " with use_dxc" : ""));
            ProfileAdapter profile = RequestProfileAdapter(test.setup, use_dxc);
            ASSERT_NE(profile.adapter, nullptr);
            // The first call passes null and gets just the count, which sizes the vector. The
            // second call then fills it.
            std::vector<WGPUFeatureName> features(
                wgpuAdapterEnumerateFeatures(profile.adapter, nullptr));
            wgpuAdapterEnumerateFeatures(profile.adapter, features.data());
            std::set<WGPUFeatureName> offered(features.begin(), features.end());
            std::set<WGPUFeatureName> expected = with(kAlwaysOffered, test.conditional);
            // These two features are expected only when the adapter's toggles ask for DXC. The
            // subgroups feature stays in the expected set in both rounds. Erasing a feature that
            // the case never had does nothing, so no case needs its own rule here.
            if (!use_dxc) {
                expected.erase(WGPUFeatureName_ShaderF16);
                expected.erase(WGPUFeatureName_BrisalinExperimentalDp4a);
            }
            // The frontend's own features are not the backend's to offer.
            for (WGPUFeatureName frontend :
                 {WGPUFeatureName_VornInternalUsages, WGPUFeatureName_VornNative,
                  WGPUFeatureName_ImplicitDeviceSynchronization,
                  WGPUFeatureName_BrisalinExperimentalReadWriteStorageTexture}) {
                // Taken out of what was offered rather than added to what is expected, so the
                // comparison holds whether or not the frontend adds a given one of them.
                offered.erase(frontend);
            }
            // ContainerEq lists the elements that are missing and those that are unexpected, which
            // matters with sets of this size.
            EXPECT_THAT(offered, ::testing::ContainerEq(expected));
            wgpuAdapterRelease(profile.adapter);
            wgpuInstanceRelease(profile.instance);
        }
    }
}

// Without usable DXC the features that need it are not offered at all.
TEST_F(D3D12AdapterProfileTest, WithoutDxcItsFeaturesAreNotOffered) {
    // Makes the DXC compiler library impossible to load, before the adapter is requested. The
    // profile below still reports shader model 6.4 and 16-bit operations, and the request still
    // asks for "use_dxc", so the missing library is the one reason for the features to be gone.
    runtime_->SetLibraryAbsent(standin::kDxcCompilerLibraryName, true);
    ProfileAdapter profile = RequestProfileAdapter(
        [](standin::Settings* settings) {
            settings->adapters[0].highest_shader_model = 0x64;
            settings->adapters[0].native_16bit_shader_ops = true;
        },
        true);
    ASSERT_NE(profile.adapter, nullptr);
    WGPUAdapter adapter = profile.adapter;
    EXPECT_FALSE(wgpuAdapterHasFeature(adapter, WGPUFeatureName_ShaderF16));
    EXPECT_FALSE(wgpuAdapterHasFeature(adapter, WGPUFeatureName_BrisalinExperimentalDp4a));
    EXPECT_FALSE(wgpuAdapterHasFeature(adapter, WGPUFeatureName_BrisalinExperimentalSubgroups));
    // Shows that the adapter is otherwise usable: losing DXC takes away the shader features but
    // not a feature that has nothing to do with compiling.
    EXPECT_TRUE(wgpuAdapterHasFeature(adapter, WGPUFeatureName_TextureCompressionBC));
    wgpuAdapterRelease(profile.adapter);
    wgpuInstanceRelease(profile.instance);
}

// DXC compiles for shader model 6.0 and later only: on an adapter below it, "use_dxc" asked for
// is forced off with the frontend's warning, and pipelines compile with FXC.
TEST_F(D3D12AdapterProfileTest, UseDxcIsForcedOffBelowShaderModel60) {
    struct Case {
        const char* name;
        int32_t shader_model;
        bool dxc;
    };
    // The two models sit on either side of the limit: 0x51 is the case that must fall back to FXC
    // and 0x60 the lowest that may keep DXC.
    const Case kCases[] = {{"ShaderModel51", 0x51, false}, {"ShaderModel60", 0x60, true}};
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        // Clears the recorded arguments, so that an empty list after the pipeline is created means
        // that DXC did not run in this round, and arguments left by an earlier compile cannot be
        // taken for new ones.
        runtime_->SetLastDxcArguments({});
        ::testing::internal::CaptureStderr();
        ProfileAdapter profile = RequestProfileAdapter(
            [&](standin::Settings* settings) {
                settings->adapters[0].highest_shader_model = test.shader_model;
            },
            true);
        // Ends the capture before the first assertion that can leave the test, so that a failed
        // request does not leave stderr captured. The capture covers the adapter request alone,
        // which is where the forced toggle is reported.
        const std::string warnings = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(profile.adapter, nullptr);
        // Read from the adapter, before a device exists, to show that the toggle is settled there
        // and not at device creation.
        EXPECT_EQ(reinterpret_cast<AdapterBase*>(profile.adapter)
                      ->GetTogglesState()
                      .IsEnabled(Toggle::UseDXC),
                  test.dxc);
        // Compares whether the warning was found with whether it is due, so the test fails both
        // when the warning is missing at shader model 5.1 and when it appears at 6.0.
        EXPECT_EQ(warnings.find("Warning: Forcing toggle \"use_dxc\" to 0 when it was 1\n") !=
                      std::string::npos,
                  !test.dxc)
            << warnings;

        // No descriptor is given, so the device takes the toggle as the adapter settled it, and
        // the pipeline below shows which compiler that leads to.
        WGPUDevice device = wgpuAdapterCreateDevice(profile.adapter, nullptr);
        ASSERT_NE(device, nullptr);
        testing_utils::CallbackRecorder recorder;
        wgpuDeviceSetUncapturedErrorCallback(device, &testing_utils::CallbackRecorder::OnUncaptured,
                                             &recorder);
        WGPUShaderModule module =
            CreateShaderModule(device,
                               "@group(0) @binding(0) var<storage, read_write> out : array<u32>;\n"
                               "@compute @workgroup_size(1) fn main() { out[0] = 7u; }\n");
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device, &descriptor);
        wgpuDeviceTick(device);
        EXPECT_THAT(testing_utils::TakeFirstLines(&recorder.uncaptured), IsEmpty());
        // The profile name follows the adapter's shader model: 0x60 gives "cs_6_0". With DXC
        // forced off there must be no recorded arguments at all, while the check for errors above
        // shows that the pipeline compiled all the same.
        if (test.dxc) {
            EXPECT_THAT(runtime_->GetLastDxcArguments(), Contains("cs_6_0"));
        } else {
            EXPECT_THAT(runtime_->GetLastDxcArguments(), IsEmpty());
        }
        wgpuComputePipelineRelease(pipeline);
        wgpuShaderModuleRelease(module);
        wgpuDeviceRelease(device);
        wgpuAdapterRelease(profile.adapter);
        wgpuInstanceRelease(profile.instance);
    }
}

// The toggle rows that the physical device sets, by name.
const char* const kToggleRows[] = {
    "use_d3d12_resource_heap_tier2",
    "use_d3d12_render_pass",
    "use_d3d12_residency_management",
    "d3d12_always_use_typeless_formats_for_castable_texture",
    "apply_clear_big_integer_color_value_with_draw",
    "d3d12_use_temp_buffer_in_depth_stencil_texture_and_buffer_copy_with_non_zero_buffer_offset",
    "fxc_optimizations",
    "use_d3d12_small_shader_visible_heap",
    "d3d12_use_root_signature_version_1_1",
    "d3d12_use_64kb_alignment_msaa_texture",
    "d3d12_create_not_zeroed_heap",
    "use_temp_buffer_in_small_format_texture_to_texture_copy_from_greater_to_less_mip_level",
    "d3d12_force_clear_copyable_depth_stencil_texture_on_creation",
    "d3d12_dont_set_clear_value_on_depth_texture_creation",
    "d3d12_split_buffer_texture_copy_for_rows_per_image_paddings",
    "d3d12_allocate_extra_memory_for_2d_array_color_texture",
    "use_blit_for_depth_texture_to_texture_copy_to_nonzero_subresource",
    "clear_buffer_before_resolve_queries",
    "disable_sub_allocation_for_2d_texture_with_copy_dst_or_render_attachment",
    "d3d12_replace_add_with_minus_when_dst_factor_is_zero_and_src_factor_is_dst_alpha",
    "no_workaround_dst_alpha_as_src_blend_factor_for_both_color_and_alpha_does_not_work",
    "d3d12_dont_use_not_zeroed_heap_flag_on_textures_as_commited_resources",
    "d3d12_use_temp_buffer_in_texture_to_texture_copy_between_different_dimensions",
    "d3d12_polyfill_reflect_vec2_f32",
};

// One row of the toggle table. The setup shapes the adapter, and the enabled and disabled lists
// are what the application asks of the device. The expected set covers the names in kToggleRows,
// so a toggle outside that list, such as "use_dxc", can be requested here but is not compared.
struct ToggleCase {
    const char* name;
    std::function<void(standin::AdapterProfile*)> setup;
    std::vector<const char*> enabled;
    std::vector<const char*> disabled;
    // The rows that are on; every other row is off.
    std::set<std::string> on;
};

// A driver version as the adapter's interface query reports it.
uint64_t Driver(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    // Packs the four parts into 16 bits each, highest first: Driver(31, 0, 101, 2111) is
    // 0x001F00000065083F. The parts are widened to 64 bits before the shift, because a uint16_t is
    // promoted to int, and shifting a 32-bit int by 32 or 48 is undefined.
    return (uint64_t{a} << 48) | (uint64_t{b} << 32) | (uint64_t{c} << 16) | d;
}

// Returns a setup function that changes the vendor, device and driver version and leaves the rest
// of the profile at its defaults. The values are captured by copy, so the function stays valid
// after this call returns. Passing nullopt as the driver gives an adapter without a version.
std::function<void(standin::AdapterProfile*)> Adapter(uint32_t vendor,
                                                      uint32_t device,
                                                      std::optional<uint64_t> driver) {
    return [=](standin::AdapterProfile* profile) {
        profile->vendor_id = vendor;
        profile->device_id = device;
        profile->driver_version = driver;
    };
}

// Creates an adapter for each case, then a device with the case's toggles, and collects the rows
// of kToggleRows that are on. The comparison is exact, so a workaround that turns on for an
// adapter that should not have it fails just as a missing one does.
TEST_F(D3D12AdapterProfileTest, DeviceTogglesFollowTheAdapter) {
    // What every adapter of the default answers gets.
    const std::set<std::string> kBase = {
        "use_d3d12_resource_heap_tier2",
        "use_d3d12_render_pass",
        "use_d3d12_residency_management",
        "apply_clear_big_integer_color_value_with_draw",
        "d3d12_use_root_signature_version_1_1",
        "d3d12_split_buffer_texture_copy_for_rows_per_image_paddings",
        "d3d12_use_temp_buffer_in_texture_to_texture_copy_between_different_dimensions",
    };
    // Returns the union without changing kBase, as the first set is a copy.
    auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // Returns the first set less the names in the second, and ignores names that it does not hold.
    // The cases nest the two helpers, first taking rows out of kBase and then adding others.
    auto without = [](std::set<std::string> a, const std::set<std::string>& b) {
        for (const std::string& name : b) {
            a.erase(name);
        }
        return a;
    };
    // Short names for the long toggle names used in the cases. Each has to match a string in
    // kToggleRows exactly: the set read from the device is built from those strings, so a
    // misspelled name here could never be found in it and the case would fail.
    const std::string kForceClear = "d3d12_force_clear_copyable_depth_stencil_texture_on_creation";
    const std::string kNoClearValue = "d3d12_dont_set_clear_value_on_depth_texture_creation";
    const std::string kNoSubAllocation =
        "disable_sub_allocation_for_2d_texture_with_copy_dst_or_render_attachment";
    const std::string kNoNotZeroedFlag =
        "d3d12_dont_use_not_zeroed_heap_flag_on_textures_as_commited_resources";
    const std::string kReflect = "d3d12_polyfill_reflect_vec2_f32";
    const std::string kSmallFormatCopy =
        "use_temp_buffer_in_small_format_texture_to_texture_copy_from_greater_to_less_mip_level";
    const std::string kBlitDepthCopy =
        "use_blit_for_depth_texture_to_texture_copy_to_nonzero_subresource";
    const std::string kExtraArrayMemory = "d3d12_allocate_extra_memory_for_2d_array_color_texture";
    const std::string kClearBeforeResolve = "clear_buffer_before_resolve_queries";
    const std::string kBlendMinus =
        "d3d12_replace_add_with_minus_when_dst_factor_is_zero_and_src_factor_is_dst_alpha";
    const std::string kBlendNoWorkaround =
        "no_workaround_dst_alpha_as_src_blend_factor_for_both_color_and_alpha_does_not_work";
    constexpr uint32_t kIntel = 0x8086;
    // The Intel cases vary the driver version on one device to show which rows depend on it.
    // Device 0x9A49 without a version gets kForceClear, kNoClearValue and kReflect. Version
    // 30.0.101.1660 adds kExtraArrayMemory to these, and 31.0.101.4091 adds kBlitDepthCopy and
    // kClearBeforeResolve instead. Likewise device 0x1912 has the two blend rows at 2114 but not
    // at 2121, where kBlitDepthCopy takes their place.
    const ToggleCase kCases[] = {
        {"DefaultProfile", [](standin::AdapterProfile*) {}, {}, {}, kBase},
        {"OlderRuntimeAnswers",
         [](standin::AdapterProfile* profile) {
             // Five changed answers lead to five changed rows: four that are off by default come
             // on, and root signature version 1.1 goes off. The value 1 set for the root signature
             // is D3D's constant for version 1.0.
             profile->programmable_sample_positions_tier = 0;
             profile->casting_fully_typed_format = false;
             profile->msaa_64kb_aligned_texture = true;
             profile->answers_options7 = true;
             profile->highest_root_signature_version = 1;
         },
         {},
         {},
         with(without(kBase, {"d3d12_use_root_signature_version_1_1"}),
              {"d3d12_always_use_typeless_formats_for_castable_texture",
               "d3d12_use_temp_buffer_in_depth_stencil_texture_and_buffer_copy_with_non_zero_"
               "buffer_offset",
               "d3d12_use_64kb_alignment_msaa_texture", "d3d12_create_not_zeroed_heap"})},
        // What the adapter cannot do stays off when asked for; the forced copy path stays on
        // when refused; other defaults give way to the application.
        {"ApplicationChoices",
         [](standin::AdapterProfile* profile) { profile->highest_root_signature_version = 1; },
         {"d3d12_use_root_signature_version_1_1", "d3d12_use_64kb_alignment_msaa_texture",
          "d3d12_create_not_zeroed_heap", "fxc_optimizations"},
         {"d3d12_use_temp_buffer_in_texture_to_texture_copy_between_different_dimensions",
          "use_d3d12_render_pass", "d3d12_split_buffer_texture_copy_for_rows_per_image_paddings"},
         with(without(kBase, {"d3d12_use_root_signature_version_1_1", "use_d3d12_render_pass",
                              "d3d12_split_buffer_texture_copy_for_rows_per_image_paddings"}),
              {"fxc_optimizations"})},
        {"IntelGen9UnlistedOldDriver",
         Adapter(kIntel, 0x3E92, Driver(31, 0, 101, 2111)),
         {},
         {},
         with(kBase, {kSmallFormatCopy, kNoSubAllocation, kBlendMinus, kBlendNoWorkaround,
                      kNoNotZeroedFlag, kReflect, kForceClear})},
        {"IntelGen9ListedDriver2121",
         Adapter(kIntel, 0x1912, Driver(31, 0, 101, 2121)),
         {},
         {},
         with(kBase, {kForceClear, kBlitDepthCopy, kNoNotZeroedFlag, kReflect})},
        {"IntelGen9ListedDriver2114",
         Adapter(kIntel, 0x1912, Driver(31, 0, 101, 2114)),
         {},
         {},
         with(kBase, {kForceClear, kBlendMinus, kBlendNoWorkaround, kNoNotZeroedFlag, kReflect})},
        {"IntelGen11Driver2113",
         Adapter(kIntel, 0x8A52, Driver(31, 0, 101, 2113)),
         {},
         {},
         with(kBase, {kSmallFormatCopy, kNoSubAllocation, kNoNotZeroedFlag, kReflect})},
        {"IntelGen12LPOldDriver",
         Adapter(kIntel, 0x9A49, Driver(30, 0, 101, 1660)),
         {},
         {},
         with(kBase, {kForceClear, kNoClearValue, kExtraArrayMemory, kReflect})},
        {"IntelGen12LPDriver4091",
         Adapter(kIntel, 0x9A49, Driver(31, 0, 101, 4091)),
         {},
         {},
         with(kBase, {kForceClear, kNoClearValue, kBlitDepthCopy, kClearBeforeResolve, kReflect})},
        // Without a driver version no driver-dependent workaround is assumed.
        {"IntelGen12LPWithoutDriverVersion",
         Adapter(kIntel, 0x9A49, std::nullopt),
         {},
         {},
         with(kBase, {kForceClear, kNoClearValue, kReflect})},
        // Intel's render passes of tier 1 are not used; with DXC the reflect polyfill is off.
        {"IntelGen12HPRenderPassTier1WithDxc",
         [](standin::AdapterProfile* profile) {
             // Adapter() returns a function, and the second pair of parentheses applies it to this
             // profile at once. That lets the case reuse it and then change one more answer, the
             // render pass tier.
             Adapter(kIntel, 0x5690, Driver(31, 0, 101, 3413))(profile);
             profile->render_passes_tier = 1;
         },
         {"use_dxc"},
         {},
         with(without(kBase, {"use_d3d12_render_pass"}),
              {kForceClear, kNoClearValue, kClearBeforeResolve})},
        // Another vendor's render passes of tier 1 are used.
        {"AMDRenderPassTier1",
         [](standin::AdapterProfile* profile) {
             // The same render pass tier as in the Intel case above, but the row for render passes
             // stays on. Of the named workarounds this vendor is expected to get just
             // kNoSubAllocation, although its driver version is lower than that of several Intel
             // cases.
             Adapter(0x1002, 0x73BF, Driver(31, 0, 101, 2000))(profile);
             profile->render_passes_tier = 1;
         },
         {},
         {},
         with(kBase, {kNoSubAllocation})},
    };
    TogglesInfo names;
    for (const ToggleCase& test : kCases) {
        SCOPED_TRACE(test.name);
        // The adapter is requested without toggles of its own. The case's choices go to the device
        // below, so the "use_dxc" of the Intel case is a request made of the device.
        ProfileAdapter profile = RequestProfileAdapter(
            [&](standin::Settings* settings) { test.setup(&settings->adapters[0]); });
        ASSERT_NE(profile.adapter, nullptr);
        WGPUVornTogglesDescriptor toggles =
            testing_utils::TogglesDescriptor(test.enabled, test.disabled);
        WGPUDeviceDescriptor descriptor = {};
        descriptor.nextInChain = &toggles.chain;
        WGPUDevice device = wgpuAdapterCreateDevice(profile.adapter, &descriptor);
        ASSERT_NE(device, nullptr);
        auto* base = reinterpret_cast<DeviceBase*>(device);
        std::set<std::string> on;
        for (const char* row : kToggleRows) {
            Toggle toggle = names.ToggleNameToEnum(row);
            // A row whose name is no longer a known toggle stops the test here and is printed.
            // Otherwise it might pass unnoticed as a toggle that is off.
            ASSERT_NE(toggle, Toggle::InvalidEnum) << row;
            // Asks the device and not the adapter, so the answer already combines the adapter's
            // defaults, the application's choices and the values that are forced.
            if (base->IsToggleEnabled(toggle)) {
                on.insert(row);
            }
        }
        EXPECT_THAT(on, ::testing::ContainerEq(test.on));
        wgpuDeviceRelease(device);
        wgpuAdapterRelease(profile.adapter);
        wgpuInstanceRelease(profile.instance);
    }
}

// A device of an adapter with shader model 6.4 and 16-bit operations, compiling with DXC, with
// every feature these tests use.
class D3D12FeaturePathTest : public D3D12DeviceTestBase {
  protected:
    // Fills in the settings and the members that describe the device to make. GoogleTest runs the
    // constructors of derived fixtures after this one and before SetUp, so those below can still
    // replace the required features or add toggles.
    D3D12FeaturePathTest() {
        runtime_->UpdateSettings([](standin::Settings* settings) {
            settings->adapters[0].highest_shader_model = 0x64;
            settings->adapters[0].native_16bit_shader_ops = true;
        });
        unsafe_instance_ = true;
        // Asked of the adapter and not of the device, because ShaderF16 and the packed dot
        // products are offered only by an adapter whose toggles ask for DXC. Without it, the
        // features required below would not be available.
        adapter_enabled_toggles_ = {"use_dxc"};
        required_features_ = {WGPUFeatureName_TextureCompressionBC,
                              WGPUFeatureName_TimestampQuery,
                              WGPUFeatureName_PipelineStatisticsQuery,
                              WGPUFeatureName_ShaderF16,
                              WGPUFeatureName_BrisalinExperimentalSubgroups,
                              WGPUFeatureName_BrisalinExperimentalDp4a};
    }

    // Creates a pipeline from the shader's "main" with no layout given, so the layout is derived
    // from the shader and the caller has to fetch it from the pipeline. The module can be released
    // straight away, as the pipeline does not need the caller's reference. The caller owns the
    // result and checks for errors with TakeErrors.
    WGPUComputePipeline CreateComputePipeline(const char* wgsl) {
        WGPUShaderModule module = CreateShaderModule(device_, wgsl);
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &descriptor);
        wgpuShaderModuleRelease(module);
        return pipeline;
    }
};

// Pipelines of the shader features compile with DXC for the adapter's shader model, with the
// 16-bit types on a device with shader-f16, and record their dispatches.
TEST_F(D3D12FeaturePathTest, ShaderFeaturesCompileWithDxcAndDispatch) {
    struct Case {
        const char* name;
        const char* wgsl;
    };
    // The three shaders share one binding, so that the code below can bind and dispatch them in
    // the same way. Two of them use no 16-bit type, yet the compiler argument for these types is
    // expected for all three: it follows the device's features, not the shader.
    const Case kCases[] = {
        {"F16",
         "enable f16;\n"
         "@group(0) @binding(0) var<storage, read_write> out : array<f32>;\n"
         "@compute @workgroup_size(1) fn main() {\n"
         "  let h : f16 = f16(out[1]);\n"
         "  out[0] = f32(h * 2.0h);\n"
         "}\n"},
        {"Subgroups",
         "enable brisalin_experimental_subgroups;\n"
         "@group(0) @binding(0) var<storage, read_write> out : array<u32>;\n"
         "@compute @workgroup_size(64) fn main(@builtin(subgroup_invocation_id) id : u32,\n"
         "                                     @builtin(subgroup_size) size : u32) {\n"
         "  out[id] = subgroupBroadcast(size, 0u) + subgroupBallot().x;\n"
         "}\n"},
        {"PackedDotProducts",
         "enable brisalin_experimental_dp4a;\n"
         "@group(0) @binding(0) var<storage, read_write> out : array<u32>;\n"
         "@compute @workgroup_size(1) fn main() {\n"
         "  out[0] = u32(dot4I8Packed(out[1], out[2])) + dot4U8Packed(out[1], out[2]);\n"
         "}\n"},
    };
    // 256 bytes are 64 elements of 4 bytes. That covers the largest index the shaders use: in the
    // subgroup case the invocation id goes up to 63 at most, with a workgroup of 64.
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_Storage, 256);
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        WGPUComputePipeline pipeline = CreateComputePipeline(test.wgsl);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_THAT(TakeErrors(), IsEmpty());
        // Read right after the pipeline is created, so that these are the arguments of this case's
        // compile. Shader model 0x64 on the adapter becomes the profile "cs_6_4".
        std::vector<std::string> arguments = runtime_->GetLastDxcArguments();
        EXPECT_THAT(arguments, Contains("cs_6_4"));
        EXPECT_THAT(arguments, Contains("/enable-16bit-types"));

        WGPUBindGroupEntry entry = {};
        entry.binding = 0;
        entry.buffer = buffer;
        entry.size = 256;
        WGPUBindGroupDescriptor group_descriptor = {};
        // The getter returns a reference that belongs to the caller. It is needed until the bind
        // group has been created and is released just after.
        group_descriptor.layout = wgpuComputePipelineGetBindGroupLayout(pipeline, 0);
        group_descriptor.entryCount = 1;
        group_descriptor.entries = &entry;
        WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &group_descriptor);
        wgpuBindGroupLayoutRelease(group_descriptor.layout);
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
        wgpuComputePassEncoderSetPipeline(pass, pipeline);
        wgpuComputePassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
        wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
        wgpuComputePassEncoderEnd(pass);
        wgpuComputePassEncoderRelease(pass);
        // ElementsAre with one matcher also means that no second dispatch was recorded. The
        // bracketed part checks that the pipeline and the compute root signature were already set
        // when the dispatch was made, and StartsWith leaves the rest of the line open.
        EXPECT_THAT(SubmitAndTake(encoder, {"Dispatch("}),
                    ElementsAre(StartsWith("ID3D12GraphicsCommandList::Dispatch(1, 1, 1) [pipeline "
                                           "set, compute root signature set")));
        wgpuBindGroupRelease(group);
        wgpuComputePipelineRelease(pipeline);
    }
    wgpuBufferRelease(buffer);
}

// Without shader-f16 the same compiles leave the 16-bit types out.
class D3D12WithoutShaderF16Test : public D3D12FeaturePathTest {
  protected:
    // Replaces the inherited feature list instead of adding to it. The base constructor has
    // already run, so the adapter still has shader model 6.4, 16-bit operations and DXC. What
    // differs is the device, which no longer has ShaderF16.
    D3D12WithoutShaderF16Test() { required_features_ = {WGPUFeatureName_BrisalinExperimentalDp4a}; }
};

TEST_F(D3D12WithoutShaderF16Test, CompilesHaveNo16BitTypes) {
    WGPUComputePipeline pipeline = CreateComputePipeline(
        "enable brisalin_experimental_dp4a;\n"
        "@group(0) @binding(0) var<storage, read_write> out : array<u32>;\n"
        "@compute @workgroup_size(1) fn main() { out[0] = dot4U8Packed(out[1], out[2]); }\n");
    ASSERT_NE(pipeline, nullptr);
    EXPECT_THAT(TakeErrors(), IsEmpty());
    // The adapter here could compile 16-bit types, so their absence shows that the argument
    // depends on the feature being enabled on the device.
    EXPECT_THAT(runtime_->GetLastDxcArguments(), Not(Contains("/enable-16bit-types")));
    wgpuComputePipelineRelease(pipeline);
}

// BC1 texels go into the texture and come back out through a buffer byte for byte: two by two
// blocks of 8 bytes.
TEST_F(D3D12FeaturePathTest, CompressedTexelsRoundTrip) {
    WGPUTexture texture = CreateTexture(
        WGPUTextureFormat_BC1RGBAUnorm, WGPUTextureDimension_2D, {8, 8, 1}, 1,
        WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding);
    ASSERT_NE(texture, nullptr);
    // A BC1 block covers 4 by 4 texels in 8 bytes, so 8 by 8 texels are 4 blocks, or 32 bytes.
    std::vector<uint8_t> blocks(32);
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The factor 13 is odd, so the 32 values stay distinct even after they wrap at 256: index
        // 19 gives 252 and index 20 gives 9. Swapped or shifted blocks would therefore show up in
        // the comparison.
        blocks[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    WGPUImageCopyTexture destination = {};
    destination.texture = texture;
    destination.aspect = WGPUTextureAspect_All;
    WGPUTextureDataLayout layout = {};
    // Two blocks of 8 bytes make a row of 16. For a compressed format the rows are rows of blocks,
    // so there are 2 per image and not 8. A queue write does not need the 256-byte row alignment
    // that the copy to a buffer does.
    layout.bytesPerRow = 16;
    layout.rowsPerImage = 2;
    WGPUExtent3D size = {8, 8, 1};
    wgpuQueueWriteTexture(queue_, &destination, blocks.data(), blocks.size(), &layout, &size);
    // Large enough for two block rows placed 256 bytes apart, the row alignment WebGPU requires of
    // a copy between a texture and a buffer.
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 512);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    EncodeCopyTextureToBuffer(encoder, texture, 0, {0, 0, 0}, WGPUTextureAspect_All, buffer, 0, 256,
                              2, size);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    std::vector<uint8_t> read = ReadBack(buffer, 512);
    // The rows were packed 16 bytes apart on the way in and lie 256 bytes apart on the way out, so
    // they are compared separately. The second one starts at byte 256, and the padding between
    // them is not looked at.
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 16),
              std::vector<uint8_t>(blocks.begin(), blocks.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + 256, read.begin() + 272),
              std::vector<uint8_t>(blocks.begin() + 16, blocks.end()));
    EXPECT_THAT(TakeErrors(), IsEmpty());
    wgpuBufferRelease(buffer);
    wgpuTextureRelease(texture);
}

// A compute pass's timestamps resolve into a buffer; the resolve is followed by the dispatch that
// converts the ticks to nanoseconds, unless the conversion is turned off. The stand-in runs no
// dispatch, so either way the buffer holds the ticks, the pass's end after its beginning.
class D3D12TimestampPathTest : public D3D12FeaturePathTest,
                               public ::testing::WithParamInterface<bool> {
  protected:
    // The parameter says whether the conversion is turned off. It can be read in the constructor
    // because GoogleTest sets it before it creates the fixture.
    D3D12TimestampPathTest() {
        if (GetParam()) {
            enabled_toggles_ = {"disable_timestamp_query_conversion"};
        }
    }
};

// Records the pass, the resolve and the copy in one encoder and in that order, so that the copy
// picks up what the resolve wrote.
TEST_P(D3D12TimestampPathTest, PassTimestampsResolve) {
    WGPUQuerySetDescriptor query_descriptor = {};
    query_descriptor.type = WGPUQueryType_Timestamp;
    query_descriptor.count = 2;
    WGPUQuerySet query_set = wgpuDeviceCreateQuerySet(device_, &query_descriptor);
    WGPUBuffer resolved = CreateBuffer(WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc, 256);
    // The pass writes query 0 at its beginning and query 1 at its end. It contains no work of its
    // own, so a dispatch in the log can only come from the conversion.
    WGPUComputePassTimestampWrites writes = {query_set, 0, 1};
    WGPUComputePassDescriptor pass_descriptor = {};
    pass_descriptor.timestampWrites = &writes;
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, &pass_descriptor);
    wgpuComputePassEncoderEnd(pass);
    wgpuComputePassEncoderRelease(pass);
    wgpuCommandEncoderResolveQuerySet(encoder, query_set, 0, 2, resolved, 0);
    // A second buffer is needed because WebGPU lets a buffer with MapRead have no other usage than
    // CopyDst. Two timestamps of 8 bytes each fill its 16 bytes.
    WGPUBuffer read = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 16);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, resolved, 0, read, 0, 16);
    std::vector<std::string> dispatches = SubmitAndTake(encoder, {"Dispatch("});
    EXPECT_EQ(dispatches.size(), GetParam() ? 0u : 1u);
    // The period is the number of nanoseconds in a tick. A value of 100 corresponds to a clock of
    // 10,000,000 ticks a second. With the conversion off the device reports 1, as the ticks are
    // then passed on unscaled.
    EXPECT_EQ(GetDevice()->GetTimestampPeriod(), GetParam() ? 1.0f : 100.0f);
    std::vector<uint8_t> bytes = ReadBack(read, 16);
    uint64_t ticks[2];
    std::memcpy(ticks, bytes.data(), sizeof(ticks));
    // A query that was never written reads as zero, so a first value above zero shows that the
    // pass did write it.
    EXPECT_GT(ticks[0], 0u);
    EXPECT_GT(ticks[1], ticks[0]);
    EXPECT_THAT(TakeErrors(), IsEmpty());
    wgpuBufferRelease(read);
    wgpuBufferRelease(resolved);
    wgpuQuerySetRelease(query_set);
}

INSTANTIATE_TEST_SUITE_P(Conversion,
                         D3D12TimestampPathTest,
                         ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The parameter is true when the conversion is disabled, hence true
                             // is named "Off" and false "On".
                             return info.param ? "Off" : "On";
                         });

// A pass's timestamps encoded in a command buffer that has not run yet are not written when a
// resolve runs: they read as zero, as queries never written do, and the platform resolves none.
TEST_F(D3D12FeaturePathTest, TimestampsOfWorkNotYetRunResolveToZero) {
    WGPUQuerySetDescriptor query_descriptor = {};
    query_descriptor.type = WGPUQueryType_Timestamp;
    query_descriptor.count = 2;
    WGPUQuerySet query_set = wgpuDeviceCreateQuerySet(device_, &query_descriptor);
    WGPUBuffer resolved = CreateBuffer(
        WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, 256);
    WGPUBuffer read = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 16);
    std::vector<uint8_t> ones(16, 0xFF);
    // Fills the 16 bytes with 0xFF first, so that zeros at the end must have been written by the
    // resolve. This write is why the buffer has CopyDst here in addition to the usages of the
    // previous test.
    wgpuQueueWriteBuffer(queue_, resolved, 0, ones.data(), ones.size());
    // The pass writes both timestamps, but runs only after the resolve.
    WGPUComputePassTimestampWrites writes = {query_set, 0, 1};
    WGPUComputePassDescriptor pass_descriptor = {};
    pass_descriptor.timestampWrites = &writes;
    WGPUCommandEncoder pass_encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUComputePassEncoder pass =
        wgpuCommandEncoderBeginComputePass(pass_encoder, &pass_descriptor);
    wgpuComputePassEncoderEnd(pass);
    wgpuComputePassEncoderRelease(pass);
    // The pass is finished into a command buffer of its own and held back. At this point its
    // timestamps have been encoded but not executed, which is the state that the resolve below has
    // to tell apart from a written query.
    WGPUCommandBuffer pass_commands = wgpuCommandEncoderFinish(pass_encoder, nullptr);
    wgpuCommandEncoderRelease(pass_encoder);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    wgpuCommandEncoderResolveQuerySet(encoder, query_set, 0, 2, resolved, 0);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, resolved, 0, read, 0, 16);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    // The buffer is read back before the pass is submitted, so the zeros cannot depend on anything
    // the pass writes later.
    EXPECT_EQ(ReadBack(read, 16), std::vector<uint8_t>(16, 0));
    // Submitting the pass after the resolve has to remain valid, which the check for errors just
    // below confirms.
    wgpuQueueSubmit(queue_, 1, &pass_commands);
    wgpuCommandBufferRelease(pass_commands);
    EXPECT_THAT(TakeErrors(), IsEmpty());
    wgpuBufferRelease(read);
    wgpuBufferRelease(resolved);
    wgpuQuerySetRelease(query_set);
}

// Pipeline-statistics query sets are made and resolve; queries never begun read as zero.
TEST_F(D3D12FeaturePathTest, PipelineStatisticsResolveToZero) {
    const WGPUPipelineStatisticName kStatistics[] = {
        WGPUPipelineStatisticName_VertexShaderInvocations,
        WGPUPipelineStatisticName_ComputeShaderInvocations};
    WGPUQuerySetDescriptor query_descriptor = {};
    // The set is created with two statistics and is never used in a pass, so there is nothing but
    // unwritten queries to resolve.
    query_descriptor.type = WGPUQueryType_PipelineStatistics;
    query_descriptor.count = 2;
    query_descriptor.pipelineStatisticCount = 2;
    query_descriptor.pipelineStatistics = kStatistics;
    WGPUQuerySet query_set = wgpuDeviceCreateQuerySet(device_, &query_descriptor);
    WGPUBuffer resolved = CreateBuffer(
        WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, 256);
    WGPUBuffer read = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 16);
    // Garbage first, so that the zeros are the resolve's.
    std::vector<uint8_t> ones(16, 0xFF);
    wgpuQueueWriteBuffer(queue_, resolved, 0, ones.data(), ones.size());
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    wgpuCommandEncoderResolveQuerySet(encoder, query_set, 0, 2, resolved, 0);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, resolved, 0, read, 0, 16);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    // The copy covers the same 16 bytes that were filled with 0xFF, so a resolve that skipped
    // unwritten queries would leave those bytes visible here.
    EXPECT_EQ(ReadBack(read, 16), std::vector<uint8_t>(16, 0));
    EXPECT_THAT(TakeErrors(), IsEmpty());
    wgpuBufferRelease(read);
    wgpuBufferRelease(resolved);
    wgpuQuerySetRelease(query_set);
}

}  // namespace
}  // namespace vorn::native::d3d12
