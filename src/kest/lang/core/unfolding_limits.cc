// The budgets of a module's unfoldings, the count of the stores that zero a workgroup value part
// by part, the parts of types for the IR road's budgets, and the depth of a spelled type.

#include "kest/lang/core/unfolding_limits.h"

#include <string>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"

namespace kest::core {

uint32_t SpelledDepth(const type::Type* type) {
    uint32_t depth = 0;
    while (type != nullptr) {
        if (auto* array = type->As<type::Array>()) {
            type = array->ElementType();
        } else if (auto* vector = type->As<type::Vector>()) {
            type = vector->ElementType();
        } else if (auto* matrix = type->As<type::Matrix>()) {
            type = matrix->ElementType();
        } else if (auto* atomic = type->As<type::Atomic>()) {
            type = atomic->ElementType();
        } else {
            break;
        }
        depth++;
    }
    return depth;
}

UnfoldingBudget::UnfoldingBudget(uint64_t floor,
                                 uint64_t factor,
                                 uint64_t module_size,
                                 std::string_view unit)
    : floor_(floor), factor_(factor), unit_(unit) {
    // Sizes are counts of what a module holds in memory, far below 2^32; the product is held at
    // 2^62 all the same, so that no size wraps it below the floor and Spend's sums never wrap.
    const uint64_t cap = uint64_t{1} << 62;
    const uint64_t scaled = factor != 0 && module_size > cap / factor ? cap : factor * module_size;
    limit_ = std::max(floor, scaled);
}

std::string UnfoldingBudget::Scope(uint64_t item_parts) const {
    if (limit_ == floor_ && item_parts > floor_) {
        return "";
    }
    return ", counted over the whole module, whose budget is " + std::to_string(factor_) + " per " +
           unit_ + " and never below " + std::to_string(floor_);
}

std::string ZeroingRefusal(std::string_view variable,
                           std::string_view type,
                           const UnfoldingBudget& budget,
                           uint64_t stores) {
    return "zero-initializing workgroup variable '" + std::string(variable) + "' of type '" +
           std::string(type) + "' takes more than " + std::to_string(budget.Limit()) + " stores" +
           budget.Scope(stores);
}

std::string PaddingRefusal(std::string_view type, const UnfoldingBudget& budget, uint64_t helpers) {
    return "keeping the padding of a stored value of type '" + std::string(type) +
           "' takes more than " + std::to_string(budget.Limit()) + " helper functions" +
           budget.Scope(helpers);
}

bool ZeroingStoreCount::ZeroableInOneStore(const type::Type* type) {
    if (type->IsAnyOf<type::Atomic, type::Array>()) {
        return false;
    }
    auto* str = type->As<type::Struct>();
    if (str == nullptr) {
        return true;
    }
    if (auto known = zeroable_.Get(str)) {
        return *known;
    }
    bool zeroable = true;
    for (const type::StructMember* member : str->Members()) {
        if (!ZeroableInOneStore(member->Type())) {
            zeroable = false;
            break;
        }
    }
    zeroable_.Add(str, zeroable);
    return zeroable;
}

uint64_t ZeroingStoreCount::Stores(const type::Type* type) {
    if (auto* arr = type->As<type::Array>()) {
        return Stores(arr->ElementType());
    }
    // An atomic takes a store of its own, and so does every other type that is no structure.
    auto* str = type->As<type::Struct>();
    if (str == nullptr || ZeroableInOneStore(str)) {
        return 1;
    }
    if (auto known = stores_.Get(str)) {
        return *known;
    }
    uint64_t stores = 0;
    for (const type::StructMember* member : str->Members()) {
        stores = AddParts(stores, Stores(member->Type()), limit_);
    }
    stores_.Add(str, stores);
    return stores;
}

void TypeParts::Add(const type::Type* type) {
    if (auto* arr = type->As<type::Array>()) {
        if (reached_.Add(arr)) {
            count_ += 1;
            Add(arr->ElementType());
        }
    } else if (auto* str = type->As<type::Struct>()) {
        if (reached_.Add(str)) {
            count_ += str->Members().Length();
            for (const type::StructMember* member : str->Members()) {
                Add(member->Type());
            }
        }
    }
}

}  // namespace kest::core
