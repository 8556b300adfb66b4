// Runtime: the stand-in for Direct3D 12 and 11, DXGI and the HLSL compilers, and its settings.

#include "vorn/platform/d3d_standin/runtime.h"

#include <cstring>
#include <iterator>

#include "vorn/common/dynamic_lib.h"
#include "vorn/platform/d3d_standin/exports.h"

namespace vorn::platform::d3d_standin {
namespace {

// Makes a set of in-process libraries available through DynamicLib and holds the state their
// functions share. Installing registers each library name and alias with a callback that leads
// back to LookUp, which searches a constant table of library, symbol and address. Libraries and
// single entry points can be marked absent, before or after installing. One mutex guards the
// settings, debug layer state, absences, aliases and memory counters, and uninstalling returns all
// of these to their defaults.
struct Export {
    const char* library;
    const char* symbol;
    void* address;
};

// Every exported function of every library; a library that exports nothing yet still opens.
const Export kExports[] = {
    {kDxgiLibraryName, "CreateDXGIFactory2", reinterpret_cast<void*>(&CreateDXGIFactory2)},
    {kDxgiLibraryName, "DXGIGetDebugInterface1", reinterpret_cast<void*>(&DXGIGetDebugInterface1)},
    {kD3D12LibraryName, "D3D12CreateDevice", reinterpret_cast<void*>(&D3D12CreateDevice)},
    {kD3D12LibraryName, "D3D12GetDebugInterface", reinterpret_cast<void*>(&D3D12GetDebugInterface)},
    {kD3D12LibraryName, "D3D12SerializeRootSignature",
     reinterpret_cast<void*>(&D3D12SerializeRootSignature)},
    {kD3D12LibraryName, "D3D12SerializeVersionedRootSignature",
     reinterpret_cast<void*>(&D3D12SerializeVersionedRootSignature)},
    {kD3D12LibraryName, "D3D12CreateRootSignatureDeserializer",
     reinterpret_cast<void*>(&D3D12CreateRootSignatureDeserializer)},
    {kD3D12LibraryName, "D3D12CreateVersionedRootSignatureDeserializer",
     reinterpret_cast<void*>(&D3D12CreateVersionedRootSignatureDeserializer)},
    {kD3D11LibraryName, "D3D11CreateDevice", reinterpret_cast<void*>(&D3D11CreateDevice)},
    {kFxcLibraryName, "D3DCompile", reinterpret_cast<void*>(&D3DCompile)},
    {kFxcLibraryName, "D3DDisassemble", reinterpret_cast<void*>(&D3DDisassemble)},
    {kDxcCompilerLibraryName, "DxcCreateInstance",
     reinterpret_cast<void*>(&DxcCompilerCreateInstance)},
    {kDxilLibraryName, "DxcCreateInstance", reinterpret_cast<void*>(&DxilCreateInstance)},
    {kPixLibraryName, "PIXBeginEventOnCommandList",
     reinterpret_cast<void*>(&PIXBeginEventOnCommandList)},
    {kPixLibraryName, "PIXEndEventOnCommandList",
     reinterpret_cast<void*>(&PIXEndEventOnCommandList)},
    {kPixLibraryName, "PIXSetMarkerOnCommandList",
     reinterpret_cast<void*>(&PIXSetMarkerOnCommandList)},
};

// Install and Uninstall walk this list, not kExports, so a library needs an entry here for its
// name to be registered, even if it has exports in the table.
const char* const kLibraries[] = {kDxgiLibraryName, kD3D12LibraryName,       kD3D11LibraryName,
                                  kFxcLibraryName,  kDxcCompilerLibraryName, kDxilLibraryName,
                                  kPixLibraryName};

}  // namespace

// Never deleted, so the object stays usable by code that runs during static destruction. The
// language makes the first call's initialization thread-safe.
Runtime& Runtime::Get() {
    static Runtime* runtime = new Runtime();
    return *runtime;
}

// The caller holds mutex_. The callback outlives this call, so it captures `library` by value; it
// looks up under that name even when `name` is an alias, because kExports knows only the real
// names. LookUp locks mutex_, which is not recursive, so the callback must not run while the lock
// is held.
void Runtime::RegisterLocked(const std::string& name, const std::string& library) {
    DynamicLib::RegisterInProcessLibrary(
        name, [library](const std::string& symbol) { return Get().LookUp(library, symbol); });
}

// Absences and aliases set beforehand take effect here: an absent library is skipped together with
// each alias that leads to it.
void Runtime::Install() {
    std::lock_guard<std::mutex> lock(mutex_);
    installed_ = true;
    for (const char* library : kLibraries) {
        if (absent_libraries_.count(library) == 0) {
            RegisterLocked(library, library);
        }
    }
    for (const auto& [alias, library] : aliases_) {
        if (absent_libraries_.count(library) == 0) {
            RegisterLocked(alias, library);
        }
    }
}

void Runtime::Uninstall() {
    std::lock_guard<std::mutex> lock(mutex_);
    installed_ = false;
    for (const char* library : kLibraries) {
        DynamicLib::UnregisterInProcessLibrary(library);
    }
    // This must come before aliases_ is cleared below, as that list is the only record of which
    // alias names were registered.
    for (const auto& [alias, library] : aliases_) {
        DynamicLib::UnregisterInProcessLibrary(alias);
    }
    settings_ = Settings{};
    debug_layer_ = DebugLayerState{};
    absent_libraries_.clear();
    absent_entry_points_.clear();
    aliases_.clear();
    last_dxc_arguments_.clear();
    memory_usage_.clear();
    call_log_.Clear();
    call_log_.SetEnabled(false);
    call_log_.SetCapacity(CallLog::kDefaultCapacity);
    findings_.Clear();
    findings_.SetEcho(nullptr);
}

// The absence is recorded even when nothing is installed, for Install to honour later. Once
// installed, the change is applied at once to the library's own name and to its aliases.
void Runtime::SetLibraryAbsent(const std::string& library, bool absent) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent) {
        absent_libraries_.insert(library);
    } else {
        absent_libraries_.erase(library);
    }
    if (!installed_) {
        return;
    }
    auto apply = [&](const std::string& name) {
        if (absent) {
            DynamicLib::UnregisterInProcessLibrary(name);
        } else {
            RegisterLocked(name, library);
        }
    };
    apply(library);
    for (const auto& [alias, target] : aliases_) {
        if (target == library) {
            apply(alias);
        }
    }
}

