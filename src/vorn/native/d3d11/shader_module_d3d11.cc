// ShaderModule: a Direct3D 11 shader module; each pipeline stage compiles to shader model 5.0
// bytecode through FXC, with every binding moved to group 0 at its register.

#include "vorn/native/d3d11/shader_module_d3d11.h"

#include <string>
#include <utility>

#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/blob_cache.h"
#include "vorn/native/d3d/compile_shader_d3d.h"
#include "vorn/native/d3d/platform_functions_d3d.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/pipeline_layout_d3d11.h"
#include "vorn/native/entry_point_metadata.h"
#include "vorn/native/kest_utils.h"
#include "vorn/native/pipeline.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d11 {
namespace {

// Compiles one entry point for one pipeline stage. Compile gathers the program, the binding
// remapping, the device's toggles and limits and the FXC settings into a single request, then lets
// the cache answer it or run the compiler. BuildBindingRemapping supplies the step that flattens
// WebGPU's groups into the single register space of shader model 5.0. The profiles here are
// indexed by stage number: 0 vertex, 1 pixel, 2 compute.
constexpr std::string_view kProfiles[] = {"vs_5_0", "ps_5_0", "cs_5_0"};

}  // namespace

// The registers come from the pipeline layout, so the same module compiled with another layout can
// yield other bytecode. Only groups present in the layout are visited.
std::map<kest::BindingPoint, kest::BindingPoint, d3d::BindingPointLess> BuildBindingRemapping(
    const EntryPointMetadata& metadata,
    const PipelineLayout* layout) {
    std::map<kest::BindingPoint, kest::BindingPoint, d3d::BindingPointLess> remapping;
    const auto& registers = layout->GetBindingIndexInfo();
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (!layout->GetBindGroupLayoutsMask()[group]) {
            continue;
        }
        const BindGroupLayoutInternalBase* group_layout = layout->GetBindGroupLayout(group);
        for (const auto& [number, reflection] : metadata.bindings[group]) {
            BindingIndex index = group_layout->GetBindingIndex(number);
            kest::BindingPoint source{group, number};
            kest::BindingPoint target{0, registers[group][index]};
            // Bindings that already sit in place get no entry. Group 1 binding 2 with register 5
            // maps {1, 2} to {0, 5}, while group 0 binding 3 with register 3 is skipped.
            if (!(source.group == target.group && source.binding == target.binding)) {
                remapping.emplace(source, target);
            }
        }
        // An external texture expands into extra bindings for its second plane and parameters.
        // They are taken from the layout rather than the entry point's metadata, so they are added
        // even if this entry point does not use the texture.
        for (const auto& [number, expansion] :
             group_layout->GetExternalTextureBindingExpansionMap()) {
            remapping.emplace(
                kest::BindingPoint{group, expansion.plane1},
                kest::BindingPoint{
                    0, registers[group][group_layout->GetBindingIndex(expansion.plane1)]});
            remapping.emplace(
                kest::BindingPoint{group, expansion.params},
                kest::BindingPoint{
                    0, registers[group][group_layout->GetBindingIndex(expansion.params)]});
        }
    }
    // The source pair must match the register space 4 and register 0 that Compile sets for the
    // first index offset. The target, register 13 in group 0, is the one Compile also names for
    // the workgroup count.
    remapping.emplace(kest::BindingPoint{4, 0}, kest::BindingPoint{0, 13});
    return remapping;
}

ResultOrError<Ref<ShaderModuleBase>> ShaderModule::Create(
    Device* device,
    const WGPUShaderModuleDescriptor* descriptor,
    ShaderParseOutput* parse_result,
    CompilationMessages* compilation_messages) {
    Ref<ShaderModule> module = AcquireRef(new ShaderModule(device, descriptor));
    // Parsing runs inside RunShaderCompiler; an error returns early and the local reference
    // releases the module.
    VORN_TRY(RunShaderCompiler(device, CompilerCallsFor::ShaderModule, [&] {
        return module->InitializeBase(parse_result, compilation_messages);
    }));
    return Ref<ShaderModuleBase>(std::move(module));
}

