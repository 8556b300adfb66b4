// constant::Value: element access, queries and the equality of values across their forms.

#include "kest/lang/core/constant/value.h"

#include <optional>

#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::constant {

// Decides whether two values are the same constant. Equal settles identity, null and differing
// hashes, then hands over to EqualWithSameHash, which requires one type object and takes the
// element count from that type. Elements go back through Equal, so nests recurse until
// EqualScalars compares single numbers.
Value::Value() = default;

Value::~Value() = default;

namespace {

// An element index past the values a malformed composite holds gives null; compare those
// without dereferencing them.
bool EqualOrBothNull(const Value* a, const Value* b) {
    return a ? a->Equal(b) : b == nullptr;
}

bool EqualElements(const Value* a, const Value* b, uint64_t count) {
    if (count == 0) {
        return true;
    }
    const bool a_splat = a->Is<Splat>();
    const bool b_splat = b->Is<Splat>();
    // Index 0 speaks for all the elements on both sides: two splats of 1000 elements cost one
    // comparison.
    if (a_splat && b_splat) {
        return EqualOrBothNull(a->Index(0), b->Index(0));
    }
    // A splat's element is taken once rather than asked for at every index.
    if (a_splat) {
        const Value* element = a->Index(0);
        for (uint64_t i = 0; i < count; i++) {
            if (!EqualOrBothNull(element, b->Index(i))) {
                return false;
            }
        }
        return true;
    }
    if (b_splat) {
        const Value* element = b->Index(0);
        for (uint64_t i = 0; i < count; i++) {
            if (!EqualOrBothNull(a->Index(i), element)) {
                return false;
            }
        }
        return true;
    }
    for (uint64_t i = 0; i < count; i++) {
        if (!EqualOrBothNull(a->Index(i), b->Index(i))) {
            return false;
        }
    }
    return true;
}

// Floating-point scalars are equal when their bits are: +0 and -0 are two values, and a NaN
// equals itself.
template <typename T>
std::optional<bool> EqualFloats(const Value* a, const Value* b) {
    auto* fa = a->As<Scalar<T>>();
    // No result means `a` is of another number type and the caller should try the next one; false
    // means `a` matched but `b` differs.
    if (fa == nullptr) {
        return std::nullopt;
    }
    auto* fb = b->As<Scalar<T>>();
    return fb != nullptr && BitsOf(fa->value) == BitsOf(fb->value);
}

bool EqualScalars(const Value* a, const Value* b) {
    // Floating-point types must be settled before the widening below. Otherwise f32 1 and f32 2
    // would both become AFloat, match in index and reach the final `return true`.
    if (auto equal = EqualFloats<AFloat>(a, b)) {
        return *equal;
    }
    if (auto equal = EqualFloats<f32>(a, b)) {
        return *equal;
    }
    if (auto equal = EqualFloats<f16>(a, b)) {
        return *equal;
    }
    Value::Internal va = a->InternalValue();
    Value::Internal vb = b->InternalValue();
    KEST_ASSERT(!std::holds_alternative<std::monostate>(va));
    KEST_ASSERT(!std::holds_alternative<std::monostate>(vb));
    if (va.index() != vb.index()) {
        return false;
    }
    // i32, u32 and bool all widen to AInt, so i32 1, u32 1 and true look the same here; the type
    // check in EqualWithSameHash has already told them apart.
    if (auto* ia = std::get_if<AInt>(&va)) {
        return ia->value == std::get<AInt>(vb).value;
    }
    return true;
}

}  // namespace

bool Value::Equal(const Value* other) const {
    if (this == other) {
        return true;
    }
    if (other == nullptr || Hash() != other->Hash()) {
        return false;
    }
    return EqualWithSameHash(other);
}

bool Value::EqualWithSameHash(const Value* other) const {
    if (this == other) {
        return true;
    }
    const core::type::Type* type = Type();
    // Types are compared by address, so both values must refer to the same type object.
    if (type != other->Type()) {
        return false;
    }
    if (auto* vec = kest::As<core::type::Vector>(type)) {
        return EqualElements(this, other, vec->Width());
    }
    if (auto* mat = kest::As<core::type::Matrix>(type)) {
        return EqualElements(this, other, mat->Columns());
    }
    if (auto* arr = kest::As<core::type::Array>(type)) {
        if (auto count = arr->ConstantCount()) {
            return EqualElements(this, other, *count);
        }
        // Without a constant count there is no number of elements to walk, so such a value equals
        // only itself, through the identity check above.
        return false;
    }
    if (auto* str = kest::As<core::type::Struct>(type)) {
        return EqualElements(this, other, str->Members().Length());
    }
    return EqualScalars(this, other);
}

}  // namespace kest::core::constant
