// PhysicalDevice: one DXGI adapter as Direct3D 12 sees it: its native device, capabilities and
// limits.

#include "vorn/native/d3d12/physical_device_d3d12.h"

#include <utility>

#include "vorn/common/driver_version.h"
#include "vorn/common/gpu_info.h"

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/backend_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/platform_functions_d3d12.h"
#include "vorn/native/instance.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d12 {
namespace {

// Brings up one Direct3D 12 adapter and turns what its driver reports into device info, features,
// limits and toggle defaults. InitializeImpl creates the native device, installs the debug message
// filters and fills device_info_ through GatherDeviceInfo. The feature, limit and toggle steps
// read device_ or device_info_, so they depend on that initialization having succeeded. A
// mandatory query that fails stops the adapter with an error, while an optional one only leaves a
// capability out. Features are enabled from what the hardware and DXC can do, and checked again
// against the toggles once those are known.
constexpr uint32_t kIntelVendorId = gpu::kVendorIdIntel;
constexpr uint32_t kQualcommVendorId = gpu::kVendorIdQualcomm;

}  // namespace

// Hands out what is left of a budget of 61 units after charging the starting limits: 2 per bind
// group, 2 per dynamic uniform buffer, 3 per dynamic storage buffer. The result is never below the
// start in any of the three fields. Starting from 4, 8 and 4, the charge is 8 + 16 + 12 = 36,
// which leaves 25.
RootSignatureBudget SpendRootSignatureBudget(RootSignatureBudget start) {
    RootSignatureBudget budget = start;
    // Computed in signed arithmetic: limits above the budget leave nothing to spend.
    int64_t remaining =
        61 - (2 * int64_t{budget.bindGroups} + 2 * int64_t{budget.dynamicUniformBuffers} +
              3 * int64_t{budget.dynamicStorageBuffers});
    // A full round costs 7 and raises each limit by one, so the three grow evenly. With 25 left,
    // three rounds leave 4, a last storage buffer takes 3, and the final 1 buys nothing. That
    // turns 4, 8 and 4 into 7 bind groups, 11 uniform buffers and 8 storage buffers, at a cost of
    // 60.
    while (remaining >= 2) {
        if (remaining >= 3) {
            ++budget.dynamicStorageBuffers;
            remaining -= 3;
        }
        // Checked again because the storage buffer above may have used the units: with 3 left at
        // the start of a round, nothing remains for a bind group. With exactly 2 left, the storage
        // step is skipped and the bind group gets them.
        if (remaining >= 2) {
            ++budget.bindGroups;
            remaining -= 2;
        }
        if (remaining >= 2) {
            ++budget.dynamicUniformBuffers;
            remaining -= 2;
        }
    }
    return budget;
}

// Makes no native call of its own; device_ stays null until InitializeImpl creates the device, and
// the destructor relies on that null.
PhysicalDevice::PhysicalDevice(Backend* backend, ComPtr<IDXGIAdapter3> adapter)
    : d3d::PhysicalDevice(backend, std::move(adapter), WGPUBackendType_D3D12) {}

// Undoes the two pushes of InitializeDebugLayerFilters. Direct3D 12 keeps one device per adapter
// in a process, so a filter left behind could outlive this object and pile up when the adapter is
// opened again.
PhysicalDevice::~PhysicalDevice() {
    if (device_ != nullptr && GetInstance()->IsBackendValidationEnabled()) {
        ComPtr<ID3D12InfoQueue> info_queue;
        if (SUCCEEDED(device_.As(&info_queue))) {
            info_queue->PopRetrievalFilter();
            info_queue->PopStorageFilter();
        }
    }
}

