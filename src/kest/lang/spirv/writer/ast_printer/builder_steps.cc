// Builder: the steps of the sanitising chain that the builder does itself, and whether it can.

#include "kest/lang/spirv/writer/ast_printer/builder.h"

#include <optional>
#include <string>
#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/spirv/writer/ast_printer/builder_internal.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/transform/add_block_attribute.h"
#include "kest/lang/wgsl/ast/transform/demote_to_helper.h"
#include "kest/lang/wgsl/ast/transform/preserve_padding.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/index_accessor_expression.h"
#include "kest/lang/wgsl/sem/member_accessor_expression.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"

namespace kest::spirv::writer {
namespace {

using ast::transform::IsExactly;
using core::type::Type;

/// Names made as a transform makes them with New in the fresh symbol table of its copy, which
/// holds the names of its source (here those of `symbols`) and has not made a variant of any
/// yet. The names are registered in `symbols`.
class FreshNames {
  public:
    explicit FreshNames(SymbolTable& symbols) : symbols_(symbols) {}

    // Gives the prefix itself while the table does not hold it, otherwise the first free
    // `prefix_N`, counting from 1. With `a` and `a_1` in the table, New("a") registers `a_2`, and
    // a second New("a") gives `a_3`. The result depends on the order of the calls, so reordering
    // the callers renames things in the output.
    Symbol New(const std::string& prefix) {
        if (!symbols_.Find(prefix).IsValid()) {
            return symbols_.Register(prefix);
        }
        // The search resumes after the last suffix given out for this prefix, so repeated requests
        // do not probe the used suffixes again; a prefix not yet varied starts from 0 and
        // therefore tries `_1` first.
        uint64_t suffix = last_suffixes_.Get(prefix).value_or(0);
        std::string candidate;
        do {
            suffix++;
            candidate = prefix + "_" + std::to_string(suffix);
        } while (symbols_.Find(candidate).IsValid());
        last_suffixes_.Replace(prefix, suffix);
        return symbols_.Register(candidate);
    }

