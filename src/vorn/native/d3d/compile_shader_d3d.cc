// The compile of HLSL text to Direct3D bytecode with FXC or DXC, and the dump of its result.

#include "vorn/native/d3d/compile_shader_d3d.h"

#include <sstream>
#include <utility>

#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/first_index_offset.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/renamer.h"
#include "kest/lang/wgsl/ast/transform/single_entry_point.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "vorn/native/d3d/backend_d3d.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/physical_device_d3d.h"
#include "vorn/native/d3d/string_conversion_d3d.h"
#include "vorn/native/device.h"
#include "vorn/native/entry_point_compatibility.h"
#include "vorn/native/toggles.h"
#include "vorn/platform/tracing.h"

namespace vorn::native {

// Turns a compilation request into Direct3D bytecode and can log the outcome. CompileShader first
// has TranslateToHLSL transform the program and write HLSL, then passes the text and the possibly
// renamed entry point to CompileHlsl, which picks FXC or DXC and wraps the bytecode in a Blob
// through these CreateBlob overloads. A compiler's rejection of the HLSL comes back as a
// validation error, while a missing compiler, exhausted memory or missing bytecode is an internal
// error. DumpCompiledShader works separately on a finished CompiledShader and disassembles its
// bytecode with the backend's loaded tools.
Blob CreateBlob(ComPtr<ID3DBlob> blob) {
    if (blob == nullptr || blob->GetBufferSize() == 0) {
        return Blob();
    }
    ID3DBlob* raw = blob.Detach();
    return Blob::UnsafeCreateWithDeleter(static_cast<uint8_t*>(raw->GetBufferPointer()),
                                         raw->GetBufferSize(), [raw] { raw->Release(); });
}

// Moves the COM reference into the Blob without copying the bytes. Detach stops the ComPtr from
// releasing the object on return, and the deleter gives that one reference back later. With a null
// or empty input nothing is detached, so the ComPtr releases as usual.
Blob CreateBlob(ComPtr<IDxcBlob> blob) {
    if (blob == nullptr || blob->GetBufferSize() == 0) {
        return Blob();
    }
    IDxcBlob* raw = blob.Detach();
    return Blob::UnsafeCreateWithDeleter(static_cast<uint8_t*>(raw->GetBufferPointer()),
                                         raw->GetBufferSize(), [raw] { raw->Release(); });
}

}  // namespace vorn::native