// Must run after device_ is created, since the info queue is an interface of the device. Does
// nothing unless backend validation is on, the same condition the destructor tests before popping.
MaybeError PhysicalDevice::InitializeDebugLayerFilters() {
    if (!GetInstance()->IsBackendValidationEnabled()) {
        return {};
    }
    D3D12_MESSAGE_SEVERITY denied_severities[] = {D3D12_MESSAGE_SEVERITY_INFO,
                                                  D3D12_MESSAGE_SEVERITY_MESSAGE};
    // Message ids that are denied whatever their severity; the severities above are denied
    // whatever their id. Both counts come from std::size, so an entry can be added without
    // changing anything else.
    D3D12_MESSAGE_ID denied_ids[] = {
        static_cast<D3D12_MESSAGE_ID>(923), static_cast<D3D12_MESSAGE_ID>(926),
        static_cast<D3D12_MESSAGE_ID>(679), static_cast<D3D12_MESSAGE_ID>(820),
        static_cast<D3D12_MESSAGE_ID>(821), static_cast<D3D12_MESSAGE_ID>(927),
        static_cast<D3D12_MESSAGE_ID>(695), static_cast<D3D12_MESSAGE_ID>(942),
        static_cast<D3D12_MESSAGE_ID>(721), static_cast<D3D12_MESSAGE_ID>(210),
        static_cast<D3D12_MESSAGE_ID>(202), static_cast<D3D12_MESSAGE_ID>(245)};
    D3D12_INFO_QUEUE_FILTER filter = {};
    filter.DenyList.NumSeverities = static_cast<UINT>(std::size(denied_severities));
    filter.DenyList.pSeverityList = denied_severities;
    filter.DenyList.NumIDs = static_cast<UINT>(std::size(denied_ids));
    filter.DenyList.pIDList = denied_ids;
    // A device has an info queue only when the debug layer could be turned on; without one the
    // backend runs with no debug layer, and there is nothing to filter.
    ComPtr<ID3D12InfoQueue> info_queue;
    if (FAILED(device_.As(&info_queue))) {
        return {};
    }
    // The storage filter decides which messages enter the queue and the retrieval filter which are
    // read back from it. They are separate stacks, so each needs its own push here and its own pop
    // in the destructor.
    VORN_TRY(d3d::CheckHRESULTImpl(info_queue->PushStorageFilter(&filter),
                                   "ID3D12InfoQueue::PushStorageFilter"));
    VORN_TRY(d3d::CheckHRESULTImpl(info_queue->PushRetrievalFilter(&filter),
                                   "ID3D12InfoQueue::PushRetrievalFilter"));
    return {};
}

// The downcast holds because the constructor accepts only the Backend of this namespace.
Backend* PhysicalDevice::GetD3D12Backend() const {
    return static_cast<Backend*>(GetBackend());
}

bool PhysicalDevice::SupportsExternalImages() const {
    return true;
}

bool PhysicalDevice::SupportsFeatureLevel(FeatureLevel) const {
    return true;
}

// Reads the shader model as the two-digit number made by GatherDeviceInfo, so 5.1 is 51 and 6.0 is
// 60.
void PhysicalDevice::SetupBackendAdapterToggles(TogglesState* adapter_toggles) const {
    // DXC compiles for shader model 6.0 and later only; below it every stage goes to FXC.
    if (!GetD3D12Backend()->IsDxcUsable() || device_info_.shaderModel < 60) {
        adapter_toggles->ForceSet(Toggle::UseDXC, false);
    }
    // FXC is the starting choice even where DXC is usable. Features that need DXC therefore also
    // need this toggle turned on, which ValidateFeatureSupportedWithTogglesImpl checks.
    adapter_toggles->Default(Toggle::UseDXC, false);
}

