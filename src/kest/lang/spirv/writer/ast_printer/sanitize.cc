// Sanitize: the fixed order of the syntax-tree road's transforms and their configuration.

#include "kest/lang/spirv/writer/ast_printer/sanitize.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/spirv/writer/ast_printer/builder.h"
#include "kest/lang/spirv/writer/ast_printer/chain_analyses.h"
#include "kest/lang/spirv/writer/ast_raise/clamp_frag_depth.h"
#include "kest/lang/spirv/writer/ast_raise/for_loop_to_loop.h"
#include "kest/lang/spirv/writer/ast_raise/merge_return.h"
#include "kest/lang/spirv/writer/ast_raise/var_for_dynamic_index.h"
#include "kest/lang/spirv/writer/ast_raise/vectorize_matrix_conversions.h"
#include "kest/lang/spirv/writer/ast_raise/while_to_loop.h"
#include "kest/lang/spirv/writer/options.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/transform/add_block_attribute.h"
#include "kest/lang/wgsl/ast/transform/add_empty_entry_point.h"
#include "kest/lang/wgsl/ast/transform/binding_remapper.h"
#include "kest/lang/wgsl/ast/transform/builtin_polyfill.h"
#include "kest/lang/wgsl/ast/transform/canonicalize_entry_point_io.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/demote_to_helper.h"
#include "kest/lang/wgsl/ast/transform/direct_variable_access.h"
#include "kest/lang/wgsl/ast/transform/disable_uniformity_analysis.h"
#include "kest/lang/wgsl/ast/transform/expand_compound_assignment.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/multiplanar_external_texture.h"
#include "kest/lang/wgsl/ast/transform/planned_chain.h"
#include "kest/lang/wgsl/ast/transform/preserve_padding.h"
#include "kest/lang/wgsl/ast/transform/promote_side_effects_to_decl.h"
#include "kest/lang/wgsl/ast/transform/remove_phonies.h"
#include "kest/lang/wgsl/ast/transform/remove_unreachable_statements.h"
#include "kest/lang/wgsl/ast/transform/robustness.h"
#include "kest/lang/wgsl/ast/transform/simplify_pointers.h"
#include "kest/lang/wgsl/ast/transform/std140.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/ast/transform/unshadow.h"
#include "kest/lang/wgsl/ast/transform/vectorize_scalar_matrix_initializers.h"
#include "kest/lang/wgsl/ast/transform/zero_init_workgroup_memory.h"
#include "kest/lang/wgsl/ast/type_decl.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/symbol/generation_id.h"

