// ArrayLengthFromUniform: the calls of arrayLength on storage buffers, the uniform of the sizes,
// and the arithmetic that replaces each call.

#include "kest/lang/wgsl/ast/transform/array_length_from_uniform.h"

#include <functional>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {

namespace {

// Replaces arrayLength on storage buffers by arithmetic on buffer sizes that a uniform supplies.
// Apply fetches the configuration and hands over to State, which walks the calls twice: first to
// find the highest size index in use, then to rewrite each call. The uniform is declared during
// the second walk, once its length is known. The indices that were read go out as the Result, and
// a final clone applies the recorded replacements.
constexpr const char* kBadArgument =
    "expected form of arrayLength argument to be &array_var or &struct_var.array_member";

}  // namespace

/// The state of one Apply.
struct ArrayLengthFromUniform::State {
    /// What to do with one call of arrayLength on a storage buffer.
    using Action = std::function<void(const CallExpression* call,
                                      const sem::VariableUser* user,
                                      const sem::GlobalVariable* buffer)>;

    State(const Program& program, const Config& config)
        : src(program), cfg(config), ctx(&b, &program, /* auto_clone_symbols */ true) {}

    // Skips, without adding a Result, when no function calls arrayLength directly. Otherwise a
    // Result is added even if no buffer has a size index, and its set is then empty.
    Transform::ApplyResult Run(DataMap& outputs) {
        bool calls_array_length = false;
        for (const Function* fn : src.AST()->functions) {
            const sem::Function* sem_fn = src.Sem().Get(fn);
            if (sem_fn == nullptr) {
                continue;
            }
            for (const sem::BuiltinFn* builtin : sem_fn->DirectlyCalledBuiltins()) {
                calls_array_length =
                    calls_array_length || builtin->Fn() == wgsl::BuiltinFn::kArrayLength;
            }
        }
        if (!calls_array_length) {
            return std::nullopt;
        }

        // This walk has to finish before the first Rewrite, because the uniform is declared once
        // with a fixed length. Only buffers whose length is asked for count towards the highest
        // index.
        ForEachStorageArrayLength([this](const CallExpression*, const sem::VariableUser*,
                                         const sem::GlobalVariable* buffer) {
            if (std::optional<uint32_t> index = SizeIndexOf(buffer)) {
                highest_size_index = std::max(highest_size_index, *index);
            }
        });
        ForEachStorageArrayLength(
            [this](const CallExpression* call, const sem::VariableUser* user,
                   const sem::GlobalVariable* buffer) { Rewrite(call, user, buffer); });

        // The set is complete once the second walk is done; it is moved out and must not be read
        // afterwards.
        outputs.Add<Result>(std::move(size_indices_used));
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }

    // Empty for a buffer without a binding point and for one the configuration does not list. Both
    // walks use this, so they agree on which buffers take part.
    std::optional<uint32_t> SizeIndexOf(const sem::GlobalVariable* buffer) const {
        if (!buffer->BindingPoint()) {
            return std::nullopt;
        }
        return cfg.size_index_by_binding.Get(*buffer->BindingPoint());
    }

    // Records the replacement of one call by (buffer size - array offset) / stride. A buffer
    // without a size index keeps its arrayLength call.
    void Rewrite(const CallExpression* call,
                 const sem::VariableUser* user,
                 const sem::GlobalVariable* buffer) {
        std::optional<uint32_t> size_index = SizeIndexOf(buffer);
        if (!size_index) {
            return;
        }
        const core::type::Type* store_type = user->Type()->UnwrapRef();
        const core::type::Array* array = nullptr;
        uint32_t offset = 0;
        if (auto* structure = store_type->As<core::type::Struct>()) {
            // A runtime-sized array can only be the last member of a structure, so the last member
            // is the one measured.
            const core::type::StructMember* last = structure->Members().Back();
            array = last->Type()->As<core::type::Array>();
            offset = last->Offset();
        } else {
            array = store_type->As<core::type::Array>();
        }
        if (array == nullptr) {
            KEST_ICE << kBadArgument;
            return;
        }
        // Added only once the array is found, so the Result lists just the indices that the new
        // code reads.
        size_indices_used.Add(*size_index);
        // Four sizes are packed into each vector: size index 6 is read as buffer_size[1][2], from
        // 6 / 4 = 1 and 6 % 4 = 2.
        const Expression* total_size = sb.Index(
            sb.Index(sb.Member(sb.Id(SizesVariable()), "buffer_size"), sb.U32(*size_index / 4)),
            sb.U32(*size_index % 4));
        // The bytes ahead of the array do not belong to it. A buffer that is itself the array has
        // none, and no subtraction is written.
        const Expression* array_size =
            store_type->Is<core::type::Struct>() ? sb.Sub(total_size, sb.U32(offset)) : total_size;
        // With 64 bytes bound, an array at offset 16 and a stride of 16, this computes (64 - 16) /
        // 16 = 3. The division is on unsigned integers, so a partial element at the end is not
        // counted.
        ctx.ctx.Replace(call, sb.Div(array_size, sb.U32(array->Stride())));
    }