  private:
    SymbolTable& symbols_;
    Hashmap<std::string, uint64_t, 4> last_suffixes_;
};

/// The one attribute of `param` when it is a builtin attribute, else null.
const ast::BuiltinAttribute* OnlyBuiltinAttribute(const ast::Variable* param) {
    // A second attribute beside the builtin one also gives null, as does a parameter with no
    // attributes at all.
    if (param->attributes.Length() != 1) {
        return nullptr;
    }
    return ast::transform::ExactlyAs<ast::BuiltinAttribute>(param->attributes[0]);
}

/// The accessor of `lhs` applied to the object it starts from, when `lhs` is a chain of member
/// and index accessors whose first one is an index; `root` gets that object.
const ast::IndexAccessorExpression* FirstIndexOf(const ast::Expression* lhs,
                                                 const ast::Expression*& root) {
    const ast::Expression* expr = lhs;
    // The walk goes from the outermost accessor inwards, so the last accessor visited is the one
    // applied to the root. For `buf[i].f[j]` it sees `[j]`, then `.f`, then `[i]`, and returns
    // `[i]` with `buf` as root.
    const ast::IndexAccessorExpression* first = nullptr;
    while (true) {
        if (auto* index = ast::transform::ExactlyAs<ast::IndexAccessorExpression>(expr)) {
            first = index;
            expr = index->object;
        } else if (auto* member = ast::transform::ExactlyAs<ast::MemberAccessorExpression>(expr)) {
            // A member access nearer the root cancels any index found further out. For `s.arr[i]`
            // the `[i]` is recorded first and dropped here, so the result is null with `s` as
            // root.
            first = nullptr;
            expr = member->object;
        } else {
            break;
        }
    }
    root = expr;
    return first;
}

/// Whether `expr` names a module-scope runtime-sized array in storage.
bool IsStorageRuntimeArray(const sem::Info& sem, const ast::Expression* expr) {
    auto* identifier = ast::transform::ExactlyAs<ast::IdentifierExpression>(expr);
    const sem::ValueExpression* value = identifier != nullptr ? sem.Get(identifier) : nullptr;
    // A use of a variable may be wrapped in a load in the semantic tree, so the load is taken off
    // before asking which variable is named. Each lookup in this chain passes a null on, and the
    // test below turns it into false.
    auto* user = value != nullptr ? value->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
    auto* global = user != nullptr ? user->Variable()->As<sem::GlobalVariable>() : nullptr;
    if (global == nullptr || global->AddressSpace() != core::AddressSpace::kStorage) {
        return false;
    }
    auto* array = global->Type()->UnwrapRef()->As<core::type::Array>();
    return array != nullptr && array->Count()->Is<core::type::RuntimeArrayCount>();
}

/// The accessor that picks an element of a module-scope runtime-sized array in storage, named
/// directly, when `lhs` is a chain of member and index accessors that starts with it.
const ast::IndexAccessorExpression* BufferElementOf(const sem::Info& sem,
                                                    const ast::Expression* lhs) {
    const ast::Expression* root = nullptr;
    const ast::IndexAccessorExpression* first = FirstIndexOf(lhs, root);
    return first != nullptr && IsStorageRuntimeArray(sem, root) ? first : nullptr;
}

/// Whether `assign` stands directly in a block and its value is a call of a function of the
/// program.
bool AssignsCallInBlock(const sem::Info& sem, const ast::AssignmentStatement* assign) {
    const sem::Statement* statement = sem.Get(assign);
    // The parent must be a block: an assignment in the header of a `for` loop has no place before
    // it in a block where its index could be evaluated first.
    if (statement == nullptr || statement->Parent() == nullptr ||
        !statement->Parent()->Is<sem::BlockStatement>()) {
        return false;
    }
    const sem::ValueExpression* value = sem.Get(assign->rhs);
    auto* call = value != nullptr ? value->As<sem::Call>() : nullptr;
    // Only functions declared in the program count. A builtin call or a value constructor on the
    // right side gives false.
    return call != nullptr && call->Target()->Is<sem::Function>();
}

}  // namespace

// --- Whether the builder can do a step -----------------------------------------------------------

bool Builder::SupportsHoistedIndices(const Program& program,
                                     VectorRef<const ast::Expression*> hoisted) {
    if (!program.IsValid()) {
        return false;
    }
    const sem::Info& sem = program.Sem();
    // Indices still to be matched with an assignment. The answer is true only if `found` reaches
    // the length of `hoisted`, so one expression that is not the first index of some assignment's
    // target makes the whole program unsupported.
    Hashset<const ast::Expression*, 8> pending;
    for (const ast::Expression* expr : hoisted) {
        pending.Add(expr);
    }
    size_t found = 0;
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        auto* assign = ast::transform::ExactlyAs<ast::AssignmentStatement>(node);
        if (assign == nullptr) {
            continue;
        }
        // Any root: the steps between may turn a pointer into the buffer itself.
        const ast::Expression* root = nullptr;
        const ast::IndexAccessorExpression* element = FirstIndexOf(assign->lhs, root);
        if (element == nullptr) {
            continue;
        }
        const sem::ValueExpression* index = sem.Get(element->index);
        if (index == nullptr) {
            return false;
        }
        if (index->ConstantValue() != nullptr) {
            // Never hoisted, nor evaluated first by the builder.
            continue;
        }
        // This holds for the first index of each assignment target that has one, hoisted or not: a
        // single non-constant index of another type, such as `a[i] = 1` with an `i32` `i`, refuses
        // the whole program.
        if (!index->Type()->Is<core::type::U32>()) {
            return false;
        }
        if (pending.Contains(element->index)) {
            // Evaluated first, as the `let` would be.
            if (!IsStorageRuntimeArray(sem, root) || !AssignsCallInBlock(sem, assign)) {
                // These are the conditions that HoistedIndexOf tests again on the program being
                // built, apart from the clamp it also looks for; the two have to stay in step, or
                // an index accepted here would not be evaluated first there.
                return false;
            }
            found++;
            continue;
        }
        // The steps between may turn the value into a call: evaluating the index first must
        // then change nothing.
        const ast::Expression* rhs = assign->rhs;
        // Values that are neither calls nor a division or remainder are passed over, so `buf[i] =
        // x + y` puts no further condition on `i`, while `buf[i] = x / y` does.
        auto* binary = rhs->As<ast::BinaryExpression>();
        if (!rhs->Is<ast::CallExpression>() &&
            !(binary != nullptr &&
              (binary->op == core::BinaryOp::kDivide || binary->op == core::BinaryOp::kModulo))) {
            continue;
        }
        // No load is unwrapped here, on purpose of the rule: reading a `var` is a load and fails
        // the cast, because the call could change it. A parameter or a `let` keeps its value, so
        // `buf[i] = f()` passes with `let i` and is refused with `var i`.
        auto* user = index->As<sem::VariableUser>();
        if (user == nullptr ||
            !(user->Variable()->Is<sem::Parameter>() ||
              user->Variable()->Declaration()->Is<ast::Let>()) ||
            !ast::transform::ExactlyAs<ast::IdentifierExpression>(element->index)) {
            return false;
        }
    }
    return found == hoisted.Length();
}