namespace kest::spirv::writer {

namespace {

using ast::transform::BuiltinPolyfill;

/// The builtins the SPIR-V road polyfills: those whose GLSL.std.450 or core forms are undefined
/// or differ from WGSL for some inputs.
BuiltinPolyfill::Builtins PolyfilledBuiltins() {
    BuiltinPolyfill::Builtins builtins;
    builtins.acosh = BuiltinPolyfill::Level::kRangeCheck;
    builtins.asinh = false;
    builtins.atanh = BuiltinPolyfill::Level::kRangeCheck;
    builtins.bgra8unorm = true;
    builtins.shift_modulo = true;
    builtins.clamp_integer = true;
    builtins.count_leading_zeros = true;
    builtins.count_trailing_zeros = true;
    builtins.float_to_int = true;
    builtins.extract_bits = BuiltinPolyfill::Level::kClampArguments;
    builtins.first_leading_bit = true;
    builtins.first_trailing_bit = true;
    builtins.insert_bits = BuiltinPolyfill::Level::kClampArguments;
    builtins.integer_div_mod = true;
    builtins.float_mod = false;
    builtins.reflect_vec2_f32 = false;
    builtins.saturate = true;
    builtins.sign_integer = false;
    builtins.texture_sample_base_clamp_to_edge = true;
    builtins.quantize_to_f16_vector = true;
    builtins.workgroup_uniform_load = true;
    return builtins;
}

/// Whether some name of `program` is one that PromoteSideEffectsToDecl's lets could take, so
/// that leaving them out could change the names of later steps.
bool HasFreshSymbolNames(const Program& program) {
    bool found = false;
    program.Symbols().Foreach([&](Symbol symbol) {
        const std::string_view name = symbol.NameView();
        found = found || name == "kest_symbol" || name.starts_with("kest_symbol_");
    });
    return found;
}

/// Whether none of the steps after the block layout would change `program`. The steps before
/// them add no discard, no uniform matrix and no dynamic index into a value, so the answer for
/// the writer's input holds for what they make of it; external textures are the exception
/// (their parameters hold matrices), and the census asks this only of programs without them.
bool BackStepsIdle(const Program& program) {
    return !ast::transform::DemoteToHelper::Changes(program) &&
           !ast::transform::Std140::Changes(program) && !VarForDynamicIndex::Changes(program);
}

/// Whether `program` has an entry point, so that AddEmptyEntryPoint leaves it alone.
bool HasEntryPoint(const Program& program) {
    for (const ast::Function* function : program.AST()->functions) {
        if (function->IsEntryPoint()) {
            return true;
        }
    }
    return false;
}

/// Whether nothing in `program` would make the steps between PreservePadding and Robustness
/// act on PreservePadding's helper and calls, nor ZeroInitWorkgroupMemory (with `zero_init`)
/// and DirectVariableAccess act on anything.
bool PaddingCanWait(const Program& program, bool zero_init) {
    for (const ast::Node* declaration : program.AST()->global_declarations) {
        const ast::Identifier* name = nullptr;
        if (auto* type = declaration->As<ast::TypeDecl>()) {
            name = type->name;
        } else if (auto* function = declaration->As<ast::Function>()) {
            name = function->name;
            for (const ast::Parameter* param : function->params) {
                const sem::Parameter* variable = program.Sem().Get(param);
                if (variable == nullptr || variable->Type()->Is<core::type::Pointer>()) {
                    return false;
                }
            }
        } else if (auto* variable = declaration->As<ast::Variable>()) {
            name = variable->name;
            const sem::Variable* global = program.Sem().Get(variable);
            if (zero_init && global != nullptr &&
                global->AddressSpace() == core::AddressSpace::kWorkgroup) {
                return false;
            }
        }
        // The helper's parameters would shadow it.
        if (name != nullptr &&
            (name->symbol.NameView() == ast::transform::PreservePadding::kDestParameter ||
             name->symbol.NameView() == ast::transform::PreservePadding::kValueParameter)) {
            return false;
        }
    }
    return true;
}

/// PromoteSideEffectsToDecl, unless all it would do is move into `let`s the indices that the
/// builder can evaluate first itself (Builder::SupportsHoistedIndices); it then says so in
/// `steps` and leaves the program as it is. Only in chains whose plan lets the builder lay out
/// the buffers, which its hoisting relies on.
class HoistingStep final : public Castable<HoistingStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(HoistingStep, "kest::ast::transform::PromoteSideEffectsToDecl");

    explicit HoistingStep(BuilderSteps& steps) : steps_(steps) {}

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        Vector<const ast::Expression*, 8> hoisted;
        if (ast::transform::PromoteSideEffectsToDecl::OnlyHoists(program, hoisted)) {
            if (hoisted.IsEmpty()) {
                // The transform would leave the program as it is.
                return std::nullopt;
            }
            if (Builder::SupportsHoistedIndices(program, hoisted) &&
                !HasFreshSymbolNames(program)) {
                steps_.hoisted_indices = true;
                return std::nullopt;
            }
        }
        return ast::transform::PromoteSideEffectsToDecl().Apply(program, inputs, outputs);
    }

  private:
    BuilderSteps& steps_;
};

