// raise::ShaderIO: entry-point parameters and return values become the Input and Output
// variables that SPIR-V entry points read and write.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_RAISE_SHADER_IO_H_
#define SRC_KEST_LANG_SPIRV_WRITER_RAISE_SHADER_IO_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::spirv::writer::raise {

/// What the shader-interface pass adds beyond one variable per input and output.
struct ShaderIOConfig {
    /// Every fragment-depth output is clamped to the range a push-constant block gives.
    bool clamp_frag_depth = false;
    /// Vertex entry points also write a point size of 1.0.
    bool emit_vertex_point_size = false;
};

/// Gives every input and output of every entry point a module-scope variable of its own, named
/// after the entry point and the location or builtin, and makes the entry point a wrapper that
/// loads the inputs, calls the former entry point and stores the outputs.
Result<SuccessType> ShaderIO(core::ir::Module& mod, const ShaderIOConfig& config);

}  // namespace kest::spirv::writer::raise

#endif  // SRC_KEST_LANG_SPIRV_WRITER_RAISE_SHADER_IO_H_
