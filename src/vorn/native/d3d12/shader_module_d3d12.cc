// ShaderModule: the Direct3D 12 shader module, which compiles a pipeline's stages to bytecode
// with the registers of the pipeline's root signature.

#include "vorn/native/d3d12/shader_module_d3d12.h"

#include <memory>
#include <string>
#include <utility>

#include "vorn/native/blob_cache.h"
#include "vorn/native/d3d/compile_shader_d3d.h"
#include "vorn/native/d3d12/backend_d3d12.h"
#include "vorn/native/d3d12/bind_group_layout_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/physical_device_d3d12.h"
#include "vorn/native/d3d12/pipeline_layout_d3d12.h"
#include "vorn/native/d3d12/platform_functions_d3d12.h"
#include "vorn/native/entry_point_metadata.h"
#include "vorn/native/error_data.h"
#include "vorn/native/kest_utils.h"
#include "vorn/native/pipeline.h"
#include "vorn/native/toggles.h"
#include "vorn/platform/tracing.h"

namespace vorn::native::d3d12 {
namespace {

// Turns one pipeline stage into Direct3D bytecode. MakeCompilationRequest gathers the device's
// toggles, the choice of compiler, the registers of the pipeline layout and the shader's overrides
// into a single request. Compile passes that request to a lookup that either loads a cached result
// or runs the compiler, then dumps, stores and trims the shader. The layout given here must be the
// one the pipeline's root signature is made from, or the bytecode would name other registers.
constexpr const char* kFxcProfiles[] = {"vs_5_1", "ps_5_1", "cs_5_1"};

// Converts char by char, which is correct only for ASCII text such as shader profile names; DXC
// takes its arguments as wide strings.
std::wstring WidenAscii(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace

// Needs stage.metadata to be set, and single_stage to be 0, 1 or 2: the FXC branch uses it as an
// index into three profiles, and the DXC branch takes whatever is not 0 or 1 as compute.
d3d::D3DCompilationRequest MakeCompilationRequest(Device* device,
                                                  const ProgrammableStage& stage,
                                                  uint32_t single_stage,
                                                  const PipelineLayout* layout,
                                                  uint32_t compile_flags,
                                                  const std::optional<std::bitset<16>>& interstage,
                                                  std::wstring* dxc_profile) {
    const EntryPointMetadata& metadata = *stage.metadata;
    const DeviceInfo& info = device->GetDeviceInfo();
    auto* physical = static_cast<PhysicalDevice*>(device->GetPhysicalDevice());
    Backend* backend = physical->GetD3D12Backend();

    d3d::D3DCompilationRequest request = {};
    request.tracePlatform = device->GetPlatform();
    request.hlsl.shaderModel = info.shaderModel;
    request.hlsl.disableSymbolRenaming = device->IsToggleEnabled(Toggle::DisableSymbolRenaming);
    request.hlsl.disableWorkgroupInit = device->IsToggleEnabled(Toggle::DisableWorkgroupInit);
    request.hlsl.dumpShaders = device->IsToggleEnabled(Toggle::DumpShaders);
    request.hlsl.isRobustnessEnabled = device->IsRobustnessEnabled();
    if (interstage.has_value()) {
        request.hlsl.usedInterstageLocations = *interstage;
    }
    request.bytecode.hasShaderF16Feature = device->HasFeature(Feature::ShaderF16);
    request.bytecode.compileFlags = compile_flags;

    if (device->IsToggleEnabled(Toggle::UseDXC)) {
        request.bytecode.compiler = d3d::D3DCompiler::Dxc;
        request.bytecode.compilerVersion = backend->GetDxcVersions().compiler;
        request.bytecode.dxcLibrary = backend->GetDxcLibrary().Get();
        request.bytecode.dxcCompiler = backend->GetDxcCompiler().Get();
        const std::string& profile = single_stage == 0   ? info.vertexShaderProfile
                                     : single_stage == 1 ? info.pixelShaderProfile
                                                         : info.computeShaderProfile;
        *dxc_profile = WidenAscii(profile);
        // Set only once the string has its final text, since assigning to the string afterwards
        // could move its characters away from under the request. With FXC, dxc_profile is left
        // untouched.
        request.bytecode.dxcShaderProfile = *dxc_profile;
    } else {
        request.bytecode.compiler = d3d::D3DCompiler::Fxc;
        request.bytecode.d3dCompile = backend->GetFunctions()->D3DCompile;
        request.bytecode.compilerVersion = 47;
        request.bytecode.fxcShaderProfile = kFxcProfiles[single_stage];
    }

    // The register space takes the place of the group and the register that of the binding number,
    // the same pairing as the destinations below.
    request.hlsl.arrayLengthFromUniform.ubo_binding = {
        layout->GetStorageBufferLengthsRegisterSpace(),
        layout->GetStorageBufferLengthsShaderRegister()};
    const BindGroupMask& mask = layout->GetBindGroupLayoutsMask();
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (!mask[group]) {
            continue;
        }
        const auto* group_layout =
            static_cast<const BindGroupLayout*>(layout->GetBindGroupLayout(group));
        // Walks the bindings the entry point uses, not those of the layout, so layout entries the
        // shader never mentions add no remapping here.
        for (const auto& [number, shader] : metadata.bindings[group]) {
            BindingIndex index = group_layout->GetBindingIndex(number);
            const BindingInfo& binding = group_layout->GetBindingInfo(index);
            kest::BindingPoint source{group, number};
            // The group stays and only the number changes: group 1, binding 7 with shader register
            // 2 goes from {1, 7} to {1, 2}. If the register were 7 too, no entry would be needed.
            kest::BindingPoint destination{group, group_layout->GetShaderRegister(index)};
            if (source != destination) {
                request.hlsl.remappedBindingPoints.emplace(source, destination);
            }
            bool shader_buffer = shader.kind == BindingInfoType::Buffer;
            // The shader declares the buffer read-only while the layout binds it as writable
            // storage. HLSL puts read-only buffers in t registers and writable ones in u
            // registers, so the declaration has to follow the layout's type for the two to meet.
            if (shader_buffer && shader.buffer.type == WGPUBufferBindingType_ReadOnlyStorage &&
                binding.bindingType == BindingInfoType::Buffer &&
                (binding.buffer.type == WGPUBufferBindingType_Storage ||
                 binding.buffer.type == kInternalStorageBufferBinding)) {
                request.hlsl.remappedAccessControls.emplace(source, uint8_t{2});
            }
            // Direct3D 12 checks buffer accesses through descriptor table views against the view's
            // size, but a root descriptor is only an address and has no size to check. Storage
            // buffers with a dynamic offset are therefore left out of this list and keep the
            // shader's own bounds handling.
            if (shader_buffer &&
                (shader.buffer.type == WGPUBufferBindingType_Storage ||
                 shader.buffer.type == WGPUBufferBindingType_ReadOnlyStorage) &&
                !binding.buffer.hasDynamicOffset) {
                request.hlsl.bindingPointsIgnoredInRobustness.push_back(source);
            }
        }
        // Comes after the loop above because it looks up this group's remappings: the length table
        // is keyed by the binding point after remapping, so {1, 7} from the example above is
        // entered as {1, 2}.
        for (const auto& [number, offset] :
             layout->GetStorageBufferLengthInfo()[group].bindingAndRegisterOffsets) {
            kest::BindingPoint key{group, number};
            auto remapped = request.hlsl.remappedBindingPoints.find(key);
            if (remapped != request.hlsl.remappedBindingPoints.end()) {
                key = remapped->second;
            }
            request.hlsl.arrayLengthFromUniform.bindpoint_to_size_index.emplace(key, offset);
        }
    }
    // One external texture spreads over several binding points; the entry is keyed by its first
    // plane and gives the second plane and the parameters.
    for (const auto [plane0, expanded] : BuildExternalTextureTransformBindings(layout)) {
        request.hlsl.externalTextureBindings.emplace(
            plane0, d3d::ExternalTextureBindingPoints{expanded.plane1, expanded.params});
    }
    if (!metadata.overrides.empty()) {
        request.hlsl.substituteOverrideConfig = BuildSubstituteOverridesTransformConfig(stage);
    }
    request.hlsl.program = stage.module->GetProgram();
    request.hlsl.entryPointName = stage.entryPoint;
    request.hlsl.stage = single_stage;
    request.hlsl.firstIndexOffsetShaderRegister = layout->GetFirstIndexOffsetShaderRegister();
    request.hlsl.firstIndexOffsetRegisterSpace = layout->GetFirstIndexOffsetRegisterSpace();
    request.hlsl.usesNumWorkgroups = metadata.usesNumWorkgroups;
    request.hlsl.numWorkgroupsShaderRegister = layout->GetNumWorkgroupsShaderRegister();
    request.hlsl.numWorkgroupsRegisterSpace = layout->GetNumWorkgroupsRegisterSpace();
    request.hlsl.polyfillReflectVec2F32 =
        device->IsToggleEnabled(Toggle::D3D12PolyfillReflectVec2F32);
    request.hlsl.limits = LimitsForCompilationRequest::Create(device->GetLimits().v1);
    return request;
}

ResultOrError<Ref<ShaderModule>> ShaderModule::Create(Device* device,
                                                      const WGPUShaderModuleDescriptor* descriptor,
                                                      ShaderParseOutput* parse_result,
                                                      CompilationMessages* compilation_messages) {
    Ref<ShaderModule> module = AcquireRef(new ShaderModule(device, descriptor));
    // An error returns from here and drops the only reference, so a module whose initialization
    // failed never reaches the caller. The lambda captures locals by reference and must not be
    // kept beyond this call.
    VORN_TRY(RunShaderCompiler(device, CompilerCallsFor::ShaderModule, [&] {
        return module->InitializeBase(parse_result, compilation_messages);
    }));
    return module;
}

ShaderModule::ShaderModule(Device* device, const WGPUShaderModuleDescriptor* descriptor)
    : ShaderModuleBase(device, descriptor, Tracking::Tracked) {}

ShaderModule::~ShaderModule() = default;

ResultOrError<d3d::CompiledShader> ShaderModule::Compile(
    const ProgrammableStage& stage,
    uint32_t single_stage,
    const PipelineLayout* layout,
    uint32_t compile_flags,
    const std::optional<std::bitset<16>>& interstage) {
    auto* device = static_cast<Device*>(GetDevice());
    VORN_TRACE_EVENT0(device->GetPlatform(), kGeneral, "ShaderModuleD3D12::Compile");
    // Declared before the request, which points into it, so that it is destroyed after the
    // request.
    std::wstring dxc_profile;
    d3d::D3DCompilationRequest request = MakeCompilationRequest(
        device, stage, single_stage, layout, compile_flags, interstage, &dxc_profile);
    ResultOrError<d3d::CompiledShaderCacheResult> result = d3d::LoadCachedOrRun(
        device, request, d3d::FromBlob, d3d::CompileShader, "D3D12.CompileShader");
    // Value and error are taken apart, and the return on failure is delayed, so that the dump
    // below runs in both cases; after a failure it sees this default-made result.
    d3d::CompiledShaderCacheResult compiled;
    std::unique_ptr<ErrorData> error;
    if (result.IsSuccess()) {
        compiled = result.TakeValue();
    } else {
        error = result.TakeError();
    }
    // After a failure the dump gets an empty shader and logs nothing.
    if (device->IsToggleEnabled(Toggle::DumpShaders)) {
        d3d::DumpCompiledShader(device, compiled.shader, compile_flags);
    }
    if (error != nullptr) {
        return error;
    }
    // A result that came from the cache is not written back. Failures have already returned, so
    // only successful compiles are stored.
    if (!compiled.isCached) {
        device->GetBlobCache()->Store(compiled.key, d3d::ToBlob(compiled.shader));
    }
    // Has to follow the dump and ToBlob, which both receive the shader with its HLSL still in
    // place.
    compiled.shader.hlslSource.clear();
    // The explicit move is needed because a member of a local is not moved implicitly on return;
    // without it the shader would be copied.
    return std::move(compiled.shader);
}

}  // namespace vorn::native::d3d12
