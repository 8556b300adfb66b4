// WorkAroundGlslangLimits: the HLSL text that the stand-in's compilers hand glslang, rewritten
// where glslang's HLSL front end takes less than FXC and DXC take.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_GLSLANG_WORKAROUNDS_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_GLSLANG_WORKAROUNDS_H_

#include <string>
#include <string_view>

namespace vorn::platform::d3d_standin {

/// `source` with the same meaning in a form that glslang compiles to valid SPIR-V. The platform's
/// compilers take every form below, so the stand-in's must never refuse a shader for one:
/// - A zero cast of an array type, `(float[4])0`, which glslang refuses ("array constructor
///   needs one argument per array element"), becomes the member of a zero cast of a structure,
///   `((vorn_standin_zero_0)0).value`, which it takes. The structure is declared on the line
///   of the element type's declaration (a structure or a typedef), after it, or before the first
///   declaration for a built-in element type. So is a zero cast of the name of an array typedef,
///   `(name)0`.
/// - The value operands of the Interlocked methods of byte-address buffers pass through `asuint`:
///   glslang gives the atomic the buffer's unsigned type but keeps the operand's, so a signed
///   operand (the `0` of an atomic load, an `int` value) makes invalid SPIR-V.
/// No line is added or removed, so glslang's messages name the lines of `source`. Comments and
/// string literals are left alone.
std::string WorkAroundGlslangLimits(std::string_view source);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_GLSLANG_WORKAROUNDS_H_
