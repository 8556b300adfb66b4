// VarForDynamicIndex: the index accesses that need a copy, and the variables hoisted for them.

#include "kest/lang/spirv/writer/ast_raise/var_for_dynamic_index.h"

#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/transform/hoist_to_decl_before.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/if_statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/lang/wgsl/sem/while_statement.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/math/hash.h"

namespace kest::spirv::writer {

VarForDynamicIndex::VarForDynamicIndex() = default;
VarForDynamicIndex::~VarForDynamicIndex() = default;

namespace {

/// The value indexed by `node` of `src` when it is a dynamic index of an array or matrix value.
const sem::ValueExpression* DynamicallyIndexed(const Program& src, const ast::Node* node) {
    auto* access = node->As<ast::IndexAccessorExpression>();
    if (access == nullptr) {
        return nullptr;
    }
    const sem::ValueExpression* index = src.Sem().Get(access->index);
    if (index == nullptr || index->Stage() == core::EvaluationStage::kNotEvaluated ||
        index->Stage() == core::EvaluationStage::kConstant) {
        return nullptr;
    }
    const sem::ValueExpression* object = src.Sem().Get(access->object);
    if (object == nullptr || !object->Type()->IsAnyOf<core::type::Array, core::type::Matrix>()) {
        return nullptr;
    }
    return object;
}

/// The `const` that `object` names, at module or function scope; null for any other value.
const sem::Variable* NamedConstant(const sem::ValueExpression* object) {
    auto* user = object->UnwrapMaterialize()->As<sem::VariableUser>();
    return user != nullptr && user->Variable()->Declaration()->Is<ast::Const>() ? user->Variable()
                                                                                : nullptr;
}

/// The copies of constants that later uses share. A constant never changes, so one copy serves
/// every use that it is in scope at: a use in the block where the copy was declared, at or after
/// the statement before which it stands, or in a block that such a statement holds. A use of a
/// table at every line of a function would otherwise copy the whole table at each, a product of
/// two counts of the source for the downstream compiler to build. Other values (`let`s,
/// parameters, results) keep a copy at each use, taken where the value is read.
class SharedConstantCopies {
  public:
    explicit SharedConstantCopies(const Program& src) : src_(src) {}

    /// The copy of `constant`, as a value of `type`, that `use` (an expression of a statement) is
    /// in scope of; an invalid symbol when there is none.
    Symbol Find(const sem::Variable* constant,
                const core::type::Type* type,
                const sem::ValueExpression* use) {
        for (const sem::Statement* statement = use->Stmt(); statement != nullptr;
             statement = statement->Parent()) {
            auto* block = kest::As<sem::BlockStatement>(statement->Parent());
            if (block == nullptr) {
                continue;
            }
            auto copy = copies_.Get(Key{constant, type, block});
            if (copy && PositionIn(block, statement) >= copy->position) {
                return copy->name;
            }
        }
        return Symbol();
    }

    /// Records `name`, declared before the statement of `use`, as the copy of `constant` that
    /// later uses in its scope share, unless that scope already holds one. Before a statement of
    /// a block, its scope is the rest of the block; before the condition of a `for` or `while`,
    /// the loop's body, since the loop becomes a `loop` whose body starts with the declaration.
    /// A declaration that the initializer or continuing statement of a `for` needs, or the
    /// condition of an `else if`, is not shared.
    void Add(const sem::Variable* constant,
             const core::type::Type* type,
             const sem::ValueExpression* use,
             Symbol name) {
        const sem::Statement* statement = use->Stmt();
        const sem::BlockStatement* block = nullptr;
        uint32_t position = 0;
        if (statement == nullptr ||
            (statement->Is<sem::IfStatement>() && statement->Parent()->Is<sem::IfStatement>())) {
            return;
        }
        if (auto* for_loop = statement->As<sem::ForLoopStatement>()) {
            block = src_.Sem().Get(for_loop->Declaration()->body);
        } else if (auto* while_loop = statement->As<sem::WhileStatement>()) {
            block = src_.Sem().Get(while_loop->Declaration()->body);
        } else if ((block = kest::As<sem::BlockStatement>(statement->Parent())) != nullptr) {
            position = PositionIn(block, statement);
        }
        const Key key{constant, type, block};
        if (block != nullptr && !copies_.Contains(key)) {
            copies_.Add(key, Copy{name, position});
        }
    }

  private:
    struct Key {
        const sem::Variable* constant = nullptr;
        const core::type::Type* type = nullptr;
        const sem::BlockStatement* block = nullptr;
        bool operator==(const Key&) const = default;
        uint64_t HashCode() const { return Hash(constant, type, block); }
    };
    struct Copy {
        Symbol name;
        /// The position in its block of the statement it stands before.
        uint32_t position = 0;
    };

    /// The position of `statement` among the statements of `block`, which holds it; the
    /// positions of a block are found once, when first needed.
    uint32_t PositionIn(const sem::BlockStatement* block, const sem::Statement* statement) {
        auto& positions = positions_.GetOrCreate(block, [&] {
            Hashmap<const ast::Node*, uint32_t, 8> of_block;
            if (const ast::BlockStatement* declaration = block->Declaration()) {
                for (uint32_t i = 0; i < declaration->statements.Length(); ++i) {
                    of_block.Add(declaration->statements[i], i);
                }
            }
            return of_block;
        });
        return positions.Get(statement->Declaration()).value_or(0);
    }

    const Program& src_;
    Hashmap<Key, Copy, 8> copies_;
    Hashmap<const sem::BlockStatement*, Hashmap<const ast::Node*, uint32_t, 8>, 4> positions_;
};

}  // namespace

bool VarForDynamicIndex::Changes(const Program& program) {
    return ast::transform::AnyNode(
        program, [&](const ast::Node* node) { return DynamicallyIndexed(program, node); });
}

VarForDynamicIndex::ApplyResult VarForDynamicIndex::Apply(const Program& src,
                                                          const ast::transform::DataMap&,
                                                          ast::transform::DataMap&) const {
    // A program in which no value needs a copy is left as it is, rather than copied unchanged:
    // on large modules the copy and its resolve cost more than the whole SPIR-V build. It is
    // skipped before a copy is even prepared.
    if (!Changes(src)) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    ast::transform::HoistToDeclBefore hoist(ctx);
    SharedConstantCopies shared(src);

    for (const ast::Node* node : src.ASTNodes().Objects()) {
        const sem::ValueExpression* object = DynamicallyIndexed(src, node);
        if (object == nullptr) {
            continue;
        }
        auto* access = node->As<ast::IndexAccessorExpression>();
        const sem::Variable* constant = NamedConstant(object);
        if (constant != nullptr) {
            if (Symbol copy = shared.Find(constant, object->Type(), object)) {
                ctx.ctx.Replace(access->object.Get(), [&b, copy] { return b.Expr(b.Ident(copy)); });
                continue;
            }
        }
        const Symbol copy =
            hoist.Declare(object, access->object,
                          ast::transform::HoistToDeclBefore::VariableKind::kVar, "var_for_index");
        if (copy && constant != nullptr) {
            shared.Add(constant, object->Type(), object, copy);
        }
        if (!copy) {
            // The hoister has reported why; without the copy the shader cannot be written, so
            // the result is a failure rather than a program without it.
            b.Diagnostics().AddError(diag::System::Transform,
                                     "cannot copy a dynamically indexed value into a variable",
                                     access->source);
            return wgsl::resolver::Resolve(b);
        }
    }
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::spirv::writer
