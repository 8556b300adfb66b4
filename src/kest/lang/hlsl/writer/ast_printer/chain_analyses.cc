// Analysis: the planned chain's census of the program, and the check of the analyses.

#include "kest/lang/hlsl/writer/ast_printer/chain_analyses.h"

#include <array>
#include <cstddef>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/hlsl/writer/ast_raise/localize_struct_array_assignment.h"
#include "kest/lang/hlsl/writer/ast_raise/remove_continue_in_switch.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/transform/builtin_polyfill.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/simplify_pointers.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/vector.h"

namespace kest::hlsl::writer {

// --- Analyses ------------------------------------------------------------------------------------

namespace {

// Walks a program to learn which steps of the chain would find nothing to do, and later checks
// that such facts still hold. One census walk gathers flags, which become the set of analyses true
// before the first step. After a step, the analyses claimed valid are recomputed over the new
// program: most through a fresh census, the pointers by running their transform, and the printer's
// buffer accesses by searching again. Whatever fails is reported by name from this table, whose
// entries must stay in the order of the enumerators of Analysis.
constexpr std::array<const char*, static_cast<size_t>(Analysis::kCount)> kAnalysisNames = {
    "the compound assignments the printer writes out",
    "the absence of a continue in a switch",
    "the absence of num_workgroups",
    "the absence of a struct-array assignment",
    "the simplified pointers",
    "the buffer accesses left to the printer",
};

}  // namespace

// The value indexes the table directly, so kCount, which is one past the last entry, must not be
// passed.
const char* AnalysisName(Analysis analysis) {
    return kAnalysisNames[static_cast<size_t>(analysis)];
}

// --- Census --------------------------------------------------------------------------------------

namespace {

/// Whether the value of `compound` (none for an increment or decrement) reads a storage or
/// uniform buffer, or may come to: ArrayLengthFromUniform makes an arrayLength a read of its
/// uniform. Where DecomposeMemoryAccess runs after all, such a read becomes a call, and a value
/// with a call is not one the printer expands the assignment with.
bool MayReadBuffer(const sem::Info& sem, const ast::CompoundAssignmentStatement* compound) {
    if (compound == nullptr) {
        return false;
    }
    bool reads = false;
    // Visits the nested operands too, so a buffer read deep inside the value, as in a += 2 * (b +
    // buf[0]), is found.
    ast::TraverseExpressions(compound->rhs, [&](const ast::Expression* expr) {
        auto* value = sem.Get<sem::ValueExpression>(expr);
        // Unwrapping comes first so that a variable or call is recognized beneath whatever wraps
        // its semantic node; an expression without a value stays null and matches neither branch.
        value = value != nullptr ? value->Unwrap() : nullptr;
        if (auto* user = As<sem::VariableUser>(value)) {
            const core::AddressSpace space = user->Variable()->AddressSpace();
            reads = space == core::AddressSpace::kStorage || space == core::AddressSpace::kUniform;
        } else if (auto* call = As<sem::Call>(value)) {
            // The target is null here for a call of anything but a builtin function. Such a call
            // does not count itself, but its arguments are still visited.
            auto* builtin = call->Target()->As<sem::BuiltinFn>();
            reads = builtin != nullptr && builtin->Fn() == wgsl::BuiltinFn::kArrayLength;
        }
        // Stopping at the first hit is also what keeps the answer: both branches above assign
        // reads afresh, so going on could overwrite a true with a false.
        return reads ? ast::TraverseAction::kStop : ast::TraverseAction::kDescend;
    });
    return reads;
}

/// Whether, with the polyfill's inputs `polyfill`, BuiltinPolyfill may put a call of its helper
/// in the value of `compound` (none for an increment or decrement), for a call or an operator.
bool MayPolyfillValue(const Program& program,
                      const ast::transform::DataMap* polyfill,
                      const ast::CompoundAssignmentStatement* compound) {
    // Without the polyfill's inputs the answer is no, which is how HoldingAnalyses takes its
    // census: it passes none.
    if (polyfill == nullptr || compound == nullptr) {
        return false;
    }
    return ast::transform::BuiltinPolyfill::MayCallHelperIn(
        program, *polyfill, Vector<const ast::Expression*, 1>{compound->rhs});
}

}  // namespace

Census TakeCensus(const Program& program, const ast::transform::DataMap* polyfill) {
    Census census;
    // Semantic lookups are not attempted on an invalid program. Every flag is set to the value
    // that keeps its step, which for printer_expands_compound_assignments is false, the opposite
    // of its default.
    if (!program.IsValid()) {
        census.printer_expands_compound_assignments = false;
        census.continue_in_switch = true;
        census.num_workgroups = true;
        census.struct_array_assignment = true;
        census.pointers_to_simplify = true;
        census.pointers_after_simplify = true;
        return census;
    }
    // These two conditions concern the whole program and are settled before the loops. From here
    // on the flag is only ever raised, never cleared.
    census.pointers_after_simplify =
        program.Types().Find<core::type::ExternalTexture>() != nullptr ||
        program.Sem().Module()->Extensions().Contains(
            wgsl::Extension::kBrisalinExperimentalFullPtrParameters);
    for (const ast::Variable* global : program.AST()->global_variables) {
        const sem::Variable* variable = program.Sem().Get(global);
        // A variable without semantic information counts as a workgroup variable, so a gap in what
        // is known keeps the second run of SimplifyPointers rather than dropping it.
        if (variable == nullptr || variable->AddressSpace() == core::AddressSpace::kWorkgroup) {
            census.pointers_after_simplify = true;
        }
    }
    for (const ast::Function* fn : program.AST()->functions) {
        for (const ast::Parameter* param : fn->params) {
            const sem::Variable* variable = program.Sem().Get(param);
            if (variable == nullptr || variable->Type()->Is<core::type::Pointer>()) {
                census.pointers_after_simplify = true;
            }
        }
    }
    // One walk over all nodes serves the remaining flags. The pointer test is made of every node,
    // while the branches below exclude each other, as a node is of one kind.
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        census.pointers_to_simplify = census.pointers_to_simplify ||
                                      ast::transform::SimplifyPointers::Simplifies(program, node);
        if (auto* assign = node->As<ast::AssignmentStatement>()) {
            census.struct_array_assignment =
                census.struct_array_assignment ||
                LocalizeStructArrayAssignment::Rewrites(program, assign);
        } else if (node->Is<ast::CompoundAssignmentStatement>() ||
                   node->Is<ast::IncrementDecrementStatement>()) {
            // One assignment that the printer cannot write out settles the flag for the whole
            // program, and the checks are skipped from then on. For an increment or decrement the
            // cast to CompoundAssignmentStatement yields null, which both helpers take as having
            // no value to examine.
            if (census.printer_expands_compound_assignments &&
                (!ASTPrinter::ExpandsCompoundAssignment(program.Sem(),
                                                        static_cast<const ast::Statement*>(node)) ||
                 MayReadBuffer(program.Sem(), node->As<ast::CompoundAssignmentStatement>()) ||
                 MayPolyfillValue(program, polyfill,
                                  node->As<ast::CompoundAssignmentStatement>()))) {
                census.printer_expands_compound_assignments = false;
            }
        } else if (auto* cont = node->As<ast::ContinueStatement>()) {
            census.continue_in_switch =
                census.continue_in_switch || RemoveContinueInSwitch::InSwitch(program.Sem(), cont);
        } else if (auto* builtin = node->As<ast::BuiltinAttribute>()) {
            auto* value =
                program.Sem().Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(builtin->builtin);
            // An attribute the resolver left without a value keeps the step, to be safe.
            if (value == nullptr || value->Value() == core::BuiltinValue::kNumWorkgroups) {
                census.num_workgroups = true;
            }
        }
    }
    return census;
}

