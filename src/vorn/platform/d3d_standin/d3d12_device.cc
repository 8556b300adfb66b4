// The stand-in's Direct3D 12 device: creation, features, fences, sharing and findings.

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/dxgi_adapter.h"
#include "vorn/platform/d3d_standin/exports.h"
#include "vorn/platform/d3d_standin/shared_handle.h"

namespace vorn::platform::d3d_standin {

// --- Fence ---------------------------------------------------------------------------------------

Fence::Fence(ID3D12Device* device, uint64_t initial_value)
    : D3D12DeviceChild(device), timeline_(std::make_shared<FenceTimeline>(initial_value)) {}

namespace {

// The fences whose timelines were shared, by timeline: opening the handle of a fence that still
// lives gives that fence, as opening a handle of the same process's fence does on the platform.
struct SharedFences {
    std::mutex mutex;
    std::map<const FenceTimeline*, Fence*> fences;
};

SharedFences& GetSharedFences() {
    static SharedFences* shared = new SharedFences();
    return *shared;
}

}  // namespace

Fence::Fence(ID3D12Device* device, std::shared_ptr<FenceTimeline> timeline)
    : D3D12DeviceChild(device), timeline_(std::move(timeline)) {}

Fence::~Fence() {
    SharedFences& shared = GetSharedFences();
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto found = shared.fences.find(timeline_.get());
    if (found != shared.fences.end() && found->second == this) {
        shared.fences.erase(found);
    }
}

UINT64 Fence::GetCompletedValue() {
    return timeline_->GetCompletedValue();
}

// The queues finish their work before they signal, so a wait can only be for a value that the
// settings hold back.
HRESULT Fence::SetEventOnCompletion(UINT64 value, HANDLE event) {
    return timeline_->SetEventOnCompletion("ID3D12Fence", value, event);
}

HRESULT Fence::Signal(UINT64 value) {
    timeline_->Signal(value);
    return S_OK;
}

// --- Device --------------------------------------------------------------------------------------

namespace {

template <typename T>
HRESULT CheckSize(UINT size) {
    return size == sizeof(T) ? S_OK : E_INVALIDARG;
}

}  // namespace

Device::Device(AdapterProfile profile, D3D_FEATURE_LEVEL feature_level)
    : profile_(std::move(profile)), feature_level_(feature_level) {
    if (Runtime::Get().GetDebugLayerState().enabled) {
        info_queue_.Attach(new InfoQueue());
    }
}

HRESULT Device::QueryInterface(REFIID riid, void** object) {
    if (object != nullptr && riid == __uuidof(ID3D12InfoQueue)) {
        if (info_queue_ == nullptr) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return info_queue_->QueryInterface(riid, object);
    }
    if (object != nullptr && !profile_.device3 &&
        (riid == __uuidof(ID3D12Device1) || riid == __uuidof(ID3D12Device2) ||
         riid == __uuidof(ID3D12Device3))) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return D3D12Object::QueryInterface(riid, object);
}

UINT Device::GetNodeCount() {
    return 1;
}

HRESULT Device::CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid, void** out) {
    Runtime::Get().GetCallLog().Record("ID3D12Device::CreateCommandQueue");
    if (desc == nullptr || out == nullptr) {
        return E_INVALIDARG;
    }
    return HandOut(static_cast<ID3D12CommandQueue*>(new CommandQueue(this, *desc, profile_)), riid,
                   out);
}

HRESULT Device::CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE, REFIID riid, void** out) {
    Runtime::Get().GetCallLog().Record("ID3D12Device::CreateCommandAllocator");
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    return HandOut(static_cast<ID3D12CommandAllocator*>(new CommandAllocator(this)), riid, out);
}

HRESULT Device::CreateCommandList(UINT,
                                  D3D12_COMMAND_LIST_TYPE type,
                                  ID3D12CommandAllocator* allocator,
                                  ID3D12PipelineState*,
                                  REFIID riid,
                                  void** out) {
    if (allocator == nullptr || out == nullptr) {
        return E_INVALIDARG;
    }
    return HandOut(static_cast<ID3D12GraphicsCommandList*>(new CommandList(this, type)), riid, out);
}

