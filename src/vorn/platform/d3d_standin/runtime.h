// Runtime: the stand-in for Direct3D 12 and 11, DXGI and the HLSL compilers, and its settings.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_RUNTIME_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_RUNTIME_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vorn/platform/d3d_standin/call_log.h"
#include "vorn/platform/d3d_standin/findings.h"

namespace vorn::platform::d3d_standin {

/// The platform's names of the libraries that the stand-in provides.
inline constexpr char kDxgiLibraryName[] = "dxgi.dll";
inline constexpr char kD3D12LibraryName[] = "d3d12.dll";
inline constexpr char kD3D11LibraryName[] = "d3d11.dll";
inline constexpr char kFxcLibraryName[] = "d3dcompiler_47.dll";
inline constexpr char kDxcCompilerLibraryName[] = "dxcompiler.dll";
inline constexpr char kDxilLibraryName[] = "dxil.dll";
inline constexpr char kPixLibraryName[] = "WinPixEventRuntime.dll";

/// One adapter that the stand-in's DXGI factory enumerates.
struct AdapterProfile {
    std::string description = "Vorn stand-in adapter";
    uint32_t vendor_id = 0x1414;
    uint32_t device_id = 0x008C;
    uint32_t subsystem_id = 0;
    uint32_t revision = 0;
    uint32_t luid_low = 0x1000;
    int32_t luid_high = 0;
    /// Reported with the DXGI software flag.
    bool software = false;
    /// The adapter shares its memory with the host (a unified memory architecture).
    bool uma = false;
    /// The user-mode driver version that `CheckInterfaceSupport` of IDXGIDevice reports, or none,
    /// when the query answers `query_driver_version_result` instead.
    std::optional<uint64_t> driver_version = 0x001F00000065083Aull;
    int32_t query_driver_version_result = static_cast<int32_t>(0x887A0004);  // UNSUPPORTED
    /// What `GetDesc` and `GetDesc1` answer; any failure leaves the description unwritten.
    int32_t get_desc_result = 0;
    uint64_t dedicated_video_memory = 256ull << 20;
    uint64_t shared_system_memory = 1024ull << 20;
    /// The highest feature level and shader model (0x60 is 6.0) that devices on the adapter have.
    int32_t feature_level = 0xc000;  // D3D_FEATURE_LEVEL_12_0
    int32_t highest_shader_model = 0x60;
    /// The highest root signature version (2 is 1.1) that devices on the adapter serialise.
    int32_t highest_root_signature_version = 0x2;
    /// The shared resource tier that Direct3D 11 devices on the adapter report, and Direct3D 12
    /// devices as their shared resource compatibility tier.
    int32_t shared_resource_tier = 2;
    /// What Direct3D 12 devices on the adapter answer to the later feature queries. An option
    /// structure that is not answered makes its query fail, as on an older runtime.
    bool wave_ops = true;
    uint32_t wave_lane_count_min = 32;
    uint32_t wave_lane_count_max = 64;
    int32_t programmable_sample_positions_tier = 1;
    bool casting_fully_typed_format = true;
    bool native_16bit_shader_ops = false;
    bool msaa_64kb_aligned_texture = false;
    int32_t render_passes_tier = 0;
    bool answers_options7 = false;
    /// Whether B8G8R8A8_UNORM can be a typed unordered-access view.
    bool bgra8_typed_uav = true;
    /// Whether heaps can be opened over existing host memory (`OpenExistingHeapFromAddress`),
    /// and whether devices answer the newer device interfaces up to ID3D12Device3 at all.
    bool existing_heaps = false;
    bool device3 = true;
    /// The ticks per second of the queues' timestamps, and what `GetTimestampFrequency`
    /// answers; a failure leaves the frequency unwritten.
    uint64_t timestamp_frequency = 10000000;
    int32_t timestamp_frequency_result = 0;
    /// The budgets that `QueryVideoMemoryInfo` reports for the local and non-local segments.
    uint64_t local_budget = 256ull << 20;
    uint64_t non_local_budget = 1024ull << 20;
};

/// A version that `IDxcVersionInfo::GetVersion` reports.
struct DxcVersion {
    uint32_t major = 1;
    uint32_t minor = 8;
};

/// What the stand-in does; read by each call, so a change applies to the next call.
struct Settings {
    std::vector<AdapterProfile> adapters = {AdapterProfile{}};
    /// What `CreateDXGIFactory2` answers when it fails; 0 makes the factory.
    int32_t create_factory_result = 0;
    DxcVersion dxc_compiler_version;
    DxcVersion dxc_validator_version;
    /// Failed compiles of FXC answer without an error blob; failed compiles of DXC give a result
    /// without an error buffer. Applications must cope with both.
    bool fxc_omit_error_blob = false;
    /// Fences keep the completed value they had when this was set, whatever the queues signal,
    /// until it is cleared.
    bool hold_back_fences = false;
    /// Every device is removed: fences complete with all bits set, the device's removal reason
    /// is DXGI_ERROR_DEVICE_REMOVED, and so is the answer of pipeline-state creations.
    bool device_removed = false;
    /// What `IDXGISwapChain::Present` answers, for example DXGI_STATUS_OCCLUDED.
    int32_t present_result = 0;
    bool dxc_omit_error_buffer = false;
    /// The samples that each Direct3D 11 draw passes, counted by the occlusion queries running
    /// around it; 0 makes every draw occluded.
    uint64_t samples_per_draw = 1;
    /// What `ID3D12Device::CreateDescriptorHeap` answers when it fails, for example
    /// E_OUTOFMEMORY; 0 makes the heap.
    int32_t create_descriptor_heap_result = 0;
    /// What `ID3D12Device::MakeResident` answers; a failure makes nothing resident.
    int32_t make_resident_result = 0;
    /// What `CreateRootSignature`, `CreateCommandSignature` and `CreatePlacedResource` answer
    /// instead of making their object, when not 0.
    int32_t create_root_signature_result = 0;
    int32_t create_command_signature_result = 0;
    int32_t create_placed_resource_result = 0;
    /// What `D3D12GetDebugInterface` answers instead of handing out the debug layer, when not 0:
    /// for example DXGI_ERROR_SDK_COMPONENT_MISSING, as on a system without the layer.
    int32_t get_debug_interface_result = 0;
    /// Whether command queues have a sharing contract, as under a capture tool.
    bool sharing_contract = false;
    /// What `IDXGIKeyedMutex::AcquireSync` answers without taking the mutex, when not 0: for
    /// example WAIT_ABANDONED (0x80), as when the holder's process ended while holding it.
    int32_t acquire_sync_result = 0;
};

/// What the applications of the process turned on through the debug interface; the platform's
/// debug layer is one per process too. Devices created while the layer is on have an info queue.
///
/// The stand-in's checks are its debug layer: a device checks, and keeps the bookkeeping that
/// only checks read (resource states, uses, bound state), when its layer was on as it was made;
/// a device made without it runs as in a user's release build, with none of that cost. Each
/// device decides once, at its creation: a Direct3D 12 device when `ChecksDevices` holds, a
/// Direct3D 11 device when made with D3D11_CREATE_DEVICE_DEBUG or while the checks are forced;
/// its lists and its context copy the decision (`checking_`) at theirs. Where a check hooks in:
/// its finding or warning goes through the device's `Report`, which drops it on a device that
/// does not check; bookkeeping that only checks read sits behind `IsChecking()` or `checking_`;
/// and a check that decides whether work runs answers "runs" when off, so that what the work
/// does (copies, clears, query results) happens either way. Faults the stand-in cannot run past
/// (a copy out of bounds, a view of a released resource) are still caught on every device, and
/// they and the stand-in's own limits are reported, like every finding, only where it checks.
struct DebugLayerState {
    bool enabled = false;
    bool gpu_based_validation = false;
    bool synchronized_command_queue_validation = false;
    uint32_t gpu_based_validation_flags = 0;
    /// The checks run on every device made while this is set, though no application turned the
    /// layer on and the devices have no info queue, as when the platform's control panel forces
    /// the layer's checks on for a process: what `CheckedRuntime` sets, so that a test fails on a
    /// wrong use whatever validation level the backend runs at.
    bool checks_forced = false;

