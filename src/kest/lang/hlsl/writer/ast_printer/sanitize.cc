// Sanitize: the fixed order of the HLSL writer's transforms and their configuration.

#include "kest/lang/hlsl/writer/ast_printer/sanitize.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/type/external_texture.h"

#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/hlsl/writer/ast_printer/chain_analyses.h"
#include "kest/lang/hlsl/writer/ast_raise/buffer_accesses.h"
#include "kest/lang/hlsl/writer/ast_raise/calculate_array_length.h"
#include "kest/lang/hlsl/writer/ast_raise/decompose_memory_access.h"
#include "kest/lang/hlsl/writer/ast_raise/localize_struct_array_assignment.h"
#include "kest/lang/hlsl/writer/ast_raise/num_workgroups_from_uniform.h"
#include "kest/lang/hlsl/writer/ast_raise/remove_continue_in_switch.h"
#include "kest/lang/hlsl/writer/ast_raise/truncate_interstage_variables.h"
#include "kest/lang/hlsl/writer/options.h"
#include "kest/lang/hlsl/writer/spelled_types.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/add_empty_entry_point.h"
#include "kest/lang/wgsl/ast/transform/array_length_from_uniform.h"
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
#include "kest/lang/wgsl/ast/transform/promote_initializers_to_let.h"
#include "kest/lang/wgsl/ast/transform/promote_side_effects_to_decl.h"
#include "kest/lang/wgsl/ast/transform/remove_phonies.h"
#include "kest/lang/wgsl/ast/transform/renamer.h"
#include "kest/lang/wgsl/ast/transform/robustness.h"
#include "kest/lang/wgsl/ast/transform/simplify_pointers.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/ast/transform/unshadow.h"
#include "kest/lang/wgsl/ast/transform/vectorize_scalar_matrix_initializers.h"
#include "kest/lang/wgsl/ast/transform/zero_init_workgroup_memory.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

namespace {

using ast::transform::BuiltinPolyfill;

/// The builtins that HLSL lacks or defines differently from WGSL for some inputs.
BuiltinPolyfill::Builtins PolyfilledBuiltins(const Options& options) {
    BuiltinPolyfill::Builtins builtins;
    builtins.acosh = BuiltinPolyfill::Level::kFull;
    builtins.asinh = true;
    builtins.atanh = BuiltinPolyfill::Level::kFull;
    builtins.bgra8unorm = false;
    builtins.shift_modulo = true;
    builtins.clamp_integer = true;
    builtins.count_leading_zeros = true;
    builtins.count_trailing_zeros = true;
    builtins.float_to_int = true;
    builtins.extract_bits = BuiltinPolyfill::Level::kFull;
    builtins.first_leading_bit = true;
    builtins.first_trailing_bit = true;
    builtins.insert_bits = BuiltinPolyfill::Level::kFull;
    builtins.integer_div_mod = true;
    builtins.float_mod = true;
    builtins.reflect_vec2_f32 = options.polyfill_reflect_vec2_f32;
    builtins.saturate = false;
    builtins.sign_integer = false;
    builtins.texture_sample_base_clamp_to_edge = true;
    builtins.quantize_to_f16_vector = false;
    builtins.workgroup_uniform_load = true;
    return builtins;
}

/// Whether DirectVariableAccess and ZeroInitWorkgroupMemory leave `program` as it is, and what
/// Robustness and BuiltinPolyfill make of it: no pointer parameters are enabled and no variable
/// is in workgroup memory (the only memory whose loads BuiltinPolyfill rewrites into calls
/// with pointers).
bool DirectAccessAndZeroInitIdle(const Program& program) {
    if (!program.IsValid() || program.Sem().Module()->Extensions().Contains(
                                  wgsl::Extension::kBrisalinExperimentalFullPtrParameters)) {
        return false;
    }
    for (const ast::Variable* global : program.AST()->global_variables) {
        const sem::Variable* variable = program.Sem().Get(global);
        if (variable == nullptr || variable->AddressSpace() == core::AddressSpace::kWorkgroup) {
            return false;
        }
    }
    return true;
}

/// Robustness, MultiplanarExternalTexture, BindingRemapper and BuiltinPolyfill in one step, for
/// chains without remapped bindings: where the program has no external texture either, the two
/// between have nothing to do, and Robustness's clamps and BuiltinPolyfill's polyfills are made
/// in one copy when both can wait for it. Otherwise the four run in order.
///
/// With `entry_point_io`, the step also stands for DirectVariableAccess, ZeroInitWorkgroupMemory
/// and CanonicalizeEntryPointIO, which follow (EntryPointSteps); the plan found that the two
/// between have nothing to do. The entry points' new form is then made in the same copy where it
/// can: CanonicalizeEntryPointIO copies the entry points' parts first, in its own copy as here,
/// and Robustness's clamps and the polyfill's calls, registered before, are made as the copy
/// meets them, so the nodes come in the order of its copy of their program. The function of an
/// operator's polyfill is made before, in the place its own copy gives it, since the copy may
/// first meet the operator in an entry point. PromoteSideEffectsToDecl, just before, then joins
/// too (HoistingSteps) when all it does is hoist expressions of its functions' top statements:
/// its names are taken first, and its lets take the value the others' edits give.
class SharedCopyStep final : public Castable<SharedCopyStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(SharedCopyStep, "kest::ast::transform::Robustness");