// Derives the device toggles in two steps: first from the capabilities in device_info_, then from
// the GPU generation and driver build. Several blocks can apply to one adapter, as the generation
// tests overlap.
void PhysicalDevice::SetupBackendDeviceToggles(TogglesState* device_toggles) const {
    const DeviceInfo& info = device_info_;
    device_toggles->Default(Toggle::UseD3D12ResourceHeapTier2, info.resourceHeapTier > 1);
    device_toggles->Default(Toggle::UseD3D12RenderPass, info.renderPassUsable);
    device_toggles->Default(Toggle::UseD3D12ResidencyManagement, true);
    // Inverted on purpose: typeless formats are the fallback for adapters that cannot cast fully
    // typed ones.
    device_toggles->Default(Toggle::D3D12AlwaysUseTypelessFormatsForCastableTexture,
                            !info.castingFullyTypedFormat);
    device_toggles->Default(Toggle::ApplyClearBigIntegerColorValueWithDraw, true);
    // Tier 0 means no programmable sample positions, and only then is the temporary buffer the
    // default for these copies.
    device_toggles->Default(
        Toggle::D3D12UseTempBufferInDepthStencilTextureAndBufferCopyWithNonZeroBufferOffset,
        info.samplePositionsTier == 0);
    device_toggles->Default(Toggle::FxcOptimizations, false);
    device_toggles->Default(Toggle::UseD3D12SmallShaderVisibleHeapForTesting, false);
    // What the adapter cannot do stays off even when the application asks for it.
    if (!info.rootSignature11) {
        device_toggles->ForceSet(Toggle::D3D12UseRootSignatureVersion1_1, false);
    }
    device_toggles->Default(Toggle::D3D12UseRootSignatureVersion1_1, info.rootSignature11);
    if (!info.msaa64KBAlignment) {
        device_toggles->ForceSet(Toggle::D3D12Use64KBAlignedMSAATexture, false);
    }
    device_toggles->Default(Toggle::D3D12Use64KBAlignedMSAATexture, info.msaa64KBAlignment);
    if (!info.notZeroedHeaps) {
        device_toggles->ForceSet(Toggle::D3D12CreateNotZeroedHeap, false);
    }
    device_toggles->Default(Toggle::D3D12CreateNotZeroedHeap, info.notZeroedHeaps);

    const bool gen9 = gpu::IsIntelGen9(vendor_id_, device_id_);
    const bool gen11 = gpu::IsIntelGen11(vendor_id_, device_id_);
    const bool gen12lp = gpu::IsIntelGen12LP(vendor_id_, device_id_);
    const bool gen12hp = gpu::IsIntelGen12HP(vendor_id_, device_id_);
    // The driver workarounds are tied to driver builds. An adapter that reported no driver
    // version has no build to compare, so none of them is assumed for it.
    const DriverVersion& driver = GetDriverVersion();
    // Both helpers below test this flag, so they are not opposites: with no driver version, each
    // returns false. Writing one as the negation of the other would switch workarounds on for
    // adapters with an unknown driver.
    const bool has_build = driver.Size() > 0;
    const auto build_below = [&](const DriverVersion& version) {
        return has_build && gpu::CompareWindowsBuildNumber(vendor_id_, driver, version) < 0;
    };
    const auto build_at_least = [&](const DriverVersion& version) {
        return has_build && gpu::CompareWindowsBuildNumber(vendor_id_, driver, version) >= 0;
    };

    // The bound is exclusive: a driver at exactly 31.0.101.2114 no longer gets this default.
    if ((gen9 || gen11) && build_below({31, 0, 101, 2114})) {
        device_toggles->Default(
            Toggle::UseTempBufferInSmallFormatTextureToTextureCopyFromGreaterToLessMipLevel, true);
    }
    if (gen9 || gen12lp || gen12hp) {
        device_toggles->Default(Toggle::D3D12ForceClearCopyableDepthStencilTextureOnCreation, true);
    }
    if (gen12lp || gen12hp) {
        device_toggles->Default(Toggle::D3D12DontSetClearValueOnDepthTextureCreation, true);
    }
    device_toggles->Default(Toggle::D3D12SplitBufferTextureCopyForRowsPerImagePaddings, true);
    if (gen12lp && build_below({30, 0, 101, 1692})) {
        device_toggles->Default(Toggle::D3D12AllocateExtraMemoryFor2DArrayColorTexture, true);
    }
    // Each generation has its own first affected build, and both bounds are inclusive. For gen9
    // the bound is the same 31.0.101.2121 that ends the blend workarounds further down, so a gen9
    // adapter with a known driver version gets one set or the other.
    if ((gen9 && build_at_least({31, 0, 101, 2121})) ||
        (gen12lp && build_at_least({31, 0, 101, 4091}))) {
        device_toggles->Default(Toggle::UseBlitForDepthTextureToTextureCopyToNonzeroSubresource,
                                true);
    }
    if ((gen12lp || gen12hp) && build_at_least({30, 0, 101, 3413})) {
        device_toggles->Default(Toggle::ClearBufferBeforeResolveQueries, true);
    }
    if ((gen9 && !gpu::IsListedIntelGen9Device(device_id_)) || gen11 || gpu::IsAMD(vendor_id_)) {
        device_toggles->Default(
            Toggle::DisableSubAllocationFor2DTextureWithCopyDstOrRenderAttachment, true);
        device_toggles->Default(Toggle::D3D12ForceClearCopyableDepthStencilTextureOnCreation,
                                false);
    }
    // Forced rather than defaulted, so a request for the device cannot switch these off on the
    // affected drivers.
    if (gen9 && build_below({31, 0, 101, 2121})) {
        device_toggles->ForceSet(
            Toggle::D3D12ReplaceAddWithMinusWhenDstFactorIsZeroAndSrcFactorIsDstAlpha, true);
        device_toggles->ForceSet(
            Toggle::NoWorkaroundDstAlphaAsSrcBlendFactorForBothColorAndAlphaDoesNotWork, true);
    }
    if (gen9 || gen11) {
        device_toggles->Default(Toggle::D3D12DontUseNotZeroedHeapFlagOnTexturesAsCommitedResources,
                                true);
    }
    // Applies to every adapter, with no vendor or build test.
    device_toggles->ForceSet(
        Toggle::D3D12UseTempBufferInTextureToTextureCopyBetweenDifferentDimensions, true);
    // Reads the UseDXC value already held by the device toggles, so that choice has to be settled
    // before this function runs. The polyfill is a default only for Intel shaders that go through
    // FXC.
    if (gpu::IsIntel(vendor_id_) && !device_toggles->IsEnabled(Toggle::UseDXC)) {
        device_toggles->Default(Toggle::D3D12PolyfillReflectVec2F32, true);
    }
}

