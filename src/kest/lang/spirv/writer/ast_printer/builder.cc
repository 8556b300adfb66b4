// Builder: the build and its frame, module-scope variables, functions and the GLSL.std.450 import.

#include "kest/lang/spirv/writer/ast_printer/builder.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/spirv/glsl_std450.h"
#include "kest/lang/spirv/writer/ast_printer/builder_internal.h"
#include "kest/lang/spirv/writer/core_enum_mapping.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/helpers/check_supported_extensions.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"

namespace kest::spirv::writer {
namespace {

using core::type::Type;

// The elements of each type and constant are counted once, held past the zero values' limit, for
// the three budgets: each is made of the same floor and factor.
static_assert(core::kMaxConstantCopyElements == core::kMaxZeroValueElements &&
              core::kConstantCopyElementsPerNode == core::kZeroValueElementsPerNode);
// Both asserts must hold because the constructor gives zero_value_elements_of_ the limit of
// zero_value_elements_ alone. With a larger limit, another budget could be charged from a count
// that stopped growing just past the smaller one.
static_assert(core::kMaxStoredValueElements == core::kMaxZeroValueElements &&
              core::kStoredValueElementsPerNode == core::kZeroValueElementsPerNode);

}  // namespace

Builder::Backedge::Backedge(uint32_t op, OperandList ops) : opcode(op), operands(std::move(ops)) {}
Builder::Backedge::Backedge(const Backedge&) = default;
Builder::Backedge& Builder::Backedge::operator=(const Backedge&) = default;
Builder::Backedge::~Backedge() = default;

Builder::ContinuingTargets::ContinuingTargets(uint32_t header, uint32_t break_target)
    : loop_header_id(header), break_target_id(break_target) {
    // Ids count from 1 and 0 stands for failure throughout the builder, so a 0 here means the
    // caller has no label for that block.
    KEST_ASSERT(loop_header_id != 0u);
    KEST_ASSERT(break_target_id != 0u);
}

// Members are initialised in the order the class declares them, not the order written here.
// zero_value_elements_ therefore has to stay declared above zero_value_elements_of_, whose
// initialiser reads its limit.
Builder::Builder(const Program& program,
                 bool zero_initialize_workgroup_memory,
                 bool require_subgroup_uniform_control_flow,
                 BuilderSteps steps)
    : builder_(ProgramBuilder::Wrap(program)),
      zero_initialize_workgroup_memory_(zero_initialize_workgroup_memory),
      require_subgroup_uniform_control_flow_(require_subgroup_uniform_control_flow),
      steps_(steps),
      zero_value_elements_(core::kMaxZeroValueElements,
                           core::kZeroValueElementsPerNode,
                           program.ASTNodes().Count(),
                           core::kSyntaxTreeNodes),
      constant_copy_elements_(core::kMaxConstantCopyElements,
                              core::kConstantCopyElementsPerNode,
                              program.ASTNodes().Count(),
                              core::kSyntaxTreeNodes),
      stored_value_elements_(core::kMaxStoredValueElements,
                             core::kStoredValueElementsPerNode,
                             program.ASTNodes().Count(),
                             core::kSyntaxTreeNodes),
      zero_value_elements_of_(zero_value_elements_.Limit()) {
    // This bottom entry is the module scope, depth 0 for LookupComposite and RecordComposite.
    // PopScope refuses to remove it, so the stack is not empty after construction.
    scope_stack_.Push(Scope{});
}

Builder::~Builder() = default;

// --- The frame -----------------------------------------------------------------------------------

bool Builder::Build() {
    const ast::Module* ast_module = builder_.AST();
    if (ast_module == nullptr) {
        KEST_ICE << "attempting to build SPIR-V from a program without a module";
        return false;
    }
    static constexpr wgsl::Extension kSupported[] = {
        wgsl::Extension::kBrisalinDisableUniformityAnalysis,
        wgsl::Extension::kBrisalinExperimentalDp4a,
        wgsl::Extension::kBrisalinExperimentalFullPtrParameters,
        wgsl::Extension::kBrisalinExperimentalPushConstant,
        wgsl::Extension::kBrisalinExperimentalReadWriteStorageTexture,
        wgsl::Extension::kBrisalinExperimentalSubgroups,
        wgsl::Extension::kF16,
        wgsl::Extension::kBrisalinInternalDualSourceBlending,
    };
    Vector<wgsl::Extension, 8> supported;
    for (wgsl::Extension extension : kSupported) {
        supported.Push(extension);
    }
    // The check comes before the first instruction is recorded. An extension outside the list gets
    // a diagnostic instead of an internal compiler error, since a valid program can ask for one.
    if (!wgsl::CheckSupportedExtensions("SPIR-V", *ast_module, builder_.Diagnostics(), supported)) {
        return false;
    }

    module_.PushCapability(CapabilityShader);
    module_.PushMemoryModel(OpMemoryModel, {AddressingModelLogical, MemoryModelGLSL450});

    const sem::Module* sem_module = builder_.Sem().Module();
    if (sem_module != nullptr) {
        for (wgsl::Extension extension : sem_module->Extensions()) {
            GenerateExtension(extension);
        }
    }

    if (require_subgroup_uniform_control_flow_) {
        module_.PushExtension("SPV_KHR_subgroup_uniform_control_flow");
    }

    // The steps name what they make in the order the chain runs them.
    if (steps_.entry_point_io) {
        // The plan has to exist before the functions are generated, because GenerateFunction looks
        // each function up in entry_point_io_ to decide whether it becomes an inner function. The
        // planned inputs also take their ids ahead of the program's own module-scope variables.
        PlanEntryPointIO();
        if (!GenerateEntryPointInputs()) {
            return false;
        }
    }
    if (steps_.buffer_blocks) {
        // This must run before the loop below: GenerateGlobalVariable reads buffer_wrappers_ to
        // choose the store type of each buffer.
        PlanBufferBlocks();
    }
    for (const ast::Variable* var : ast_module->global_variables) {
        if (!GenerateGlobalVariable(var)) {
            return false;
        }
    }

    // Dependency order puts a callee before its callers, so its id is in function_to_id_ by the
    // time a call needs it. The module-scope variables were registered by the loop above, so
    // function bodies can look them up.
    if (sem_module != nullptr) {
        for (const ast::Node* decl : sem_module->DependencyOrderedDeclarations()) {
            if (auto* function = decl->As<ast::Function>()) {
                if (!GenerateFunction(function)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// The choice rests on the enabled extension alone, not on what the program uses: a module that
// enables f16 declares all four 16-bit capabilities even when it has no 16-bit buffer or interface
// variable.
void Builder::GenerateExtension(wgsl::Extension extension) {
    switch (extension) {
        case wgsl::Extension::kF16:
            module_.PushCapability(CapabilityFloat16);
            module_.PushCapability(CapabilityUniformAndStorageBuffer16BitAccess);
            module_.PushCapability(CapabilityStorageBuffer16BitAccess);
            module_.PushCapability(CapabilityStorageInputOutput16);
            break;
        case wgsl::Extension::kBrisalinExperimentalDp4a:
            module_.PushExtension("SPV_KHR_integer_dot_product");
            module_.PushCapability(CapabilityDotProduct);
            module_.PushCapability(CapabilityDotProductInput4x8BitPacked);
            break;
        default:
            break;
    }
}

bool Builder::push_function_instruction(uint32_t opcode, OperandList operands) {
    // Between functions current_function_ is a default Function, whose declaration has opcode 0;
    // that is what marks it as closed.
    if (!current_function_open()) [[unlikely]] {
        KEST_ICE << "Internal error: trying to add SPIR-V instruction " << opcode
                 << " outside a function";
        return false;
    }
    current_function_.PushInstruction(opcode, std::move(operands));
    return true;
}

bool Builder::GenerateLabel(uint32_t id) {
    if (!push_function_instruction(OpLabel, {id})) {
        return false;
    }
    // Updated only after the label has been appended, so current_label_id_ names the block that
    // the next instruction will land in.
    current_label_id_ = id;
    return true;
}

void Builder::PushScope() {
    Scope scope;
    // The counter is read but not advanced, so `opened` equals the sequence number of the next
    // entry to be recorded. With entries 0 and 1 made, a scope opens at 2; an entry then added to
    // an outer scope gets 2, and since 2 < 2 is false the new scope does not see it.
    scope.opened = scope_sequence_;
    scope_stack_.Push(std::move(scope));
}

void Builder::PopScope() {
    if (scope_stack_.Length() > 1) {
        scope_stack_.Pop();
    }
}

uint32_t Builder::LookupComposite(size_t depth, const HashedOperandList& key) const {
    // A scope holds its own composites and a snapshot of what its enclosing scope held when it
    // was opened; entries added to an enclosing scope later are not part of it.
    uint64_t visible_before = ~uint64_t{0};
    // The walk goes outward from `depth` to the module scope. `level` is one more than the index,
    // so the unsigned counter can stop at 0 without wrapping.
    for (size_t level = depth + 1; level > 0; level--) {
        const Scope& scope = scope_stack_[level - 1];
        if (auto entry = scope.composites.Get(key)) {
            // An entry that is too new does not end the search, because a scope further out may
            // hold an older one for the same key.
            if (entry->sequence < visible_before) {
                return entry->id;
            }
        }
        // The bound is tightened after this scope's own entries were tested, so a scope sees all
        // of its own and only the outer ones need to be older. Suppose scope 2 opened at 7 and
        // scope 1 at 4: entries of scope 1 must be below 7, and those of the module scope below 4.
        visible_before = std::min(visible_before, scope.opened);
    }
    // No id is 0, so the caller can take this as "not made yet" and emit the composite.
    return 0;
}

void Builder::RecordComposite(size_t depth, HashedOperandList key, uint32_t id) {
    // Recording a key again at the same depth replaces the old entry and gives it a new sequence
    // number. The key is then seen at this depth by the scope itself and by scopes opened
    // afterwards, not by those already open inside it.
    scope_stack_[depth].composites.Replace(std::move(key), ScopeEntry{id, scope_sequence_++});
}

// The two maps are filled together so that a variable can also be found from its id. Replace makes
// a second registration of the same variable overwrite the first.
void Builder::RegisterVariable(const sem::Variable* var, uint32_t id) {
    var_to_id_.Replace(var, id);
    id_to_var_.Replace(id, var);
}

uint32_t Builder::LookupVariableId(const sem::Variable* var) {
    if (var != nullptr) {
        if (auto id = var_to_id_.Get(var)) {
            return *id;
        }
    }
    // A null variable and one that was not registered both end here, which is why the name is read
    // only when there is a declaration to take it from.
    KEST_ICE << "unable to find ID for variable: "
             << (var && var->Declaration() ? NameOf(var->Declaration()->name->symbol) : "");
    return 0;
}

bool Builder::InsideBasicBlock() const {
    if (!current_function_open()) {
        return false;
    }
    const auto& instructions = current_function_.Instructions();
    // The function's first label is handed to the Function constructor and is not in this list, so
    // an empty list means that the entry block is open and still has no instructions.
    if (instructions.empty()) {
        return true;
    }
    // The last instruction alone decides. Once GenerateLabel has appended an OpLabel after a
    // terminator, that label is the last one and falls to the default case, so the new block
    // counts as open.
    switch (instructions.back().Opcode()) {
        case OpBranch:
        case OpBranchConditional:
        case OpSwitch:
        case OpKill:
        case OpReturn:
        case OpReturnValue:
        case OpUnreachable:
        case OpTerminateInvocation:
            return false;
        default:
            return true;
    }
}

// --- Module-scope variables ----------------------------------------------------------------------

bool Builder::GenerateGlobalVariable(const ast::Variable* var) {
    // A const is not memory: it gets no OpVariable and no registered id, so LookupVariableId would
    // report an error for it.
    if (var->Is<ast::Const>()) {
        return true;
    }
    if (var->Is<ast::Override>()) {
        KEST_ICE << "override-expressions should have been removed with the SubstituteOverride "
                    "transform";
        return false;
    }
    auto* sem = builder_.Sem().Get<sem::GlobalVariable>(var);
    if (sem == nullptr) {
        KEST_ICE << "attempted to generate a global from a non-global variable";
        return false;
    }

    uint32_t init_id = 0;
    // The initialiser is emitted ahead of the variable because OpVariable names it as an operand,
    // and SPIR-V wants a module-scope id defined before such a use.
    if (var->initializer != nullptr) {
        init_id = GenerateInitializer(var, var->initializer);
        if (init_id == 0) {
            return false;
        }
    }

    const Type* type = sem->Type();
    const Type* store_type = type->UnwrapRef();
    // A buffer that PlanBufferBlocks wrapped is declared with its wrapper structure. The semantic
    // type still points to the unwrapped store, so a new pointer type is made. Its access does not
    // affect the result, as pointers of any access share one SPIR-V type.
    if (std::optional<const core::type::Struct*> wrapper = buffer_wrappers_.Get(sem)) {
        store_type = *wrapper;
        type = builder_.Types().GetPtr(sem->AddressSpace(), store_type, core::Access::kReadWrite);
    }
    // The variable's id is taken before its type is generated. If the next id is 5 and the pointer
    // type is new, the variable is 5 and the type ids start at 6; swapping the two lines would
    // renumber the module.
    const uint32_t var_id = NextId();
    const uint32_t type_id = GenerateType(type);
    if (type_id == 0) {
        return false;
    }
    module_.PushDebug(OpName, {var_id, NameOf(var->name->symbol)});

    // A variable that states no address space is emitted as Private. The checks below use this
    // resolved value, so such a variable also gets a zero value when it has no initialiser.
    const core::AddressSpace address_space = sem->AddressSpace() == core::AddressSpace::kUndefined
                                                 ? core::AddressSpace::kPrivate
                                                 : sem->AddressSpace();
    // OpVariable fixes the order: result type, result id, storage class, then the optional
    // initialiser, which is why both branches below append it last.
    OperandList operands{type_id, var_id, ConvertAddressSpace(address_space)};
    if (var->initializer != nullptr) {
        operands.emplace_back(init_id);
    } else {
        // A storage texture carries its access in its own type, while a structure takes it from
        // the variable. store_type is already the wrapper for a wrapped buffer, so a read-only
        // buffer that holds a bare array is marked NonWritable too. Read-write access and other
        // store types leave the variable undecorated.
        std::optional<core::Access> access;
        if (auto* storage = store_type->As<core::type::StorageTexture>()) {
            access = storage->Access();
        } else if (store_type->Is<core::type::Struct>()) {
            access = sem->Access();
        }
        if (access == core::Access::kRead) {
            module_.PushAnnotation(OpDecorate, {var_id, DecorationNonWritable});
        } else if (access == core::Access::kWrite) {
            module_.PushAnnotation(OpDecorate, {var_id, DecorationNonReadable});
        }

        // Uniform, storage and handle variables are left out because their contents come from
        // outside the shader, and SPIR-V takes no such initialiser for them. Workgroup memory gets
        // one only when the caller asked for it.
        if (address_space == core::AddressSpace::kOut ||
            address_space == core::AddressSpace::kPrivate ||
            (address_space == core::AddressSpace::kWorkgroup &&
             zero_initialize_workgroup_memory_)) {
            // Drivers zero workgroup memory in loops, whatever its type; other variables get
            // their zero value element by element.
            const uint32_t null_id = address_space == core::AddressSpace::kWorkgroup
                                         ? GenerateConstantNull(store_type)
                                         : GenerateZeroValueUse(store_type);
            // Besides an internal error, 0 can mean that the module's budget of zero-value
            // elements is used up, which has already been reported.
            if (null_id == 0) {
                return false;
            }
            operands.emplace_back(null_id);
        }
    }
    module_.PushType(OpVariable, std::move(operands));

    for (const ast::Attribute* attribute : var->attributes) {
        bool ok = true;
        if (auto* builtin = attribute->As<ast::BuiltinAttribute>()) {
            auto* value = builder_.Sem().Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(
                builtin->builtin);
            const core::BuiltinValue builtin_value =
                value ? value->Value() : core::BuiltinValue::kUndefined;
            // The resolved address space goes along because one WGSL builtin can stand for
            // different SPIR-V ones on input and on output.
            module_.PushAnnotation(OpDecorate, {var_id, DecorationBuiltIn,
                                                ConvertBuiltin(builtin_value, address_space)});
        } else if (attribute->Is<ast::LocationAttribute>()) {
            module_.PushAnnotation(OpDecorate,
                                   {var_id, DecorationLocation, sem->Location().value_or(0)});
        } else if (attribute->Is<ast::IndexAttribute>()) {
            module_.PushAnnotation(OpDecorate, {var_id, DecorationIndex, sem->Index().value_or(0)});
        } else if (auto* interpolate = attribute->As<ast::InterpolateAttribute>()) {
            auto* type = builder_.Sem().Get<sem::BuiltinEnumExpression<core::InterpolationType>>(
                interpolate->type);
            auto* sampling =
                builder_.Sem().Get<sem::BuiltinEnumExpression<core::InterpolationSampling>>(
                    interpolate->sampling);
            GenerateInterpolationDecorations(
                var_id, type ? type->Value() : core::InterpolationType::kUndefined,
                sampling ? sampling->Value() : core::InterpolationSampling::kUndefined);
        } else if (attribute->Is<ast::InvariantAttribute>()) {
            module_.PushAnnotation(OpDecorate, {var_id, DecorationInvariant});
        } else if (attribute->Is<ast::BindingAttribute>()) {
            // Binding and group are separate attributes, so each branch reads its own half of the
            // one binding point and pushes its own decoration.
            const uint32_t binding = sem->BindingPoint() ? sem->BindingPoint()->binding : 0;
            module_.PushAnnotation(OpDecorate, {var_id, DecorationBinding, binding});
        } else if (attribute->Is<ast::GroupAttribute>()) {
            const uint32_t group = sem->BindingPoint() ? sem->BindingPoint()->group : 0;
            module_.PushAnnotation(OpDecorate, {var_id, DecorationDescriptorSet, group});
        } else if (attribute->IsAnyOf<ast::IdAttribute, ast::InternalAttribute>()) {
            // Nothing in SPIR-V.
        } else {
            // An attribute without a branch above fails the build instead of being dropped, so a
            // new kind of attribute has to be handled here, even if only to say that SPIR-V needs
            // nothing for it.
            KEST_ICE << "unknown attribute";
            ok = false;
        }
        if (!ok) {
            return false;
        }
    }

    // Registered last, once the variable and its decorations are recorded, so a lookup does not
    // find one that failed halfway.
    RegisterVariable(sem, var_id);
    return true;
}

uint32_t Builder::GenerateInitializer(const ast::Variable* var,
                                      const ast::Expression* initializer) {
    auto* sem = builder_.Sem().Get<sem::ValueExpression>(initializer);
    if (sem != nullptr) {
        // A folded value is preferred to the form of the expression. It goes through
        // GenerateConstantUse and not GenerateConstant, so its elements count against the module's
        // budgets.
        if (auto* constant = sem->ConstantValue()) {
            return GenerateConstantUse(constant);
        }
        // Among expressions without a constant value only constructors and conversions are
        // accepted. Any other, a builtin call for instance, falls through to the error below.
        if (auto* call = sem->As<sem::Call>()) {
            if (call->Target()->IsAnyOf<sem::ValueConstructor, sem::ValueConversion>()) {
                return GenerateValueConstructorOrConversion(call, var);
            }
        }
    }
    KEST_ICE << "unknown constructor expression";
    return 0;
}

uint32_t Builder::ConvertAddressSpace(core::AddressSpace address_space) {
    const uint32_t storage_class = StorageClassOf(address_space);
    if (storage_class == kSpirvEnumMax) {
        KEST_UNREACHABLE << "unhandled address space '" << core::ToString(address_space) << "'";
    }
    return storage_class;
}

uint32_t Builder::ConvertBuiltin(core::BuiltinValue builtin, core::AddressSpace address_space) {
    // SPIR-V has one builtin for the position a vertex shader writes and another for the
    // coordinate a fragment shader reads, so `position` can be mapped only when the address space
    // gives the direction.
    if (builtin == core::BuiltinValue::kPosition && address_space != core::AddressSpace::kIn &&
        address_space != core::AddressSpace::kOut) {
        KEST_ICE << "invalid address space for builtin";
        return kSpirvEnumMax;
    }
    return BuiltInOf(builtin, address_space, module_);
}

void Builder::GenerateInterpolationDecorations(uint32_t id,
                                               core::InterpolationType type,
                                               core::InterpolationSampling sampling) {
    PushInterpolationDecorations(module_, id, type, sampling);
}

// --- Functions and entry points ------------------------------------------------------------------

bool Builder::GenerateFunction(const ast::Function* function) {
    auto* sem = builder_.Sem().Get(function);
    if (sem == nullptr) {
        KEST_ICE << "function without semantic information: " << NameOf(function->name->symbol);
        return false;
    }
    // The function type is generated before the function's own id is taken, so any ids it needs
    // come first; the return type's come after, if it is not cached by then.
    const uint32_t function_type_id = GenerateFunctionType(sem);
    if (function_type_id == 0) {
        return false;
    }
    // An entry point whose interface the builder canonicalises is emitted as its inner function,
    // followed by the entry point that calls it.
    const EntryPointIO* io =
        entry_point_io_.IsEmpty() ? nullptr : entry_point_io_.Find(function).Get();
    const uint32_t function_id = NextId();
    // With an interface plan this is the inner function, so the debug name is the planned one and
    // the source name is left free for the entry point that wraps it.
    module_.PushDebug(OpName, {function_id, NameOf(io ? io->inner_name : function->name->symbol)});
    const uint32_t return_type_id = GenerateType(sem->ReturnType());
    if (return_type_id == 0) {
        return false;
    }

    // Composites made in the body are recorded in this scope and vanish with it: an id defined
    // inside one function cannot be used in another.
    PushScope();
    bool opened = false;
    // Every exit from here on goes through `finish`, so the scope is popped exactly once. The
    // current function is reset only when it was opened, and `ok` is handed back so that the
    // result can be returned directly.
    auto finish = [&](bool ok) {
        if (opened) {
            ResetCurrentFunction();
        }
        PopScope();
        return ok;
    };

    Instruction declaration(OpFunction,
                            {return_type_id, function_id, FunctionControlNone, function_type_id});
    // The parameters are collected first because Function takes them together with its declaration
    // and its first label.
    std::vector<Instruction> params;
    for (const sem::Parameter* parameter : sem->Parameters()) {
        // As for variables, the id is taken before the type's. If a u32 parameter is the first use
        // of that type and the next id is 9, the parameter is 9 and the type 10.
        const uint32_t parameter_id = NextId();
        const uint32_t parameter_type_id = GenerateType(parameter->Type());
        if (parameter_type_id == 0) {
            return finish(false);
        }
        module_.PushDebug(OpName, {parameter_id, NameOf(parameter->Declaration()->name->symbol)});
        params.emplace_back(OpFunctionParameter, OperandList{parameter_type_id, parameter_id});
        RegisterVariable(parameter, parameter_id);
    }

    const uint32_t label_id = NextId();
    // The function counts as open from here, which is why the failures above leave nothing to
    // reset. current_label_id_ is set by hand because the first label belongs to the Function and
    // does not pass through GenerateLabel.
    current_function_ = Function(std::move(declaration), label_id, std::move(params));
    current_label_id_ = label_id;
    opened = true;

    for (const ast::Statement* statement : function->body->statements) {
        if (!GenerateStatement(statement)) {
            return finish(false);
        }
    }

    // SPIR-V needs a terminator at the end of each block, and the body can end with its last block
    // still open. In a void function that is an ordinary return. In any other the end cannot be
    // reached in valid WGSL, but the block must still return something, so it returns a zero
    // value, which counts against the budget.
    if (InsideBasicBlock()) {
        if (sem->ReturnType()->Is<core::type::Void>()) {
            push_function_instruction(OpReturn, {});
        } else {
            const uint32_t null_id = GenerateZeroValueUse(sem->ReturnType());
            if (null_id == 0) {
                return finish(false);
            }
            push_function_instruction(OpReturnValue, {null_id});
        }
    }

    // An inner function still has its parameters, which GenerateEntryPoint would refuse, so with
    // an interface plan the entry point is left to the wrapper.
    if (function->IsEntryPoint() && io == nullptr) {
        if (!GenerateEntryPoint(function, function_id) ||
            !GenerateExecutionModes(function, function_id)) {
            return finish(false);
        }
    }

    // The key is the source name even when the debug name is the inner one. Recording it after the
    // body is soon enough, since WGSL has no recursion and a body cannot call its own function.
    function_to_id_.Replace(function->name->symbol, function_id);
    // The module takes over the instructions by move, and `finish` then replaces the moved-from
    // object with a fresh, closed one.
    module_.PushFunction(std::move(current_function_));
    if (!finish(true)) {
        return false;
    }
    // The wrapper is a second function, so it has to wait until this one is closed and its scope
    // popped. It receives function_id as the function to call.
    return io == nullptr || GenerateEntryPointWrapper(function, function_id);
}

bool Builder::GenerateEntryPoint(const ast::Function* function, uint32_t id) {
    uint32_t model = 0;
    switch (function->PipelineStage()) {
        case ast::PipelineStage::kVertex:
            model = ExecutionModelVertex;
            break;
        case ast::PipelineStage::kFragment:
            model = ExecutionModelFragment;
            break;
        case ast::PipelineStage::kCompute:
            model = ExecutionModelGLCompute;
            break;
        case ast::PipelineStage::kNone:
            KEST_ICE << "Unknown pipeline stage provided";
            return false;
    }

    auto* sem = builder_.Sem().Get(function);
    // SPIR-V entry points take no parameters and return nothing: their inputs and outputs are
    // module-scope variables, which the entry-point interface rewrite makes.
    if (!sem->Parameters().IsEmpty() || !sem->ReturnType()->Is<core::type::Void>()) {
        KEST_ICE << "entry point '" << NameOf(function->name->symbol)
                 << "' still has parameters or a return value: the entry-point IO was not "
                    "canonicalised";
        return false;
    }

    OperandList operands{model, id, NameOf(function->name->symbol)};
    // The list is transitive: a variable used only in a function that the entry point calls is
    // still part of the interface. Private, workgroup and buffer variables are skipped, so a
    // shader that reads one input and one storage buffer lists a single id.
    for (const sem::GlobalVariable* global : sem->TransitivelyReferencedInterfaceGlobals()) {
        if (global->AddressSpace() != core::AddressSpace::kIn &&
            global->AddressSpace() != core::AddressSpace::kOut) {
            continue;
        }
        const uint32_t var_id = LookupVariableId(global);
        if (var_id == 0) {
            KEST_ICE << "unable to find ID for global variable: "
                     << NameOf(global->Declaration()->name->symbol);
            return false;
        }
        operands.emplace_back(var_id);
    }
    module_.PushEntryPoint(OpEntryPoint, std::move(operands));
    return true;
}

bool Builder::GenerateExecutionModes(const ast::Function* function, uint32_t id) {
    auto* sem = builder_.Sem().Get(function);
    if (function->PipelineStage() == ast::PipelineStage::kFragment) {
        // WGSL puts the origin of fragment coordinates at the top left, and this mode states the
        // same for SPIR-V.
        module_.PushExecutionMode(OpExecutionMode, {id, ExecutionModeOriginUpperLeft});
    } else if (function->PipelineStage() == ast::PipelineStage::kCompute) {
        const auto& size = sem->WorkgroupSize();
        if (!size[0].has_value() || !size[1].has_value() || !size[2].has_value()) {
            KEST_ICE << "override-expressions should have been removed with the "
                        "SubstituteOverride transform";
            return false;
        }
        // LocalSize takes three numbers. WGSL counts a dimension left out as 1, so
        // @workgroup_size(8, 4) becomes 8, 4, 1.
        module_.PushExecutionMode(OpExecutionMode,
                                  {id, ExecutionModeLocalSize, *size[0], *size[1], *size[2]});
    }

    // A shader that writes the fragment's depth must declare DepthReplacing, even when the write
    // is in a function it calls. The mode is needed once, hence the break.
    for (const auto& [global, attribute] : sem->TransitivelyReferencedBuiltinVariables()) {
        auto* value =
            builder_.Sem().Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(attribute->builtin);
        if (value != nullptr && value->Value() == core::BuiltinValue::kFragDepth) {
            module_.PushExecutionMode(OpExecutionMode, {id, ExecutionModeDepthReplacing});
            break;
        }
    }

    // Build pushes the matching extension under the same flag, and this mode is valid only with
    // it.
    if (require_subgroup_uniform_control_flow_ &&
        function->PipelineStage() == ast::PipelineStage::kCompute) {
        module_.PushExecutionMode(OpExecutionMode,
                                  {id, ExecutionModeSubgroupUniformControlFlowKHR});
    }
    return true;
}

// --- The GLSL.std.450 import ---------------------------------------------------------------------

uint32_t Builder::GenerateGlslStd450Import() {
    static constexpr const char* kName = "GLSL.std.450";
    // The set is imported on first need, so a module that uses none of its instructions has no
    // import, and later requests get the same id.
    if (auto id = import_name_to_id_.Get(kName)) {
        return *id;
    }
    const uint32_t id = NextId();
    module_.PushExtInstImport(OpExtInstImport, {id, std::string(kName)});
    import_name_to_id_.Add(std::string(kName), id);
    return id;
}

uint32_t GlslStd450InstructionFor(const sem::BuiltinFn* builtin) {
    const Type* return_type = builtin->ReturnType();
    // GLSL.std.450 has separate instructions for floats and for signed and unsigned integers, such
    // as FAbs and SAbs. The class comes from the return type: abs() of a vec3<i32> is looked up as
    // signed. A builtin that returns a structure, such as frexp(), matches no test and stays
    // kGlslStd450Other.
    GlslStd450Types type_class = kGlslStd450Other;
    if (return_type->IsFloatScalarOrVector()) {
        type_class = kGlslStd450Float;
    } else if (return_type->IsUnsignedIntegerScalarOrVector()) {
        type_class = kGlslStd450Unsigned;
    } else if (return_type->IsSignedIntegerScalarOrVector()) {
        type_class = kGlslStd450Signed;
    }
    return GlslStd450InstructionOf<GlslStd450Road::kSyntaxTree>(builtin->Fn(), type_class);
}

}  // namespace kest::spirv::writer