    explicit SharedCopyStep(bool entry_point_io) : entry_point_io_(entry_point_io) {}

    /// With `entry_point_io`, PromoteSideEffectsToDecl, which comes before the others.
    ast::transform::Manager& HoistingSteps() { return hoisting_steps_; }
    /// The transforms from Robustness to BuiltinPolyfill that this step stands for.
    ast::transform::Manager& Steps() { return steps_; }
    /// With `entry_point_io`, those from DirectVariableAccess to CanonicalizeEntryPointIO.
    ast::transform::Manager& EntryPointSteps() { return entry_point_steps_; }

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        if (entry_point_io_) {
            if (std::optional<Program> shared = Share(program, inputs, /* entry_points */ true)) {
                return shared;
            }
        }
        // Otherwise the hoisting, the shared copy of Robustness and the polyfills (or their
        // steps) and the entry-point steps, in turn.
        ApplyResult hoisted = hoisting_steps_.Apply(program, inputs, outputs);
        if (hoisted && !hoisted->IsValid()) {
            return hoisted;
        }
        const Program& front = hoisted ? *hoisted : program;
        ApplyResult result = Share(front, inputs, /* entry_points */ false);
        if (!result) {
            result = steps_.Apply(front, inputs, outputs);
        }
        if (!result) {
            result = std::move(hoisted);
        }
        if (!entry_point_io_ || (result && !result->IsValid())) {
            return result;
        }
        ApplyResult after = entry_point_steps_.Apply(result ? *result : program, inputs, outputs);
        return after ? std::move(after) : std::move(result);
    }

  private:
    /// The shared copy, with the entry points' new form when `entry_points`, when it can be
    /// made.
    static std::optional<Program> Share(const Program& program,
                                        const ast::transform::DataMap& inputs,
                                        bool entry_points) {
        if (!program.IsValid() || program.Types().Find<core::type::ExternalTexture>() != nullptr ||
            (entry_points && !DirectAccessAndZeroInitIdle(program))) {
            return std::nullopt;
        }
        const bool may_polyfill = BuiltinPolyfill::MayChange(program, inputs);
        if (!may_polyfill && !entry_points) {
            return std::nullopt;
        }
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, /* auto_clone_symbols */ true);
        // The hoisting's names come first, as its own copy comes first.
        bool hoistable = true;
        std::unique_ptr<ast::transform::PromoteSideEffectsToDecl::CopyEdits> hoisting;
        if (entry_points) {
            hoisting = ast::transform::PromoteSideEffectsToDecl::EditCopy(program, ctx, hoistable);
        }
        if (!hoistable) {
            return std::nullopt;
        }
        Vector<const ast::Expression*, 8> early;
        std::unique_ptr<ast::transform::Robustness::CopyEdits> robustness =
            ast::transform::Robustness::EditCopy(program, inputs, ctx, early);
        if (robustness == nullptr ||
            (may_polyfill && BuiltinPolyfill::MayPolyfillCallIn(program, inputs, early))) {
            return std::nullopt;
        }
        bool shareable = true;
        std::unique_ptr<ast::transform::SharedEdits> polyfill;
        if (may_polyfill) {
            polyfill = BuiltinPolyfill::EditCopy(program, inputs, ctx, shareable,
                                                 /* operator_function_first */ entry_points);
        }
        // Without a polyfill to make, the copy is Robustness's own, whose nodes come in
        // another order; unless the entry points' copy follows, which puts them in its order.
        if (!shareable || (polyfill == nullptr && !entry_points)) {
            return std::nullopt;
        }
        if (hoisting != nullptr) {
            hoisting->Register();
        }
        if (entry_points &&
            !ast::transform::CanonicalizeEntryPointIO::EditCopy(program, inputs, ctx)) {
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

    const bool entry_point_io_;
    ast::transform::Manager hoisting_steps_;
    ast::transform::Manager steps_;
    ast::transform::Manager entry_point_steps_;
};

