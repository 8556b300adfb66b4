// constant::Manager: interning of scalars, splats and composites, and the zero value of a type.

#include "kest/lang/core/constant/manager.h"

#include "kest/lang/core/constant/composite.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/containers/hashmap.h"

namespace kest::core::constant {

Manager::Manager() = default;

Manager::Manager(Manager&& other) = default;

Manager& Manager::operator=(Manager&& other) = default;

// The values are destroyed with the types, in the one arena, in creation order; no value's
// destructor looks at its type.
Manager::~Manager() = default;

// Both the value table and the types are wrapped, because a value is made for a type and can be
// found again only if that type is found too. The two caches of zero values start empty; a zero
// that the inner manager already holds is still found through the value table.
Manager Manager::Wrap(const Manager& inner) {
    Manager outer;
    outer.values_ = decltype(values_)::Wrap(inner.values_);
    outer.types = core::type::Manager::Wrap(inner.types);
    return outer;
}

// This overload and those below pair a number with the type that belongs to it and pass both to
// the template Get, which does the interning. The explicit template argument selects that
// template, so the call does not come back here.
const Scalar<i32>* Manager::Get(i32 value) {
    return Get<Scalar<i32>>(types.GetI32(), value);
}

const Scalar<u32>* Manager::Get(u32 value) {
    return Get<Scalar<u32>>(types.GetU32(), value);
}

const Scalar<f32>* Manager::Get(f32 value) {
    return Get<Scalar<f32>>(types.GetF32(), value);
}

const Scalar<f16>* Manager::Get(f16 value) {
    return Get<Scalar<f16>>(types.GetF16(), value);
}

const Scalar<AInt>* Manager::Get(AInt value) {
    return Get<Scalar<AInt>>(types.GetAInt(), value);
}

const Scalar<AFloat>* Manager::Get(AFloat value) {
    return Get<Scalar<AFloat>>(types.GetAFloat(), value);
}

const Scalar<bool>* Manager::Get(bool value) {
    return Get<Scalar<bool>>(types.GetBool(), value);
}

// One pass checks for null and gathers what the value needs to know about zeros. Elements (0, 1,
// 0) give any_zero true and all_zero false, and become a composite; (1, 1, 1) becomes a splat, and
// so does a single element.
const Value* Manager::Composite(const core::type::Type* type, VectorRef<const Value*> elements) {
    if (elements.IsEmpty()) {
        return nullptr;
    }
    const Value* first = elements.Front();
    if (first == nullptr) {
        return nullptr;
    }
    bool any_zero = false;
    bool all_zero = true;
    bool all_equal = true;
    for (const Value* element : elements) {
        if (element == nullptr) {
            return nullptr;
        }
        // Once a flag is settled its test is skipped, but the loop still runs to the end, because
        // a later element may be null.
        if (!any_zero && element->AnyZero()) {
            any_zero = true;
        }
        if (all_zero && !element->AllZero()) {
            all_zero = false;
        }
        // Comparing pointers is enough because values are interned. It relies on the elements
        // coming from this manager or the one it wraps; equal values from unrelated managers would
        // count as different.
        if (all_equal && element != first) {
            all_equal = false;
        }
    }
    if (all_equal) {
        return Splat(type, first, elements.Length());
    }
    return Get<constant::Composite>(type, elements, all_zero, any_zero);
}

// The element is not checked here: Composite and Zero both rule out null before they call.
const constant::Splat* Manager::Splat(const core::type::Type* type,
                                      const Value* element,
                                      uint64_t count) {
    return Get<constant::Splat>(type, element, count);
}

// Works down through the element types to a scalar and builds splats on the way back. For a matrix
// of 3 columns and 2 rows, the scalar zero is splatted twice into a column and that column three
// times into the matrix. A null from an inner type makes the outer result null.
const Value* Manager::Zero(const core::type::Type* type) {
    if (type == nullptr) {
        return nullptr;
    }
    if (auto* vec = type->As<core::type::Vector>()) {
        const Value* zero = Zero(vec->ElementType());
        return zero ? Splat(type, zero, vec->Width()) : nullptr;
    }
    if (auto* mat = type->As<core::type::Matrix>()) {
        const Value* zero = Zero(mat->ColumnType());
        return zero ? Splat(type, zero, mat->Columns()) : nullptr;
    }
    if (auto* arr = type->As<core::type::Array>()) {
        auto count = arr->ConstantCount();
        if (!count) {
            return nullptr;
        }
        // The test asks whether an entry exists, not whether its value is non-null, so a stored
        // null also counts as an answer and is returned.
        if (auto known = array_zeros_.Get(arr)) {
            return *known;
        }
        const Value* element_zero = Zero(arr->ElementType());
        const Value* zero = element_zero ? Splat(type, element_zero, *count) : nullptr;
        array_zeros_.Add(arr, zero);
        return zero;
    }
    if (auto* str = type->As<core::type::Struct>()) {
        if (auto known = struct_zeros_.Get(str)) {
            return *known;
        }
        // Members of one type share one lookup. The map is local to this call, so the recursion
        // inside the callback fills maps of its own and does not change this one while an entry is
        // being made.
        Hashmap<const core::type::Type*, const Value*, 8> zero_by_type;
        Vector<const Value*, 4> zeros;
        for (auto* member : str->Members()) {
            const core::type::Type* member_type = member->Type();
            const Value* zero =
                zero_by_type.GetOrCreate(member_type, [&] { return Zero(member_type); });
            if (zero == nullptr) {
                return nullptr;
            }
            zeros.Push(zero);
        }
        // With a single member type all the zeros are one object, so the splat can be made without
        // scanning them. A structure of three f32 members becomes a splat of three. One without
        // members has a count of 0 and gets null from Composite.
        const Value* zero = zero_by_type.Count() == 1 ? Splat(type, zeros[0], zeros.Length())
                                                      : Composite(type, zeros);
        struct_zeros_.Add(str, zero);
        return zero;
    }
    // From here on the types are scalars. The explicit number type around each 0 picks the
    // matching Get overload.
    if (type->Is<core::type::AbstractInt>()) {
        return Get(AInt(0));
    }
    if (type->Is<core::type::AbstractFloat>()) {
        return Get(AFloat(0));
    }
    if (type->Is<core::type::I32>()) {
        return Get(i32(0));
    }
    if (type->Is<core::type::U32>()) {
        return Get(u32(0));
    }
    if (type->Is<core::type::F32>()) {
        return Get(f32(0));
    }
    if (type->Is<core::type::F16>()) {
        return Get(f16(0));
    }
    if (type->Is<core::type::Bool>()) {
        return Get(false);
    }
    return nullptr;
}

}  // namespace kest::core::constant
