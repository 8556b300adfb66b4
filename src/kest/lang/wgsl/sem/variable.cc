// sem::Variable: construction and the list of its users.

#include "kest/lang/wgsl/sem/variable.h"

#include "kest/lang/core/type/node.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/sem/call_target.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

// Builds semantic variables in a compact form and keeps the list of their uses. Stage, address
// space and access share one byte, while links to other nodes are kept as words that are coded
// relative to the declaration when far. Users form a ring through their own next links and the
// variable holds just the last one, whose next is the first, so adding at the end and starting
// from the front both take constant time.
Variable::Variable(const ast::Variable* declaration,
                   const core::type::Type* type,
                   core::EvaluationStage stage,
                   core::AddressSpace address_space,
                   core::Access access,
                   const core::constant::Value* constant_value)
    : kinds_(Kinds(stage, address_space, access)),
      parameter_usage_(kNotAParameter),
      parameter_index_(0),
      declaration_(declaration),
      type_(type),
      constant_value_(constant_value) {}

// For parameters, whose stage is fixed at kRuntime. An index too large for the 16-bit field is
// stored as the marker kIndexElsewhere.
Variable::Variable(const ast::Variable* declaration,
                   const core::type::Type* type,
                   core::AddressSpace address_space,
                   core::Access access,
                   uint8_t parameter_usage,
                   uint32_t parameter_index)
    : kinds_(Kinds(core::EvaluationStage::kRuntime, address_space, access)),
      parameter_usage_(parameter_usage),
      parameter_index_(parameter_index < kIndexElsewhere ? static_cast<uint16_t>(parameter_index)
                                                         : kIndexElsewhere),
      declaration_(declaration),
      type_(type),
      parameter_extra_(nullptr) {}

uint8_t Variable::Kinds(core::EvaluationStage stage,
                        core::AddressSpace address_space,
                        core::Access access) {
    static_assert(static_cast<uint32_t>(core::EvaluationStage::kRuntime) <= 3 &&
                  static_cast<uint32_t>(core::AddressSpace::kWorkgroup) <= kAddressSpaceMask &&
                  static_cast<uint32_t>(core::Access::kWrite) <= kAccessMask);
    auto stage_bits = static_cast<uint32_t>(stage);
    auto address_space_bits = static_cast<uint32_t>(address_space);
    auto access_bits = static_cast<uint32_t>(access);
    // The casts are unsigned, so a negative value becomes a large one and the upper bounds catch
    // it. Each bad field gets a fallback, since its extra bits would spill into its neighbours in
    // the byte.
    if (stage_bits > 3 || address_space_bits > kAddressSpaceMask || access_bits > kAccessMask) {
        KEST_ICE << "a variable's stage, address space or access out of range";
        if (stage_bits > 3) {
            stage_bits = static_cast<uint32_t>(core::EvaluationStage::kRuntime);
        }
        if (address_space_bits > kAddressSpaceMask) {
            address_space_bits = static_cast<uint32_t>(core::AddressSpace::kUndefined);
        }
        if (access_bits > kAccessMask) {
            access_bits = static_cast<uint32_t>(core::Access::kUndefined);
        }
    }
    return static_cast<uint8_t>(stage_bits << kStageShift | access_bits << kAccessShift |
                                address_space_bits);
}

// A parameter is refused with a report and its word stays as it was.
void Variable::SetInitializer(const ValueExpression* initializer) {
    if (parameter_usage_ != kNotAParameter) {
        KEST_ICE << "an initializer given to a parameter";
        return;
    }
    initializer_or_owner_ = MakeWord(initializer);
}

void Variable::AddUser(const VariableUser* user) {
    // Every user in a ring has a next: added again, it would join two rings.
    if (user == nullptr || user->Variable() != this || user->NextUser() != nullptr) {
        KEST_ICE << "a variable user added twice, or to another variable";
        return;
    }
    // With A alone, A links to A. Adding B sets B's next to A, then A's next to B, and B becomes
    // the last. The old next must be read before it is overwritten.
    if (const auto* last = static_cast<const VariableUser*>(ReadWord(last_user_))) {
        user->SetNextUser(last->NextUser());
        last->SetNextUser(user);
    } else {
        // The link to itself makes the next non-null, so a second addition of a lone user is
        // refused.
        user->SetNextUser(user);
    }
    last_user_ = MakeWord(user);
}

const void* Variable::ReadFarWord(uint32_t word) const {
    return NodeWord::DecodeFar(word, declaration_);
}

uint32_t Variable::MakeFarWord(const void* node) const {
    // What a variable shadows is kept by its CastableBase part, which lies at the start of a
    // semantic node or after the virtual table of a type: 8-byte aligned either way.
    static_assert(alignof(Variable) >= 8 && alignof(ValueExpression) >= 8 &&
                      alignof(CallTarget) >= 8 && alignof(VariableUser) >= 8 &&
                      alignof(Statement) >= 8 && alignof(core::type::Node) >= 8 &&
                      sizeof(void*) == 8,
                  "the variable's words count the distance in 8-byte steps");
    // Null has no distance to encode, so the bare far bit stands for it.
    return node == nullptr ? NodeWord::kFarBit : NodeWord::EncodeFar(node, declaration_);
}

Variable::UserList::Iterator Variable::UserList::begin() const {
    return last_ != nullptr ? Iterator(last_->NextUser(), last_) : end();
}

// Compares with the last user before moving on; following next alone would circle the ring without
// end.
Variable::UserList::Iterator& Variable::UserList::Iterator::operator++() {
    user_ = user_ == last_ ? nullptr : user_->NextUser();
    return *this;
}

// Counts by walking the ring, so the cost grows with the number of users.
uint64_t Variable::UserList::Length() const {
    uint64_t length = 0;
    for ([[maybe_unused]] const VariableUser* user : *this) {
        length++;
    }
    return length;
}

}  // namespace kest::sem