// Checks each compound assignment, increment and decrement, and refuses the program at the first
// one that does not qualify; a program with none of them qualifies unless demotion to helper
// changes it. `polyfilled` lifts one condition only, that the right-hand value has no side
// effects.
bool Builder::SupportsCompoundAssignments(const Program& program, bool polyfilled) {
    if (!program.IsValid() || ast::transform::DemoteToHelper::Changes(program)) {
        return false;
    }
    const sem::Info& sem = program.Sem();
    // The rewrite of `statement`, targeting `target` with `value` (null for 1), is the plain one.
    auto plain = [&](const ast::Expression* target, const ast::Expression* value,
                     core::BinaryOp op) {
        // The target may be a variable or one member access on a variable. `v += 1` and `v.x += 1`
        // get past this point, while `a[i] += 1`, `s.v.x += 1` and `*p += 1` leave something other
        // than an identifier and are refused.
        const ast::Expression* named = target;
        if (auto* member = ast::transform::ExactlyAs<ast::MemberAccessorExpression>(target)) {
            named = member->object;
        }
        auto* identifier = ast::transform::ExactlyAs<ast::IdentifierExpression>(named);
        const sem::ValueExpression* target_sem = sem.Get(target);
        const sem::ValueExpression* named_sem = identifier ? sem.Get(identifier) : nullptr;
        auto* user = named_sem ? named_sem->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
        // The name must belong to a `var`. This keeps out a `let` or parameter holding a pointer,
        // where `p.x` would reach memory through the pointer instead of through the variable
        // itself.
        if (user == nullptr || !user->Variable()->Declaration()->Is<ast::Var>() ||
            target_sem == nullptr) {
            return false;
        }
        auto* reference = target_sem->Type()->As<core::type::Reference>();
        if (reference == nullptr ||
            ast::transform::PreservePadding::HasPadding(reference->StoreType())) {
            return false;
        }
        if (value != nullptr) {
            const sem::ValueExpression* value_sem = sem.Get(value);
            // An increment or decrement passes null, since its implied 1 has neither a semantic
            // node to look up nor side effects.
            if (value_sem == nullptr || (!polyfilled && value_sem->HasSideEffects())) {
                return false;
            }
        }
        // Shifts are refused for all types, division and remainder only for integers and integer
        // vectors. So `x /= 2.0` on an `f32` is accepted, `x /= 2` on an `i32` is not, and `x <<=
        // 1u` never is.
        switch (op) {
            case core::BinaryOp::kShiftLeft:
            case core::BinaryOp::kShiftRight:
                return false;
            case core::BinaryOp::kDivide:
            case core::BinaryOp::kModulo:
                return !reference->StoreType()->IsIntegerScalarOrVector();
            default:
                return true;
        }
    };
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* compound = node->As<ast::CompoundAssignmentStatement>()) {
            if (!plain(compound->lhs, compound->rhs, compound->op)) {
                return false;
            }
        } else if (auto* step = node->As<ast::IncrementDecrementStatement>()) {
            // Decrements are checked as additions too: both operators take the default case of the
            // switch, so only the conditions on the target matter here.
            if (!plain(step->lhs, nullptr, core::BinaryOp::kAdd)) {
                return false;
            }
        }
    }
    return true;
}

