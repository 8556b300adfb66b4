// PlatformFunctions: DXGI and the HLSL compilers, loaded by name, with the entry points used.

#include "vorn/native/d3d/platform_functions_d3d.h"

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vorn::native::d3d {
namespace {

// Opens DXGI, FXC and DXC at run time and resolves the entry points that callers then reach
// through function pointers. LoadFunctions runs the steps in turn: a failure in DXGI or FXC ends
// it with an error, while the DXC step returns nothing, so missing DXC shows as HasDxcLibraries
// being false and DxcCreateInstance being null. The SDK folder DXC may come from is listed by one
// free function and chosen by another, which works on plain entries and so needs no disk.
constexpr char kSdkBinFolder[] = "C:\\Program Files (x86)\\Windows Kits\\10\\bin\\";

}  // namespace

PlatformFunctions::PlatformFunctions() = default;

PlatformFunctions::~PlatformFunctions() {
    fxcompiler_lib_.Close();
    dxcompiler_lib_.Close();
    dxil_lib_.Close();
    dxgi_lib_.Close();
}

MaybeError PlatformFunctions::LoadFunctions() {
    VORN_TRY(LoadDXGI());
    LoadDxcFromSdk();
    VORN_TRY(LoadFXCompiler());
    return {};
}

bool PlatformFunctions::HasDxcLibraries() const {
    return dxil_lib_.Valid() && dxcompiler_lib_.Valid();
}

MaybeError PlatformFunctions::LoadDXGI() {
    std::string error;
    // The chain stops at the first failing step, so the text returned is that step's.
    if (!dxgi_lib_.Open(SystemLibraryName("dxgi.dll"), &error) ||
        !GetProc(dxgi_lib_, "DXGIGetDebugInterface1", &DXGIGetDebugInterface1, &error) ||
        !GetProc(dxgi_lib_, "CreateDXGIFactory2", &CreateDXGIFactory2, &error)) {
        return VORN_INTERNAL_ERROR("%s", error);
    }
    return {};
}

void PlatformFunctions::LoadDxcFromSdk() {
    std::optional<std::vector<SdkFolderEntry>> entries = ListWindowsSdkBinFolder();
    // With no listing, or none of its names fitting, the folder is empty and LoadDxc tries just
    // the bare names.
    LoadDxc(entries.has_value() ? ChooseWindowsSdkBinFolder(*entries) : std::string());
}

void PlatformFunctions::LoadDxc(const std::string& sdk_folder) {
    auto open = [&](DynamicLib* lib, const char* name) {
        return lib->Open(name) || (!sdk_folder.empty() && lib->Open(sdk_folder + name));
    };
    if (!open(&dxil_lib_, "dxil.dll")) {
        return;
    }
    // Closing dxil.dll too makes HasDxcLibraries false even though that library had opened.
    if (!open(&dxcompiler_lib_, "dxcompiler.dll") ||
        !GetProc(dxcompiler_lib_, "DxcCreateInstance", &DxcCreateInstance, nullptr)) {
        DxcCreateInstance = nullptr;
        dxcompiler_lib_.Close();
        dxil_lib_.Close();
    }
}

MaybeError PlatformFunctions::LoadFXCompiler() {
    std::string error;
    if (!fxcompiler_lib_.Open(SystemLibraryName("d3dcompiler_47.dll"), &error) ||
        !GetProc(fxcompiler_lib_, "D3DCompile", &D3DCompile, &error) ||
        !GetProc(fxcompiler_lib_, "D3DDisassemble", &D3DDisassemble, &error)) {
        return VORN_INTERNAL_ERROR("%s", error);
    }
    return {};
}

std::string SystemLibraryName(const std::string& name) {
#if defined(_WIN32)
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    // A length of 0 means failure, and one of MAX_PATH or more is the size needed; in both cases
    // the buffer holds no usable path.
    if (length > 0 && length < MAX_PATH) {
        return std::string(folder, length) + "\\" + name;
    }
#endif
    return name;
}

std::string ChooseWindowsSdkBinFolder(const std::vector<SdkFolderEntry>& entries) {
    uint32_t newest = 0;
    for (const SdkFolderEntry& entry : entries) {
        const std::string& name = entry.name;
        if (!entry.is_directory || name.size() < 8 || name.compare(0, 5, "10.0.") != 0 ||
            name.compare(name.size() - 2, 2, ".0") != 0) {
            continue;
        }
        // The number from the sixth character up to the first non-digit; one too large for 32
        // bits names no SDK.
        uint64_t version = 0;
        for (size_t i = 5; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
            version = version * 10 + static_cast<uint64_t>(name[i] - '0');
            // Testing after each digit keeps the 64-bit value from wrapping on long names:
            // 99999999999 is dropped at its tenth digit.
            if (version > UINT32_MAX) {
                version = 0;
                break;
            }
        }
        // Numbers are compared, not text, so 22621 beats 9600; a version of 0 never wins.
        if (version > newest) {
            newest = static_cast<uint32_t>(version);
        }
    }
    if (newest == 0) {
        return std::string();
    }
    return std::string(kSdkBinFolder) + "10.0." + std::to_string(newest) + ".0\\x64\\";
}

std::optional<std::vector<SdkFolderEntry>> ListWindowsSdkBinFolder() {
#if defined(_WIN32)
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((std::string(kSdkBinFolder) + "*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::vector<SdkFolderEntry> entries;
    do {
        // FindFirstFileA has already filled in the first entry, so it is stored before the next is
        // asked for.
        entries.push_back(
            {data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return entries;
#else
    return std::nullopt;
#endif
}

}  // namespace vorn::native::d3d
