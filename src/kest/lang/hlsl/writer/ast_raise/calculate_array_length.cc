// CalculateArrayLength: arrayLength from GetDimensions, once per buffer and block.

#include "kest/lang/hlsl/writer/ast_raise/calculate_array_length.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

// The marker takes an empty list of identifiers, since the buffer to measure arrives as the
// function's first argument. One marked function can therefore serve several buffers of one type,
// unlike the access intrinsics of DecomposeMemoryAccess, which hand the base the name of their
// buffer.
CalculateArrayLength::BufferSizeIntrinsic::BufferSizeIntrinsic(ast::NodeGeneration pid,
                                                               ast::NodeID nid)
    : Base(pid, nid, VectorRef<const ast::IdentifierExpression*>{}) {}

// The marker holds no values of its own, so a new node in the destination program is a full copy
// and nothing has to be carried across.
const CalculateArrayLength::BufferSizeIntrinsic* CalculateArrayLength::BufferSizeIntrinsic::Clone(
    ast::CloneContext& ctx) const {
    return ctx.dst->create<BufferSizeIntrinsic>();
}

// This text ends up in the printed WGSL as `@internal(intrinsic_buffer_size)`, which the
// transform's tests compare literally.
std::string CalculateArrayLength::BufferSizeIntrinsic::InternalName() const {
    return "intrinsic_buffer_size";
}

CalculateArrayLength::CalculateArrayLength() = default;
CalculateArrayLength::~CalculateArrayLength() = default;

namespace {

constexpr const char* kBadArgument =
    "expected form of arrayLength argument to be &array_var or &struct_var.array_member";

/// Hashes a pair of pointers.
struct PairHash {
    // The standard library has no hash for std::pair, so the maps below need this one. Multiplying
    // the first half by 31 makes the order of the halves matter. A collision costs time but not
    // correctness, because the map still compares whole keys.
    template <typename A, typename B>
    size_t operator()(const std::pair<A, B>& pair) const {
        return std::hash<A>()(pair.first) * 31 + std::hash<B>()(pair.second);
    }
};

}  // namespace

namespace {

/// Whether a function of `src` calls arrayLength.
bool CallsArrayLength(const Program& src) {
    bool calls_array_length = false;
    for (const ast::Function* fn : src.AST()->functions) {
        if (const sem::Function* sem_fn = src.Sem().Get(fn)) {
            for (const sem::BuiltinFn* builtin : sem_fn->DirectlyCalledBuiltins()) {
                calls_array_length =
                    calls_array_length || builtin->Fn() == wgsl::BuiltinFn::kArrayLength;
            }
        }
    }
    return calls_array_length;
}

}  // namespace