/// LocalizeStructArrayAssignment, which the census answers for when the steps before it left
/// the program as the census found it: with nothing to rewrite there, the transform's own walk
/// over the program is spared.
class LocalizeStep final : public Castable<LocalizeStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(LocalizeStep, "kest::hlsl::writer::LocalizeStructArrayAssignment");

    /// `censused`: the program the census was taken of, which outlives the chain's run;
    /// `rewrites`: what the census found there.
    LocalizeStep(const Program& censused, bool rewrites)
        : censused_(&censused), rewrites_(rewrites) {}

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        if (&program == censused_ && !rewrites_) {
            return std::nullopt;
        }
        return localize_.Apply(program, inputs, outputs);
    }

  private:
    const Program* const censused_;
    const bool rewrites_;
    LocalizeStructArrayAssignment localize_;
};

/// DecomposeMemoryAccess (with CalculateArrayLength), then the steps after it:
/// PromoteInitializersToLet and RemoveContinueInSwitch; or none of them, where the printer writes
/// the buffer accesses and array lengths of the program as the first makes them and the steps
/// after would find nothing to do after it (AddEmptyEntryPoint, which follows the step, too: it
/// declares its function ahead of those the first would have). The printer's names then come
/// after the ones the first takes, as they would after the transforms. The accesses are found
/// once for either.
class MemoryAccessStep final : public Castable<MemoryAccessStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(MemoryAccessStep, "kest::hlsl::writer::DecomposeMemoryAccess");

    /// `continue_in_switch`: the census found a continue that RemoveContinueInSwitch rewrites.
    explicit MemoryAccessStep(bool continue_in_switch) : continue_in_switch_(continue_in_switch) {}

    /// What the step leaves in the outputs when the printer writes the accesses.
    class Printed final : public Castable<Printed, ast::transform::Data> {
      public:
        KEST_CLASS_RECORD_NAMED(Printed, "kest::hlsl::writer::DecomposeMemoryAccess::Printed");
        explicit Printed(std::shared_ptr<const PrintedMemoryAccess> found)
            : memory_access(std::move(found)) {}
        std::shared_ptr<const PrintedMemoryAccess> memory_access;
    };

    /// The transforms after DecomposeMemoryAccess that the step stands for.
    ast::transform::Manager& Steps() { return steps_; }

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        if (!program.IsValid() || program.AST() == nullptr) {
            return steps_.Apply(program, inputs, outputs);
        }
        auto found = std::make_shared<PrintedMemoryAccess>(program);
        if (std::optional<Program> refused =
                DecomposeMemoryAccess::Refusal(program, *found->accesses)) {
            return refused;
        }
        if (found->printable && !continue_in_switch_ && AfterStepsIdle(program, *found)) {
            outputs.Add<Printed>(std::move(found));
            return std::nullopt;
        }
        ApplyResult rewritten = DecomposeMemoryAccess::Rewrite(program, *found->accesses);
        found.reset();
        if (rewritten && !rewritten->IsValid()) {
            return rewritten;
        }
        ApplyResult after = steps_.Apply(rewritten ? *rewritten : program, inputs, outputs);
        return after ? std::move(after) : std::move(rewritten);
    }

  private:
    /// Whether PromoteInitializersToLet and AddEmptyEntryPoint leave `program` as it is: nothing
    /// to promote, as the walk of `found` tells, and an entry point. (RemoveContinueInSwitch is
    /// the census's to answer.)
    static bool AfterStepsIdle(const Program& program, const PrintedMemoryAccess& found) {
        if (found.accesses->PromotesInitializer()) {
            return false;
        }
        for (const ast::Function* fn : program.AST()->functions) {
            if (fn->IsEntryPoint()) {
                return true;
            }
        }
        return false;
    }

    const bool continue_in_switch_;
    ast::transform::Manager steps_;
};