/// One step that stands for a run of the chain's transforms (`steps`, which it runs in order
/// when it cannot share a copy) and makes the edits of Robustness, BuiltinPolyfill and, with
/// `padding`, PreservePadding with DirectVariableAccess's form of its helper, on one copy: one
/// copy and one resolve instead of up to four. The copy is then the one the rounds would make:
/// the clamps are built where the copy meets them, no call that BuiltinPolyfill rewrites lies
/// where Robustness copies early, and the padding helper is written as the variant the last
/// round would make of it.
///
/// Without `padding`, `steps` are Robustness, the binding remapping, the external-texture
/// expansion and BuiltinPolyfill. With it they are every transform from PreservePadding to
/// DirectVariableAccess, which the plan found to leave the program as it is but for those
/// edits; the program this step is given is then the chain's input, as PreservePadding would
/// have been given it.
class SharedCopyStep final : public Castable<SharedCopyStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(SharedCopyStep, "kest::ast::transform::Robustness");

    /// With `padding`, `elements` are what PreservePadding would rewrite in the program of
    /// `planned_on` (OnlyBufferElements), the one the step is to be given.
    SharedCopyStep(bool padding,
                   BuilderSteps& steps_for_builder,
                   std::optional<ast::transform::PreservePadding::BufferElements> elements = {},
                   GenerationID planned_on = {})
        : padding_(padding),
          builder_steps_(steps_for_builder),
          elements_(std::move(elements)),
          planned_on_(planned_on) {}

    /// The transforms this step stands for.
    ast::transform::Manager& Steps() { return steps_; }

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        if (std::optional<Program> shared = Share(program, inputs)) {
            return shared;
        }
        if (padding_) {
            // The hoisting the plan's look found for the input is decided again on what
            // PreservePadding makes of it.
            builder_steps_.hoisted_indices = false;
        }
        return steps_.Apply(program, inputs, outputs);
    }

  private:
    /// The shared copy, when it can be made.
    std::optional<Program> Share(const Program& program,
                                 const ast::transform::DataMap& inputs) const {
        // Without a polyfill for the program, BuiltinPolyfill has none for Robustness's copy
        // either, unless Robustness clamps texture builtins (which EditCopy refuses).
        if (!program.IsValid() || program.Types().Find<core::type::ExternalTexture>() != nullptr ||
            (!padding_ && !BuiltinPolyfill::MayChange(program, inputs))) {
            return std::nullopt;
        }
        std::optional<ast::transform::PreservePadding::BufferElements> elements;
        if (padding_) {
            if (elements_ && program.ID() == planned_on_) {
                elements = std::move(elements_);
            } else {
                bool rewrites = true;
                elements = ast::transform::PreservePadding::OnlyBufferElements(program, rewrites);
            }
            elements_.reset();
            if (!elements) {
                return std::nullopt;
            }
        }
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, /* auto_clone_symbols */ true);
        Vector<const ast::Expression*, 8> early;
        std::unique_ptr<ast::transform::Robustness::CopyEdits> robustness =
            ast::transform::Robustness::EditCopy(program, inputs, ctx, early);
        std::unique_ptr<ast::transform::SharedEdits> polyfill;
        std::unique_ptr<ast::transform::SharedEdits> padding;
        bool shareable = false;
        if (robustness != nullptr && !BuiltinPolyfill::MayPolyfillCallIn(program, inputs, early)) {
            polyfill = BuiltinPolyfill::EditCopy(program, inputs, ctx, shareable);
        }
        if (shareable && elements) {
            ast::transform::Robustness::CopyEdits* clamps = robustness.get();
            padding = ast::transform::PreservePadding::EditCopyForDirectAccess(
                program, std::move(*elements), ctx,
                [clamps](const ast::IndexAccessorExpression* access) {
                    return clamps->CopyIndex(access);
                });
        }
        // Without a polyfill or padding to make, the copy is Robustness's own, whose nodes come
        // in another order; with padding, the copy must make it.
        if ((padding_ && padding == nullptr) || (polyfill == nullptr && padding == nullptr)) {
            return std::nullopt;
        }
        ctx.Clone();
        Program result = wgsl::resolver::Resolve(b);
        if (!result.IsValid()) {
            // The chain stops at the failure of one of the steps: let them fail alone.
            return std::nullopt;
        }
        return result;
    }

    const bool padding_;
    BuilderSteps& builder_steps_;
    // Taken by the first Apply.
    mutable std::optional<ast::transform::PreservePadding::BufferElements> elements_;
    const GenerationID planned_on_;
    ast::transform::Manager steps_;
};