ast::transform::Transform::ApplyResult CalculateArrayLength::Apply(const Program& src,
                                                                   const ast::transform::DataMap&,
                                                                   ast::transform::DataMap&) const {
    // Returning nullopt tells the caller that the program stays as it is, and spares a copy and a
    // resolve.
    if (!CallsArrayLength(src)) {
        return std::nullopt;
    }
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    // The edits must be registered before Clone runs, because Clone is what carries them out while
    // it copies. Resolve then gives the finished copy its semantic information.
    EditCopy(src, ctx);
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

// Compares the spelled name alone, so it needs no semantic look-up and can filter a large
// program's calls cheaply. A user function of the same name passes too; PlanFor drops it later,
// when it looks at the call's resolved target.
bool CalculateArrayLength::IsNamedArrayLength(const ast::CallExpression* call) {
    return call->target->identifier->symbol.NameView() == "arrayLength";
}

// Walks the calls once and appends steps that refer to one another by index. A read comes after
// its size function and a replacement after its read, so later passes can go forward through the
// list and find what a step depends on already handled. Indices are used because the vector may
// move its elements as it grows.
CalculateArrayLength::Plan CalculateArrayLength::PlanFor(
    const Program& src,
    bool report,
    const std::vector<const ast::CallExpression*>* named_calls) {
    Plan plan;
    if (!CallsArrayLength(src)) {
        return plan;
    }
    using Step = Plan::Step;
    // Clears `printable` whether or not `report` is set, so a caller that only wants to know if
    // the plan can be printed gets its answer from the flag without raising an internal compiler
    // error.
    auto fault = [&](const char* message, const ast::Expression* arg = nullptr) {
        plan.printable = false;
        if (report && arg != nullptr) {
            KEST_ICE << message << arg->ClassRecord().name;
        } else if (report) {
            KEST_ICE << message;
        }
    };
    // The steps of each buffer type's size function and of each block's read of a buffer.
    std::unordered_map<const core::type::Reference*, size_t> size_functions;
    // Keyed by variable and not by type: two buffers of one type share a size function but can
    // have different sizes at run time, so each needs a read of its own.
    std::unordered_map<std::pair<const ast::BlockStatement*, const sem::Variable*>, size_t,
                       PairHash>
        lengths;

    // A call of another name calls no builtin arrayLength, and needs no look-up.
    std::vector<const ast::CallExpression*> found;
    // `found` is declared outside this branch because `named_calls` points at it for the whole
    // loop below. The walk keeps the order of the program's nodes, which fixes the order of the
    // steps and so the names that TakeNames hands out.
    if (named_calls == nullptr) {
        for (const ast::Node* node : src.ASTNodes().Objects()) {
            auto* call_expr = node->As<ast::CallExpression>();
            if (call_expr != nullptr && IsNamedArrayLength(call_expr)) {
                found.push_back(call_expr);
            }
        }
        named_calls = &found;
    }
    for (const ast::CallExpression* call_expr : *named_calls) {
        auto* sem_expr = src.Sem().Get(call_expr);
        // The call may be wrapped in a materialization, which has to be taken off before the
        // semantic node can be seen as a call.
        auto* call =
            sem_expr != nullptr ? kest::As<sem::Call>(sem_expr->UnwrapMaterialize()) : nullptr;
        auto* builtin = call != nullptr ? call->Target()->As<sem::BuiltinFn>() : nullptr;
        if (builtin == nullptr || builtin->Fn() != wgsl::BuiltinFn::kArrayLength ||
            call_expr->args.IsEmpty()) {
            continue;
        }
        const sem::Statement* stmt = call->Stmt();
        if (auto* call_stmt =
                stmt != nullptr ? stmt->Declaration()->As<ast::CallStatement>() : nullptr) {
            // Here the length is the whole statement and nobody uses it, so no read is planned and
            // the statement goes. Comparing `expr` with the call matters: in
            // `g(arrayLength(&sb));` the statement's own call is `g`, so the inner arrayLength
            // goes on to be replaced.
            if (call_stmt->expr == call_expr) {
                plan.printable = false;
                plan.steps.push_back(Step{.kind = Step::Kind::kRemove, .stmt = call_stmt});
                continue;
            }
        }
        const ast::Expression* arg = call_expr->args[0];
        auto* address_of = arg->As<ast::UnaryOpExpression>();
        if (address_of == nullptr || address_of->op != core::UnaryOp::kAddressOf) {
            fault("arrayLength() expected address-of, got ", arg);
            if (address_of == nullptr) {
                continue;
            }
        }
        const ast::Expression* buffer_expr = address_of->expr;
        // For `&sb.data` the buffer is the object `sb`; for `&ro` the operand is already the
        // buffer. A single member access is peeled, which is as deep as a runtime-sized array can
        // lie in a structure.
        if (auto* member = buffer_expr->As<ast::MemberAccessorExpression>()) {
            buffer_expr = member->object.Get();
        }
        auto* buffer_sem = src.Sem().Get(buffer_expr);
        auto* user =
            buffer_sem != nullptr ? buffer_sem->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
        if (user == nullptr) {
            fault(kBadArgument);
            break;
        }
        const sem::Variable* var = user->Variable();
        auto* ref = user->Type()->As<core::type::Reference>();
        if (ref == nullptr || stmt == nullptr) {
            fault(kBadArgument);
            break;
        }
        // Holds the index that a new step would get, taken before the push. If this reference type
        // was met earlier, the index of its existing step replaces it. The reference type covers
        // address space and access mode as well as the stored type, so a read-only and a
        // read-write buffer of one structure get separate functions.
        size_t function = plan.steps.size();
        if (auto it = size_functions.find(ref); it != size_functions.end()) {
            function = it->second;
        } else {
            size_functions.emplace(ref, function);
            plan.steps.push_back(Step{.kind = Step::Kind::kSizeFunction, .ref = ref});
        }
        // The innermost block around the call decides where the size is read. A nested block makes
        // its own read even if an outer block already has one for the same buffer.
        auto* block_sem = stmt->FindFirstParent<sem::BlockStatement>();
        auto* block =
            block_sem != nullptr ? block_sem->Declaration()->As<ast::BlockStatement>() : nullptr;
        if (block == nullptr) {
            fault(kBadArgument);
            break;
        }
        const auto key = std::make_pair(block, var);
        size_t read_step = plan.steps.size();
        if (auto it = lengths.find(key); it != lengths.end()) {
            read_step = it->second;
        } else {
            const core::type::Type* store = ref->StoreType();
            const core::type::Array* array = nullptr;
            std::optional<uint32_t> offset;
            // WGSL allows a runtime-sized array only as the last member of a structure, so the
            // last member is the one to measure. In `struct S { n : u32, data : array<vec2f> }` it
            // lies at offset 8. A bare array leaves `offset` empty.
            if (auto* str = store->As<core::type::Struct>()) {
                const core::type::StructMember* last = str->Members().Back();
                array = last->Type()->As<core::type::Array>();
                offset = last->Offset();
            } else {
                array = store->As<core::type::Array>();
            }
            if (array == nullptr) {
                // No length to read: the call stays as it is, and the printer reports it.
                fault(kBadArgument);
                continue;
            }
            // The read goes before the block's first statement, so its `let` is in scope for the
            // whole block, whichever call asked for it first. The block cannot be empty, as it
            // encloses the call. Size() of a runtime-sized array is the size of one element: a
            // 48-byte buffer of the structure S above gives (48 - 8) / 8 = 5 elements.
            plan.steps.push_back(Step{
                .kind = Step::Kind::kRead,
                .stmt = block->statements[0],
                .block = block,
                .read =
                    SizeRead{
                        .buffer = buffer_expr, .offset = offset, .element_size = array->Size()},
                .step = function,
            });
            lengths.emplace(key, read_step);
        }
        // Pushed for each call, also when the read was found in the map, so two lengths of one
        // buffer in one block make two replacements that name the same `let`.
        plan.steps.push_back(
            Step{.kind = Step::Kind::kReplace, .step = read_step, .call = call_expr});
    }
    return plan;
}

// One forward pass is enough, since a step copies names only from steps before it. In a program
// with one buffer and one call, the size function takes the first new symbol, the read takes the
// next two for its variable and its `let`, and the replacement takes none of its own.
void CalculateArrayLength::TakeNames(Plan& plan, SymbolTable& symbols) {
    for (Plan::Step& step : plan.steps) {
        switch (step.kind) {
            case Plan::Step::Kind::kSizeFunction:
                step.name = symbols.New();
                break;
            case Plan::Step::Kind::kRead:
                step.read.function = plan.steps[step.step].name;
                step.read.result = symbols.New();
                step.read.length = symbols.New();
                break;
            case Plan::Step::Kind::kReplace:
                step.name = plan.steps[step.step].read.length;
                break;
            case Plan::Step::Kind::kRemove:
                break;
        }
    }
}

// Expects a plan that TakeNames has already been through, because it copies the symbols as they
// are. Size functions and removed statements have no entry here. Reads of several buffers in one
// block share the block's first statement as key, and the vector keeps them in plan order.
CalculateArrayLength::Printed CalculateArrayLength::ForPrinter(const Plan& plan) {
    Printed printed;
    for (const Plan::Step& step : plan.steps) {
        if (step.kind == Plan::Step::Kind::kRead) {
            printed.reads.GetOrAddDefault(step.stmt)->push_back(step.read);
        } else if (step.kind == Plan::Step::Kind::kReplace) {
            printed.lengths.Add(step.call, step.name);
        }
    }
    return printed;
}

// All names are taken before the first node is built, so the steps can be carried out in order
// with their symbols complete. The size functions are added to the destination at once, ahead of
// the copied declarations, while the other edits wait in `ctx` for its Clone.
void CalculateArrayLength::EditCopy(const Program& src, program::CloneContext& ctx) {
    Plan plan = PlanFor(src, /* report */ true);
    TakeNames(plan, ctx.dst->Symbols());
    ProgramBuilder& b = *ctx.dst;
    ast::transform::ShorthandBuilder sb(b);
    for (const Plan::Step& step : plan.steps) {
        switch (step.kind) {
            case Plan::Step::Kind::kSizeFunction: {
                const core::type::Reference* ref = step.ref;
                // Core WGSL without the extension for unrestricted pointer parameters refuses a
                // pointer into the storage address space as a parameter, so this check is switched
                // off for `buffer`. The `result` pointer is in the function address space and
                // needs no exemption.
                Vector<const ast::Attribute*, 1> disable{b.create<ast::DisableValidationAttribute>(
                    ast::ValidationKind::kFunctionParameter)};
                Vector<const ast::Parameter*, 2> params{
                    b.create<ast::Parameter>(
                        b.Ident(b.CurrentSource(), "buffer"),
                        b.ty.ptr(b.CurrentSource(), ref->AddressSpace(),
                                 CreateASTTypeFor(ctx, ref->StoreType()), ref->Access()),
                        std::move(disable)),
                    sb.Param("result", b.ty.ptr(b.CurrentSource(), core::AddressSpace::kFunction,
                                                sb.TypeName("u32"))),
                };
                Vector<const ast::Attribute*, 2> attributes{
                    b.create<BufferSizeIntrinsic>(),
                    b.create<ast::DisableValidationAttribute>(
                        ast::ValidationKind::kFunctionHasNoBody),
                };
                // The null body is what makes this a declaration for the printer to interpret, and
                // the attribute above lets it through validation. The return type stays empty
                // because the size comes back through `result`.
                b.AST()->AddFunction(b.create<ast::Function>(
                    b.CurrentSource(), b.Ident(step.name), std::move(params), ast::Type{},
                    static_cast<const ast::BlockStatement*>(nullptr), std::move(attributes),
                    VectorRef<const ast::Attribute*>{}));
                break;
            }
            case Plan::Step::Kind::kRemove:
                RemoveStatement(ctx, step.stmt);
                break;
            case Plan::Step::Kind::kRead: {
                const SizeRead& read = step.read;
                const ast::Statement* result_decl =
                    sb.Var(read.result, sb.TypeName("u32"), sb.U32(0));
                const ast::Statement* size_call = sb.CallStatement(
                    sb.Call(read.function, sb.AddressOf(ctx.ctx.Clone(read.buffer)),
                            sb.AddressOf(sb.Id(read.result))));
                const ast::Expression* bytes = sb.Id(read.result);
                // Tests whether an offset is present, not whether it is zero: a structure whose
                // single member is the array still gets a subtraction of 0u, while a bare array
                // gets none.
                if (read.offset) {
                    bytes = sb.Sub(bytes, sb.U32(*read.offset));
                }
                const ast::Statement* let = sb.Let(read.length, sb.TypeName("u32"),
                                                   sb.Div(bytes, sb.U32(read.element_size)));
                // The three insertions share one anchor and come out in the order they are made.
                // The variable must be declared before the call fills it, and the `let` must come
                // after the call, or it would be computed from the initial zero.
                ctx.ctx.InsertBefore(step.block->statements, step.stmt, result_decl);
                ctx.ctx.InsertBefore(step.block->statements, step.stmt, size_call);
                ctx.ctx.InsertBefore(step.block->statements, step.stmt, let);
                break;
            }
            case Plan::Step::Kind::kReplace:
                // A node, not a supplier: the edits may outlive this call (another transform's
                // copy).
                ctx.ctx.Replace(step.call, sb.Id(step.name));
                break;
        }
    }
}

}  // namespace kest::hlsl::writer