    /// Whether a Direct3D 12 device made now checks.
    bool ChecksDevices() const { return enabled || checks_forced; }
};

/// The process's stand-in. `Install` registers its libraries with `vorn::DynamicLib` under the
/// platform's names, so that code loading "dxgi.dll" and the others finds them; tests then make
/// libraries or entry points absent, change the settings, and turn the call log on to read it.
class Runtime {
  public:
    static Runtime& Get();

    /// Registers every library that is not marked absent. Idempotent.
    void Install();
    /// Ends every registration, restores the default settings, debug layer and presence, forgets
    /// the aliases and the recorded compiler arguments, clears the call log and turns it off, and
    /// forgets the findings and their echo.
    void Uninstall();

    /// An absent library is not registered, so opening it fails as for a missing file.
    void SetLibraryAbsent(const std::string& library, bool absent);
    bool IsLibraryAbsent(const std::string& library);
    /// An absent entry point is not exported by its library.
    void SetEntryPointAbsent(const std::string& library, const std::string& symbol, bool absent);
    /// Registers `library` (one of the names above) under another name too, for example a full
    /// path in an SDK folder.
    void AddLibraryAlias(const std::string& alias, const std::string& library);

    Settings GetSettings();
    void UpdateSettings(const std::function<void(Settings*)>& update);