/// The configuration of every step of the chain for `options`, and its binding remapping.
void AddConfiguration(ast::transform::DataMap& data,
                      const Options& options,
                      BindingMap& remapping) {
    // A copy of a program it leaves as it is would only cost the chain a resolve.
    data.Add<ast::transform::PromoteSideEffectsToDecl::Config>(/* skip_when_unchanged */ true);
    if (!options.disable_robustness) {
        using Action = ast::transform::Robustness::BoundsAction;
        ast::transform::Robustness::Config robustness;
        if (options.disable_image_robustness) {
            robustness.action_textures = Action::kLeave;
        }
        robustness.skip_runtime_array_clamp = options.disable_runtime_sized_array_index_clamping;
        data.Add<ast::transform::Robustness::Config>(robustness);
    }

    ExternalTexturePlanesMap external_textures;
    BuildBindingRemapping(options, remapping, external_textures);
    ast::transform::BindingRemapper::BindingPoints binding_points;
    for (const auto& [from, to] : remapping) {
        binding_points.Add(from, to);
    }
    data.Add<ast::transform::BindingRemapper::Remappings>(
        std::move(binding_points), ast::transform::BindingRemapper::AccessModes{},
        /* allow_shared */ false);

    ast::transform::MultiplanarExternalTexture::ExpandedBindingsMap expanded;
    for (const auto& [plane0, planes] : external_textures) {
        expanded.Add(plane0, ast::transform::MultiplanarExternalTexture::ExpandedBindings{
                                 planes.plane1, planes.params});
    }
    data.Add<ast::transform::MultiplanarExternalTexture::NewBindingPoints>(std::move(expanded));
    data.Add<BuiltinPolyfill::Config>(PolyfilledBuiltins());

    ast::transform::DirectVariableAccess::PointerOptions pointers;
    pointers.private_pointer_parameters = true;
    pointers.function_pointer_parameters = true;
    data.Add<ast::transform::DirectVariableAccess::Config>(pointers);
    data.Add<ast::transform::CanonicalizeEntryPointIO::Config>(
        ast::transform::CanonicalizeEntryPointIO::ShaderStyle::kSpirv, 0xFFFFFFFFu,
        options.emit_vertex_point_size);
}

/// Whether ZeroInitWorkgroupMemory is in the chain for `options`.
bool ZeroInitializes(const Options& options) {
    return !options.disable_workgroup_init &&
           !options.use_zero_initialize_workgroup_memory_extension;
}

/// The chain as SanitizeForBuilder plans it, or a plain list of its transforms.
using Chain = ast::transform::PlannedChain<Analysis>;

/// A step that keeps every analysis and makes none.
constexpr StepAnalyses kKeepsAll{};

