// Splat: a vector, matrix, array or structure constant whose elements are all one value.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_SPLAT_H_
#define SRC_KEST_LANG_CORE_CONSTANT_SPLAT_H_

#include <cstdint>

#include "kest/lang/core/constant/value.h"

namespace kest::core::constant {

/// A vector, matrix, array or structure value whose `count` elements are all `el`. Its hash is
/// computed once, when it is made: a splat of splats, as the zero value of a nest of arrays is,
/// would otherwise hash the whole chain of its elements at each level, at every lookup.
class Splat final : public Castable<Splat, Value> {
  public:
    KEST_CLASS_RECORD(kest::core::constant::Splat);
    using SkipsDestructor = Splat;

    Splat(const core::type::Type* t, const Value* e, uint64_t n);
    ~Splat() override;

    const core::type::Type* Type() const override { return type; }
    const Value* Index(uint64_t i) const override { return i < count ? el : nullptr; }
    uint64_t NumElements() const override { return count; }
    bool AllZero() const override { return el && el->AllZero(); }
    bool AnyZero() const override { return el && el->AnyZero(); }
    uint64_t Hash() const override { return hash; }
    const Value* Clone(CloneContext& ctx) const override;
    Internal InternalValue() const override { return {}; }

    const core::type::Type* const type;
    const Value* const el;
    const uint64_t count;
    const uint64_t hash;
};

}  // namespace kest::core::constant

#endif  // SRC_KEST_LANG_CORE_CONSTANT_SPLAT_H_
