// The override-sized array counts: equality, names and the refusal to clone them.

#include "kest/lang/wgsl/sem/array_count.h"

#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

// The identity hash is the class's, shared by every count of the class, so that Equals decides.
NamedOverrideArrayCount::NamedOverrideArrayCount(const GlobalVariable* variable)
    : Base(ClassInfo::Of<NamedOverrideArrayCount>().full_hashcode), variable_(variable) {}

NamedOverrideArrayCount::~NamedOverrideArrayCount() = default;

// Counts are equal when they hold the same variable pointer; names play no part, so two overrides
// that share a name stay distinct.
bool NamedOverrideArrayCount::Equals(const core::type::UniqueNode& other) const {
    auto* count = other.As<NamedOverrideArrayCount>();
    // The null test comes first because As gives null for a node of another class.
    return count != nullptr && count->variable_ == variable_;
}

std::string NamedOverrideArrayCount::FriendlyName() const {
    const ast::Variable* declaration = variable_ ? variable_->Declaration() : nullptr;
    // A missing variable, declaration or name yields an empty string instead of a null
    // dereference.
    if (declaration == nullptr || declaration->name == nullptr) {
        return {};
    }
    return declaration->name->symbol.Name();
}

const core::type::ArrayCount* NamedOverrideArrayCount::Clone(core::type::CloneContext&) const {
    // With errors captured, as in the tests, execution goes on past this line and the caller
    // receives null.
    KEST_ICE << "Named override array count clone not available";
    return nullptr;
}

UnnamedOverrideArrayCount::UnnamedOverrideArrayCount(const ValueExpression* expr)
    : Base(ClassInfo::Of<UnnamedOverrideArrayCount>().full_hashcode), expr_(expr) {}

UnnamedOverrideArrayCount::~UnnamedOverrideArrayCount() = default;

// Expressions are compared by address, not structure: two separate `N * 2` nodes give unequal
// counts.
bool UnnamedOverrideArrayCount::Equals(const core::type::UniqueNode& other) const {
    auto* count = other.As<UnnamedOverrideArrayCount>();
    return count != nullptr && count->expr_ == expr_;
}

// Different counts share this fixed text, so it can't tell them apart; Equals does.
std::string UnnamedOverrideArrayCount::FriendlyName() const {
    return "[unnamed override-expression]";
}

const core::type::ArrayCount* UnnamedOverrideArrayCount::Clone(core::type::CloneContext&) const {
    KEST_ICE << "Unnamed override array count clone not available";
    return nullptr;
}

}  // namespace kest::sem