// Accepts only programs whose entry points are compute functions that return nothing and take each
// input as a plain builtin parameter. PlanEntryPointIO and GenerateEntryPointWrapper are written
// for that shape alone, so widening this test means extending them first.
bool Builder::SupportsEntryPointIO(const Program& program) {
    const ast::Module* module = program.AST();
    if (module == nullptr || !program.IsValid()) {
        return false;
    }
    for (const ast::TypeDecl* type_decl : module->type_decls) {
        if (auto* structure = type_decl->As<ast::Struct>()) {
            for (const ast::StructMember* member : structure->members) {
                for (const ast::Attribute* attribute : member->attributes) {
                    // The struct need not be used by an entry point: one such attribute on a
                    // member of any struct declared in the module is enough to refuse the program.
                    if (attribute->IsAnyOf<ast::BuiltinAttribute, ast::LocationAttribute,
                                           ast::IndexAttribute, ast::InterpolateAttribute,
                                           ast::InvariantAttribute>()) {
                        return false;
                    }
                }
            }
        }
    }
    for (const ast::Function* function : module->functions) {
        if (!function->IsEntryPoint()) {
            continue;
        }
        const sem::Function* sem = program.Sem().Get(function);
        if (sem == nullptr || function->PipelineStage() != ast::PipelineStage::kCompute ||
            !sem->ReturnType()->Is<core::type::Void>()) {
            return false;
        }
        for (const sem::Parameter* param : sem->Parameters()) {
            // Each parameter needs exactly one attribute, a builtin one.
            // `@builtin(local_invocation_index) i : u32` passes; a struct of builtins does not. An
            // entry point without parameters passes as well and simply gets no wrapper.
            if (param->Type()->Is<core::type::Struct>() ||
                OnlyBuiltinAttribute(param->Declaration()) == nullptr) {
                return false;
            }
        }
    }
    return true;
}

// --- Entry-point inputs --------------------------------------------------------------------------

void Builder::PlanEntryPointIO() {
    // Each entry point's inputs, then its inner function, as CanonicalizeEntryPointIO makes
    // them.
    FreshNames names(builder_.Symbols());
    for (const ast::Function* function : builder_.AST()->functions) {
        const sem::Function* sem = builder_.Sem().Get(function);
        // An entry point without parameters is left out of both containers filled below, so
        // neither input variables nor a wrapper are planned for it.
        if (!function->IsEntryPoint() || sem == nullptr || function->params.IsEmpty()) {
            continue;
        }
        EntryPointIO io;
        for (const sem::Parameter* param : sem->Parameters()) {
            EntryPointInput input;
            // The inputs of all entry points draw on one set of names. If the table already holds
            // `id`, two entry points that each take an `id` get `id_1` and `id_2`, in the order of
            // the functions in the module.
            input.name = names.New(param->Declaration()->name->symbol.Name());
            input.type = param->Type();
            if (const ast::BuiltinAttribute* attribute =
                    OnlyBuiltinAttribute(param->Declaration())) {
                auto* value = builder_.Sem().Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(
                    attribute->builtin);
                input.builtin = value ? value->Value() : core::BuiltinValue::kUndefined;
            }
            io.inputs.Push(input);
        }
        io.inner_name = names.New(function->name->symbol.Name() + "_inner");
        // The list keeps module order, which GenerateEntryPointInputs follows when it hands out
        // ids; the map beside it is for lookup by function.
        wrapped_entry_points_.Push(function);
        entry_point_io_.Add(function, std::move(io));
    }
}

// Needs the plan from PlanEntryPointIO and has to run before GenerateEntryPointWrapper, which
// loads from the ids stored here and lists them in the interface. A type that cannot be generated
// ends the work with false.
bool Builder::GenerateEntryPointInputs() {
    // As GenerateGlobalVariable emits `@builtin(b) var<__in> name : T`, which the chain puts
    // before the module's own variables.
    for (const ast::Function* function : wrapped_entry_points_) {
        EntryPointIO* io = entry_point_io_.Find(function).Get();
        // Taken by reference so that the id is written into the stored plan; in a copy it would be
        // lost before the wrapper reads it.
        for (EntryPointInput& input : io->inputs) {
            // The variable's id is taken before its type is generated, so it is lower than that of
            // any type created for it on the next lines. Swapping the two would renumber the
            // module.
            input.id = NextId();
            const uint32_t type_id = GenerateType(builder_.Types().GetPtr(
                core::AddressSpace::kIn, input.type, core::Access::kReadWrite));
            if (type_id == 0) {
                return false;
            }
            module_.PushDebug(OpName, {input.id, NameOf(input.name)});
            module_.PushType(OpVariable,
                             {type_id, input.id, ConvertAddressSpace(core::AddressSpace::kIn)});
            module_.PushAnnotation(OpDecorate,
                                   {input.id, DecorationBuiltIn,
                                    ConvertBuiltin(input.builtin, core::AddressSpace::kIn)});
        }
    }
    return true;
}