// Turns flags into facts, most of them inverted: a flag that says there is work becomes an
// analysis that says there is none. No entry is made for kPrintedMemoryAccess, which only the
// memory access step can establish, nor for pointers_after_simplify, which matches no analysis.
AnalysisSet AnalysesOf(const Census& census) {
    AnalysisSet found;
    found.Set(Analysis::kCompoundAssignmentsPrinted, census.printer_expands_compound_assignments);
    found.Set(Analysis::kNoContinueInSwitch, !census.continue_in_switch);
    found.Set(Analysis::kNoNumWorkgroups, !census.num_workgroups);
    found.Set(Analysis::kNoStructArrayAssignment, !census.struct_array_assignment);
    found.Set(Analysis::kPointersSimplified, !census.pointers_to_simplify);
    return found;
}

// --- Check ---------------------------------------------------------------------------------------

namespace {

/// Whether SimplifyPointers leaves `program` as it is.
bool PointersSimplified(const Program& program) {
    ast::transform::DataMap inputs;
    ast::transform::DataMap outputs;
    // The transform returns a program only when it changed something, so an empty result means
    // that there was nothing to simplify. Running it tests the claim against the transform itself
    // instead of the census's prediction.
    return !ast::transform::SimplifyPointers().Apply(program, inputs, outputs).has_value();
}

/// Whether `printed`, found in the module of some program, is what a search of `program` finds.
bool FoundIn(const PrintedMemoryAccess& printed, const Program& program) {
    // The comparison is by identity of the module: a result found in another module does not
    // describe this one, even if the two read alike, and is rejected without a search.
    if (printed.module != program.AST()) {
        return false;
    }
    // Repeats the search from scratch and compares all three results, so an access that was added,
    // lost or reordered counts as a difference.
    const PrintedMemoryAccess again(program);
    return again.printable == printed.printable && again.needs == printed.needs &&
           again.order == printed.order;
}

}  // namespace