/// The planned chain, its steps' declarations and their check.
using ChainBuilder = ast::transform::PlannedChain<Analysis>;

/// The check of the planned chain's analyses after a step (see HoldingAnalyses).
AnalysisSet RecomputeAnalyses(AnalysisSet valid,
                              const Program& program,
                              const ast::transform::DataMap& outputs) {
    const MemoryAccessStep::Printed* printed = outputs.Get<MemoryAccessStep::Printed>();
    return HoldingAnalyses(valid, program,
                           printed != nullptr ? printed->memory_access.get() : nullptr);
}

/// A step that keeps every analysis and makes none.
constexpr StepAnalyses kKeepsAll{};

/// Robustness, MultiplanarExternalTexture, BindingRemapper and BuiltinPolyfill, added to `middle`
/// (the chain, or the shared copy's steps) with their records in `data`, each declaring
/// `between`.
void AddMiddleSteps(ChainBuilder& chain,
                    ast::transform::Manager& middle,
                    const Options& options,
                    ast::transform::DataMap& data,
                    StepAnalyses between) {
    if (!options.disable_robustness) {
        ast::transform::Robustness::Config config;
        for (const BindingPoint& point : options.robustness_ignored_bindings) {
            config.ignored_bindings.Add(point);
        }
        // Texture builtins are not clamped: Direct3D bounds texture accesses itself.
        config.action_textures = ast::transform::Robustness::BoundsAction::kLeave;
        data.Add<ast::transform::Robustness::Config>(config);
        chain.AddTo<ast::transform::Robustness>(middle, between);
    }

    {
        ast::transform::MultiplanarExternalTexture::ExpandedBindingsMap expanded;
        for (const auto& [point, planes] : options.external_texture_options.bindings_map) {
            expanded.Add(point, ast::transform::MultiplanarExternalTexture::ExpandedBindings{
                                    planes.plane_1, planes.params});
        }
        data.Add<ast::transform::MultiplanarExternalTexture::NewBindingPoints>(std::move(expanded));
        chain.AddTo<ast::transform::MultiplanarExternalTexture>(middle, between);
    }

    {
        ast::transform::BindingRemapper::BindingPoints points;
        for (const auto& [from, to] : options.remapped_binding_points) {
            points.Add(from, to);
        }
        ast::transform::BindingRemapper::AccessModes access;
        for (const auto& [point, mode] : options.remapped_access) {
            access.Add(point, mode);
        }
        data.Add<ast::transform::BindingRemapper::Remappings>(std::move(points), std::move(access),
                                                              /* allow_shared */ true);
        chain.AddTo<ast::transform::BindingRemapper>(middle, between);
    }

    data.Add<BuiltinPolyfill::Config>(PolyfilledBuiltins(options));
    chain.AddTo<BuiltinPolyfill>(middle, between);
}

