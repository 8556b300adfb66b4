// BuiltinPolyfill: replaces builtins, conversions and operators that a backend must not see by
// generated WGSL.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_BUILTIN_POLYFILL_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_BUILTIN_POLYFILL_H_

#include <cstdint>
#include <memory>

#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {
class Expression;
}  // namespace kest::ast

namespace kest::ast::transform {

/// Rewrites the calls of builtin functions, the value conversions and the operators that a
/// backend cannot express as WGSL defines them: under a per-backend configuration, each selected
/// call or expression becomes a call of a WGSL function generated into the program (named from
/// "kest_"), or a small rewrite in place. One function is generated per builtin overload, per
/// conversion target type and per operator with its operand types, and shared by every use.
///
/// Only expressions evaluated at run time or pipeline-creation time are rewritten: the constant
/// evaluator already gives constant expressions their defined values.
class BuiltinPolyfill final : public Castable<BuiltinPolyfill, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::BuiltinPolyfill);

    /// How much of a builtin a polyfill does.
    enum class Level : uint32_t {
        /// Nothing: the backend handles the builtin.
        kNone = 0,
        /// The arguments are clamped into the builtin's defined range, then the builtin is called.
        kClampArguments = 1,
        /// The builtin is called, and a fixed result is selected where the input lies outside
        /// the builtin's defined range.
        kRangeCheck = 2,
        /// The result is computed in WGSL, without the builtin.
        kFull = 3,
    };

    /// What to rewrite. Everything is off by default.
    struct Builtins {
        /// `acosh`: kRangeCheck or kFull.
        Level acosh = Level::kNone;
        /// `asinh`, in full.
        bool asinh = false;
        /// `atanh`: kRangeCheck or kFull.
        Level atanh = Level::kNone;
        /// bgra8unorm storage textures become rgba8unorm ones, and their texels are swizzled on
        /// the way in and out.
        bool bgra8unorm = false;
        /// `<<` and `>>` take their shift amount modulo the bit width.
        bool shift_modulo = false;
        /// `clamp` of integers.
        bool clamp_integer = false;
        bool count_leading_zeros = false;
        bool count_trailing_zeros = false;
        /// Conversions from f32 to i32 and u32 saturate.
        bool float_to_int = false;
        /// `extractBits`: kClampArguments or kFull.
        Level extract_bits = Level::kNone;
        bool first_leading_bit = false;
        bool first_trailing_bit = false;
        /// `insertBits`: kClampArguments or kFull.
        Level insert_bits = Level::kNone;
        /// Integer `/` and `%` never divide by zero, nor the lowest signed value by -1.
        bool integer_div_mod = false;
        /// Floating-point `%` is computed with a truncated quotient.
        bool float_mod = false;
        /// `reflect` of vec2<f32>.
        bool reflect_vec2_f32 = false;
        bool saturate = false;
        /// `sign` of signed integers.
        bool sign_integer = false;
        /// `textureSampleBaseClampToEdge` of a texture_2d<f32>.
        bool texture_sample_base_clamp_to_edge = false;
        /// `quantizeToF16` of vectors, as one call per component.
        bool quantize_to_f16_vector = false;
        /// `workgroupUniformLoad`, as a load between two barriers.
        bool workgroup_uniform_load = false;
    };

    /// The input record. Without one the transform does nothing.
    class Config final : public Castable<Config, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::BuiltinPolyfill::Config);

        explicit Config(const Builtins& builtins);
        Config(const Config&);
        ~Config() override;

        const Builtins builtins;
    };

    BuiltinPolyfill();
    ~BuiltinPolyfill() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    /// Whether Apply with `inputs` may change `program`: false when it surely leaves it as it is.
    static bool MayChange(const Program& program, const DataMap& inputs);

    /// Registers on `ctx`, whose copy of `program` is not made yet, the edits that Apply makes
    /// with `inputs`, so that they share the copy with the edits of other transforms. Gives null,
    /// having registered nothing, when Apply would leave the program as it is. Clears
    /// `shareable` (and gives null) when its walk made more than one function before the copy:
    /// their order is that of the nodes of `program`, which a copy made first might not keep;
    /// the builder of `ctx` is then to be dropped. With `operator_function_first`, the function
    /// of an operator's polyfill is made here too, before the copy, in the place the copy would
    /// give it, for copies that copy some declarations before the rest; `shareable` is cleared
    /// too when operators of more than one signature need one, or one lies outside a function.
    static std::unique_ptr<SharedEdits> EditCopy(const Program& program,
                                                 const DataMap& inputs,
                                                 program::CloneContext& ctx,
                                                 bool& shareable,
                                                 bool operator_function_first = false);

    /// Whether Apply with `inputs` may polyfill a call in one of the expression trees `roots` of
    /// `program` (it looks at the calls, not at the operators).
    static bool MayPolyfillCallIn(const Program& program,
                                  const DataMap& inputs,
                                  VectorRef<const Expression*> roots);

    /// Whether Apply with `inputs` may put a call of one of its helper functions in one of the
    /// expression trees `roots` of `program`: where it may polyfill a call, or write an operator
    /// as a call (integer `/` and `%`, floating-point `%`).
    static bool MayCallHelperIn(const Program& program,
                                const DataMap& inputs,
                                VectorRef<const Expression*> roots);

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_BUILTIN_POLYFILL_H_