ResultOrError<Ref<DeviceBase>> PhysicalDevice::CreateDeviceImpl(
    AdapterBase* adapter,
    const WGPUDeviceDescriptor* descriptor,
    const TogglesState& device_toggles) {
    return Device::Create(adapter, descriptor, device_toggles);
}

// Runs the base initialization first because the steps below use the inherited DXGI adapter,
// vendor id and adapter type. Any failure is returned at once and the later steps are skipped.
MaybeError PhysicalDevice::InitializeImpl() {
    VORN_TRY(d3d::PhysicalDevice::InitializeImpl());
    // Drops a device kept from an earlier call, so a repeated initialization starts from null.
    device_.Reset();
    // Feature level 11.0 is the minimum asked for; an adapter below it fails here.
    // InitializeSupportedLimitsImpl finds out later whether 11.1 is available.
    if (FAILED(GetD3D12Backend()->GetFunctions()->D3D12CreateDevice(
            GetDXGIAdapter(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device_)))) {
        // Leaves device_ null after a failure, so the destructor does not try to pop filters that
        // were never pushed.
        device_.Reset();
        return VORN_INTERNAL_ERROR("D3D12CreateDevice failed");
    }
    // Installed before the capability queries, so messages those queries cause are filtered too.
    VORN_TRY(InitializeDebugLayerFilters());
    VORN_TRY_ASSIGN(device_info_, GatherDeviceInfo());
    // An adapter that shares memory with the CPU is not treated as discrete, whatever type was
    // found before. Only the discrete type is corrected; other types are kept even when memory is
    // unified.
    if (adapter_type_ == WGPUAdapterType_DiscreteGPU && device_info_.isUma) {
        adapter_type_ = WGPUAdapterType_IntegratedGPU;
    }
    return {};
}