/// Adds the steps from ExpandCompoundAssignment to MergeReturn to `into` (the chain, or the steps
/// of its last step): PreservePadding with `padding`, declaring it; where `hoisting` is given, and
/// where the builder lays out the buffers with `hoisting_needs_block_layout`, a HoistingStep that
/// records in it takes PromoteSideEffectsToDecl's place.
void AddStepsToMergeReturn(Chain& chain,
                           ast::transform::Manager& into,
                           bool expand_compound_assignments,
                           std::optional<StepAnalyses> padding,
                           BuilderSteps* hoisting,
                           bool hoisting_needs_block_layout) {
    if (expand_compound_assignments) {
        chain.AddTo<ast::transform::ExpandCompoundAssignment>(into, kKeepsAll);
    }
    if (padding) {
        chain.AddTo<ast::transform::PreservePadding>(into, *padding);
    }
    chain.AddTo<ast::transform::Unshadow>(into, kKeepsAll);
    chain.AddTo<ast::transform::RemoveUnreachableStatements>(into, kKeepsAll);
    if (hoisting != nullptr &&
        (!hoisting_needs_block_layout || chain.Valid(Analysis::kBackStepsIdle))) {
        chain.AddTo<HoistingStep>(into, StepAnalyses{.makes = {Analysis::kIndicesHoistedByBuilder}},
                                  *hoisting);
    } else {
        chain.AddTo<ast::transform::PromoteSideEffectsToDecl>(into, kKeepsAll);
    }
    chain.AddTo<ast::transform::SimplifyPointers>(into, kKeepsAll);
    chain.AddTo<ast::transform::RemovePhonies>(into, kKeepsAll);
    chain.AddTo<ast::transform::VectorizeScalarMatrixInitializers>(into, kKeepsAll);
    chain.AddTo<VectorizeMatrixConversions>(into, kKeepsAll);
    chain.AddTo<WhileToLoop>(into, kKeepsAll);
    chain.AddTo<MergeReturn>(into, kKeepsAll);
}

/// Adds Robustness (unless `options` turn it off), the binding remapping, the external-texture
/// expansion and BuiltinPolyfill to `into`.
void AddRobustnessToPolyfill(Chain& chain, ast::transform::Manager& into, const Options& options) {
    if (!options.disable_robustness) {
        // Its clamps take in the indices that the builder would evaluate first.
        chain.AddTo<ast::transform::Robustness>(
            into, StepAnalyses{.keeps = kAllAnalyses - Analysis::kIndicesHoistedByBuilder});
    }
    chain.AddTo<ast::transform::BindingRemapper>(into, kKeepsAll);
    chain.AddTo<ast::transform::MultiplanarExternalTexture>(into, kKeepsAll);
    // Its helpers are calls in the values of compound assignments, which the builder then
    // writes out as the chain would have.
    chain.AddTo<BuiltinPolyfill>(
        into, StepAnalyses{.keeps = kAllAnalyses - Analysis::kCompoundAssignmentsBuilt,
                           .makes = chain.Valid(Analysis::kCompoundAssignmentsBuilt)
                                        ? AnalysisSet{Analysis::kPolyfilledCompoundAssignmentsBuilt}
                                        : AnalysisSet{}});
}

/// Adds ZeroInitWorkgroupMemory (when `options` ask for it) and DirectVariableAccess.
void AddZeroInitAndDirectAccess(Chain& chain,
                                ast::transform::Manager& into,
                                const Options& options) {
    if (ZeroInitializes(options)) {
        chain.AddTo<ast::transform::ZeroInitWorkgroupMemory>(into, kKeepsAll);
    }
    chain.AddTo<ast::transform::DirectVariableAccess>(into, kKeepsAll);
}

/// Adds the entry-point steps to the chain.
void AddEntryPointSteps(Chain& chain) {
    chain.Add<ast::transform::CanonicalizeEntryPointIO>(kKeepsAll);
    chain.Add<ast::transform::AddEmptyEntryPoint>(kKeepsAll);
}

/// Adds the rest of the chain; `lower_for_loops` adds the last step, which the builder can do
/// itself.
void AddBackSteps(Chain& chain, bool lower_for_loops) {
    chain.Add<ast::transform::AddBlockAttribute>(kKeepsAll);
    chain.Add<ast::transform::DemoteToHelper>(kKeepsAll);
    chain.Add<ast::transform::Std140>(kKeepsAll);
    chain.Add<VarForDynamicIndex>(kKeepsAll);
    if (lower_for_loops) {
        chain.Add<ForLoopToLoop>(kKeepsAll);
    }
}

