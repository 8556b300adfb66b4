// raise::Raise: the chain of IR passes that brings a core IR module into the shape the SPIR-V
// printer writes one instruction at a time.

#include "kest/lang/spirv/writer/raise/raise.h"

#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/add_empty_entry_point.h"
#include "kest/lang/core/ir/transform/bgra8unorm_polyfill.h"
#include "kest/lang/core/ir/transform/binary_polyfill.h"
#include "kest/lang/core/ir/transform/binding_remapper.h"
#include "kest/lang/core/ir/transform/block_decorated_structs.h"
#include "kest/lang/core/ir/transform/builtin_polyfill.h"
#include "kest/lang/core/ir/transform/combine_access_instructions.h"
#include "kest/lang/core/ir/transform/conversion_polyfill.h"
#include "kest/lang/core/ir/transform/demote_to_helper.h"
#include "kest/lang/core/ir/transform/direct_variable_access.h"
#include "kest/lang/core/ir/transform/instruction_census.h"
#include "kest/lang/core/ir/transform/multiplanar_external_texture.h"
#include "kest/lang/core/ir/transform/preserve_padding.h"
#include "kest/lang/core/ir/transform/robustness.h"
#include "kest/lang/core/ir/transform/std140.h"
#include "kest/lang/core/ir/transform/zero_init_workgroup_memory.h"
#include "kest/lang/spirv/writer/raise/builtin_polyfill.h"
#include "kest/lang/spirv/writer/raise/expand_implicit_splats.h"
#include "kest/lang/spirv/writer/raise/handle_matrix_arithmetic.h"
#include "kest/lang/spirv/writer/raise/merge_return.h"
#include "kest/lang/spirv/writer/raise/pass_matrix_by_pointer.h"
#include "kest/lang/spirv/writer/raise/shader_io.h"
#include "kest/lang/spirv/writer/raise/var_for_dynamic_index.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer::raise {

namespace ir_transform = core::ir::transform;

/// Runs the passes one after the other over one module with the analyses they hand on, and
/// checks the analyses after each pass where `check` asks for it.
class Chain {
  public:
    Chain(core::ir::Module& mod, AnalysisCheck check) : analyses_(mod, check) {}

    ChainAnalyses& Analyses() { return analyses_; }
    ir_transform::InstructionCensus* Census() { return &analyses_.Census(); }

    /// The result of `pass`, after which only the analyses in `keeps` (and those it filled) are
    /// valid.
    template <typename PASS>
    Result<SuccessType> Step(const char* name, AnalysisSet keeps, PASS&& pass) {
        Result<SuccessType> result = pass();
        const ChainAnalyses::Declared::Step& step = analyses_.Keep(keeps, name);
        if (analyses_.Declarations().Checks() && result == Success) {
            analyses_.Declarations().Check(
                step, [&](Analysis analysis) { return analyses_.Holds(analysis); });
        }
        return result;
    }

  private:
    ChainAnalyses analyses_;
};

/// What a pass keeps when it changes no builtin call's function, turns no access of a pointer
/// into an access of a value, and makes no mix call: the noted calls and accesses take in what
/// is made after them through the census, the mix calls do not. Every pass of the chain keeps
/// all three; the raise tests check that after every pass over every project shader.
constexpr AnalysisSet kAll = kAllAnalyses;

#define KEST_RAISE_STEP(name, keeps, call)                                  \
    do {                                                                    \
        auto step_result = chain.Step(name, keeps, [&] { return (call); }); \
        if (step_result != Success) {                                       \
            return step_result;                                             \
        }                                                                   \
    } while (false)

