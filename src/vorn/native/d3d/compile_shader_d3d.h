// The compile of HLSL text to Direct3D bytecode with FXC or DXC, and the dump of its result.

#ifndef SRC_VORN_NATIVE_D3D_COMPILE_SHADER_D3D_H_
#define SRC_VORN_NATIVE_D3D_COMPILE_SHADER_D3D_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/native/blob.h"
#include "vorn/native/d3d/compiled_shader_d3d.h"
#include "vorn/native/d3d/d3d_compilation_request.h"
#include "vorn/native/error.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native {

class DeviceBase;

/// Blobs over a compiler's output, without copying: the blob keeps the reference and releases it
/// when it ends. A null output gives an empty blob.
Blob CreateBlob(ComPtr<ID3DBlob> blob);
Blob CreateBlob(ComPtr<IDxcBlob> blob);

}  // namespace vorn::native

namespace vorn::native::d3d {

/// Runs the request's transforms over its program and writes the result as HLSL. Sets the
/// entry point's name after renaming, and for a vertex stage whether the entry point reads the
/// vertex and instance indices.
ResultOrError<std::string> TranslateToHLSL(D3DCompilationRequest::Hlsl request,
                                           platform::Platform* trace_platform,
                                           std::string* remapped_entry_point,
                                           CompiledShader* compiled);

/// The translation and the compile of one request: what the shader cache runs on a miss.
ResultOrError<CompiledShader> CompileShader(D3DCompilationRequest request);

/// The DXC arguments of a compile, in order: the profile, the entry point, the arguments of the
/// compile flags, 16-bit types when the device has shader-f16, then "-HV" "2018".
std::vector<std::wstring> BuildDxcArguments(const D3DCompilationRequest::Bytecode& request,
                                            const std::wstring& entry_point);

/// FXC's code blob for the HLSL text, or "D3D compile failed with: " and the compiler's message.
ResultOrError<ComPtr<ID3DBlob>> CompileShaderFXC(const D3DCompilationRequest::Bytecode& request,
                                                 const std::string& entry_point,
                                                 std::string_view hlsl);
/// DXC's DXIL blob for the HLSL text, or "DXC compile failed with: " and the compiler's message.
ResultOrError<ComPtr<IDxcBlob>> CompileShaderDXC(const D3DCompilationRequest::Bytecode& request,
                                                 const std::string& entry_point,
                                                 std::string_view hlsl);

/// The step after the translation to HLSL: the compile with the request's compiler, inside its
/// trace event, into a compiled shader that keeps the HLSL text only when `keep_hlsl`.
ResultOrError<CompiledShader> CompileHlsl(const D3DCompilationRequest::Bytecode& request,
                                          platform::Platform* trace_platform,
                                          const std::string& entry_point,
                                          std::string hlsl,
                                          bool keep_hlsl);

/// One line per set flag, by its D3DCOMPILE name, then the optimisation level's line.
std::string CompileFlagsToString(uint32_t flags);

/// Logs the shader's HLSL and its disassembly as one info message of the device; nothing for an
/// empty shader.
void DumpCompiledShader(DeviceBase* device, const CompiledShader& shader, uint32_t compile_flags);

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_COMPILE_SHADER_D3D_H_
