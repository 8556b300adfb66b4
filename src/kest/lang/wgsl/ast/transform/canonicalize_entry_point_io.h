// CanonicalizeEntryPointIO: gives every entry point the input and output form of one backend.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_CANONICALIZE_ENTRY_POINT_IO_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_CANONICALIZE_ENTRY_POINT_IO_H_

#include <cstdint>
#include <string>

#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Splits every entry point in two: an inner function that keeps the body, parameters and return
/// type but no interface attributes, and a wrapper that takes the entry point's name and
/// attributes, obtains every input in the form the configured backend needs (module-scope
/// variables, wrapper parameters or an input structure), calls the inner function and delivers
/// every output (module-scope variables or a returned output structure). The interface
/// attributes of every structure's members are removed. Needs a Config record.
class CanonicalizeEntryPointIO final : public Castable<CanonicalizeEntryPointIO, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::CanonicalizeEntryPointIO);

    /// The interface form to produce.
    enum class ShaderStyle : uint32_t {
        /// Inputs and outputs are module-scope `__in` and `__out` variables.
        kSpirv,
        /// As kSpirv, with GLSL's builtin names and integer types, a wrapper named "main" and the
        /// vertex position corrected for GLSL's clip space.
        kGlsl,
        /// Builtin inputs are wrapper parameters, other inputs members of an input structure;
        /// outputs are members of a returned structure.
        kMsl,
        /// Inputs are members of an input structure, except the subgroup builtins, which become
        /// calls of wave-intrinsic functions; outputs are members of a returned structure.
        kHlsl,
    };

    /// The transform's one input record.
    class Config final : public Castable<Config, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::CanonicalizeEntryPointIO::Config);

        /// A caller with nothing to say about the mask and the point size passes 0xFFFFFFFF and
        /// false.
        Config(ShaderStyle style, uint32_t sample_mask, bool emit_point_size);
        Config(const Config&);
        ~Config() override;

        ShaderStyle shader_style;
        /// A mask that fragment entry points apply to the sample mask they write; 0xFFFFFFFF for
        /// none.
        uint32_t fixed_sample_mask;
        /// Whether vertex entry points also write a point size of 1.0.
        bool emit_vertex_point_size;
    };

    /// Marks a bodiless function that stands for an HLSL wave intrinsic; the HLSL printer prints
    /// its calls as the intrinsic.
    class HLSLWaveIntrinsic final : public Castable<HLSLWaveIntrinsic, InternalAttribute> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::CanonicalizeEntryPointIO::HLSLWaveIntrinsic);

        enum class Op : uint32_t {
            /// WaveGetLaneIndex(): the invocation's index in its wave.
            kWaveGetLaneIndex,
            /// WaveGetLaneCount(): the number of invocations in a wave.
            kWaveGetLaneCount,
        };

        HLSLWaveIntrinsic(NodeGeneration pid, NodeID nid, Op op);

        const HLSLWaveIntrinsic* Clone(CloneContext& ctx) const;
        /// "intrinsic_wave_get_lane_index", "intrinsic_wave_get_lane_count", or empty for any
        /// other operation.
        std::string InternalName() const;

        const Op op;
    };

    CanonicalizeEntryPointIO();
    ~CanonicalizeEntryPointIO() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    /// Registers on `ctx`, whose copy of `program` is not made yet, the edits that Apply makes
    /// with `inputs`, so that transforms before it can share the copy when every edit of theirs
    /// is registered first. Each entry point's parts are copied here, before the copy of the
    /// rest, as Apply copies them. False, with nothing registered, without a Config record.
    static bool EditCopy(const Program& program, const DataMap& inputs, program::CloneContext& ctx);

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_CANONICALIZE_ENTRY_POINT_IO_H_