Result<SuccessType> Raise(core::ir::Module& mod, const Options& options, AnalysisCheck check) {
    // The binding inputs of the remapper and of the external texture expansion. They live for
    // this call only.
    ir_transform::BindingMap remapping;
    ir_transform::MultiplanarOptions multiplanar;
    {
        BindingMap writer_remapping;
        ExternalTexturePlanesMap planes;
        BuildBindingRemapping(options, writer_remapping, planes);
        remapping.insert(writer_remapping.begin(), writer_remapping.end());
        for (const auto& [plane0, others] : planes) {
            multiplanar.bindings_map.emplace(
                plane0, ir_transform::ExternalTextureBindings{.plane_1 = others.plane1,
                                                              .params = others.params});
        }
    }

    // One census of the module's instructions serves every pass below that looks for
    // instructions of some classes, in place of a walk of the whole module each.
    Chain chain(mod, check);
    ChainAnalyses& analyses = chain.Analyses();

    KEST_RAISE_STEP("BindingRemapper", kAll, ir_transform::BindingRemapper(mod, remapping));
    KEST_RAISE_STEP("BinaryPolyfill", kAll,
                    ir_transform::BinaryPolyfill(mod,
                                                 ir_transform::BinaryPolyfillConfig{
                                                     .mask_shift_amounts = true,
                                                     .guard_int_div_mod = true,
                                                 },
                                                 chain.Census()));
    // The builtin polyfill notes the calls that the SPIR-V one looks at, which then visits those
    // and the calls made after them in place of every call.
    KEST_RAISE_STEP("BuiltinPolyfill", kAll,
                    ir_transform::BuiltinPolyfill(
                        mod,
                        ir_transform::BuiltinPolyfillConfig{
                            .clamp_int = true,
                            .count_leading_zeros = true,
                            .count_trailing_zeros = true,
                            .extract_bits = ir_transform::BuiltinPolyfillLevel::kClampParameters,
                            .first_leading_bit = true,
                            .first_trailing_bit = true,
                            .insert_bits = ir_transform::BuiltinPolyfillLevel::kClampParameters,
                            .saturate = true,
                            .texture_sample_base_clamp_to_edge_2d_f32 = true,
                        },
                        chain.Census(), analyses.FillNotedCalls()));
    KEST_RAISE_STEP(
        "ConversionPolyfill", kAll,
        ir_transform::ConversionPolyfill(
            mod, ir_transform::ConversionPolyfillConfig{.float_to_int = true}, chain.Census()));
    if (!options.disable_robustness) {
        ir_transform::RobustnessConfig robustness;
        robustness.clamp_texture = !options.disable_image_robustness;
        robustness.disable_runtime_sized_array_index_clamping =
            options.disable_runtime_sized_array_index_clamping;
        KEST_RAISE_STEP("Robustness", kAll,
                        ir_transform::Robustness(mod, robustness, chain.Census()));
    }
    KEST_RAISE_STEP("MultiplanarExternalTexture", kAll,
                    ir_transform::MultiplanarExternalTexture(mod, multiplanar));
    if (!options.disable_workgroup_init &&
        !options.use_zero_initialize_workgroup_memory_extension) {
        KEST_RAISE_STEP("ZeroInitWorkgroupMemory", kAll,
                        ir_transform::ZeroInitWorkgroupMemory(mod));
    }
    KEST_RAISE_STEP("PreservePadding", kAll, ir_transform::PreservePadding(mod, chain.Census()));
    KEST_RAISE_STEP("DirectVariableAccess", kAll,
                    ir_transform::DirectVariableAccess(
                        mod, ir_transform::DirectVariableAccessConfig{.include_private = true,
                                                                      .include_function = true}));
    if (options.pass_matrix_by_pointer) {
        KEST_RAISE_STEP("PassMatrixByPointer", kAll, PassMatrixByPointer(mod));
    }
    KEST_RAISE_STEP("AddEmptyEntryPoint", kAll, ir_transform::AddEmptyEntryPoint(mod));
    KEST_RAISE_STEP("Bgra8UnormPolyfill", kAll, ir_transform::Bgra8UnormPolyfill(mod));
    KEST_RAISE_STEP("BlockDecoratedStructs", kAll,
                    ir_transform::BlockDecoratedStructs(
                        mod, ir_transform::BlockDecoratedStructsConfig{.join_accesses = true}));
    // The joining of accesses notes the accesses of values, among which, with the ones made
    // after it, the dynamic indices are looked for.
    KEST_RAISE_STEP(
        "CombineAccessInstructions", kAll,
        ir_transform::CombineAccessInstructions(mod, chain.Census(), analyses.FillValueAccesses()));
    // The polyfill notes the mix calls it meets for the splat expansion.
    KEST_RAISE_STEP(
        "spirv::BuiltinPolyfill", kAll,
        BuiltinPolyfill(mod, chain.Census(), analyses.FillMixCalls(), analyses.ReadNotedCalls()));
    KEST_RAISE_STEP("DemoteToHelper", kAll, ir_transform::DemoteToHelper(mod));
    KEST_RAISE_STEP("ExpandImplicitSplats", kAll,
                    ExpandImplicitSplats(mod, chain.Census(), analyses.ReadMixCalls()));
    KEST_RAISE_STEP("HandleMatrixArithmetic", kAll, HandleMatrixArithmetic(mod, chain.Census()));
    KEST_RAISE_STEP("MergeReturn", kAll, MergeReturn(mod));
    KEST_RAISE_STEP("ShaderIO", kAll,
                    ShaderIO(mod, ShaderIOConfig{
                                      .clamp_frag_depth = options.clamp_frag_depth,
                                      .emit_vertex_point_size = options.emit_vertex_point_size,
                                  }));
    KEST_RAISE_STEP("Std140", kAll, ir_transform::Std140(mod));
    KEST_RAISE_STEP("VarForDynamicIndex", kAll,
                    VarForDynamicIndex(mod, chain.Census(), analyses.ReadValueAccesses()));
    return Success;
}

#undef KEST_RAISE_STEP

}  // namespace kest::spirv::writer::raise