namespace vorn::native::d3d {
namespace {

// The text of a compiler's message blob, read by its size: it need not end with a zero.
std::string BlobText(void* data, size_t size) {
    // Gives the error a readable text even when the compiler returned no message blob; callers
    // pass null and 0 for that case.
    if (data == nullptr || size == 0) {
        return "(the compiler gave no message)";
    }
    std::string text(static_cast<const char*>(data), size);
    // The size of a message can include its terminating zero, which would end up inside the
    // formatted error, so trailing zeros are removed. Zeros within the text are kept.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

struct FlagName {
    uint32_t bit;
    const char* name;
};

// One name per single-bit flag. The bits 0x4000 and 0x8000 are left out on purpose: together they
// form the optimization level, which CompileFlagsToString decodes separately.
constexpr FlagName kFlagNames[] = {
    {0x1, "D3DCOMPILE_DEBUG"},
    {0x2, "D3DCOMPILE_SKIP_VALIDATION"},
    {0x4, "D3DCOMPILE_SKIP_OPTIMIZATION"},
    {0x8, "D3DCOMPILE_PACK_MATRIX_ROW_MAJOR"},
    {0x10, "D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR"},
    {0x20, "D3DCOMPILE_PARTIAL_PRECISION"},
    {0x40, "D3DCOMPILE_FORCE_VS_SOFTWARE_NO_OPT"},
    {0x80, "D3DCOMPILE_FORCE_PS_SOFTWARE_NO_OPT"},
    {0x100, "D3DCOMPILE_NO_PRESHADER"},
    {0x200, "D3DCOMPILE_AVOID_FLOW_CONTROL"},
    {0x400, "D3DCOMPILE_PREFER_FLOW_CONTROL"},
    {0x800, "D3DCOMPILE_ENABLE_STRICTNESS"},
    {0x1000, "D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY"},
    {0x2000, "D3DCOMPILE_IEEE_STRICTNESS"},
    {0x10000, "D3DCOMPILE_RESERVED16"},
    {0x20000, "D3DCOMPILE_RESERVED17"},
    {0x40000, "D3DCOMPILE_WARNINGS_ARE_ERRORS"},
    {0x80000, "D3DCOMPILE_RESOURCES_MAY_ALIAS"},
    {0x100000, "D3DCOMPILE_ENABLE_UNBOUNDED_DESCRIPTOR_TABLES"},
    {0x200000, "D3DCOMPILE_ALL_RESOURCES_BOUND"},
    {0x400000, "D3DCOMPILE_DEBUG_NAME_FOR_SOURCE"},
    {0x800000, "D3DCOMPILE_DEBUG_NAME_FOR_BINARY"},
};

// Covers the two bits 0x4000 and 0x8000 as one field. In the Direct3D headers level 0 is 0x4000,
// level 1 is 0, level 2 is both bits and level 3 is 0x8000, so the field must be compared as a
// whole and not bit by bit.
constexpr uint32_t kOptimizationLevelMask = 0xC000;

}  // namespace

// Writes HLSL for one entry point of the program and returns the text. The name the entry point
// has in that text goes to `remapped_entry_point`, and for stage 0 the use of the vertex and
// instance index goes to `compiled`. Both pointers must be valid; their contents are meaningful
// only on success.
ResultOrError<std::string> TranslateToHLSL(D3DCompilationRequest::Hlsl request,
                                           platform::Platform* trace_platform,
                                           std::string* remapped_entry_point,
                                           CompiledShader* compiled) {
    namespace transform = kest::ast::transform;
    if (request.program == nullptr) {
        return VORN_INTERNAL_ERROR("The compilation request has no program.");
    }
    // An owned copy, because the name is needed twice: to configure the transform, and afterwards
    // to look up what the renamer made of it.
    std::string entry_point(request.entryPointName);
    transform::Manager manager;
    transform::DataMap inputs;
    manager.Add<transform::SingleEntryPoint>();
    // Configured with the original name, and added before the renamer, which may replace that
    // name.
    inputs.Add<transform::SingleEntryPoint::Config>(entry_point);
    manager.Add<transform::Renamer>();
    // The renamer is added in either case, as its output data is required below. The setting
    // merely restricts it to the HLSL word list instead of its default behaviour.
    if (request.disableSymbolRenaming) {
        inputs.Add<transform::Renamer::Config>(transform::Renamer::WordList::kHlsl, false);
    }
    // Stage 0 is the vertex stage. The shader register comes first here and the register space
    // second, the reverse of the BindingPoint built for the number of workgroups further down.
    if (request.stage == 0) {
        manager.Add<transform::FirstIndexOffset>();
        inputs.Add<transform::FirstIndexOffset::BindingPoint>(
            request.firstIndexOffsetShaderRegister, request.firstIndexOffsetRegisterSpace);
    }
    // Overrides are replaced by values only if a configuration was supplied; otherwise the
    // transform is not added.
    if (request.substituteOverrideConfig.has_value()) {
        manager.Add<transform::SubstituteOverride>();
        inputs.Add<transform::SubstituteOverride::Config>(*request.substituteOverrideConfig);
    }

    transform::DataMap outputs;
    std::unique_ptr<kest::Program> transformed;
    {
        VORN_TRACE_EVENT0(trace_platform, kGeneral, "RunTransforms");
        VORN_TRY_ASSIGN(transformed,
                        RunTransforms(&manager, *request.program, inputs, &outputs, nullptr));
    }

    const auto* renamer_data = outputs.Get<transform::Renamer::Data>();
    if (renamer_data == nullptr) {
        return VORN_VALIDATION_ERROR("Transform output missing renamer data.");
    }
    // Three outcomes: a renamed entry point takes its new name; one missing from the map is an
    // error when everything should have been renamed; with renaming disabled it simply kept its
    // name, as happens when that name is not on the HLSL word list.
    auto renamed = renamer_data->name_map.find(entry_point);
    if (renamed != renamer_data->name_map.end()) {
        *remapped_entry_point = renamed->second;
    } else if (!request.disableSymbolRenaming) {
        return VORN_VALIDATION_ERROR("Could not find remapped name for entry point.");
    } else {
        *remapped_entry_point = entry_point;
    }

    // Stage 2 is the compute stage. The check needs the transformed program, where a workgroup
    // size that depends on overrides has its values, and therefore also the remapped name.
    if (request.stage == 2) {
        VORN_TRY(
            ValidateComputeStageWorkgroupSize(*transformed, *remapped_entry_point, request.limits));
    }
    if (request.stage == 0) {
        // The data comes from the transform added above for the same stage; the two conditions
        // must stay in step, or this lookup reports missing data.
        const auto* first_index = outputs.Get<transform::FirstIndexOffset::Data>();
        if (first_index == nullptr) {
            return VORN_VALIDATION_ERROR("Transform output missing first index offset data.");
        }
        compiled->usesVertexIndex = first_index->uses_vertex_index;
        compiled->usesInstanceIndex = first_index->uses_instance_index;
    }

    kest::hlsl::writer::Options options;
    // The request states what is enabled and the writer what is disabled, hence the negation.
    options.disable_robustness = !request.isRobustnessEnabled;
    options.disable_workgroup_init = request.disableWorkgroupInit;
    for (const auto& [source, destination] : request.remappedBindingPoints) {
        options.remapped_binding_points[source] = destination;
    }
    for (const auto& [point, access] : request.remappedAccessControls) {
        // A plain numeric cast, so the values stored in the request must agree with those of
        // kest::core::Access.
        options.remapped_access[point] = static_cast<kest::core::Access>(access);
    }
    for (const auto& [point, expanded] : request.externalTextureBindings) {
        options.external_texture_options.bindings_map[point] = {expanded.plane1, expanded.params};
    }
    if (request.usesNumWorkgroups) {
        // Set only for shaders that read the number of workgroups; otherwise the option keeps its
        // default. The register space is the first member and the shader register the second.
        options.root_constant_binding_point = kest::BindingPoint{
            request.numWorkgroupsRegisterSpace, request.numWorkgroupsShaderRegister};
    }
    options.array_length_from_uniform.ubo_binding = request.arrayLengthFromUniform.ubo_binding;
    for (const auto& [point, index] : request.arrayLengthFromUniform.bindpoint_to_size_index) {
        options.array_length_from_uniform.bindpoint_to_size_index[point] = index;
    }
    // For the vertex stage the writer gets the interstage locations in use and is told to truncate
    // the variables to them. Other stages leave both options at their defaults.
    if (request.stage == 0) {
        options.interstage_locations = request.usedInterstageLocations;
        options.truncate_interstage_variables = true;
    }
    options.polyfill_reflect_vec2_f32 = request.polyfillReflectVec2F32;
    // Can be moved because `request` was taken by value and this member is not read again.
    options.robustness_ignored_bindings = std::move(request.bindingPointsIgnoredInRobustness);

    VORN_TRACE_EVENT0(trace_platform, kGeneral, "kest::hlsl::writer::Generate");
    auto generated = kest::hlsl::writer::Generate(*transformed, options);
    // Generate reports failure through its result, not as a MaybeError, so it is converted here to
    // a validation error that carries the writer's reason.
    if (generated != kest::Success) {
        return VORN_VALIDATION_ERROR("An error occurred while generating HLSL:\n%s",
                                     generated.Failure().reason.Str());
    }
    return std::move(generated->hlsl);
}

// Runs the translation and the compile one after the other; an error in the first means that no
// compiler is called.
ResultOrError<CompiledShader> CompileShader(D3DCompilationRequest request) {
    // Copied out first, because request.hlsl is moved into the translation below. The bytecode
    // half and the trace platform are not moved and stay usable.
    bool dump_shaders = request.hlsl.dumpShaders;
    CompiledShader translated;
    std::string remapped_entry_point;
    VORN_TRY_ASSIGN(std::string hlsl,
                    TranslateToHLSL(std::move(request.hlsl), request.tracePlatform,
                                    &remapped_entry_point, &translated));
    VORN_TRY_ASSIGN(CompiledShader compiled,
                    CompileHlsl(request.bytecode, request.tracePlatform, remapped_entry_point,
                                std::move(hlsl), dump_shaders));
    // CompileHlsl sees nothing but text and returns a new CompiledShader, so the index usage found
    // during translation has to be carried over by hand.
    compiled.usesVertexIndex = translated.usesVertexIndex;
    compiled.usesInstanceIndex = translated.usesInstanceIndex;
    return compiled;
}

// Translates FXC-style compile flags into DXC's command line. Flags without a counterpart here,
// such as D3DCOMPILE_WARNINGS_ARE_ERRORS, add nothing. With D3DCOMPILE_DEBUG and level 3 the
// result is -T, the profile, -E, the entry point, /O3, /Zi, -HV and 2018.
std::vector<std::wstring> BuildDxcArguments(const D3DCompilationRequest::Bytecode& request,
                                            const std::wstring& entry_point) {
    uint32_t flags = request.compileFlags;
    // An option and its value are separate elements, as they would be on a command line.
    std::vector<std::wstring> arguments = {L"-T", std::wstring(request.dxcShaderProfile), L"-E",
                                           entry_point};
    if (flags & D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY) {
        arguments.push_back(L"/Gec");
    }
    if (flags & D3DCOMPILE_IEEE_STRICTNESS) {
        arguments.push_back(L"/Gis");
    }
    switch (flags & kOptimizationLevelMask) {
        case D3DCOMPILE_OPTIMIZATION_LEVEL0:
            arguments.push_back(L"/O0");
            break;
        case D3DCOMPILE_OPTIMIZATION_LEVEL3:
            arguments.push_back(L"/O3");
            break;
        case D3DCOMPILE_OPTIMIZATION_LEVEL2:
            arguments.push_back(L"/O2");
            break;
        // Level 1 is the value 0 of the field, so it lands here, and DXC is left to its own
        // default.
        default:
            break;
    }
    // Flags that map one to one onto an option. The matrix and flow control pairs are not checked
    // for conflicts: if both bits are set, both options are passed.
    const std::pair<uint32_t, const wchar_t*> kFlagArguments[] = {
        {D3DCOMPILE_DEBUG, L"/Zi"},
        {D3DCOMPILE_PACK_MATRIX_ROW_MAJOR, L"/Zpr"},
        {D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR, L"/Zpc"},
        {D3DCOMPILE_AVOID_FLOW_CONTROL, L"/Gfa"},
        {D3DCOMPILE_PREFER_FLOW_CONTROL, L"/Gfp"},
        {D3DCOMPILE_RESOURCES_MAY_ALIAS, L"/res_may_alias"},
    };
    for (const auto& [bit, argument] : kFlagArguments) {
        if (flags & bit) {
            arguments.push_back(argument);
        }
    }
    if (request.hasShaderF16Feature) {
        // DXC accepts native 16-bit types from shader model 6.2 on, so the profile in the request
        // has to be at least that when the feature is set.
        arguments.push_back(L"/enable-16bit-types");
    }
    // Fixes the HLSL language version, so that the meaning of the generated text does not depend
    // on the default of the DXC in use.
    arguments.push_back(L"-HV");
    arguments.push_back(L"2018");
    return arguments;
}

// Compiles with the D3DCompile function carried by the request. Success requires both a succeeding
// HRESULT and a code blob, so callers may rely on a non-null result.
ResultOrError<ComPtr<ID3DBlob>> CompileShaderFXC(const D3DCompilationRequest::Bytecode& request,
                                                 const std::string& entry_point,
                                                 std::string_view hlsl) {
    if (request.d3dCompile == nullptr) {
        return VORN_INTERNAL_ERROR("FXC is not loaded.");
    }
    // D3DCompile expects a zero-terminated profile, which the copy provides. The source text needs
    // no terminator, as its size is passed along.
    std::string profile(request.fxcShaderProfile);
    ComPtr<ID3DBlob> code;
    ComPtr<ID3DBlob> errors;
    HRESULT result =
        request.d3dCompile(hlsl.data(), hlsl.size(), nullptr, nullptr, nullptr, entry_point.c_str(),
                           profile.c_str(), request.compileFlags, 0, &code, &errors);
    if (FAILED(result)) {
        // The error blob is optional, so its absence is replaced by a fixed text rather than
        // dereferenced.
        std::string message = errors != nullptr
                                  ? BlobText(errors->GetBufferPointer(), errors->GetBufferSize())
                                  : BlobText(nullptr, 0);
        // Not the shader's fault: an internal error, which leaves the device as it was.
        if (result == E_OUTOFMEMORY) {
            return VORN_INTERNAL_ERROR("D3D compile ran out of memory: %s", message);
        }
        return VORN_VALIDATION_ERROR("D3D compile failed with: %s", message);
    }
    // Without this check a null blob would turn into an empty shader in CreateBlob, and the
    // failure would surface far from its cause.
    if (code == nullptr) {
        return VORN_INTERNAL_ERROR("D3D compile succeeded without bytecode.");
    }
    return code;
}

// Compiles with DXC, which reports on two levels: the HRESULT of Compile says whether the call
// worked, and the status inside the result says whether the HLSL was accepted. Both have to be
// checked before the bytecode is fetched.
ResultOrError<ComPtr<IDxcBlob>> CompileShaderDXC(const D3DCompilationRequest::Bytecode& request,
                                                 const std::string& entry_point,
                                                 std::string_view hlsl) {
    if (request.dxcCompiler == nullptr) {
        return VORN_INTERNAL_ERROR("DXC is not loaded.");
    }
    VORN_TRY_ASSIGN(std::wstring wide_entry_point, ConvertStringToWstring(entry_point));
    std::vector<std::wstring> arguments = BuildDxcArguments(request, wide_entry_point);
    // These pointers borrow from `arguments`, which therefore must not be changed or destroyed
    // until Compile returns. Growing the vector could move its strings and leave the pointers
    // dangling.
    std::vector<LPCWSTR> argument_pointers;
    for (const std::wstring& argument : arguments) {
        argument_pointers.push_back(argument.c_str());
    }

    // The text is described by pointer and size and not copied; the caller's string has to outlive
    // the compile.
    DxcBuffer source = {hlsl.data(), hlsl.size(), DXC_CP_UTF8};
    ComPtr<IDxcResult> result;
    VORN_TRY(
        CheckHRESULTImpl(request.dxcCompiler->Compile(&source, argument_pointers.data(),
                                                      static_cast<UINT32>(argument_pointers.size()),
                                                      nullptr, IID_PPV_ARGS(&result)),
                         "DXC compile"));
    if (result == nullptr) {
        return VORN_INTERNAL_ERROR("DXC compile gave no result.");
    }
    HRESULT status = S_OK;
    VORN_TRY(CheckHRESULTImpl(result->GetStatus(&status), "DXC get status"));
    // The compiler ran but rejected the input or gave up. The message is fetched first, because
    // both kinds of error below include it.
    if (FAILED(status)) {
        ComPtr<IDxcBlobEncoding> errors;
        VORN_TRY(CheckHRESULTImpl(result->GetErrorBuffer(&errors), "DXC get error buffer"));
        std::string message = errors != nullptr
                                  ? BlobText(errors->GetBufferPointer(), errors->GetBufferSize())
                                  : BlobText(nullptr, 0);
        // Kept apart from a rejected shader, as in the FXC path: running out of memory says
        // nothing about the validity of the HLSL.
        if (status == E_OUTOFMEMORY) {
            return VORN_INTERNAL_ERROR("DXC compile ran out of memory: %s", message);
        }
        return VORN_VALIDATION_ERROR("DXC compile failed with: %s", message);
    }
    ComPtr<IDxcBlob> compiled;
    VORN_TRY(CheckHRESULTImpl(result->GetResult(&compiled), "DXC get result"));
    if (compiled == nullptr) {
        return VORN_INTERNAL_ERROR("DXC compile succeeded without bytecode.");
    }
    return compiled;
}

// Chooses the compiler and gives the bytecode a common form, whichever blob type it arrived in.
// Any compiler value other than Fxc leads to DXC. The index usage flags are not set here;
// CompileShader fills them in.
ResultOrError<CompiledShader> CompileHlsl(const D3DCompilationRequest::Bytecode& request,
                                          platform::Platform* trace_platform,
                                          const std::string& entry_point,
                                          std::string hlsl,
                                          bool keep_hlsl) {
    CompiledShader compiled;
    if (request.compiler == D3DCompiler::Fxc) {
        VORN_TRACE_EVENT0(trace_platform, kGeneral, "CompileShaderFXC");
        VORN_TRY_ASSIGN(ComPtr<ID3DBlob> blob, CompileShaderFXC(request, entry_point, hlsl));
        compiled.shaderBlob = CreateBlob(std::move(blob));
    } else {
        VORN_TRACE_EVENT0(trace_platform, kGeneral, "CompileShaderDXC");
        VORN_TRY_ASSIGN(ComPtr<IDxcBlob> blob, CompileShaderDXC(request, entry_point, hlsl));
        compiled.shaderBlob = CreateBlob(std::move(blob));
    }
    // The compile has finished with its view of the text, so the string can be moved now. Moving
    // it earlier would leave the compiler reading a moved-from string.
    if (keep_hlsl) {
        compiled.hlslSource = std::move(hlsl);
    }
    return compiled;
}

// Lists the flags one per line, in the order of the table, with the optimization level last.
// 0x8001 gives D3DCOMPILE_DEBUG followed by D3DCOMPILE_OPTIMIZATION_LEVEL3. Bits that have no name
// in the table are left out.
std::string CompileFlagsToString(uint32_t flags) {
    std::string text;
    for (const FlagName& flag : kFlagNames) {
        if (flags & flag.bit) {
            text += flag.name;
            text += "\n";
        }
    }
    switch (flags & kOptimizationLevelMask) {
        case D3DCOMPILE_OPTIMIZATION_LEVEL0:
            text += "D3DCOMPILE_OPTIMIZATION_LEVEL0\n";
            break;
        case D3DCOMPILE_OPTIMIZATION_LEVEL3:
            text += "D3DCOMPILE_OPTIMIZATION_LEVEL3\n";
            break;
        case D3DCOMPILE_OPTIMIZATION_LEVEL2:
            text += "D3DCOMPILE_OPTIMIZATION_LEVEL2\n";
            break;
        default:
            // The level 1 constant is 0, so the absence of both bits is itself a level. Flags of 0
            // therefore still produce one line, not an empty text.
            text += "D3DCOMPILE_OPTIMIZATION_LEVEL1\n";
            break;
    }
    return text;
}

// Collects the HLSL, the flags and the disassembly in one text and logs it as a single message.
// Disassembly is best effort: if it fails, a line saying so takes its place and the rest is still
// logged.
void DumpCompiledShader(DeviceBase* device, const CompiledShader& shader, uint32_t compile_flags) {
    // Only a Direct3D device has compilers to disassemble with.
    WGPUBackendType type = device->GetPhysicalDevice()->GetBackendType();
    // The cast to the Direct3D physical device is valid for these two backend types alone. For
    // others `backend` stays null, and the branches below then report a failed disassembly.
    Backend* backend = type == WGPUBackendType_D3D11 || type == WGPUBackendType_D3D12
                           ? static_cast<PhysicalDevice*>(device->GetPhysicalDevice())->GetBackend()
                           : nullptr;
    std::ostringstream dump;
    // The source is present only if the compile was asked to keep it, which CompileShader does
    // when dumpShaders is set.
    if (!shader.hlslSource.empty()) {
        dump << "/* Dumped generated HLSL */\n" << shader.hlslSource << "\n";
    }
    if (!shader.shaderBlob.Empty()) {
        const uint8_t* data = shader.shaderBlob.Data();
        size_t size = shader.shaderBlob.Size();
        // The bytecode does not record here which compiler made it, so the device's toggle
        // decides. It has to match the compiler used for this shader.
        if (device->IsToggleEnabled(Toggle::UseDXC)) {
            dump << "/* DXC compile flags */ \n" << CompileFlagsToString(compile_flags) << "\n";
            dump << "/* Dumped disassembled DXIL */\n";
            ComPtr<IDxcCompiler3> compiler =
                backend != nullptr ? backend->GetDxcCompiler() : nullptr;
            DxcBuffer buffer = {data, size, DXC_CP_UTF8};
            ComPtr<IDxcBlobEncoding> disassembly;
            // The order of the conditions matters: the compiler is tested before it is called, and
            // the output pointer is looked at only after the call has succeeded.
            if (compiler != nullptr &&
                SUCCEEDED(compiler->Disassemble(&buffer, IID_PPV_ARGS(&disassembly))) &&
                disassembly != nullptr) {
                dump << std::string_view(static_cast<const char*>(disassembly->GetBufferPointer()),
                                         disassembly->GetBufferSize());
            } else {
                dump << "DXC disassemble failed\n";
            }
        } else {
            dump << "/* FXC compile flags */ \n" << CompileFlagsToString(compile_flags) << "\n";
            dump << "/* Dumped disassembled DXBC */\n";
            // A function pointer from the loaded platform functions; it is tested for null before
            // the call, so an absent function ends in the failure line below.
            pD3DDisassemble disassemble =
                backend != nullptr ? backend->GetFunctions()->D3DDisassemble : nullptr;
            ComPtr<ID3DBlob> disassembly;
            if (disassemble != nullptr &&
                SUCCEEDED(disassemble(data, size, D3D_DISASM_PRINT_HEX_LITERALS, nullptr,
                                      &disassembly)) &&
                disassembly != nullptr) {
                // Written by pointer and size, so the disassembly need not end with a zero.
                dump << std::string_view(static_cast<const char*>(disassembly->GetBufferPointer()),
                                         disassembly->GetBufferSize());
            } else {
                dump << "D3D disassemble failed\n";
            }
        }
    }
    std::string text = dump.str();
    // A shader with neither kept source nor bytecode produces no message, rather than an empty
    // one.
    if (!text.empty()) {
        device->EmitLog(WGPULoggingType_Info, text.c_str());
    }
}

}  // namespace vorn::native::d3d
