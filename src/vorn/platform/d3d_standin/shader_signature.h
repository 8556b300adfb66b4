// InputSignatureOf: what a stand-in vertex shader reads from its input layout.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_SHADER_SIGNATURE_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_SHADER_SIGNATURE_H_

#include <cstddef>
#include <string>

namespace vorn::platform::d3d_standin {

/// The input signature of the stand-in's bytecode (a header, then SPIR-V): each input that is
/// not a system value, as "location:components:type" in the order of locations, joined by
/// spaces; empty for none and for bytecode that is not the stand-in's. Two shaders whose
/// signatures are equal take the same input layouts.
std::string InputSignatureOf(const void* bytecode, size_t size);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_SHADER_SIGNATURE_H_