HRESULT Device::CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) {
    if (data == nullptr) {
        return E_INVALIDARG;
    }
    switch (feature) {
        case D3D12_FEATURE_ARCHITECTURE: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_ARCHITECTURE>(size))) {
                return E_INVALIDARG;
            }
            auto* architecture = static_cast<D3D12_FEATURE_DATA_ARCHITECTURE*>(data);
            architecture->TileBasedRenderer = FALSE;
            architecture->UMA = profile_.uma;
            architecture->CacheCoherentUMA = profile_.uma;
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS*>(data);
            *options = {};
            options->ResourceBindingTier = D3D12_RESOURCE_BINDING_TIER_3;
            options->ResourceHeapTier = D3D12_RESOURCE_HEAP_TIER_2;
            options->TiledResourcesTier = D3D12_TILED_RESOURCES_TIER_NOT_SUPPORTED;
            return S_OK;
        }
        case D3D12_FEATURE_SHADER_MODEL: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_SHADER_MODEL>(size))) {
                return E_INVALIDARG;
            }
            auto* model = static_cast<D3D12_FEATURE_DATA_SHADER_MODEL*>(data);
            model->HighestShaderModel = static_cast<D3D_SHADER_MODEL>(
                std::min<int32_t>(model->HighestShaderModel, profile_.highest_shader_model));
            return S_OK;
        }
        case D3D12_FEATURE_ROOT_SIGNATURE: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_ROOT_SIGNATURE>(size))) {
                return E_INVALIDARG;
            }
            auto* root_signature = static_cast<D3D12_FEATURE_DATA_ROOT_SIGNATURE*>(data);
            root_signature->HighestVersion =
                static_cast<D3D_ROOT_SIGNATURE_VERSION>(std::min<int32_t>(
                    root_signature->HighestVersion, profile_.highest_root_signature_version));
            return S_OK;
        }
        case D3D12_FEATURE_FEATURE_LEVELS: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_FEATURE_LEVELS>(size))) {
                return E_INVALIDARG;
            }
            auto* levels = static_cast<D3D12_FEATURE_DATA_FEATURE_LEVELS*>(data);
            if (levels->pFeatureLevelsRequested == nullptr) {
                return E_INVALIDARG;
            }
            levels->MaxSupportedFeatureLevel = static_cast<D3D_FEATURE_LEVEL>(0);
            for (UINT i = 0; i < levels->NumFeatureLevels; ++i) {
                D3D_FEATURE_LEVEL level = levels->pFeatureLevelsRequested[i];
                if (level <= feature_level_ && level > levels->MaxSupportedFeatureLevel) {
                    levels->MaxSupportedFeatureLevel = level;
                }
            }
            return levels->MaxSupportedFeatureLevel != 0 ? S_OK : DXGI_ERROR_UNSUPPORTED;
        }
        case D3D12_FEATURE_D3D12_OPTIONS1: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS1>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS1*>(data);
            *options = {};
            options->WaveOps = profile_.wave_ops;
            options->WaveLaneCountMin = profile_.wave_lane_count_min;
            options->WaveLaneCountMax = profile_.wave_lane_count_max;
            options->TotalLaneCount = profile_.wave_lane_count_max * 16;
            options->Int64ShaderOps = TRUE;
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS2: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS2>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS2*>(data);
            *options = {};
            options->ProgrammableSamplePositionsTier =
                static_cast<D3D12_PROGRAMMABLE_SAMPLE_POSITIONS_TIER>(
                    profile_.programmable_sample_positions_tier);
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS3: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS3>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS3*>(data);
            *options = {};
            options->CastingFullyTypedFormatSupported = profile_.casting_fully_typed_format;
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS4: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS4>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS4*>(data);
            *options = {};
            options->MSAA64KBAlignedTextureSupported = profile_.msaa_64kb_aligned_texture;
            options->SharedResourceCompatibilityTier =
                static_cast<D3D12_SHARED_RESOURCE_COMPATIBILITY_TIER>(
                    profile_.shared_resource_tier);
            options->Native16BitShaderOpsSupported = profile_.native_16bit_shader_ops;
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS5: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS5>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS5*>(data);
            *options = {};
            options->RenderPassesTier =
                static_cast<D3D12_RENDER_PASS_TIER>(profile_.render_passes_tier);
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS7: {
            if (!profile_.answers_options7) {
                return E_INVALIDARG;
            }
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS7>(size))) {
                return E_INVALIDARG;
            }
            *static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS7*>(data) = {};
            return S_OK;
        }
        case D3D12_FEATURE_FORMAT_SUPPORT: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_FORMAT_SUPPORT>(size))) {
                return E_INVALIDARG;
            }
            // Only the answer that applications read for storage of B8G8R8A8_UNORM is modelled.
            auto* support = static_cast<D3D12_FEATURE_DATA_FORMAT_SUPPORT*>(data);
            support->Support1 = D3D12_FORMAT_SUPPORT1_NONE;
            support->Support2 = D3D12_FORMAT_SUPPORT2_NONE;
            if (support->Format == DXGI_FORMAT_B8G8R8A8_UNORM && profile_.bgra8_typed_uav) {
                support->Support1 = D3D12_FORMAT_SUPPORT1_TYPED_UNORDERED_ACCESS_VIEW;
            }
            return S_OK;
        }
        case D3D12_FEATURE_EXISTING_HEAPS: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_EXISTING_HEAPS>(size))) {
                return E_INVALIDARG;
            }
            static_cast<D3D12_FEATURE_DATA_EXISTING_HEAPS*>(data)->Supported =
                profile_.existing_heaps;
            return S_OK;
        }
        default:
            return E_INVALIDARG;
    }
}

HRESULT Device::CreateFence(UINT64 initial_value, D3D12_FENCE_FLAGS, REFIID riid, void** out) {
    Runtime::Get().GetCallLog().Record(
        absl::StrFormat("ID3D12Device::CreateFence(%u)", initial_value));
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    return HandOut(static_cast<ID3D12Fence*>(new Fence(this, initial_value)), riid, out);
}

