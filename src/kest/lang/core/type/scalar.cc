// type::Scalar: construction and equality by class.

#include "kest/lang/core/type/scalar.h"

namespace kest::core::type {

Scalar::Scalar(uint64_t hash, Flags flags) : Base(hash, flags) {}

Scalar::~Scalar() = default;

bool Scalar::Equals(const UniqueNode& other) const {
    return &other.ClassRecord() == &ClassRecord();
}

}  // namespace kest::core::type