/// Fills `manager` and `data` with the chain for `options`; with `planned`, steps that can share
/// a copy stand as one where the options let them, decided here once for the whole run. The
/// steps' declarations live in `chain_builder`, which the run of `manager` reads when `check`
/// asks for their check.
void BuildChain(const Program& program,
                const Options& options,
                bool planned,
                std::unique_ptr<ChainBuilder>& chain_builder,
                ast::transform::Manager& manager,
                ast::transform::DataMap& data,
                AnalysisCheck check = AnalysisCheck::kOff) {
    const bool shared_copy = planned && !options.disable_robustness &&
                             options.remapped_binding_points.empty() &&
                             options.remapped_access.empty();

    ast::transform::DataMap polyfill;
    polyfill.Add<BuiltinPolyfill::Config>(PolyfilledBuiltins(options));
    const Census census = planned ? TakeCensus(program, &polyfill) : Census{};
    chain_builder = std::make_unique<ChainBuilder>(
        manager, "HLSL step", planned ? AnalysesOf(census) : AnalysisSet{},
        planned ? check : AnalysisCheck::kOff, &RecomputeAnalyses);
    ChainBuilder& chain = *chain_builder;
    // Where the census finds a pointer that the steps between the two runs of SimplifyPointers
    // may make more of (see Census), those steps are not taken to keep the simplified pointers.
    const StepAnalyses between{.keeps = census.pointers_after_simplify
                                            ? kAllAnalyses - Analysis::kPointersSimplified
                                            : kAllAnalyses};

    if (ast::transform::Renamer::HasLongNames(program, kMaxSpelledNameBytes)) {
        data.Add<ast::transform::Renamer::Config>(ast::transform::Renamer::Config::LongNames(
            kMaxSpelledNameBytes, ast::transform::Renamer::WordList::kHlsl));
        chain.Add<ast::transform::Renamer>(kKeepsAll);
    }
    chain.Add<ast::transform::DisableUniformityAnalysis>(kKeepsAll);
    if (!planned || !chain.Valid(Analysis::kCompoundAssignmentsPrinted)) {
        // Writing `a.m[i] += v` out makes an assignment to localize, and a pointer `let` where
        // the target is saved.
        chain.Add<ast::transform::ExpandCompoundAssignment>(StepAnalyses{
            .keeps =
                kAllAnalyses - Analysis::kNoStructArrayAssignment - Analysis::kPointersSimplified,
            .makes = {Analysis::kCompoundAssignmentsPrinted}});
    }
    chain.Add<ast::transform::Unshadow>(kKeepsAll);
    // Folding `let p = &a.m; (*p)[i] = v` makes an assignment to localize; with nothing to
    // simplify, the step leaves the program as it is.
    chain.Add<ast::transform::SimplifyPointers>(
        StepAnalyses{.keeps = chain.Valid(Analysis::kPointersSimplified)
                                  ? kAllAnalyses
                                  : kAllAnalyses - Analysis::kNoStructArrayAssignment,
                     .makes = {Analysis::kPointersSimplified}});
    // Where it rewrites an assignment, the step makes a pointer `let`. No later step reads the
    // absence of an assignment to rewrite, so the analysis ends here rather than be declared of
    // every step after.
    const StepAnalyses localize{.keeps = chain.Valid(Analysis::kNoStructArrayAssignment)
                                             ? kAllAnalyses - Analysis::kNoStructArrayAssignment
                                             : kAllAnalyses - Analysis::kNoStructArrayAssignment -
                                                   Analysis::kPointersSimplified};
    if (planned) {
        chain.Add<LocalizeStep>(localize, program, census.struct_array_assignment);
    } else {
        chain.Add<LocalizeStructArrayAssignment>(localize);
    }
    // The entry points' new form, and the hoisting before, join the shared copy where the two
    // steps before the first have nothing to do.
    const bool entry_point_io_in_copy = shared_copy && DirectAccessAndZeroInitIdle(program);
    SharedCopyStep* shared = nullptr;
    if (entry_point_io_in_copy) {
        shared = &chain.Add<SharedCopyStep>(kKeepsAll, /* entry_point_io */ true);
    }
    // A copy of a program it leaves as it is would only cost the chain a resolve.
    data.Add<ast::transform::PromoteSideEffectsToDecl::Config>(/* skip_when_unchanged */ true);
    chain.AddTo<ast::transform::PromoteSideEffectsToDecl>(
        shared ? shared->HoistingSteps() : manager, between);
    if (shared_copy && shared == nullptr) {
        shared = &chain.Add<SharedCopyStep>(kKeepsAll, /* entry_point_io */ false);
    }
    ast::transform::Manager& middle = shared ? shared->Steps() : manager;

    AddMiddleSteps(chain, middle, options, data, between);

    ast::transform::Manager& entry_point_steps =
        entry_point_io_in_copy ? shared->EntryPointSteps() : manager;
    chain.AddTo<ast::transform::DirectVariableAccess>(entry_point_steps, between);

    if (!options.disable_workgroup_init) {
        chain.AddTo<ast::transform::ZeroInitWorkgroupMemory>(entry_point_steps, between);
    }
    chain.AddTo<ast::transform::CanonicalizeEntryPointIO>(entry_point_steps, between);

    if (options.truncate_interstage_variables) {
        TruncateInterstageVariables::Config config;
        config.used_interstage_locations = options.interstage_locations;
        data.Add<TruncateInterstageVariables::Config>(config);
        chain.Add<TruncateInterstageVariables>(
            StepAnalyses{.keeps = kAllAnalyses - Analysis::kPointersSimplified});
    }
    if (!planned || !chain.Valid(Analysis::kNoNumWorkgroups)) {
        chain.Add<NumWorkgroupsFromUniform>(between);
    }

    chain.Add<ast::transform::VectorizeScalarMatrixInitializers>(between);
    if (!planned || !chain.Valid(Analysis::kPointersSimplified)) {
        chain.Add<ast::transform::SimplifyPointers>(
            StepAnalyses{.makes = {Analysis::kPointersSimplified}});
    }
    chain.Add<ast::transform::RemovePhonies>(kKeepsAll);

    ast::transform::ArrayLengthFromUniform::Config array_length(
        options.array_length_from_uniform.ubo_binding);
    for (const auto& [point, index] : options.array_length_from_uniform.bindpoint_to_size_index) {
        array_length.size_index_by_binding.Add(point, index);
    }
    chain.Add<ast::transform::DemoteToHelper>(kKeepsAll);
    // Present with an empty map too: it then rewrites nothing, and still reports that no size
    // index is read.
    chain.Add<ast::transform::ArrayLengthFromUniform>(kKeepsAll);
    data.Add<ast::transform::ArrayLengthFromUniform::Config>(std::move(array_length));

    // Where the printer may write the buffer accesses itself, the step decides on the program
    // it is given.
    ast::transform::Manager* memory_access_steps = &manager;
    if (planned) {
        memory_access_steps =
            &chain
                 .Add<MemoryAccessStep>(StepAnalyses{.makes = {Analysis::kPrintedMemoryAccess}},
                                        !chain.Valid(Analysis::kNoContinueInSwitch))
                 .Steps();
    } else {
        chain.Add<DecomposeMemoryAccess>(kKeepsAll);
    }
    chain.AddTo<CalculateArrayLength>(*memory_access_steps, kKeepsAll);
    chain.AddTo<ast::transform::PromoteInitializersToLet>(*memory_access_steps, kKeepsAll);
    if (!planned || !chain.Valid(Analysis::kNoContinueInSwitch)) {
        chain.AddTo<RemoveContinueInSwitch>(*memory_access_steps,
                                            StepAnalyses{.makes = {Analysis::kNoContinueInSwitch}});
    }
    // Where the memory access step left the accesses to the printer, it found the program with
    // an entry point, and this step leaves it as it is.
    chain.Add<ast::transform::AddEmptyEntryPoint>(kKeepsAll);

    data.Add<ast::transform::CanonicalizeEntryPointIO::Config>(
        ast::transform::CanonicalizeEntryPointIO::ShaderStyle::kHlsl,
        /* fixed_sample_mask */ 0xFFFFFFFFu, /* emit_vertex_point_size */ false);
    data.Add<NumWorkgroupsFromUniform::Config>(options.root_constant_binding_point);
}