    /// The argument list of the last DXC compile, in UTF-8.
    std::vector<std::string> GetLastDxcArguments();
    void SetLastDxcArguments(std::vector<std::string> arguments);

    CallLog& GetCallLog() { return call_log_; }
    Findings& GetFindings() { return findings_; }
    /// What every error finding of the devices ends with: its line in the call log and its place
    /// among the findings.
    void ReportFinding(const std::string& message) {
        call_log_.Record(message);
        findings_.Report(message);
    }

    DebugLayerState GetDebugLayerState();
    void UpdateDebugLayerState(const std::function<void(DebugLayerState*)>& update);

    /// The bytes that the devices of the adapter with this LUID hold in a memory segment (0
    /// local, 1 non-local); `QueryVideoMemoryInfo` reports them as the current usage.
    void AddMemoryUsage(uint64_t luid, uint32_t segment, int64_t bytes);
    uint64_t GetMemoryUsage(uint64_t luid, uint32_t segment);

    /// The address of `symbol` in the stand-in's `library`, or null when it does not export it
    /// or it is marked absent.
    void* LookUp(const std::string& library, const std::string& symbol);

  private:
    Runtime() = default;
    void RegisterLocked(const std::string& name, const std::string& library);

    std::mutex mutex_;
    bool installed_ = false;
    Settings settings_;
    DebugLayerState debug_layer_;
    std::set<std::string> absent_libraries_;
    std::set<std::pair<std::string, std::string>> absent_entry_points_;
    std::vector<std::pair<std::string, std::string>> aliases_;
    std::vector<std::string> last_dxc_arguments_;
    std::map<std::pair<uint64_t, uint32_t>, uint64_t> memory_usage_;
    CallLog call_log_;
    Findings findings_;
};

/// Installs the stand-in for the life of the object and uninstalls it at its end; for tests.
class ScopedRuntime {
  public:
    ScopedRuntime() { Runtime::Get().Install(); }
    ~ScopedRuntime() { Runtime::Get().Uninstall(); }
    ScopedRuntime(const ScopedRuntime&) = delete;
    ScopedRuntime& operator=(const ScopedRuntime&) = delete;

    Runtime* operator->() { return &Runtime::Get(); }
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_RUNTIME_H_