ResultOrError<DeviceInfo> PhysicalDevice::GatherDeviceInfo() {
    DeviceInfo info;
    // The zeroed structure is also input: it selects GPU node 0.
    D3D12_FEATURE_DATA_ARCHITECTURE architecture = {};
    VORN_TRY(
        d3d::CheckHRESULTImpl(device_->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE,
                                                           &architecture, sizeof(architecture)),
                              "ID3D12Device::CheckFeatureSupport"));
    info.isUma = architecture.UMA;

    D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
    VORN_TRY(d3d::CheckHRESULTImpl(
        device_->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options)),
        "ID3D12Device::CheckFeatureSupport"));
    info.resourceHeapTier = options.ResourceHeapTier;

    // The later queries answer only on newer runtimes; a failed one leaves its fields unset.
    D3D12_FEATURE_DATA_D3D12_OPTIONS2 options2 = {};
    if (SUCCEEDED(device_->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS2, &options2,
                                               sizeof(options2)))) {
        info.samplePositionsTier = options2.ProgrammableSamplePositionsTier;
    }
    D3D12_FEATURE_DATA_D3D12_OPTIONS3 options3 = {};
    if (SUCCEEDED(device_->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS3, &options3,
                                               sizeof(options3)))) {
        info.castingFullyTypedFormat = options3.CastingFullyTypedFormatSupported;
    }
    D3D12_FEATURE_DATA_D3D12_OPTIONS4 options4 = {};
    // Kept outside the DeviceInfo because it is only half of the condition for 16-bit shader
    // types. It stays false if the query fails, and is combined with the shader model below.
    bool native_16bit_operations = false;
    if (SUCCEEDED(device_->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS4, &options4,
                                               sizeof(options4)))) {
        info.sharedResourceTier1 = options4.SharedResourceCompatibilityTier > 0;
        info.msaa64KBAlignment = options4.MSAA64KBAlignedTextureSupported;
        native_16bit_operations = options4.Native16BitShaderOpsSupported;
    }
    D3D12_FEATURE_DATA_D3D12_OPTIONS5 options5 = {};
    if (SUCCEEDED(device_->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS5, &options5,
                                               sizeof(options5)))) {
        // False in one case only: an Intel adapter that reports tier 1 or higher. Intel at tier 0
        // gives true, and so does any other vendor at any tier, so this value does not mean that
        // the driver supports render passes natively.
        info.renderPassUsable =
            options5.RenderPassesTier < D3D12_RENDER_PASS_TIER_1 || vendor_id_ != kIntelVendorId;
    }
    D3D12_FEATURE_DATA_D3D12_OPTIONS7 options7 = {};
    // Only the success of the query matters and its contents are not read. A runtime that knows
    // these options also knows the heap flag for memory that is not zeroed.
    info.notZeroedHeaps = SUCCEEDED(
        device_->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS7, &options7, sizeof(options7)));
    // The version is input and output: it names the highest version the caller understands, and
    // the call lowers it to what is supported. A runtime that does not know version 1.1 fails the
    // query, so both the result and the returned version are tested.
    D3D12_FEATURE_DATA_ROOT_SIGNATURE root_signature = {D3D_ROOT_SIGNATURE_VERSION_1_1};
    info.rootSignature11 =
        SUCCEEDED(device_->CheckFeatureSupport(D3D12_FEATURE_ROOT_SIGNATURE, &root_signature,
                                               sizeof(root_signature))) &&
        root_signature.HighestVersion >= D3D_ROOT_SIGNATURE_VERSION_1_1;

    // Ordered from newest to oldest, because a runtime rejects a shader model it does not know
    // instead of lowering it. The first accepted query reports the highest model supported, up to
    // the one asked for.
    const D3D_SHADER_MODEL kModels[] = {D3D_SHADER_MODEL_6_4, D3D_SHADER_MODEL_6_3,
                                        D3D_SHADER_MODEL_6_2, D3D_SHADER_MODEL_6_1,
                                        D3D_SHADER_MODEL_6_0, D3D_SHADER_MODEL_5_1};
    D3D12_FEATURE_DATA_SHADER_MODEL shader_model = {};
    bool answered = false;
    for (D3D_SHADER_MODEL model : kModels) {
        // Written anew on every pass, since the same field carries the question in and the answer
        // out.
        shader_model.HighestShaderModel = model;
        if (SUCCEEDED(device_->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &shader_model,
                                                   sizeof(shader_model)))) {
            answered = true;
            break;
        }
    }
    uint32_t model = static_cast<uint32_t>(shader_model.HighestShaderModel);
    // The flag is needed because after six failures the field still holds 5.1, the last model
    // asked for, and would pass the comparison.
    if (!answered || model <= 0x50) {
        return VORN_INTERNAL_ERROR("Driver doesn't support Shader Model 5.1 or higher");
    }
    // The high four bits hold the major version and the low four the minor. For 0x62 this gives 6
    // and 2, a shaderModel of 62 and profiles such as vs_6_2.
    uint32_t major = model >> 4;
    uint32_t minor = model & 0xF;
    info.shaderModel = major * 10 + minor;
    std::string suffix = std::to_string(major) + "_" + std::to_string(minor);
    info.vertexShaderProfile = "vs_" + suffix;
    info.pixelShaderProfile = "ps_" + suffix;
    info.computeShaderProfile = "cs_" + suffix;
    // Both halves are needed: the driver must support native 16-bit operations, and shader model
    // 6.2 is the first that can express them.
    info.shaderF16Usable = native_16bit_operations && model >= 0x62;
    info.packedDotProductUsable = model >= 0x64;
    // Wave operations start with shader model 6.0. Below it, or when the query fails, the wave
    // fields keep their initial values.
    if (model >= 0x60) {
        D3D12_FEATURE_DATA_D3D12_OPTIONS1 options1 = {};
        if (SUCCEEDED(device_->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS1, &options1,
                                                   sizeof(options1)))) {
            info.waveOps = options1.WaveOps;
            info.waveLaneCountMin = options1.WaveLaneCountMin;
            info.waveLaneCountMax = options1.WaveLaneCountMax;
        }
    }
    return info;
}

