// Constant index accessors, swizzles and bit casts.

#include <bit>
#include <cstdint>
#include <string>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/type.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

namespace {

// The source's bits, least significant byte of each element first.
using Buffer = Vector<uint8_t, 16>;

// Shifting instead of copying memory keeps the byte order independent of the host: bits 0x3C00
// with a `byte_count` of 2 give 00, then 3C. Bits above `byte_count` are dropped, and a count over
// 4 would shift a 32-bit value too far.
void AppendBytes(Buffer& buffer, uint32_t bits, uint32_t byte_count) {
    for (uint32_t i = 0; i < byte_count; i++) {
        buffer.Push(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

// Appends 4 bytes for u32, i32 and f32 and 2 for f16, so the buffer length follows from the
// element type. Another kind appends nothing, which leaves the buffer shorter than Bitcast
// expects.
void AppendScalarBits(Buffer& buffer, const Value* scalar) {
    switch (KindOf(scalar->Type())) {
        case NumberKind::kU32:
            AppendBytes(buffer, Read<u32>(scalar).value, 4);
            break;
        case NumberKind::kI32:
            AppendBytes(buffer, Bits(Read<i32>(scalar)), 4);
            break;
        case NumberKind::kF32:
            AppendBytes(buffer, std::bit_cast<uint32_t>(Read<f32>(scalar).value), 4);
            break;
        case NumberKind::kF16:
            AppendBytes(buffer, Read<f16>(scalar).BitsRepresentation(), 2);
            break;
        default:
            break;
    }
}

}  // namespace

Eval::Result Eval::Index(const Value* obj,
                         const core::type::Type* obj_ty,
                         const Value* index,
                         const Source& index_source) {
    // A count of 0 stands for an unknown length, as with a runtime-sized array, so it switches off
    // the upper bound below and the range in the message.
    const core::type::ElementTypeAndCount el = obj_ty->UnwrapRef()->Elements();
    // Reading the index as a 64-bit signed number keeps u32 4294967295 positive instead of
    // wrapping it to -1, so one test serves signed and unsigned indices.
    const int64_t i = index->ValueAs<AInt>().value;
    if (i < 0 || (el.count != 0 && i >= el.count)) {
        StringStream message;
        message << "index " << i << " out of bounds";
        if (el.count != 0) {
            message << " [0.." << (el.count - 1) << "]";
        }
        ReportError(message.str(), index_source);
        if (!runtime_semantics) {
            return Error{};
        }
        // With runtime semantics the report was a warning, and evaluation continues with the zero
        // value of the element type, or with null if there is no element type.
        return el.type ? constants.Zero(el.type) : nullptr;
    }
    // The bounds test comes first, so a bad index is reported even when the object has no value. A
    // good index into such an object succeeds with null.
    return obj ? obj->Index(static_cast<uint64_t>(i)) : nullptr;
}

Eval::Result Eval::Swizzle(const core::type::Type* ty,
                           const Value* vector,
                           VectorRef<uint32_t> indices) {
    if (vector == nullptr) {
        return static_cast<const Value*>(nullptr);
    }
    // A single index yields the element itself, since the result is then a scalar and must not be
    // wrapped in a composite.
    if (indices.Length() == 1) {
        return vector->Index(indices[0]);
    }
    Vector<const Value*, 4> elements;
    elements.Reserve(indices.Length());
    for (uint32_t i : indices) {
        elements.Push(vector->Index(i));
    }
    return constants.Composite(ty, elements);
}

// Flattens the source into bytes and regroups them by the size of the target element, so element
// counts may differ while total sizes match. For example vec2<f16>(1, 2) becomes 00 3C 00 40, read
// back as the u32 0x40003C00.
Eval::Result Eval::Bitcast(const core::type::Type* ty, const Value* value, const Source& source) {
    const core::type::Type* dst_el_ty = ty->DeepestElement();
    const uint32_t dst_count = ty->Elements(dst_el_ty, 1).count;
    const core::type::Type* src_el_ty = value->Type()->DeepestElement();
    const uint32_t src_count = value->Type()->Elements(src_el_ty, 1).count;

    KEST_ASSERT(dst_count * dst_el_ty->Size() == src_count * src_el_ty->Size());
    KEST_ASSERT(
        (src_el_ty->IsAnyOf<core::type::F32, core::type::I32, core::type::U32, core::type::F16>()));

    Buffer buffer;
    // A scalar counts as one element and is read directly, not through Index.
    if (src_count == 1) {
        AppendScalarBits(buffer, value);
    } else {
        for (uint32_t i = 0; i < src_count; i++) {
            if (const Value* element = value->Index(i)) {
                AppendScalarBits(buffer, element);
            }
        }
    }
    const uint32_t size = dst_el_ty->Size();
    const uint64_t total_bitwidth = uint64_t{dst_count} * size;
    KEST_ASSERT((buffer.Length() == total_bitwidth));
    // The matching length keeps `buffer[i * size + b]` in bounds below, and a size of 2 or 4 keeps
    // the shifts inside 32 bits.
    if (buffer.Length() != total_bitwidth || (size != 2 && size != 4)) {
        return Error{};
    }

    Vector<const Value*, 4> elements;
    for (uint32_t i = 0; i < dst_count; i++) {
        uint32_t bits = 0;
        for (uint32_t b = 0; b < size; b++) {
            // The byte is widened to unsigned before the shift; otherwise it would promote to int,
            // and 0x80 or more shifted by 24 would reach the sign bit.
            bits |= uint32_t{buffer[i * size + b]} << (8 * b);
        }
        Result element;
        switch (KindOf(dst_el_ty)) {
            case NumberKind::kU32:
                element = MakeScalar(source, dst_el_ty, u32(bits));
                break;
            case NumberKind::kI32:
                element = MakeScalar(source, dst_el_ty, FromBits<i32>(bits));
                break;
            case NumberKind::kF32:
                // Going through MakeScalar applies the finiteness check, so a pattern such as
                // 0x7F800000 (infinity) is reported instead of becoming a constant.
                element = MakeScalar(source, dst_el_ty, f32(std::bit_cast<float>(bits)));
                break;
            case NumberKind::kF16:
                element = MakeScalar(source, dst_el_ty, f16::FromBits(static_cast<uint16_t>(bits)));
                break;
            default:
                break;  // Left empty: reading it below raises the internal error.
        }
        if (element != Success) {
            return Error{};
        }
        elements.Push(element.Get());
    }
    if (dst_count == 1) {
        return elements[0];
    }
    return constants.Composite(ty, elements);
}

}  // namespace kest::core::constant
