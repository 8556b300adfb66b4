// PlatformFunctions: DXGI and the HLSL compilers, loaded by name, with the entry points used.

#ifndef SRC_VORN_NATIVE_D3D_PLATFORM_FUNCTIONS_D3D_H_
#define SRC_VORN_NATIVE_D3D_PLATFORM_FUNCTIONS_D3D_H_

#include <optional>
#include <string>
#include <vector>

#include "vorn/common/dynamic_lib.h"
#include "vorn/native/error.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d {

/// What both Direct3D backends load: DXGI, the FXC compiler and, when present, DXC's compiler
/// and validator. Each backend derives its own variant that adds its runtime. Loaded once, then
/// read-only; the libraries stay open until the object ends.
class PlatformFunctions {
  public:
    using PFN_DXGI_GET_DEBUG_INTERFACE1 = HRESULT(WINAPI*)(UINT flags, REFIID riid, void** debug);
    using PFN_CREATE_DXGI_FACTORY2 = HRESULT(WINAPI*)(UINT flags, REFIID riid, void** factory);

    PlatformFunctions();
    virtual ~PlatformFunctions();
    PlatformFunctions(const PlatformFunctions&) = delete;
    PlatformFunctions& operator=(const PlatformFunctions&) = delete;

    /// DXGI (required), DXC (optional) and FXC (required), in that order.
    MaybeError LoadFunctions();
    /// Both DXC libraries are open.
    bool HasDxcLibraries() const;

    /// Opens DXC's two libraries, each from the system's search first and then from
    /// `sdk_folder` (empty, or a folder path ending with its separator); DXC counts as absent as
    /// a whole unless both open and the compiler exports its entry point. Never fails.
    void LoadDxc(const std::string& sdk_folder);

    PFN_DXGI_GET_DEBUG_INTERFACE1 DXGIGetDebugInterface1 = nullptr;
    PFN_CREATE_DXGI_FACTORY2 CreateDXGIFactory2 = nullptr;
    DxcCreateInstanceProc DxcCreateInstance = nullptr;
    pD3DCompile D3DCompile = nullptr;
    pD3DDisassemble D3DDisassemble = nullptr;

  private:
    MaybeError LoadDXGI();
    void LoadDxcFromSdk();
    MaybeError LoadFXCompiler();

    DynamicLib dxgi_lib_;
    DynamicLib dxil_lib_;
    DynamicLib dxcompiler_lib_;
    DynamicLib fxcompiler_lib_;
};

/// Resolves `name` in the open library into `proc`; false, with the library's error text in
/// `error` when it is not null, when the library does not export it.
template <typename T>
bool GetProc(const DynamicLib& lib, const char* name, T* proc, std::string* error) {
    *proc = reinterpret_cast<T>(lib.GetProc(name, error));
    return *proc != nullptr;
}

/// The name under which a system component of the platform ("dxgi.dll", "d3d12.dll" ...) is
/// opened: its full path in the system directory on Windows, so that no copy placed beside the
/// application or in the current directory is taken instead; elsewhere the bare name.
std::string SystemLibraryName(const std::string& name);

/// One entry of the listing of the SDKs' binary folder.
struct SdkFolderEntry {
    std::string name;
    bool is_directory = false;
};

/// The x64 binary folder of the newest Windows 10 SDK among `entries` (the names of
/// "C:\Program Files (x86)\Windows Kits\10\bin\*"), with its trailing separator; empty when
/// none has the shape "10.0.<version>.0".
std::string ChooseWindowsSdkBinFolder(const std::vector<SdkFolderEntry>& entries);

/// The listing of the SDKs' binary folder, or none when it cannot be started (always so where
/// the platform has no such folder).
std::optional<std::vector<SdkFolderEntry>> ListWindowsSdkBinFolder();

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_PLATFORM_FUNCTIONS_D3D_H_