// Emits the function that the pipeline calls: it loads each input variable, passes the values to
// the function with `inner_id`, and returns. The inputs must already have their ids. False means
// that some type, load or instruction could not be generated.
bool Builder::GenerateEntryPointWrapper(const ast::Function* function, uint32_t inner_id) {
    // As GenerateFunction emits `@compute fn name() { name_inner(inputs...); }`.
    const EntryPointIO* io = entry_point_io_.Find(function).Get();
    const core::type::Type* void_type = builder_.Types().Get<core::type::Void>();
    const sem::CallTargetSignature signature(void_type, VectorRef<const sem::Parameter*>{});
    const uint32_t function_type_id =
        function_type_to_id_.GetOrCreate(signature, [&]() -> uint32_t {
            const uint32_t id = NextId();
            const uint32_t return_type_id = GenerateType(void_type);
            if (return_type_id == 0) {
                return 0;
            }
            module_.PushType(OpTypeFunction, {id, return_type_id});
            return id;
        });
    if (function_type_id == 0) {
        return false;
    }
    const uint32_t function_id = NextId();
    module_.PushDebug(OpName, {function_id, NameOf(function->name->symbol)});
    const uint32_t return_type_id = GenerateType(void_type);
    if (return_type_id == 0) {
        return false;
    }

    // From here on each exit goes through `finish`, which undoes this scope and clears the current
    // function; a bare `return` would leave both behind for the next function.
    PushScope();
    const uint32_t label_id = NextId();
    current_function_ = Function(Instruction(OpFunction, {return_type_id, function_id,
                                                          FunctionControlNone, function_type_id}),
                                 label_id, {});
    current_label_id_ = label_id;
    auto finish = [&](bool ok) {
        ResetCurrentFunction();
        PopScope();
        return ok;
    };

    // The call: its result id comes before the loads of its arguments.
    const uint32_t call_type_id = GenerateType(void_type);
    if (call_type_id == 0) {
        return finish(false);
    }
    const uint32_t call_id = NextId();
    // OpFunctionCall takes the result type, the result id, the callee, then the arguments in
    // parameter order, which is the order of `io->inputs`.
    OperandList call{call_type_id, call_id, inner_id};
    for (const EntryPointInput& input : io->inputs) {
        // GenerateLoad adds its instruction to the current function at once, while the call is
        // pushed only after the loop. The loads thus stand before the call in the body although
        // the call has the lower id.
        const uint32_t value_id =
            GenerateLoad(builder_.Types().Get<core::type::Reference>(
                             core::AddressSpace::kIn, input.type, core::Access::kRead),
                         input.id);
        if (value_id == 0) {
            return finish(false);
        }
        call.emplace_back(value_id);
    }
    if (!push_function_instruction(OpFunctionCall, std::move(call)) ||
        !push_function_instruction(OpReturn, {})) {
        return finish(false);
    }

    // After the execution model, function id and name, OpEntryPoint lists the interface, in which
    // SPIR-V requires the input variables that the entry point uses. The model is fixed because
    // SupportsEntryPointIO lets only compute stages through.
    OperandList entry_point{ExecutionModelGLCompute, function_id, NameOf(function->name->symbol)};
    for (const EntryPointInput& input : io->inputs) {
        entry_point.emplace_back(input.id);
    }
    module_.PushEntryPoint(OpEntryPoint, std::move(entry_point));
    if (!GenerateExecutionModes(function, function_id)) {
        return finish(false);
    }
    // The finished function must be moved into the module before `finish` runs, as that resets
    // `current_function_`.
    module_.PushFunction(std::move(current_function_));
    return finish(true);
}

// --- Buffer blocks -------------------------------------------------------------------------------

