// SharedConstantCopies: finding the copy whose scope holds a use, and the scope of a new one.

#include "kest/lang/wgsl/ast/transform/shared_constant_copies.h"

#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/if_statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/lang/wgsl/sem/while_statement.h"
#include "kest/utils/math/hash.h"

namespace kest::ast::transform {
namespace {

/// The `const` that `use` names, at module or function scope; null for any other value.
const sem::Variable* NamedConstant(const sem::ValueExpression* use) {
    // Unwrapped first, so that a use converting an abstract `const` to a concrete type still
    // counts as naming it. The callers take the type from `use` itself, so one `const`
    // materialized as i32 here and as f32 there has two keys.
    auto* user = use->UnwrapMaterialize()->As<sem::VariableUser>();
    return user != nullptr && user->Variable()->Declaration()->Is<ast::Const>() ? user->Variable()
                                                                                : nullptr;
}

}  // namespace

uint64_t SharedConstantCopies::Key::HashCode() const {
    // Covers the same three fields as the defaulted `==`; a field that `==` ignored would let
    // equal keys hash apart.
    return Hash(constant, type, block);
}

SharedConstantCopies::SharedConstantCopies(const Program& src) : src_(src) {}

SharedConstantCopies::~SharedConstantCopies() = default;

Symbol SharedConstantCopies::Find(const sem::ValueExpression* use) {
    if (copies_.IsEmpty()) {
        return Symbol();
    }
    const sem::Variable* constant = NamedConstant(use);
    if (constant == nullptr) {
        return Symbol();
    }
    // Walks outward one parent at a time. `statement` is the child of `block` on the path to the
    // use, so its position decides, however deep inside it the use lies.
    for (const sem::Statement* statement = use->Stmt(); statement != nullptr;
         statement = statement->Parent()) {
        auto* block = kest::As<sem::BlockStatement>(statement->Parent());
        if (block == nullptr) {
            continue;
        }
        auto copy = copies_.Get(Key{constant, use->Type(), block});
        // `>=` because the copy stands before the statement at its position: one recorded at 3
        // serves statements 3 and 4, but not 2. When the test fails, the walk goes on to the
        // enclosing blocks.
        if (copy && PositionIn(block, statement) >= copy->position) {
            return copy->name;
        }
    }
    return Symbol();
}

void SharedConstantCopies::Add(const sem::ValueExpression* use, Symbol name) {
    const sem::Variable* constant = NamedConstant(use);
    const sem::Statement* statement = use->Stmt();
    if (constant == nullptr || statement == nullptr ||
        (statement->Is<sem::IfStatement>() && statement->Parent()->Is<sem::IfStatement>())) {
        return;
    }
    const sem::BlockStatement* block = nullptr;
    // Stays 0 for a loop body, so every statement of the body comes at or after the copy.
    uint32_t position = 0;
    if (auto* for_loop = statement->As<sem::ForLoopStatement>()) {
        block = src_.Sem().Get(for_loop->Declaration()->body);
    } else if (auto* while_loop = statement->As<sem::WhileStatement>()) {
        block = src_.Sem().Get(while_loop->Declaration()->body);
    } else if ((block = kest::As<sem::BlockStatement>(statement->Parent())) != nullptr) {
        position = PositionIn(block, statement);
    }
    const Key key{constant, use->Type(), block};
    // `block` is null here for the initializer or continuing statement of a `for`, whose parent is
    // the loop. The first copy recorded under a key keeps its name and position.
    if (block != nullptr && !copies_.Contains(key)) {
        copies_.Add(key, Copy{name, position});
    }
}

uint32_t SharedConstantCopies::PositionIn(const sem::BlockStatement* block,
                                          const sem::Statement* statement) {
    auto& positions = positions_.GetOrCreate(block, [&] {
        Hashmap<const ast::Node*, uint32_t, 8> of_block;
        if (const ast::BlockStatement* declaration = block->Declaration()) {
            for (uint32_t i = 0; i < declaration->statements.Length(); ++i) {
                of_block.Add(declaration->statements[i], i);
            }
        }
        return of_block;
    });
    // A statement missing from the block's list counts as position 0.
    return positions.Get(statement->Declaration()).value_or(0);
}

}  // namespace kest::ast::transform