// Needs the device and device_info_ from InitializeImpl. The function returns no error, so a
// failed query here just leaves its feature disabled.
void PhysicalDevice::InitializeSupportedFeaturesImpl() {
    for (Feature feature :
         {Feature::TextureCompressionBC, Feature::VornMultiPlanarFormats,
          Feature::Depth32FloatStencil8, Feature::IndirectFirstInstance,
          Feature::RG11B10UfloatRenderable, Feature::DepthClipControl, Feature::SurfaceCapabilities,
          Feature::Float32Filterable, Feature::DualSourceBlending, Feature::Norm16TextureFormats}) {
        EnableFeature(feature);
    }
    // Timestamps need a queue that can say how fast its clock runs; a clock of no ticks per
    // second gives no durations at all.
    D3D12_COMMAND_QUEUE_DESC queue_desc = {};
    // A temporary queue made only to ask for the clock rate. The zeroed description asks for a
    // direct queue of normal priority on the default node.
    ComPtr<ID3D12CommandQueue> queue;
    uint64_t frequency = 0;
    if (SUCCEEDED(device_->CreateCommandQueue(&queue_desc, IID_PPV_ARGS(&queue))) &&
        SUCCEEDED(queue->GetTimestampFrequency(&frequency)) && frequency != 0) {
        EnableFeature(Feature::TimestampQuery);
        EnableFeature(Feature::TimestampQueryInsidePasses);
    }
    queue.Reset();
    EnableFeature(Feature::PipelineStatisticsQuery);

    const d3d::Backend* backend = GetD3D12Backend();
    // The packed dot products and 16-bit types need shader model 6.4 and 6.2, which only DXC
    // compiles.
    if (backend->IsDxcUsableAtLeast(1, 4, 1, 4) && device_info_.packedDotProductUsable) {
        EnableFeature(Feature::BrisalinExperimentalDp4a);
    }
    if (backend->IsDxcUsableAtLeast(1, 4, 1, 4) && device_info_.shaderF16Usable) {
        EnableFeature(Feature::ShaderF16);
    }
    if (backend->IsDxcUsable() && device_info_.waveOps) {
        EnableFeature(Feature::BrisalinExperimentalSubgroups);
    }
    // The format is the input of the query and the support bits start at zero. Storage use needs
    // typed unordered access views, which Direct3D 12 leaves optional for this format.
    D3D12_FEATURE_DATA_FORMAT_SUPPORT bgra8 = {DXGI_FORMAT_B8G8R8A8_UNORM};
    if (SUCCEEDED(
            device_->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &bgra8, sizeof(bgra8))) &&
        (bgra8.Support1 & D3D12_FORMAT_SUPPORT1_TYPED_UNORDERED_ACCESS_VIEW) != 0) {
        EnableFeature(Feature::BGRA8UnormStorage);
    }
    D3D12_FEATURE_DATA_EXISTING_HEAPS existing_heaps = {};
    if (SUCCEEDED(device_->CheckFeatureSupport(D3D12_FEATURE_EXISTING_HEAPS, &existing_heaps,
                                               sizeof(existing_heaps))) &&
        existing_heaps.Supported) {
        EnableFeature(Feature::HostMappedPointer);
    }
    EnableFeature(Feature::SharedTextureMemoryDXGISharedHandle);
    EnableFeature(Feature::SharedFenceDXGISharedHandle);
}

