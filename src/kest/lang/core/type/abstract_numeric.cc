// AbstractNumeric's constructor and destructor.

#include "kest/lang/core/type/abstract_numeric.h"

namespace kest::core::type {

// Hands the subclass's hash to the scalar base with flags that mark literal types constructible
// and of fixed footprint, despite their zero size.
AbstractNumeric::AbstractNumeric(uint64_t hash)
    : Base(hash, Flags{kConstructible, kCreationFixedFootprint, kFixedFootprint}) {}

AbstractNumeric::~AbstractNumeric() = default;

uint32_t AbstractNumeric::Size() const {
    return 0;
}

uint32_t AbstractNumeric::Align() const {
    return 0;
}

}  // namespace kest::core::type