ShaderModule::ShaderModule(Device* device, const WGPUShaderModuleDescriptor* descriptor)
    : ShaderModuleBase(device, descriptor, Tracking::Tracked) {}

ShaderModule::~ShaderModule() = default;

ResultOrError<d3d::CompiledShader> ShaderModule::Compile(
    const ProgrammableStage& programmable_stage,
    uint32_t stage,
    const PipelineLayout* layout,
    uint32_t compile_flags,
    const std::optional<std::bitset<16>>& used_interstage_variables) {
    auto* device = static_cast<Device*>(GetDevice());
    const EntryPointMetadata& metadata = GetEntryPoint(programmable_stage.entryPoint);

    d3d::D3DCompilationRequest request = {};
    request.tracePlatform = device->GetPlatform();
    d3d::D3DCompilationRequest::Hlsl& hlsl = request.hlsl;
    hlsl.shaderModel = 50;
    hlsl.disableSymbolRenaming = device->IsToggleEnabled(Toggle::DisableSymbolRenaming);
    hlsl.isRobustnessEnabled = device->IsRobustnessEnabled();
    hlsl.disableWorkgroupInit = device->IsToggleEnabled(Toggle::DisableWorkgroupInit);
    hlsl.polyfillReflectVec2F32 = false;
    hlsl.dumpShaders = device->IsToggleEnabled(Toggle::DumpShaders);
    // Without a value the request keeps its default, as happens for a pipeline with no fragment
    // stage.
    if (used_interstage_variables.has_value()) {
        hlsl.usedInterstageLocations = *used_interstage_variables;
    }
    hlsl.program = GetProgram();
    hlsl.entryPointName = programmable_stage.entryPoint;
    hlsl.stage = stage;
    hlsl.firstIndexOffsetShaderRegister = 0;
    hlsl.firstIndexOffsetRegisterSpace = 4;
    hlsl.usesNumWorkgroups = metadata.usesNumWorkgroups;
    hlsl.numWorkgroupsShaderRegister = 13;
    hlsl.numWorkgroupsRegisterSpace = 0;
    hlsl.remappedBindingPoints = BuildBindingRemapping(metadata, layout);
    // Keyed by the first plane's binding, so the other two bindings can be found from the one the
    // shader declares.
    for (const auto [plane0, expanded] : BuildExternalTextureTransformBindings(layout)) {
        hlsl.externalTextureBindings[plane0] = {expanded.plane1, expanded.params};
    }
    if (!metadata.overrides.empty()) {
        hlsl.substituteOverrideConfig = BuildSubstituteOverridesTransformConfig(programmable_stage);
    }
    hlsl.limits = LimitsForCompilationRequest::Create(device->GetLimits().v1);

    d3d::D3DCompilationRequest::Bytecode& bytecode = request.bytecode;
    // Shader model 5.0 has no native 16-bit float types.
    bytecode.hasShaderF16Feature = false;
    bytecode.compileFlags = compile_flags;
    bytecode.compiler = d3d::D3DCompiler::Fxc;
    bytecode.compilerVersion = 47;
    // Stage numbers of 3 and above fall back to the compute profile, which keeps the index inside
    // the table.
    bytecode.fxcShaderProfile = kProfiles[stage < 3 ? stage : 2];
    bytecode.d3dCompile = device->GetFunctions()->D3DCompile;

    VORN_TRY_ASSIGN(d3d::CompiledShaderCacheResult result,
                    d3d::LoadCachedOrRun(device, request, &d3d::FromBlob, &d3d::CompileShader,
                                         "D3D11.CompileShader"));
    // The dump covers cached results as well as fresh ones.
    if (device->IsToggleEnabled(Toggle::DumpShaders)) {
        d3d::DumpCompiledShader(device, result.shader, compile_flags);
    }
    // Only a freshly compiled shader is stored; a cached one is not written back.
    if (!result.isCached) {
        device->StoreCachedBlob(result.key, d3d::ToBlob(result.shader));
    }
    // Moves the shader out of the result, so the dump and the store have to come first.
    return std::move(result.shader);
}

}  // namespace vorn::native::d3d11