/// Runs the chain of BuildChain.
SanitizedResult RunChain(const Program& program,
                         const Options& options,
                         bool planned,
                         AnalysisCheck check) {
    ast::transform::Manager manager;
    ast::transform::DataMap data;
    std::unique_ptr<ChainBuilder> chain;
    BuildChain(program, options, planned, chain, manager, data, check);

    SanitizedResult result;
    ast::transform::DataMap outputs;
    result.program = manager.Run(program, data, outputs);
    if (auto* printed = outputs.Get<MemoryAccessStep::Printed>()) {
        result.printed_memory_access = printed->memory_access;
    }
    if (auto* lengths = outputs.Get<ast::transform::ArrayLengthFromUniform::Result>()) {
        for (uint32_t index : lengths->size_indices_used) {
            result.used_array_length_indices.insert(index);
        }
    }
    return result;
}

}  // namespace

SanitizedResult Sanitize(const Program& program, const Options& options) {
    return RunChain(program, options, /* planned */ false, AnalysisCheck::kOff);
}

SanitizedResult SanitizeWithPlan(const Program& program,
                                 const Options& options,
                                 AnalysisCheck check) {
    return RunChain(program, options, /* planned */ true, check);
}

std::vector<std::string> SanitizeSteps(const Program& program,
                                       const Options& options,
                                       bool planned) {
    ast::transform::Manager manager;
    ast::transform::DataMap data;
    std::unique_ptr<ChainBuilder> chain;
    BuildChain(program, options, planned, chain, manager, data);
    std::vector<std::string> names;
    for (std::string_view name : manager.Names()) {
        names.emplace_back(name);
    }
    return names;
}

}  // namespace kest::hlsl::writer