/// Whether the steps from ClampFragDepth to MergeReturn leave `program` as it is; with
/// `hoisting`, a HoistingStep that records in it takes PromoteSideEffectsToDecl's place. They
/// skip a program they have nothing to do for before making a copy, so the look costs little
/// then.
bool FrontStepsIdle(const Program& program,
                    const Options& options,
                    const ast::transform::DataMap& data,
                    bool expand_compound_assignments,
                    BuilderSteps* hoisting) {
    ast::transform::Manager between;
    Chain chain(between, "SPIR-V step", {}, AnalysisCheck::kOff, nullptr);
    if (options.clamp_frag_depth) {
        chain.Add<ClampFragDepth>(kKeepsAll);
    }
    AddStepsToMergeReturn(chain, between, expand_compound_assignments, /* padding */ std::nullopt,
                          hoisting, /* hoisting_needs_block_layout */ false);
    ast::transform::DataMap outputs;
    return !between.Apply(program, data, outputs).has_value();
}

/// Whether the shared copy can make PreservePadding's edits for `program` (kPaddingWaits), where
/// PreservePadding rewrites `elements` in it (OnlyBufferElements) and `pads`; the look at the
/// steps before Robustness records in `hoisting` whether the builder can hoist, where `options`
/// let it.
bool PaddingWaits(const Program& program,
                  const Options& options,
                  const ast::transform::DataMap& data,
                  const std::optional<ast::transform::PreservePadding::BufferElements>& elements,
                  bool pads,
                  bool expand_compound_assignments,
                  BuilderSteps& hoisting) {
    const bool may_hoist = !options.disable_runtime_sized_array_index_clamping;
    return elements && pads && PaddingCanWait(program, ZeroInitializes(options)) &&
           FrontStepsIdle(program, options, data, expand_compound_assignments,
                          may_hoist ? &hoisting : nullptr);
}

/// Whether, where `steps` say that the builder evaluates indices first, PromoteSideEffectsToDecl
/// would only hoist indices of `program` that the builder can evaluate first.
bool BuilderHoists(const Program& program, const BuilderSteps& steps) {
    if (!steps.hoisted_indices) {
        return true;
    }
    Vector<const ast::Expression*, 8> hoisted;
    return ast::transform::PromoteSideEffectsToDecl::OnlyHoists(program, hoisted) &&
           !hoisted.IsEmpty() && Builder::SupportsHoistedIndices(program, hoisted) &&
           !HasFreshSymbolNames(program);
}

/// What the plan finds of the writer's input before any step runs.
struct Census {
    /// The analyses true of the input.
    AnalysisSet found;
    /// PreservePadding has work.
    bool pads = false;
    /// With kPaddingWaits, what PreservePadding rewrites in the input.
    std::optional<ast::transform::PreservePadding::BufferElements> padded_elements;
    /// With kPaddingWaits, whether the builder evaluates the indices first that the look found
    /// PromoteSideEffectsToDecl would hoist.
    bool hoisted_indices = false;
};

/// The census of `program` for `options`. `data` holds the chain's configuration.
Census TakeCensus(const Program& program,
                  const Options& options,
                  const BindingMap& remapping,
                  const ast::transform::DataMap& data) {
    Census census;
    const bool compound_assignments = Builder::SupportsCompoundAssignments(program);
    const bool external_textures = program.Types().Find<core::type::ExternalTexture>() != nullptr;
    const bool back_steps_idle = !external_textures && BackStepsIdle(program);
    const bool entry_point_io = Builder::SupportsEntryPointIO(program) && HasEntryPoint(program);
    bool pads = true;
    std::optional<ast::transform::PreservePadding::BufferElements> padded_elements =
        ast::transform::PreservePadding::OnlyBufferElements(program, pads);
    census.pads = pads;
    census.found.Set(Analysis::kCompoundAssignmentsBuilt, compound_assignments);
    census.found.Set(Analysis::kEntryPointIOBuilt, entry_point_io);
    census.found.Set(Analysis::kBackStepsIdle, back_steps_idle);
    census.found.Add(Analysis::kIndicesHoistedByBuilder);
    census.found.Set(Analysis::kNoExternalTextures, !external_textures);

    // Only the builder reads the shared copy of the padding: it takes the entry points'
    // interface as they are and lays out the buffers. The steps before must leave the program
    // as it is.
    BuilderSteps hoisting;
    if (!options.disable_robustness && remapping.empty() && !external_textures && back_steps_idle &&
        entry_point_io &&
        PaddingWaits(program, options, data, padded_elements, pads, !compound_assignments,
                     hoisting)) {
        census.found.Add(Analysis::kPaddingWaits);
        census.padded_elements = std::move(padded_elements);
        census.hoisted_indices = hoisting.hoisted_indices;
    }
    return census;
}

