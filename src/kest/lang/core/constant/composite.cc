// Composite values: construction, element access, hashing and cloning.

#include "kest/lang/core/constant/composite.h"

#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/type/type.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"

namespace kest::core::constant {

namespace {

// Builds composite constants whose hash is fixed at construction from the type, the two zero flags
// and the elements in order, with a null element counting as 0. Clone works from the inside out:
// it clones the type and the elements first, then asks the destination manager for the composite.
// The finished copy is recorded in the context, so meeting the same value again is a lookup.
uint64_t HashOf(const core::type::Type* type,
                VectorRef<const Value*> elements,
                bool all_zero,
                bool any_zero) {
    uint64_t hash = kest::Hash(type, all_zero, any_zero);
    for (const Value* element : elements) {
        hash = HashCombine(hash, element ? element->Hash() : 0);
    }
    return hash;
}

}  // namespace

Composite::Composite(const core::type::Type* t, VectorRef<const Value*> els, bool all_0, bool any_0)
    : all_zero(all_0),
      any_zero(any_0),
      type(t),
      elements(CopyOf<4>(els)),
      hash(HashOf(t, els, all_0, any_0)) {
    KEST_ASSERT(!elements.IsEmpty());
}

Composite::~Composite() = default;

// An index past the end gives null instead of failing: with three elements, Index(3) is null.
const Value* Composite::Index(uint64_t i) const {
    return i < elements.Length() ? elements[i] : nullptr;
}

const Value* Composite::Clone(CloneContext& ctx) const {
    if (auto known = ctx.copies.Get(this)) {
        return *known;
    }
    const core::type::Type* cloned_type = type ? type->Clone(ctx.type_ctx) : nullptr;
    Vector<const Value*, 4> cloned;
    cloned.Reserve(elements.Length());
    for (const Value* element : elements) {
        cloned.Push(element ? element->Clone(ctx) : nullptr);
    }
    const Value* copy = ctx.dst.constants->Get<Composite>(cloned_type, cloned, all_zero, any_zero);
    ctx.copies.Add(this, copy);
    return copy;
}

}  // namespace kest::core::constant
