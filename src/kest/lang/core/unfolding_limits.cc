// The count of the stores that zero a workgroup value part by part.

#include "kest/lang/core/unfolding_limits.h"

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/struct.h"

namespace kest::core {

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
        stores = AddParts(stores, Stores(member->Type()), kMaxZeroingStores);
    }
    stores_.Add(str, stores);
    return stores;
}

}  // namespace kest::core