AnalysisSet HoldingAnalyses(AnalysisSet valid,
                            const Program& program,
                            const PrintedMemoryAccess* printed) {
    const Census census = TakeCensus(program);
    // Starting from valid leaves an analysis in place unless something below refutes it. In
    // particular, kPrintedMemoryAccess stays when printed is null, as there is nothing to compare.
    AnalysisSet holding = valid;
    holding.Set(Analysis::kCompoundAssignmentsPrinted, census.printer_expands_compound_assignments);
    holding.Set(Analysis::kNoContinueInSwitch, !census.continue_in_switch);
    holding.Set(Analysis::kNoNumWorkgroups, !census.num_workgroups);
    holding.Set(Analysis::kNoStructArrayAssignment, !census.struct_array_assignment);
    // This check and the next do their costly work, a run of the transform and a new search, only
    // for an analysis that is claimed.
    if (valid.Contains(Analysis::kPointersSimplified) && !PointersSimplified(program)) {
        holding.Remove(Analysis::kPointersSimplified);
    }
    if (valid.Contains(Analysis::kPrintedMemoryAccess) && printed != nullptr &&
        !FoundIn(*printed, program)) {
        holding.Remove(Analysis::kPrintedMemoryAccess);
    }
    // The census may find a fact that was not claimed, and Set above then adds it. The
    // intersection drops it, so the result is a subset of valid: with only kNoNumWorkgroups
    // claimed, a program without a continue does not gain kNoContinueInSwitch.
    return holding & valid;
}

std::string CheckAnalyses(AnalysisSet valid,
                          const Program& program,
                          const PrintedMemoryAccess* printed) {
    // Computed once, outside the callback, so that the walk over the program is not repeated for
    // each analysis asked about.
    const AnalysisSet holding = HoldingAnalyses(valid, program, printed);
    return AnalysesThatFail(valid, [&](Analysis analysis) { return holding.Contains(analysis); });
}

}  // namespace kest::hlsl::writer