    /// The uniform of the sizes, declared ahead of the program's own declarations when first
    /// needed.
    Symbol SizesVariable() {
        // A valid symbol means that the uniform is already declared; each later call reuses it.
        if (sizes_variable.IsValid()) {
            return sizes_variable;
        }
        // Rounds up to whole vectors: a highest index of 3 needs one, a highest index of 4 needs
        // two. Vectors are used because WGSL wants array elements in a uniform to be 16 bytes
        // apart, which plain u32 elements are not.
        const uint32_t vectors = highest_size_index / 4 + 1;
        const Symbol structure = b.Symbols().New();
        b.AST()->AddTypeDecl(b.Struct(
            b.CurrentSource(), b.Ident(structure),
            Vector<const StructMember*, 1>{b.Member(
                b.CurrentSource(), b.Ident(b.CurrentSource(), "buffer_size"),
                b.ty.array(b.CurrentSource(), sb.Vec(sb.TypeName("u32"), 4), sb.U32(vectors)))}));
        sizes_variable = b.Symbols().New();
        // Added straight to the new module while the source is still uncloned, which puts it ahead
        // of the copied declarations. It is bound at the configured group and binding, where the
        // sizes in bytes are expected.
        b.AST()->AddGlobalVariable(b.Var(
            b.CurrentSource(), sizes_variable, sb.TypeName(structure), core::AddressSpace::kUniform,
            Vector<const Attribute*, 2>{
                b.Group(b.CurrentSource(), sb.AInt(cfg.sizes_binding.group)),
                b.Binding(b.CurrentSource(), sb.AInt(cfg.sizes_binding.binding)),
            }));
        return sizes_variable;
    }

    /// Calls `action` for every call of arrayLength on a module-scope buffer, in creation order.
    /// A call that stands as a statement of its own does nothing, and its statement goes.
    void ForEachStorageArrayLength(const Action& action) {
        for (const Node* node : src.ASTNodes().Objects()) {
            auto* expr = node->As<CallExpression>();
            const sem::ValueExpression* value = expr != nullptr ? src.Sem().Get(expr) : nullptr;
            // The call may sit inside a materialization, which is taken off to reach the builtin
            // that is called.
            auto* call = value != nullptr ? value->UnwrapMaterialize()->As<sem::Call>() : nullptr;
            auto* builtin = call != nullptr ? call->Target()->As<sem::BuiltinFn>() : nullptr;
            if (builtin == nullptr || builtin->Fn() != wgsl::BuiltinFn::kArrayLength) {
                continue;
            }
            if (call->Stmt() != nullptr) {
                auto* statement = call->Stmt()->Declaration()->As<CallStatement>();
                // Only a statement that consists of this very call is removed; a call nested in
                // the arguments of another call statement is still handled below.
                if (statement != nullptr && statement->expr == expr) {
                    Transform::RemoveStatement(ctx, statement);
                    continue;
                }
            }
            auto* address_of =
                expr->args.IsEmpty() ? nullptr : expr->args[0]->As<UnaryOpExpression>();
            // The address must be taken in the argument itself. A pointer passed by name does not
            // match, and the walk ends with an internal error.
            if (address_of == nullptr || address_of->op != core::UnaryOp::kAddressOf) {
                KEST_ICE << kBadArgument;
                return;
            }
            const Expression* operand = address_of->expr;
            // Takes off one member access: both `&arr` and `&s.data` lead to the variable, here
            // `arr` or `s`. Which member was named is not kept, as Rewrite goes by the last one.
            if (auto* member = operand->As<MemberAccessorExpression>()) {
                operand = member->object;
            }
            const sem::ValueExpression* operand_sem = src.Sem().Get(operand);
            auto* user = operand_sem != nullptr ? operand_sem->UnwrapLoad()->As<sem::VariableUser>()
                                                : nullptr;
            if (user == nullptr) {
                KEST_ICE << kBadArgument;
                return;
            }
            // The sizes are looked up by binding point, which only a module-scope variable can
            // have; a parameter or local variable is an error here.
            auto* buffer = user->Variable()->As<sem::GlobalVariable>();
            if (buffer == nullptr) {
                KEST_ICE << "storage buffer is not a global variable";
                return;
            }
            action(expr, user, buffer);
        }
    }

    const Program& src;
    const Config& cfg;
    // Declared before ctx and sb, which are built from it: members are initialized in the order of
    // declaration.
    ProgramBuilder b;
    program::CloneContext ctx;
    ShorthandBuilder sb{b};
    uint32_t highest_size_index = 0;
    Hashset<uint32_t, 8> size_indices_used;
    Symbol sizes_variable;
};

ArrayLengthFromUniform::Config::Config(BindingPoint binding) : sizes_binding(binding) {}
ArrayLengthFromUniform::Config::Config(const Config&) = default;
ArrayLengthFromUniform::Config::~Config() = default;
ArrayLengthFromUniform::Config& ArrayLengthFromUniform::Config::operator=(const Config&) = default;

ArrayLengthFromUniform::Result::Result(Hashset<uint32_t, 8> used)
    : size_indices_used(std::move(used)) {}
ArrayLengthFromUniform::Result::Result(const Result&) = default;
ArrayLengthFromUniform::Result::~Result() = default;

ArrayLengthFromUniform::ArrayLengthFromUniform() = default;
ArrayLengthFromUniform::~ArrayLengthFromUniform() = default;

// The configuration is required; without it the result is a program that carries an error naming
// this transform. State keeps references to the program and the configuration, so it lives only
// within this call.
Transform::ApplyResult ArrayLengthFromUniform::Apply(const Program& src,
                                                     const DataMap& inputs,
                                                     DataMap& outputs) const {
    const Config* config = inputs.Get<Config>();
    if (config == nullptr) {
        ProgramBuilder b;
        return ErrorProgram(b, std::string("missing transform data for ") +
                                   ClassInfo::Of<ArrayLengthFromUniform>().name);
    }
    State state(src, *config);
    return state.Run(outputs);
}

}  // namespace kest::ast::transform
