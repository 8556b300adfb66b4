// CompiledShader: the result of one Direct3D shader compile, and its form in the blob cache.

#ifndef SRC_VORN_NATIVE_D3D_COMPILED_SHADER_D3D_H_
#define SRC_VORN_NATIVE_D3D_COMPILED_SHADER_D3D_H_

#include <string>

#include "vorn/native/blob.h"
#include "vorn/native/error.h"

namespace vorn::native::d3d {

struct CompiledShader {
    /// DXBC from FXC, DXIL from DXC.
    Blob shaderBlob;
    /// The generated HLSL; empty unless the compile was asked to keep it for a dump.
    std::string hlslSource;
    /// Whether a vertex entry point reads the vertex and the instance index.
    bool usesVertexIndex = false;
    bool usesInstanceIndex = false;
};

/// The stored form: the bytecode and the HLSL text, each as a 64-bit byte count and the bytes,
/// then the two flags as one byte each.
Blob ToBlob(const CompiledShader& shader);
/// The inverse; a blob cut short fails with "Out of bounds.".
ResultOrError<CompiledShader> FromBlob(Blob blob);

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_COMPILED_SHADER_D3D_H_
