// Backend: the connection that both Direct3D backends share: DXGI's factory, DXC and discovery.

#include "vorn/native/d3d/backend_d3d.h"

#include <utility>

#include "absl/strings/str_format.h"
#include "vorn/common/log.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/d3d_interop.h"
#include "vorn/native/d3d/physical_device_d3d.h"
#include "vorn/native/instance.h"

namespace vorn::native::d3d {
namespace {

// Connects a Direct3D backend to DXGI and DXC and hands out physical devices. Initialize has to
// run first: it takes the loaded functions, records in dxc_state_ either DXC's versions or the
// reason DXC is unusable, then creates the factory that discovery enumerates with.
// DiscoverPhysicalDevices goes through the two GetOrCreate methods, which share the
// physical_devices_ map, so an adapter met again under the same LUID yields the same object until
// ClearPhysicalDevices. A DXC problem leaves the connection working, whereas a missing factory
// makes Initialize fail.
constexpr uint64_t kMinimumDxcVersion = PackDxcVersion(1, 6);

// Both halves of the LUID go into the map key, so two adapters share a key only when HighPart and
// LowPart both match. HighPart 1 with LowPart 2 gives 0x100000002.
uint64_t LuidKey(const LUID& luid) {
    return (uint64_t{static_cast<uint32_t>(luid.HighPart)} << 32) | luid.LowPart;
}

// Reverses PackDxcVersion for the error message: 1.6 is packed as 0x100000006, the shift gives
// back 1, and the truncation in Minor gives back 6.
uint32_t Major(uint64_t version) {
    return static_cast<uint32_t>(version >> 32);
}
uint32_t Minor(uint64_t version) {
    return static_cast<uint32_t>(version);
}

}  // namespace

Backend::Backend(InstanceBase* instance, WGPUBackendType type)
    : BackendConnection(instance, type) {}

// Releases what was built from the loaded functions before the functions themselves: first the
// physical devices, then DXC's objects and the factory, which came from entry points in
// functions_. Keep functions_ last when adding members.
Backend::~Backend() {
    physical_devices_.clear();
    dxc_state_ = std::string();
    dxc_validator_.Reset();
    dxc_compiler_.Reset();
    dxc_library_.Reset();
    factory_.Reset();
    functions_.reset();
}

MaybeError Backend::Initialize(std::unique_ptr<PlatformFunctions> functions) {
    functions_ = std::move(functions);
    if (functions_->HasDxcLibraries()) {
        // An error from the query is consumed here rather than returned. Its text is logged and
        // becomes the unavailable reason, so the connection goes on without DXC.
        MaybeError queried = QueryDxcVersions();
        if (queried.IsError()) {
            std::string reason = queried.TakeError()->GetFormattedMessage();
            ErrorLog() << reason;
            dxc_state_ = std::move(reason);
        } else {
            const DxcVersions& versions = std::get<DxcVersions>(dxc_state_);
            // Packed versions compare as plain integers because the major part sits in the upper
            // bits: 1.10 ranks above 1.6, and 2.0 above both. One library that is too old is
            // enough to rule DXC out.
            if (versions.compiler < kMinimumDxcVersion || versions.validator < kMinimumDxcVersion) {
                // `versions` refers to the value inside dxc_state_, so the message has to be
                // formatted completely before the assignment replaces that value with the string.
                dxc_state_ = absl::StrFormat(
                    "DXC version too low: dxil.dll required version 1.6, actual version %u.%u, "
                    "dxcompiler.dll required version 1.6, actual version %u.%u",
                    Major(versions.validator), Minor(versions.validator), Major(versions.compiler),
                    Minor(versions.compiler));
            }
        }
    } else {
        dxc_state_ = std::string("DXC binary is not available");
    }
    VORN_TRY(CreateFactory());
    return {};
}

MaybeError Backend::CreateFactory() {
    // The flag is read once, while the factory is created; a later change of the validation level
    // does not affect an existing factory.
    UINT flags = GetInstance()->IsBackendValidationEnabled() ? DXGI_CREATE_FACTORY_DEBUG : 0;
    if (FAILED(functions_->CreateDXGIFactory2(flags, IID_PPV_ARGS(&factory_)))) {
        factory_.Reset();
        return VORN_INTERNAL_ERROR("Failed to create a DXGI factory");
    }
    return {};
}

// Creates the validator and compiler if needed, then asks each for its version through
// IDxcVersionInfo. On an early return the objects made so far stay in their members, so a non-null
// compiler or validator does not prove that DXC is usable.
MaybeError Backend::QueryDxcVersions() {
    VORN_TRY(EnsureDxcValidator());
    VORN_TRY(EnsureDxcCompiler());
    DxcVersions versions;
    for (int which = 0; which < 2; ++which) {
        ComPtr<IDxcVersionInfo> info;
        HRESULT queried = which == 0 ? dxc_compiler_.As(&info) : dxc_validator_.As(&info);
        VORN_TRY(CheckHRESULTImpl(queried, which == 0 ? "D3D12 QueryInterface IDxcCompiler3 to "
                                                        "IDxcVersionInfo"
                                                      : "D3D12 QueryInterface IDxcValidator to "
                                                        "IDxcVersionInfo"));
        UINT32 major = 0;
        UINT32 minor = 0;
        VORN_TRY(CheckHRESULTImpl(info->GetVersion(&major, &minor), "IDxcVersionInfo::GetVersion"));
        (which == 0 ? versions.compiler : versions.validator) = PackDxcVersion(major, minor);
    }
    // Stored after both queries have succeeded, so a DxcVersions in dxc_state_ has both fields
    // filled in.
    dxc_state_ = versions;
    return {};
}

// Creates the library on the first successful call and does nothing on later ones. Initialize does
// not call this, so GetDxcLibrary returns null until somebody does.
MaybeError Backend::EnsureDxcLibrary() {
    if (dxc_library_ == nullptr) {
        VORN_TRY(CheckHRESULTImpl(
            functions_->DxcCreateInstance(CLSID_DxcLibrary, IID_PPV_ARGS(&dxc_library_)),
            "DXC create library"));
    }
    return {};
}

MaybeError Backend::EnsureDxcCompiler() {
    if (dxc_compiler_ == nullptr) {
        VORN_TRY(CheckHRESULTImpl(
            functions_->DxcCreateInstance(CLSID_DxcCompiler, IID_PPV_ARGS(&dxc_compiler_)),
            "DXC create compiler"));
    }
    return {};
}

MaybeError Backend::EnsureDxcValidator() {
    if (dxc_validator_ == nullptr) {
        VORN_TRY(CheckHRESULTImpl(
            functions_->DxcCreateInstance(CLSID_DxcValidator, IID_PPV_ARGS(&dxc_validator_)),
            "DXC create validator"));
    }
    return {};
}

// The alternative held by dxc_state_ is itself the flag: versions mean usable, a string means not.
// Before Initialize it holds an empty string, hence unusable.
bool Backend::IsDxcUsable() const {
    return std::holds_alternative<DxcVersions>(dxc_state_);
}

// Both minimums must be met. When DXC was rejected the answer is false even for a low minimum: a
// 1.5 validator fails a request for 1.4, because its versions were replaced by the reason.
bool Backend::IsDxcUsableAtLeast(uint32_t compiler_major,
                                 uint32_t compiler_minor,
                                 uint32_t validator_major,
                                 uint32_t validator_minor) const {
    if (!IsDxcUsable()) {
        return false;
    }
    const DxcVersions& versions = std::get<DxcVersions>(dxc_state_);
    return versions.compiler >= PackDxcVersion(compiler_major, compiler_minor) &&
           versions.validator >= PackDxcVersion(validator_major, validator_minor);
}

// Gives zero for both versions when DXC is unusable, which avoids reading the wrong alternative of
// the variant.
DxcVersions Backend::GetDxcVersions() const {
    return IsDxcUsable() ? std::get<DxcVersions>(dxc_state_) : DxcVersions{};
}

std::string Backend::GetDxcUnavailableReason() const {
    return IsDxcUsable() ? std::string() : std::get<std::string>(dxc_state_);
}

ResultOrError<Ref<PhysicalDevice>> Backend::GetOrCreatePhysicalDeviceFromLUID(LUID luid) {
    // The map is consulted before DXGI, so a known LUID costs no DXGI call.
    auto found = physical_devices_.find(LuidKey(luid));
    if (found != physical_devices_.end()) {
        return found->second;
    }
    ComPtr<IDXGIAdapter1> adapter;
    VORN_TRY(CheckHRESULTImpl(factory_->EnumAdapterByLuid(luid, IID_PPV_ARGS(&adapter)),
                              "EnumAdapterByLuid"));
    VORN_TRY_ASSIGN(Ref<PhysicalDevice> physical_device,
                    CreatePhysicalDeviceFromIDXGIAdapter(std::move(adapter)));
    // Reached only on success: a failed adapter leaves no entry, and the next request tries it
    // again.
    physical_devices_[LuidKey(luid)] = physical_device;
    return physical_device;
}

ResultOrError<Ref<PhysicalDevice>> Backend::GetOrCreatePhysicalDeviceFromIDXGIAdapter(
    ComPtr<IDXGIAdapter> adapter) {
    // The LUID has to come from the description first, since it is the key of the map. Unlike the
    // LUID path, this one therefore queries the adapter even when the physical device is already
    // known.
    DXGI_ADAPTER_DESC desc;
    VORN_TRY(CheckHRESULTImpl(adapter->GetDesc(&desc), "IDXGIAdapter::GetDesc"));
    auto found = physical_devices_.find(LuidKey(desc.AdapterLuid));
    if (found != physical_devices_.end()) {
        return found->second;
    }
    VORN_TRY_ASSIGN(Ref<PhysicalDevice> physical_device,
                    CreatePhysicalDeviceFromIDXGIAdapter(std::move(adapter)));
    physical_devices_[LuidKey(desc.AdapterLuid)] = physical_device;
    return physical_device;
}

std::vector<Ref<PhysicalDeviceBase>> Backend::DiscoverPhysicalDevices(
    const WGPURequestAdapterOptions& options) {
    if (options.forceFallbackAdapter) {
        return {};
    }
    FeatureLevel level =
        options.compatibilityMode ? FeatureLevel::Compatibility : FeatureLevel::Core;
    std::vector<Ref<PhysicalDeviceBase>> found;
    if (const auto* luid_option = FindChainedStruct<RequestAdapterOptionsLUID>(
            options.nextInChain, WGPUSType_RequestAdapterOptionsLUID)) {
        auto result = GetOrCreatePhysicalDeviceFromLUID(luid_option->adapterLUID);
        if (result.IsError()) {
            // A LUID that cannot be resolved is reported through the instance and gives an empty
            // list; there is no falling back to enumeration.
            GetInstance()->ConsumedError(std::move(result));
            return {};
        }
        Ref<PhysicalDevice> physical_device = result.TakeValue();
        if (physical_device->SupportsFeatureLevel(level)) {
            found.push_back(std::move(physical_device));
        }
        return found;
    }
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIAdapter1> adapter;
        HRESULT enumerated = factory_->EnumAdapters1(index, &adapter);
        if (enumerated == DXGI_ERROR_NOT_FOUND) {
            break;
        }
        // Any other failure ends the enumeration too: there is no adapter to go on with, and
        // the next index would likely fail the same way.
        if (FAILED(enumerated) || adapter == nullptr) {
            GetInstance()->ConsumedError(CheckHRESULTImpl(
                FAILED(enumerated) ? enumerated : E_POINTER, "IDXGIFactory1::EnumAdapters1"));
            break;
        }
        // The enumerated adapter is handed over on each pass, but for a known LUID it is dropped
        // in favour of the cached physical device.
        auto result = GetOrCreatePhysicalDeviceFromIDXGIAdapter(std::move(adapter));
        if (result.IsError()) {
            GetInstance()->ConsumedError(std::move(result));
            continue;
        }
        Ref<PhysicalDevice> physical_device = result.TakeValue();
        // The level filters the returned list, not the map: an unsupported physical device stays
        // cached and can be returned by a later request for another level.
        if (physical_device->SupportsFeatureLevel(level)) {
            found.push_back(std::move(physical_device));
        }
    }
    return found;
}

void Backend::ClearPhysicalDevices() {
    physical_devices_.clear();
}

size_t Backend::GetPhysicalDeviceCountForTesting() const {
    return physical_devices_.size();
}

}  // namespace vorn::native::d3d