bool Runtime::IsLibraryAbsent(const std::string& library) {
    std::lock_guard<std::mutex> lock(mutex_);
    return absent_libraries_.count(library) != 0;
}

// Needs no new registration, because LookUp consults this set on each call. The key is the
// library's real name, so the symbol disappears through its aliases too; an address handed out
// earlier still works.
void Runtime::SetEntryPointAbsent(const std::string& library,
                                  const std::string& symbol,
                                  bool absent) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent) {
        absent_entry_points_.insert({library, symbol});
    } else {
        absent_entry_points_.erase({library, symbol});
    }
}

// May be called before or after Install. An alias to an absent library is only remembered, and
// SetLibraryAbsent registers it when the library returns.
void Runtime::AddLibraryAlias(const std::string& alias, const std::string& library) {
    std::lock_guard<std::mutex> lock(mutex_);
    aliases_.push_back({alias, library});
    if (installed_ && absent_libraries_.count(library) == 0) {
        RegisterLocked(alias, library);
    }
}

Settings Runtime::GetSettings() {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

// The callback runs under mutex_, which makes a read-and-change of several fields atomic. It must
// not call Runtime methods that take the lock, such as GetSettings, or it would deadlock.
void Runtime::UpdateSettings(const std::function<void(Settings*)>& update) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(&settings_);
}

DebugLayerState Runtime::GetDebugLayerState() {
    std::lock_guard<std::mutex> lock(mutex_);
    return debug_layer_;
}

// The same rule holds as for UpdateSettings: the callback runs with mutex_ held and must not call
// back into locking methods.
void Runtime::UpdateDebugLayerState(const std::function<void(DebugLayerState*)>& update) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(&debug_layer_);
}

std::vector<std::string> Runtime::GetLastDxcArguments() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_dxc_arguments_;
}

void Runtime::SetLastDxcArguments(std::vector<std::string> arguments) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_dxc_arguments_ = std::move(arguments);
}

void Runtime::AddMemoryUsage(uint64_t luid, uint32_t segment, int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t& usage = memory_usage_[{luid, segment}];
    // Stops at zero instead of wrapping when more is released than was counted: from 100, -150
    // gives 0. Otherwise the signed amount is added in unsigned arithmetic, where wrapping gives
    // the right result: 100 and -40 make 60.
    usage = bytes < 0 && static_cast<uint64_t>(-bytes) > usage ? 0 : usage + bytes;
}

uint64_t Runtime::GetMemoryUsage(uint64_t luid, uint32_t segment) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Uses find, as operator[] would add an entry for each pair merely asked about.
    auto found = memory_usage_.find({luid, segment});
    return found != memory_usage_.end() ? found->second : 0;
}

void* Runtime::LookUp(const std::string& library, const std::string& symbol) {
    {
        // The lock covers only the absence check; the table below is constant and needs none.
        std::lock_guard<std::mutex> lock(mutex_);
        if (absent_entry_points_.count({library, symbol}) != 0) {
            return nullptr;
        }
    }
    for (const Export& entry : kExports) {
        // Both names must match, since the symbol alone is ambiguous: DxcCreateInstance is
        // exported by two libraries with different addresses.
        if (library == entry.library && symbol == entry.symbol) {
            return entry.address;
        }
    }
    return nullptr;
}

}  // namespace vorn::platform::d3d_standin
