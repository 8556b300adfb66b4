// ProgramToIR: the frame of the lowering, the module-scope declarations and the functions.

#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"

#include <optional>
#include <string>
#include <utility>

#include "kest/lang/core/ir/validator.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/reader/lower/lower.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir_impl.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"

namespace kest::wgsl::reader::program_to_ir {

namespace {

// Maps a builtin that an entry point may return. The default case gives nullopt for the rest, such
// as kVertexIndex, and SetReturnAttributes turns that into an internal error, so a new output
// builtin needs a case here first.
std::optional<ir::Function::ReturnBuiltin> ReturnBuiltinOf(core::BuiltinValue value) {
    switch (value) {
        case core::BuiltinValue::kPosition:
            return ir::Function::ReturnBuiltin::kPosition;
        case core::BuiltinValue::kFragDepth:
            return ir::Function::ReturnBuiltin::kFragDepth;
        case core::BuiltinValue::kSampleMask:
            return ir::Function::ReturnBuiltin::kSampleMask;
        default:
            return std::nullopt;
    }
}

// The counterpart for parameters. The two maps overlap without being equal: kPosition and
// kSampleMask stand in both, while kFragDepth is missing here and gives nullopt, which EmitParams
// reports as an internal error.
std::optional<ir::FunctionParam::Builtin> ParamBuiltinOf(core::BuiltinValue value) {
    using B = ir::FunctionParam::Builtin;
    switch (value) {
        case core::BuiltinValue::kVertexIndex:
            return B::kVertexIndex;
        case core::BuiltinValue::kInstanceIndex:
            return B::kInstanceIndex;
        case core::BuiltinValue::kPosition:
            return B::kPosition;
        case core::BuiltinValue::kFrontFacing:
            return B::kFrontFacing;
        case core::BuiltinValue::kLocalInvocationId:
            return B::kLocalInvocationId;
        case core::BuiltinValue::kLocalInvocationIndex:
            return B::kLocalInvocationIndex;
        case core::BuiltinValue::kGlobalInvocationId:
            return B::kGlobalInvocationId;
        case core::BuiltinValue::kWorkgroupId:
            return B::kWorkgroupId;
        case core::BuiltinValue::kNumWorkgroups:
            return B::kNumWorkgroups;
        case core::BuiltinValue::kSampleIndex:
            return B::kSampleIndex;
        case core::BuiltinValue::kSampleMask:
            return B::kSampleMask;
        case core::BuiltinValue::kSubgroupInvocationId:
            return B::kSubgroupInvocationId;
        case core::BuiltinValue::kSubgroupSize:
            return B::kSubgroupSize;
        default:
            return std::nullopt;
    }
}

}  // namespace

// --- The converter -------------------------------------------------------------------------------

Impl::Impl(const Program& program, bool core_calls)
    : program_(program), sem_(program.Sem()), builder_(mod_), core_calls_(core_calls) {
    // CloneTypeOnce and CloneConstantOnce copy through this context: names are read from the
    // program's symbols, and the copies land in the tables of mod_. The pointers lead into mod_,
    // so nothing may be cloned once Build has moved it out.
    clone_ctx_.type_ctx.src.st = &program.Symbols();
    clone_ctx_.type_ctx.dst.st = &mod_.symbol_table;
    clone_ctx_.type_ctx.dst.types = &mod_.Types();
    clone_ctx_.dst.constants = &mod_.constant_manager;
}

// Lowers the module-scope declarations one by one and gives the module away at the end, so it can
// run once per Impl. Dependency order matters: EmitFunction binds each function's name as it meets
// it, and a later call finds its callee only through that binding.
Result<ir::Module> Impl::Build() {
    const sem::Module* sem_module = sem_.Module();
    if (sem_module == nullptr) {
        AddError(Source{}, "program has no semantic module");
        return Failure{diagnostics_};
    }
    const VectorRef<const ast::Node*> decls = sem_module->DependencyOrderedDeclarations();
    // The prefetches below work as a pipeline. Declaration 7 has its node asked for at i = 4, its
    // semantic entry at i = 5 and its semantic node at i = 6, before its own turn at i = 7. The
    // bounds add to i instead of subtracting from the length, which would wrap around for a list
    // shorter than three.
    for (size_t i = 0; i < decls.Length(); i++) {
        const ast::Node* decl = decls[i];
        // A function's node lies after its body, far from where the walk of the one before
        // ends: the nodes of the declarations ahead are asked for, and the semantic entries
        // and nodes of those already asked for.
        if (i + 3 < decls.Length()) {
            __builtin_prefetch(decls[i + 3]);
        }
        if (i + 2 < decls.Length()) {
            __builtin_prefetch(reinterpret_cast<const void*>(sem_.EntryAddress(decls[i + 2])));
        }
        if (i + 1 < decls.Length()) {
            __builtin_prefetch(sem_.Get<CastableBase>(decls[i + 1]));
        }
        // None of these makes an instruction by itself. A struct or an alias reaches the module
        // through the types that CloneType copies for the declarations using it.
        if (decl->IsAnyOf<ast::Struct, ast::Alias, ast::Enable, ast::DiagnosticDirective,
                          ast::ConstAssert>()) {
            continue;
        }
        if (auto* var = decl->As<ast::Variable>()) {
            // Instructions are appended to current_block_, so a module-scope variable needs the
            // root block there while it is lowered. The block from before is put back afterwards.
            ir::Block* saved = current_block_;
            current_block_ = mod_.root_block;
            EmitVariable(var);
            current_block_ = saved;
        } else if (auto* func = decl->As<ast::Function>()) {
            EmitFunction(func);
        } else {
            AddError(decl->source, std::string("unknown type: ") + decl->ClassRecord().name);
        }
        // The declarations after one that failed may use what it was to make (an override
        // stands in the expressions, sizes and workgroup sizes after it): lowering them would
        // only report the missing value again, or meet it where no input reaches.
        if (diagnostics_.ContainsErrors()) {
            break;
        }
    }
    // The loop stops only for errors in diagnostics_, so it carries on after an internal error,
    // which sets just this flag. Without the error added here, such a run would pass the check
    // below and return an incomplete module.
    if (internal_error_) {
        AddError(Source{}, "cannot lower the program to IR: an internal error was reported");
    }
    if (diagnostics_.ContainsErrors()) {
        return Failure{diagnostics_};
    }
    // mod_ is a member, so it would be copied or rejected without the explicit move. Afterwards
    // only plain state of the Impl, such as wgsl_calls_, is still of use.
    return std::move(mod_);
}

// --- Copies of types and constants ---------------------------------------------------------------

const core::type::Type* Impl::CloneTypeOnce(const core::type::Type* type) {
    // A null type is passed through as null, so callers can hand over the type of a missing
    // semantic node and test the result once.
    if (type == nullptr) {
        return nullptr;
    }
    const core::type::Type* copy = nullptr;
    // The test is on the pointer to the stored entry, not on the copy inside it. A type whose
    // clone came out null is therefore found again and not cloned a second time.
    if (auto found = type_copies_.Find(type); const core::type::Type* const* known = found.Get()) {
        copy = *known;
    } else {
        copy = type->Clone(clone_ctx_.type_ctx);
        type_copies_.Add(type, copy);
    }
    // The memo receives only copies that exist; a null one stays in type_copies_ alone.
    if (copy != nullptr) {
        type_memo_.Set(type, nullptr, copy);
    }
    return copy;
}

// Gives one ir::Constant for each source value, however often the program uses it. Null comes back
// for a null value or a failed clone, and callers such as EmitCall report that with the source at
// hand.
ir::Constant* Impl::CloneConstantOnce(const core::constant::Value* value) {
    if (value == nullptr) {
        return nullptr;
    }
    ir::Constant* constant = nullptr;
    if (auto found = constant_copies_.Find(value); ir::Constant* const* copy = found.Get()) {
        constant = *copy;
    } else {
        const core::constant::Value* cloned = value->Clone(clone_ctx_);
        constant = cloned != nullptr ? builder_.Constant(cloned) : nullptr;
        // Unlike for types, a failure is not recorded, so the next use of the value tries the
        // clone again.
        if (constant != nullptr) {
            constant_copies_.Add(value, constant);
        }
    }
    if (constant != nullptr) {
        constant_memo_.Set(value, nullptr, constant);
    }
    return constant;
}

// --- Functions -----------------------------------------------------------------------------------

ir::Interpolation Impl::InterpolationOf(const ast::InterpolateAttribute* attr) {
    // Starts from the default interpolation and overwrites only what the attribute states. With
    // one argument, as in `@interpolate(flat)`, the sampling keeps its default.
    ir::Interpolation interpolation;
    if (auto* type = sem_.Get<sem::BuiltinEnumExpression<core::InterpolationType>>(attr->type)) {
        interpolation.type = type->Value();
    }
    if (attr->sampling != nullptr) {
        if (auto* sampling =
                sem_.Get<sem::BuiltinEnumExpression<core::InterpolationSampling>>(attr->sampling)) {
            interpolation.sampling = sampling->Value();
        }
    }
    return interpolation;
}

// Reads the value the resolver found for the attribute. On nullopt the failure has already been
// reported, so callers just skip the attribute and go on.
std::optional<core::BuiltinValue> Impl::BuiltinOf(const ast::BuiltinAttribute* attr) {
    if (auto* value = sem_.Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(attr->builtin)) {
        return value->Value();
    }
    // The resolver gives every builtin attribute its value.
    KEST_ICE << "Builtin attribute sem invalid";
    Failed();
    return std::nullopt;
}

// Creates and binds the function first, then sets its stage, result attributes and parameters, and
// lowers the body last. The body needs all of it: current_function_, the parameter bindings and
// the function's own block.
void Impl::EmitFunction(const ast::Function* ast_func) {
    // The stack must be empty here and again after the body, so that no control entry of one
    // function is carried into another. A leftover marks the whole build as failed, but the
    // lowering goes on.
    if (!control_stack_.IsEmpty()) {
        KEST_ASSERT(control_stack_.IsEmpty());
        Failed();
    }
    const sem::Function* sem_func = sem_.Get(ast_func);
    if (sem_func == nullptr) {
        AddError(ast_func->source, "function without semantic information");
        return;
    }
    const core::type::Type* return_type = CloneType(sem_func->ReturnType());
    // Made as the builder's Function makes it, named through the module-symbol memo instead
    // of by a fresh lookup of the name's text.
    ir::Function* func = mod_.value_arena.Create<ir::Function>(
        return_type, ir::Function::PipelineStage::kUndefined, std::nullopt);
    func->SetBlock(builder_.Block());
    // The name read once: a copied program may keep a declaration's name node far from it,
    // behind a call.
    const Symbol func_name = ast_func->name->symbol;
    SetName(func, func_name);
    mod_.functions.Push(func);
    current_function_ = func;
    // Bound before the scopes below are pushed, so the name outlives their pops and EmitCall can
    // find it from later functions.
    scopes_.Bind(func_name, func);

    // At this point no scope has been pushed and current_block_ is untouched, so current_function_
    // is all there is to undo. A new step that changes other state belongs after this check, or
    // must be undone here too.
    if (!SetPipelineStage(ast_func, sem_func, func)) {
        current_function_ = nullptr;
        return;
    }
    // The stage decides whether this is an entry point, so the test has to follow
    // SetPipelineStage.
    if (func->IsEntryPoint()) {
        SetReturnAttributes(ast_func, sem_func, func);
    }

    // The parameters get this scope and the body a second one inside it. Both are popped before
    // the function ends, which leaves only module-scope names for the next declaration.
    scopes_.Push();
    EmitParams(ast_func, func);

    ir::Block* saved = current_block_;
    current_block_ = func->Block();
    scopes_.Push();
    if (ast_func->body != nullptr) {
        EmitStatements(ast_func->body->statements);
    }
    scopes_.Pop();

    // The body may end without a terminator. If its behaviors contain kNext, control can fall off
    // the end and a return is added. If not, as for a body ending in `if c { return 1; } else {
    // return 2; }`, the block after the `if` is never reached and is closed with an unreachable. A
    // body without a semantic node counts as falling through.
    if (current_block_ != nullptr && !IsTerminated(current_block_)) {
        const sem::Statement* body = sem_.Get(ast_func->body);
        if (body == nullptr || body->Behaviors().Contains(sem::Behavior::kNext)) {
            AppendTerminator(builder_.Return(func));
        } else {
            AppendTerminator(builder_.Unreachable());
        }
    }
    if (!control_stack_.IsEmpty()) {
        KEST_ASSERT(control_stack_.IsEmpty());
        Failed();
    }
    current_function_ = nullptr;
    current_block_ = saved;
    scopes_.Pop();
}

// Returns false only after a failure has been reported. A function without a stage attribute
// returns true and keeps the kUndefined it was created with.
bool Impl::SetPipelineStage(const ast::Function* ast_func,
                            const sem::Function* sem_func,
                            ir::Function* func) {
    switch (ast_func->PipelineStage()) {
        case ast::PipelineStage::kCompute: {
            func->SetStage(ir::Function::PipelineStage::kCompute);
            const sem::WorkgroupSize& size = sem_func->WorkgroupSize();
            if (!size[0].has_value()) {
                // A size that depends on an override has no value until it is substituted.
                AddError(ast_func->source,
                         "the workgroup size of a compute entry point has no value");
                return false;
            }
            // The first size was checked above; the others default to 1, so `@workgroup_size(8)`
            // gives 8, 1, 1.
            func->SetWorkgroupSize(*size[0], size[1].value_or(1), size[2].value_or(1));
            break;
        }
        case ast::PipelineStage::kFragment:
            func->SetStage(ir::Function::PipelineStage::kFragment);
            break;
        case ast::PipelineStage::kVertex:
            func->SetStage(ir::Function::PipelineStage::kVertex);
            break;
        case ast::PipelineStage::kNone:
            break;
        default:
            KEST_ICE << "Invalid pipeline stage";
            Failed();
            return false;
    }
    return true;
}

void Impl::SetReturnAttributes(const ast::Function* ast_func,
                               const sem::Function* sem_func,
                               ir::Function* func) {
    // Held back until the loop is over, since the attributes may come in any order and the
    // interpolation is handed over together with the location.
    std::optional<ir::Interpolation> interpolation;
    for (const ast::Attribute* attr : ast_func->return_type_attributes) {
        if (auto* interp = attr->As<ast::InterpolateAttribute>()) {
            interpolation = InterpolationOf(interp);
        } else if (attr->Is<ast::InvariantAttribute>()) {
            func->SetReturnInvariant(true);
        } else if (auto* builtin_attr = attr->As<ast::BuiltinAttribute>()) {
            if (auto builtin = BuiltinOf(builtin_attr)) {
                if (auto mapped = ReturnBuiltinOf(*builtin)) {
                    func->SetReturnBuiltin(*mapped);
                } else {
                    // Only "__point_size", which WGSL text cannot name: a program made
                    // inside the system that kept it for another writer.
                    KEST_ICE << "Unknown builtin value in return attributes "
                             << core::ToString(*builtin);
                    Failed();
                }
            }
        }
    }
    // The location is taken from the semantic function, which holds its evaluated number. Without
    // one, the interpolation collected above is not used.
    if (sem_func->ReturnLocation().has_value()) {
        func->SetReturnLocation(*sem_func->ReturnLocation(), interpolation);
    }
}

// Makes the parameters in declaration order, the order in which EmitCall lists a call's arguments.
// It must run inside the scope EmitFunction pushed for them.
void Impl::EmitParams(const ast::Function* ast_func, ir::Function* func) {
    Vector<ir::FunctionParam*, 8> params;
    for (const ast::Parameter* ast_param : ast_func->params) {
        const sem::Parameter* sem_param = sem_.Get(ast_param);
        if (sem_param == nullptr) {
            AddError(ast_param->source, "parameter without semantic information");
            // Dropping the parameter leaves the list one short, which is harmless only because the
            // error just added makes Build return a failure instead of the module.
            continue;
        }
        ir::FunctionParam* param = builder_.FunctionParam(CloneType(sem_param->Type()));
        const Symbol param_name = ast_param->name->symbol;
        SetName(param, param_name);
        // Declared inside the loop, so one parameter's interpolation cannot carry over to the
        // next.
        std::optional<ir::Interpolation> interpolation;
        for (const ast::Attribute* attr : ast_param->attributes) {
            if (auto* interp = attr->As<ast::InterpolateAttribute>()) {
                interpolation = InterpolationOf(interp);
            } else if (attr->Is<ast::InvariantAttribute>()) {
                param->SetInvariant(true);
            } else if (auto* builtin_attr = attr->As<ast::BuiltinAttribute>()) {
                if (auto builtin = BuiltinOf(builtin_attr)) {
                    if (auto mapped = ParamBuiltinOf(*builtin)) {
                        param->SetBuiltin(*mapped);
                    } else {
                        // As for results.
                        KEST_ICE << "Unknown builtin value in parameter attributes "
                                 << core::ToString(*builtin);
                        Failed();
                    }
                }
            }
        }
        if (sem_param->Location().has_value()) {
            param->SetLocation(*sem_param->Location(), interpolation);
        }
        if (sem_param->BindingPoint().has_value()) {
            param->SetBindingPoint(sem_param->BindingPoint()->group,
                                   sem_param->BindingPoint()->binding);
        }
        // From here on, an identifier in the body that names the parameter resolves to this value
        // through scopes_.
        scopes_.Bind(param_name, param);
        params.Push(param);
    }
    func->SetParams(params);
}

}  // namespace kest::wgsl::reader::program_to_ir

