// Constant and runtime array counts: equality, names and cloning.

#include "kest/lang/core/type/array_count.h"

#include <string>

#include "kest/lang/core/type/manager.h"

namespace kest::core::type {

// Gives array counts their equality, their text and their clones. Neither concrete count points at
// another node, so Clone needs only the value, or nothing at all, to ask the destination manager
// for the matching count.
ArrayCount::ArrayCount(uint64_t hash) : Base(hash) {}

ArrayCount::~ArrayCount() = default;

ConstantArrayCount::ConstantArrayCount(uint32_t v)
    : Base(ClassInfo::Of<ConstantArrayCount>().full_hashcode), value(v) {}

ConstantArrayCount::~ConstantArrayCount() = default;

bool ConstantArrayCount::Equals(const UniqueNode& other) const {
    // As yields null for a count of another class, so a constant count does not equal the runtime
    // count.
    auto* count = other.As<ConstantArrayCount>();
    return count && count->value == value;
}

std::string ConstantArrayCount::FriendlyName() const {
    return std::to_string(value);
}

const ConstantArrayCount* ConstantArrayCount::Clone(CloneContext& ctx) const {
    return ctx.dst.types->Get<ConstantArrayCount>(value);
}

RuntimeArrayCount::RuntimeArrayCount() : Base(ClassInfo::Of<RuntimeArrayCount>().full_hashcode) {}

RuntimeArrayCount::~RuntimeArrayCount() = default;

bool RuntimeArrayCount::Equals(const UniqueNode& other) const {
    // The class is the whole identity here, since the runtime count has no field to compare.
    return other.Is<RuntimeArrayCount>();
}

std::string RuntimeArrayCount::FriendlyName() const {
    return "";
}

const RuntimeArrayCount* RuntimeArrayCount::Clone(CloneContext& ctx) const {
    return ctx.dst.types->Get<RuntimeArrayCount>();
}

}  // namespace kest::core::type