// A shared handle is a descriptor plus one, as on the platform's other shared handles here. A
// fence's handle names its timeline, which another device may open; a resource's names the
// resource while it lives.
HRESULT Device::CreateSharedHandle(ID3D12DeviceChild* object,
                                   const SECURITY_ATTRIBUTES*,
                                   DWORD,
                                   LPCWSTR,
                                   HANDLE* handle) {
    Runtime::Get().GetCallLog().Record("ID3D12Device::CreateSharedHandle");
    if (object == nullptr || handle == nullptr) {
        return E_INVALIDARG;
    }
    if (auto* fence = dynamic_cast<Fence*>(object)) {
        *handle = ShareObject(fence->GetTimeline());
        if (*handle == nullptr) {
            return E_OUTOFMEMORY;
        }
        SharedFences& shared = GetSharedFences();
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.fences.emplace(fence->GetTimeline().get(), fence);
        return S_OK;
    }
    // A resource's handle names the resource; any other object's names nothing to open.
    auto* resource = dynamic_cast<Resource*>(object);
    *handle = resource != nullptr ? ShareObject(resource->Shared())
                                  : ShareObject(std::make_shared<Shareable>());
    return *handle != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT Device::OpenSharedHandle(HANDLE handle, REFIID riid, void** out) {
    Runtime::Get().GetCallLog().Record("ID3D12Device::OpenSharedHandle");
    if (handle == nullptr || out == nullptr) {
        return E_INVALIDARG;
    }
    *out = nullptr;
    // A fence's handle names its timeline: the fence opened here shares it.
    if (std::shared_ptr<FenceTimeline> timeline = OpenSharedObject<FenceTimeline>(handle)) {
        {
            SharedFences& shared = GetSharedFences();
            std::lock_guard<std::mutex> lock(shared.mutex);
            auto found = shared.fences.find(timeline.get());
            if (found != shared.fences.end()) {
                return static_cast<ID3D12Fence*>(found->second)->QueryInterface(riid, out);
            }
        }
        return HandOut(static_cast<ID3D12Fence*>(new Fence(this, std::move(timeline))), riid, out);
    }
    if (std::shared_ptr<SharedResource> shared = OpenSharedObject<SharedResource>(handle)) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->resource != nullptr) {
            return static_cast<ID3D12Resource*>(shared->resource)->QueryInterface(riid, out);
        }
    }
    return E_INVALIDARG;
}

HRESULT Device::GetDeviceRemovedReason() {
    return Runtime::Get().GetSettings().device_removed ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
}

HRESULT Device::SetStablePowerState(BOOL) {
    return S_OK;
}

LUID Device::GetAdapterLuid() {
    return {profile_.luid_low, profile_.luid_high};
}

void ReportFinding(ID3D12DeviceChild* object, D3D12_MESSAGE_ID id, const std::string& message) {
    ComPtr<ID3D12Device> device;
    if (object == nullptr || FAILED(object->GetDevice(IID_PPV_ARGS(&device)))) {
        Runtime::Get().ReportFinding(message);
        return;
    }
    static_cast<Device*>(device.Get())->Report(id, message);
}

void Device::Report(D3D12_MESSAGE_ID id, const std::string& message) {
    if (info_queue_ != nullptr) {
        info_queue_->AddMessage(D3D12_MESSAGE_CATEGORY_EXECUTION, D3D12_MESSAGE_SEVERITY_ERROR, id,
                                message.c_str());
    }
    Runtime::Get().ReportFinding(message);
}

// --- D3D12CreateDevice ---------------------------------------------------------------------------

HRESULT WINAPI D3D12CreateDevice(IUnknown* adapter,
                                 D3D_FEATURE_LEVEL minimum_feature_level,
                                 REFIID riid,
                                 void** device) {
    Settings settings = Runtime::Get().GetSettings();
    AdapterProfile profile;
    if (adapter != nullptr) {
        ComPtr<IDXGIAdapter3> dxgi_adapter;
        auto* stand_in = adapter->QueryInterface(IID_PPV_ARGS(&dxgi_adapter)) == S_OK
                             ? dynamic_cast<Adapter*>(dxgi_adapter.Get())
                             : nullptr;
        if (stand_in == nullptr) {
            return E_INVALIDARG;
        }
        profile = stand_in->GetProfile();
    } else if (!settings.adapters.empty()) {
        profile = settings.adapters.front();
    } else {
        return DXGI_ERROR_UNSUPPORTED;
    }
    Runtime::Get().GetCallLog().Record(
        absl::StrFormat("D3D12CreateDevice(0x%x)", static_cast<int>(minimum_feature_level)));
    if (minimum_feature_level > profile.feature_level) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    if (device == nullptr) {
        return S_FALSE;
    }
    auto feature_level = static_cast<D3D_FEATURE_LEVEL>(profile.feature_level);
    return HandOut(static_cast<ID3D12Device*>(new Device(std::move(profile), feature_level)), riid,
                   device);
}

}  // namespace vorn::platform::d3d_standin