void Builder::PlanBufferBlocks() {
    // The wrappers are named as AddBlockAttribute names them.
    SymbolTable& symbols = builder_.Symbols();
    FreshNames names(symbols);

    // One wrapper per store type. If `a` and `b` are both `array<u32>` buffers, `a` creates the
    // struct `a_block` and `b` reuses it, so the name comes from the first buffer in module order.
    Hashmap<const Type*, const core::type::Struct*, 4> wrappers;
    for (const ast::Variable* var : builder_.AST()->global_variables) {
        auto* global = builder_.Sem().Get<sem::GlobalVariable>(var);
        if (global == nullptr ||
            !ast::transform::AddBlockAttribute::IsBuffer(global->AddressSpace())) {
            continue;
        }
        const Type* store_type = global->Type()->UnwrapRef();
        // A store type that can be marked itself needs no extra struct. Its variable gets no entry
        // in `buffer_wrappers_`, so WrappedBufferOf gives null for it and no extra access step is
        // added.
        if (auto* marked = ast::transform::AddBlockAttribute::MarkedInPlace(store_type)) {
            block_structs_.Add(marked);
            continue;
        }
        const core::type::Struct* wrapper = nullptr;
        if (std::optional<const core::type::Struct*> found = wrappers.Get(store_type)) {
            wrapper = *found;
        } else {
            const Symbol name = names.New(var->name->symbol.Name() + "_block");
            // The store type becomes the sole member, at index 0. GenerateWrappedBufferPointer
            // relies on that position.
            wrapper = builder_.Types().GetStruct(name, {{symbols.Register("inner"), store_type}});
            block_structs_.Add(wrapper);
            wrappers.Add(store_type, wrapper);
        }
        buffer_wrappers_.Add(global, wrapper);
    }
}

const sem::Variable* Builder::WrappedBufferOf(const ast::Expression* expr) const {
    // The test for an empty map comes first, so a module without wrapped buffers does no semantic
    // lookup here.
    if (buffer_wrappers_.IsEmpty() || !IsExactly<ast::IdentifierExpression>(expr)) {
        return nullptr;
    }
    auto* sem = builder_.Sem().Get(expr);
    auto* user = sem != nullptr ? sem->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
    if (user == nullptr || !buffer_wrappers_.Contains(user->Variable())) {
        return nullptr;
    }
    return user->Variable();
}

// Emits an OpAccessChain with the single index 0 into the wrapper struct, giving a pointer to the
// buffer's own store type, with `reference` as the result type. Each call adds a new instruction
// to the current function, so one must be open. An id of 0 reports failure.
uint32_t Builder::GenerateWrappedBufferPointer(const sem::Variable* var, const Type* reference) {
    const uint32_t var_id = LookupVariableId(var);
    if (var_id == 0) {
        return 0;
    }
    const uint32_t index_id = GenerateScalarConstant(ScalarConstant::U32(0));
    if (index_id == 0) {
        return 0;
    }
    const uint32_t pointer_type_id = GenerateType(reference);
    if (pointer_type_id == 0) {
        return 0;
    }
    // The result id is taken last, after the constant and the pointer type, so these have the
    // lower ids whenever they are new.
    const uint32_t id = NextId();
    if (!push_function_instruction(OpAccessChain, {pointer_type_id, id, var_id, index_id})) {
        return 0;
    }
    return id;
}

// --- Hoisted indices -----------------------------------------------------------------------------

const ast::Expression* Builder::HoistedIndexOf(const ast::AssignmentStatement* assign) {
    // Finds the index that has to be evaluated before the value of `assign`, or null when there is
    // none. For `buf[min(i, arrayLength(&buf) - 1u)] = f()` it returns `i`, not the whole `min`
    // call.
    const sem::Info& sem = builder_.Sem();
    const ast::IndexAccessorExpression* element = BufferElementOf(sem, assign->lhs);
    if (element == nullptr || !AssignsCallInBlock(sem, assign)) {
        return nullptr;
    }
    // Robustness's `min(index, arrayLength(&buffer) - 1u)`; a constant index may well have
    // come from elsewhere, and evaluating it first could give a constant an earlier id.
    auto* clamp = ast::transform::ExactlyAs<ast::CallExpression>(element->index);
    const sem::ValueExpression* clamp_sem = clamp != nullptr ? sem.Get(clamp) : nullptr;
    auto* call = clamp_sem != nullptr ? clamp_sem->As<sem::Call>() : nullptr;
    auto* builtin = call != nullptr ? call->Target()->As<sem::BuiltinFn>() : nullptr;
    // A bare index such as `buf[i]` has no clamp around it and gives null here, as does a call of
    // anything other than a two-argument `min`.
    if (builtin == nullptr || builtin->Fn() != wgsl::BuiltinFn::kMin || clamp->args.Length() != 2) {
        return nullptr;
    }
    const sem::ValueExpression* index = sem.Get(clamp->args[0]);
    if (index == nullptr || index->ConstantValue() != nullptr) {
        return nullptr;
    }
    return clamp->args[0];
}

}  // namespace kest::spirv::writer
