// Backend: the connection that both Direct3D backends share: DXGI's factory, DXC and discovery.

#ifndef SRC_VORN_NATIVE_D3D_BACKEND_D3D_H_
#define SRC_VORN_NATIVE_D3D_BACKEND_D3D_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "vorn/common/ref_counted.h"
#include "vorn/native/backend_connection.h"
#include "vorn/native/d3d/platform_functions_d3d.h"
#include "vorn/native/error.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d {

class PhysicalDevice;

/// A DXC version: the major version in the upper 32 bits, the minor in the lower.
constexpr uint64_t PackDxcVersion(uint32_t major, uint32_t minor) {
    return (uint64_t{major} << 32) | minor;
}

/// The versions of DXC's compiler (dxcompiler.dll) and validator (dxil.dll).
struct DxcVersions {
    uint64_t compiler = 0;
    uint64_t validator = 0;
};

/// The connection of one Direct3D backend type. It owns the loaded platform functions, the DXGI
/// factory and DXC's objects, and keeps one physical device per adapter LUID across discoveries.
/// Each backend supplies the creation of its physical device from an adapter.
class Backend : public BackendConnection {
  public:
    Backend(InstanceBase* instance, WGPUBackendType type);
    ~Backend() override;

    /// Takes the loaded functions, settles whether DXC is usable (never an error) and creates
    /// the factory ("Failed to create a DXGI factory").
    MaybeError Initialize(std::unique_ptr<PlatformFunctions> functions);

    PlatformFunctions* GetFunctions() const { return functions_.get(); }
    ComPtr<IDXGIFactory4> GetFactory() const { return factory_; }

    MaybeError EnsureDxcLibrary();
    MaybeError EnsureDxcCompiler();
    MaybeError EnsureDxcValidator();
    ComPtr<IDxcLibrary> GetDxcLibrary() const { return dxc_library_; }
    ComPtr<IDxcCompiler3> GetDxcCompiler() const { return dxc_compiler_; }
    ComPtr<IDxcValidator> GetDxcValidator() const { return dxc_validator_; }

    bool IsDxcUsable() const;
    bool IsDxcUsableAtLeast(uint32_t compiler_major,
                            uint32_t compiler_minor,
                            uint32_t validator_major,
                            uint32_t validator_minor) const;
    /// Only meaningful when `IsDxcUsable`.
    DxcVersions GetDxcVersions() const;
    /// Why DXC is not usable; empty when it is.
    std::string GetDxcUnavailableReason() const;

    ResultOrError<Ref<PhysicalDevice>> GetOrCreatePhysicalDeviceFromLUID(LUID luid);
    ResultOrError<Ref<PhysicalDevice>> GetOrCreatePhysicalDeviceFromIDXGIAdapter(
        ComPtr<IDXGIAdapter> adapter);

    /// Nothing for a forced fallback adapter; the adapter a chained LUID names; otherwise every
    /// adapter DXGI enumerates, in its order. Adapters that fail are logged and skipped; only
    /// those supporting the requested feature level are returned.
    std::vector<Ref<PhysicalDeviceBase>> DiscoverPhysicalDevices(
        const WGPURequestAdapterOptions& options) override;
    void ClearPhysicalDevices() override;
    size_t GetPhysicalDeviceCountForTesting() const override;

  protected:
    virtual ResultOrError<Ref<PhysicalDevice>> CreatePhysicalDeviceFromIDXGIAdapter(
        ComPtr<IDXGIAdapter> adapter) = 0;

  private:
    MaybeError CreateFactory();
    MaybeError QueryDxcVersions();

    std::unique_ptr<PlatformFunctions> functions_;
    ComPtr<IDXGIFactory4> factory_;
    ComPtr<IDxcLibrary> dxc_library_;
    ComPtr<IDxcCompiler3> dxc_compiler_;
    ComPtr<IDxcValidator> dxc_validator_;
    std::variant<std::string, DxcVersions> dxc_state_;
    std::unordered_map<uint64_t, Ref<PhysicalDevice>> physical_devices_;
};

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_BACKEND_D3D_H_
