// Composite: a vector, matrix, array or structure constant given element by element.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_COMPOSITE_H_
#define SRC_KEST_LANG_CORE_CONSTANT_COMPOSITE_H_

#include "kest/lang/core/constant/value.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::constant {

/// A vector, matrix, array or structure value given element by element. The manager makes a
/// value whose elements are all one object a splat instead.
class Composite final : public Castable<Composite, Value> {
  public:
    KEST_CLASS_RECORD(kest::core::constant::Composite);

    /// The two flags are the creator's; they are never recomputed.
    Composite(const core::type::Type* t,
              VectorRef<const Value*> elements,
              bool all_zero,
              bool any_zero);
    ~Composite() override;

    const core::type::Type* Type() const override { return type; }
    const Value* Index(uint64_t i) const override;
    uint64_t NumElements() const override { return elements.Length(); }
    bool AllZero() const override { return all_zero; }
    bool AnyZero() const override { return any_zero; }
    uint64_t Hash() const override { return hash; }
    const Value* Clone(CloneContext& ctx) const override;
    Internal InternalValue() const override { return {}; }

    // The two flags first, in the room the object's header leaves before the type.
    const bool all_zero;
    const bool any_zero;
    const core::type::Type* const type;
    const Vector<const Value*, 4> elements;
    const uint64_t hash;
};

}  // namespace kest::core::constant

#endif  // SRC_KEST_LANG_CORE_CONSTANT_COMPOSITE_H_