/// Those of the analyses `valid` that hold of `program`, a valid program after a step of the
/// chain for `options` (configured by `data`) that leaves `steps` to the builder.
AnalysisSet HoldingAnalyses(AnalysisSet valid,
                            const Program& program,
                            const Options& options,
                            const ast::transform::DataMap& data,
                            const BuilderSteps& steps) {
    AnalysisSet holding;
    for (Analysis analysis : valid) {
        bool holds = true;
        switch (analysis) {
            case Analysis::kCompoundAssignmentsBuilt:
                holds = Builder::SupportsCompoundAssignments(program);
                break;
            case Analysis::kPolyfilledCompoundAssignmentsBuilt:
                holds = Builder::SupportsCompoundAssignments(program, /* polyfilled */ true);
                break;
            case Analysis::kEntryPointIOBuilt:
                holds = Builder::SupportsEntryPointIO(program) && HasEntryPoint(program);
                break;
            case Analysis::kBackStepsIdle:
                holds = BackStepsIdle(program);
                break;
            case Analysis::kIndicesHoistedByBuilder:
                holds = BuilderHoists(program, steps);
                break;
            case Analysis::kNoExternalTextures:
                holds = program.Types().Find<core::type::ExternalTexture>() == nullptr;
                break;
            case Analysis::kPaddingWaits: {
                bool pads = true;
                BuilderSteps hoisting;
                holds =
                    PaddingWaits(program, options, data,
                                 ast::transform::PreservePadding::OnlyBufferElements(program, pads),
                                 pads, !steps.compound_assignments, hoisting);
                break;
            }
            case Analysis::kCount:
                break;
        }
        holding.Set(analysis, holds);
    }
    return holding;
}

}  // namespace

Program Sanitize(const Program& program, const Options& options) {
    ast::transform::Manager manager;
    ast::transform::DataMap data;
    BindingMap remapping;
    AddConfiguration(data, options, remapping);
    Chain chain(manager, "SPIR-V step", {}, AnalysisCheck::kOff, nullptr);
    if (options.clamp_frag_depth) {
        chain.Add<ClampFragDepth>(kKeepsAll);
    }
    chain.Add<ast::transform::DisableUniformityAnalysis>(kKeepsAll);
    AddStepsToMergeReturn(chain, manager, /* expand_compound_assignments */ true,
                          /* padding */ kKeepsAll, /* hoisting */ nullptr,
                          /* hoisting_needs_block_layout */ true);
    AddRobustnessToPolyfill(chain, manager, options);
    AddZeroInitAndDirectAccess(chain, manager, options);
    AddEntryPointSteps(chain);
    AddBackSteps(chain, /* lower_for_loops */ true);
    ast::transform::DataMap outputs;
    return manager.Run(program, data, outputs);
}

