// Splat values: construction, hashing and cloning.

#include "kest/lang/core/constant/splat.h"

#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/type/type.h"
#include "kest/utils/math/hash.h"

namespace kest::core::constant {

// Builds splats and copies them between managers; each hash is made from the element's own hash,
// with 0 standing in for a null element.
Splat::Splat(const core::type::Type* t, const Value* e, uint64_t n)
    : type(t), el(e), count(n), hash(kest::Hash(t, e ? e->Hash() : 0, n)) {}

Splat::~Splat() = default;

const Value* Splat::Clone(CloneContext& ctx) const {
    // A splat reached more than once during one clone is copied the first time and looked up
    // afterwards.
    if (auto known = ctx.copies.Get(this)) {
        return *known;
    }
    const core::type::Type* cloned_type = type ? type->Clone(ctx.type_ctx) : nullptr;
    const Value* element = el ? el->Clone(ctx) : nullptr;
    const Value* copy = ctx.dst.constants->Splat(cloned_type, element, count);
    ctx.copies.Add(this, copy);
    return copy;
}

}  // namespace kest::core::constant