// Starts from the default limits, raises them to what the binding tier and the root signature
// budget allow, and returns an error for adapters that cannot be used.
MaybeError PhysicalDevice::InitializeSupportedLimitsImpl(CombinedLimits* limits) {
    D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
    VORN_TRY(d3d::CheckHRESULTImpl(
        device_->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options)),
        "CheckFeatureSupport D3D12_FEATURE_D3D12_OPTIONS"));
    // The answer is the highest supported level among those listed, so an adapter of level 12
    // reports 11.1 here. The count set below must match the length of this array.
    const D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    D3D12_FEATURE_DATA_FEATURE_LEVELS levels = {};
    levels.NumFeatureLevels = 2;
    levels.pFeatureLevelsRequested = kLevels;
    VORN_TRY(d3d::CheckHRESULTImpl(
        device_->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof(levels)),
        "CheckFeatureSupport D3D12_FEATURE_FEATURE_LEVELS"));
    // Tier 1 is refused only at level 11.0. An adapter of level 11.1 with tier 1 passes, so the
    // tier 1 case of the switch below can still be reached.
    if (levels.MaxSupportedFeatureLevel == D3D_FEATURE_LEVEL_11_0 &&
        options.ResourceBindingTier < D3D12_RESOURCE_BINDING_TIER_2) {
        return VORN_VALIDATION_ERROR(
            "At least Resource Binding Tier 2 is required for D3D12 Feature Level 11.0 devices.");
    }

    // Must come before the assignments below, which overwrite it field by field. Limits not
    // assigned later keep these defaults, and the root signature budget takes its three starting
    // values from them.
    GetDefaultLimitsForSupportedFeatureLevel(&limits->v1);
    WGPULimits& v1 = limits->v1;
    v1.maxTextureDimension1D = 16384;
    v1.maxTextureDimension2D = 16384;
    v1.maxTextureDimension3D = 2048;
    v1.maxTextureArrayLayers = 2048;
    v1.maxVertexBuffers = 16;
    v1.maxVertexAttributes = 32;

    // One count of unordered access views shared by storage buffers and storage textures. Tiers 1
    // and 2 keep this value; only the default case raises it.
    uint32_t unordered_access_views = 32;
    switch (options.ResourceBindingTier) {
        case D3D12_RESOURCE_BINDING_TIER_1:
            v1.maxSampledTexturesPerShaderStage = 128;
            v1.maxSamplersPerShaderStage = 16;
            v1.maxUniformBuffersPerShaderStage = 14;
            break;
        case D3D12_RESOURCE_BINDING_TIER_2:
            v1.maxSampledTexturesPerShaderStage = 1000000;
            v1.maxSamplersPerShaderStage = 2048;
            v1.maxUniformBuffersPerShaderStage = 14;
            break;
        // Covers tier 3 and any tier above it.
        default:
            v1.maxSampledTexturesPerShaderStage = 1100000;
            v1.maxSamplersPerShaderStage = 2048;
            v1.maxUniformBuffersPerShaderStage = 1100000;
            unordered_access_views = 550000;
            break;
    }
    // Splits the views so that the two limits add up to the total: 32 gives 16 and 16, 550000
    // gives 275000 each. Buffers are computed by subtraction, so an odd total would give them the
    // extra view.
    v1.maxStorageBuffersPerShaderStage = unordered_access_views - unordered_access_views / 2;
    v1.maxStorageTexturesPerShaderStage = unordered_access_views / 2;
    v1.maxColorAttachments = 8;
    v1.maxColorAttachmentBytesPerSample = 128;

    // The three limits are raised together because they draw on the same budget; raising one on
    // its own could exceed it.
    RootSignatureBudget budget = SpendRootSignatureBudget(
        {.bindGroups = v1.maxBindGroups,
         .dynamicUniformBuffers = v1.maxDynamicUniformBuffersPerPipelineLayout,
         .dynamicStorageBuffers = v1.maxDynamicStorageBuffersPerPipelineLayout});
    v1.maxBindGroups = budget.bindGroups;
    v1.maxDynamicUniformBuffersPerPipelineLayout = budget.dynamicUniformBuffers;
    v1.maxDynamicStorageBuffersPerPipelineLayout = budget.dynamicStorageBuffers;

    v1.maxComputeWorkgroupStorageSize = 32768;
    v1.maxComputeInvocationsPerWorkgroup = 1024;
    v1.maxComputeWorkgroupSizeX = 1024;
    v1.maxComputeWorkgroupSizeY = 1024;
    v1.maxComputeWorkgroupSizeZ = 64;
    v1.maxComputeWorkgroupsPerDimension = 65535;
    v1.maxUniformBufferBindingSize = 65536;
    // 128 MiB on Qualcomm adapters and 2 GiB elsewhere. The larger constant equals maxBufferSize,
    // so there a single binding can cover the largest buffer.
    v1.maxStorageBufferBindingSize = vendor_id_ == kQualcommVendorId ? 0x8000000 : 0x80000000;
    v1.maxBufferSize = 0x80000000;
    limits->experimentalSubgroupLimits.minSubgroupSize = device_info_.waveLaneCountMin;
    limits->experimentalSubgroupLimits.maxSubgroupSize = 128;
    return {};
}

// Checks a feature against the toggles, which InitializeSupportedFeaturesImpl does not consult.
// With UseDXC off, the two features named here are refused even though the adapter lists them;
// every other feature passes.
MaybeError PhysicalDevice::ValidateFeatureSupportedWithTogglesImpl(
    Feature feature,
    const TogglesState& toggles) const {
    if ((feature == Feature::ShaderF16 || feature == Feature::BrisalinExperimentalDp4a) &&
        !toggles.IsEnabled(Toggle::UseDXC)) {
        return VORN_VALIDATION_ERROR("Feature %s requires DXC for D3D12.",
                                     GetFeatureInfo(feature).name);
    }
    return {};
}

}  // namespace vorn::native::d3d12