SanitizedProgram SanitizeForBuilder(const Program& program,
                                    const Options& options,
                                    AnalysisCheck check) {
    ast::transform::DataMap data;
    BindingMap remapping;
    AddConfiguration(data, options, remapping);
    Census census = TakeCensus(program, options, remapping, data);
    BuilderSteps steps;
    steps.compound_assignments = census.found.Contains(Analysis::kCompoundAssignmentsBuilt);
    steps.hoisted_indices = census.hoisted_indices;

    // The steps the plan leaves to the chain, in the chain's order, each with what it keeps and
    // makes of the analyses; the plan reads them where it leaves a step out.
    ast::transform::Manager manager;
    Chain chain(manager, "SPIR-V step", census.found, check,
                [&](AnalysisSet valid, const Program& after, const ast::transform::DataMap&) {
                    return HoldingAnalyses(valid, after, options, data, steps);
                });
    const bool robust = !options.disable_robustness;
    // Robustness and BuiltinPolyfill edit one copy where the binding remapping and the
    // external-texture expansion between them have nothing to do.
    const bool shared_copy =
        robust && remapping.empty() && chain.Valid(Analysis::kNoExternalTextures);
    // The shared copy also makes PreservePadding's edits, in DirectVariableAccess's form of its
    // helper, where the steps before leave the input as it is.
    const bool padding_in_copy = shared_copy && chain.Valid(Analysis::kPaddingWaits);
    // The builder's hoisting relies on Robustness's clamps of runtime-sized array indices and on
    // laying out the buffers itself.
    BuilderSteps* hoisting =
        robust && !options.disable_runtime_sized_array_index_clamping ? &steps : nullptr;

    if (options.clamp_frag_depth && !padding_in_copy) {
        chain.Add<ClampFragDepth>(kKeepsAll);
    }
    chain.Add<ast::transform::DisableUniformityAnalysis>(kKeepsAll);
    if (padding_in_copy) {
        // Everything from PreservePadding to DirectVariableAccess in one step, which writes the
        // padding helper in the form that indexes no value.
        SharedCopyStep& shared = chain.Add<SharedCopyStep>(
            StepAnalyses{.keeps = kAllAnalyses - Analysis::kPaddingWaits}, /* padding */ true,
            steps, std::move(census.padded_elements), program.ID());
        AddStepsToMergeReturn(chain, shared.Steps(), !steps.compound_assignments,
                              /* padding */ kKeepsAll, hoisting,
                              /* hoisting_needs_block_layout */ true);
        AddRobustnessToPolyfill(chain, shared.Steps(), options);
        AddZeroInitAndDirectAccess(chain, shared.Steps(), options);
    } else {
        const StepAnalyses padding{.keeps = census.pads ? kAllAnalyses - Analysis::kBackStepsIdle
                                                        : kAllAnalyses};
        AddStepsToMergeReturn(chain, manager, !steps.compound_assignments, padding, hoisting,
                              /* hoisting_needs_block_layout */ true);
        if (shared_copy) {
            SharedCopyStep& shared =
                chain.Add<SharedCopyStep>(kKeepsAll, /* padding */ false, steps);
            AddRobustnessToPolyfill(chain, shared.Steps(), options);
        } else {
            AddRobustnessToPolyfill(chain, manager, options);
        }
        AddZeroInitAndDirectAccess(chain, manager, options);
    }
    // The builder lays out the buffers when nothing after the layout has work, and then takes
    // the entry points' interface as they are where it can.
    steps.entry_point_io =
        chain.Valid(Analysis::kBackStepsIdle) && chain.Valid(Analysis::kEntryPointIOBuilt);
    if (!steps.entry_point_io) {
        AddEntryPointSteps(chain);
    }
    steps.buffer_blocks = chain.Valid(Analysis::kBackStepsIdle);
    if (!steps.buffer_blocks) {
        AddBackSteps(chain, /* lower_for_loops */ false);
    }

    ast::transform::DataMap outputs;
    std::optional<Program> result = manager.Apply(program, data, outputs);
    if (result && result->IsValid() &&
        ((steps.buffer_blocks && !BackStepsIdle(*result)) ||
         (steps.entry_point_io && !Builder::SupportsEntryPointIO(*result)))) [[unlikely]] {
        KEST_ICE << "a step of the SPIR-V writer's chain changed what the plan left to the "
                    "builder";
    }
    return SanitizedProgram{result ? std::move(*result) : ast::transform::ResolvedCopy(program),
                            steps};
}

}  // namespace kest::spirv::writer