namespace kest::wgsl::reader {

namespace {

// --- Entries -------------------------------------------------------------------------------------

/// The walk of ProgramToIR over a valid program; with `core_calls`, making core calls where
/// Lower maps one to one. `wgsl_calls` receives the number of WGSL-dialect calls made.
Result<core::ir::Module> ConvertValid(const Program& program, bool core_calls, size_t& wgsl_calls) {
    program_to_ir::Impl impl(program, core_calls);
    // One result, returned by name, so that the module is moved once, into it.
    Result<core::ir::Module> result = impl.Build();
    // The count lives in the Impl, not in the module, so it can still be read after Build has
    // moved the module out. It is set on failure too.
    wgsl_calls = impl.wgsl_calls_;
    if (result != Success) {
        // The list is copied out before result is overwritten below, because the reason belongs to
        // the failure being replaced. The note goes last, after the errors it illustrates.
        diag::List list = result.Failure().reason;
        diag::Diagnostic note;
        note.severity = diag::Severity::Note;
        note.system = diag::System::IR;
        note.message = "AST:\n" + Program::printer(program);
        list.Add(std::move(note));
        result = Failure{std::move(list)};
    }
    return result;
}

/// As ConvertValid, for any program: an invalid one gives its own diagnostics.
Result<core::ir::Module> Convert(const Program& program, bool core_calls, size_t& wgsl_calls) {
    // Checked before an Impl exists, since the walk relies on the semantic nodes of a resolved
    // program. The program's text is not added to these diagnostics.
    if (!program.IsValid()) {
        return Failure{program.Diagnostics()};
    }
    return ConvertValid(program, core_calls, wgsl_calls);
}

}  // namespace

Result<core::ir::Module> ProgramToIR(const Program& program) {
    // Convert needs somewhere to put the count, but here WGSL calls are an expected part of the
    // module, so it is ignored.
    size_t wgsl_calls = 0;
    return Convert(program, /* core_calls */ false, wgsl_calls);
}

Result<core::ir::Module> ProgramToCoreIR(const Program& program) {
    size_t wgsl_calls = 0;
    Result<core::ir::Module> ir = Convert(program, /* core_calls */ true, wgsl_calls);
    // The count picks the second step. One workgroupUniformLoad call makes it 1 and Lower runs;
    // with a count of 0 there is nothing to rewrite, and only the validation is done.
    if (ir == Success) {
        // Lower would validate first and then find nothing to rewrite.
        Result<SuccessType> lowered =
            wgsl_calls != 0 ? Lower(ir.Get())
                            : core::ir::ValidateAndDump(ir.Get(), "lowering from WGSL");
        // Lower works on the module in place, so after a failure the module is replaced by the
        // reason and the caller never receives a partly rewritten one.
        if (lowered != Success) {
            ir = Failure{lowered.Failure().reason};
        }
    }
    return ir;
}

}  // namespace kest::wgsl::reader
