// The data-packing builtins and quantizeToF16.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_elementwise.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/type.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

namespace {

// The normalised code of one component: clamped, scaled, offset by a half and floored, all in
// f32, keeping the low `bits` bits of its two's-complement form.
uint32_t NormCode(float v, float low, float scale, uint32_t bits) {
    // Clamping comes before scaling so that the code fits its field: an input of 2 becomes 1 and,
    // at scale 255, packs as 255 instead of spilling over.
    const float clamped = std::min(std::max(v, low), 1.0f);
    const float scaled = clamped * scale;
    // The floor is needed for negative values, where the cast alone would cut toward zero: -99.7
    // must become -100, not -99. Halves go up, so -63.5 gives -63.
    const int32_t code = static_cast<int32_t>(std::floor(scaled + 0.5f));
    // Without the mask the sign bits of a negative code would overwrite the fields above it: -127
    // is 0xffffff81 and must be reduced to 0x81 for 8 bits. The shift requires `bits` to be below
    // 32.
    return static_cast<uint32_t>(code) & ((1u << bits) - 1u);
}

// Packs the components of `v` (taken as f32) into a u32, `bits` bits each.
uint32_t PackNorm(const Value* v, uint32_t count, float low, float scale, uint32_t bits) {
    uint32_t packed = 0;
    for (uint32_t i = 0; i < count; i++) {
        // Component 0 lands in the lowest bits. The masked codes can't overlap, so OR is enough to
        // join them, provided that count * bits is at most 32.
        packed |= NormCode(Read<f32>(v->Index(i)).value, low, scale, bits) << (bits * i);
    }
    return packed;
}

}  // namespace

// Checks and converts one component at a time, then joins the two 16-bit patterns. Without runtime
// semantics the first component out of range ends the call; with them, both components are
// examined and each bad one is reported.
Eval::Result Eval::pack2x16float(const core::type::Type* ty,
                                 VectorRef<const Value*> args,
                                 const Source& source) {
    const Value* e = args[0];
    uint32_t codes[2] = {0, 0};
    for (uint32_t i = 0; i < 2; i++) {
        const f32 v = Read<f32>(e->Index(i));
        // Compares the f32 value itself with the largest finite f16, before any conversion. So
        // 65504 passes and 65504.1015625 is refused.
        if (v.value > 65504.0f || v.value < -65504.0f) {
            ReportError(RepresentMessage(v, "f16"), source);
            if (!runtime_semantics) {
                return Error{};
            }
            continue;  // The component packs as 0.
        }
        codes[i] = f16(v.value).BitsRepresentation();
    }
    // Component 1 takes the high half. For (1, -2) the codes are 0x3c00 and 0xc000, giving 49152 *
    // 65536 + 15360 = 3221240832.
    return MakeScalar(source, ty, u32(codes[1] * 65536u + codes[0]));
}

// The scale of 32767 with a lower bound of -1 gives codes from -32767 to 32767, so packing finite
// values never yields the code -32768.
Eval::Result Eval::pack2x16snorm(const core::type::Type* ty,
                                 VectorRef<const Value*> args,
                                 const Source& source) {
    return MakeScalar(source, ty, u32(PackNorm(args[0], 2, -1.0f, 32767.0f, 16)));
}

// The lower bound of 0 turns negative components into code 0. A component of 0.25 scales to
// 16383.75 and rounds to 16384.
Eval::Result Eval::pack2x16unorm(const core::type::Type* ty,
                                 VectorRef<const Value*> args,
                                 const Source& source) {
    return MakeScalar(source, ty, u32(PackNorm(args[0], 2, 0.0f, 65535.0f, 16)));
}

// Codes run from -127 to 127, one byte per component: 0.5 scales to 63.5 and becomes 64, while
// -0.5 becomes -63.
Eval::Result Eval::pack4x8snorm(const core::type::Type* ty,
                                VectorRef<const Value*> args,
                                const Source& source) {
    return MakeScalar(source, ty, u32(PackNorm(args[0], 4, -1.0f, 127.0f, 8)));
}

Eval::Result Eval::pack4x8unorm(const core::type::Type* ty,
                                VectorRef<const Value*> args,
                                const Source& source) {
    return MakeScalar(source, ty, u32(PackNorm(args[0], 4, 0.0f, 255.0f, 8)));
}

namespace {

// Unpacks `count` fields of `bits` bits each: signed fields divide by `scale` and stop at -1.
template <bool kSigned>
Eval::Result UnpackNorm(Eval& eval,
                        const core::type::Type* ty,
                        const Value* packed,
                        const Source& source,
                        uint32_t count,
                        uint32_t bits,
                        float scale) {
    const uint32_t word = Read<u32>(packed).value;
    const core::type::Type* el_ty = ty->DeepestElement();
    Vector<const Value*, 4> components;
    for (uint32_t i = 0; i < count; i++) {
        // Takes the fields from the lowest bits up, the same order in which PackNorm places them.
        const uint32_t field = (word >> (bits * i)) & ((1u << bits) - 1u);
        float component = 0;
        if constexpr (kSigned) {
            // Sign-extend the field from its top bit.
            const uint32_t shift = 32 - bits;
            // Moves the field's top bit to bit 31 and shifts back with the sign: for 8 bits, 0x80
            // goes to 0x80000000 and comes back as -128.
            const int32_t value = static_cast<int32_t>(field << shift) >> shift;
            // The lowest code lies just beyond the scale: -128 / 127 is about -1.008. The maximum
            // brings it to -1, so -128 and -127 both unpack to -1.
            component = std::max(-1.0f, static_cast<float>(value) / scale);
        } else {
            component = static_cast<float>(field) / scale;
        }
        Eval::Result r = eval.MakeScalar(source, el_ty, f32(component));
        if (r != Success) {
            return r;
        }
        components.Push(r.Get());
    }
    return eval.constants.Composite(ty, components);
}

}  // namespace

// Width and scale must match pack2x16snorm, or values wouldn't survive packing and unpacking.
Eval::Result Eval::unpack2x16snorm(const core::type::Type* ty,
                                   VectorRef<const Value*> args,
                                   const Source& source) {
    return UnpackNorm<true>(*this, ty, args[0], source, 2, 16, 32767.0f);
}

Eval::Result Eval::unpack2x16unorm(const core::type::Type* ty,
                                   VectorRef<const Value*> args,
                                   const Source& source) {
    return UnpackNorm<false>(*this, ty, args[0], source, 2, 16, 65535.0f);
}

Eval::Result Eval::unpack4x8snorm(const core::type::Type* ty,
                                  VectorRef<const Value*> args,
                                  const Source& source) {
    return UnpackNorm<true>(*this, ty, args[0], source, 4, 8, 127.0f);
}

Eval::Result Eval::unpack4x8unorm(const core::type::Type* ty,
                                  VectorRef<const Value*> args,
                                  const Source& source) {
    return UnpackNorm<false>(*this, ty, args[0], source, 4, 8, 255.0f);
}

Eval::Result Eval::unpack2x16float(const core::type::Type* ty,
                                   VectorRef<const Value*> args,
                                   const Source& source) {
    const uint32_t word = Read<u32>(args[0]).value;
    const core::type::Type* el_ty = ty->DeepestElement();
    Vector<const Value*, 2> components;
    for (uint32_t i = 0; i < 2; i++) {
        // The cast to 16 bits drops the high half when i is 0; for i = 1 the shift has already
        // brought that half down.
        const f16 half = f16::FromBits(static_cast<uint16_t>(word >> (16 * i)));
        // Only infinities are caught here. A NaN pattern such as 0x7e00 goes on to MakeScalar, and
        // its failure is returned from there.
        if (std::isinf(half.value)) {
            ReportError(RepresentMessage(f32(half.value), "f32"), source);
            if (!runtime_semantics) {
                return Error{};
            }
            // The zero holds the place of the bad component, so that the other one keeps its index
            // in the result vector.
            components.Push(constants.Zero(el_ty));
            continue;
        }
        Result r = MakeScalar(source, el_ty, f32(half.value));
        if (r != Success) {
            return r;
        }
        components.Push(r.Get());
    }
    return constants.Composite(ty, components);
}

// Rounds to f16 precision but keeps the element type f32. The rule works on one element, and
// ElementwiseUnary applies it to a scalar or to the elements of a vector.
Eval::Result Eval::quantizeToF16(const core::type::Type* ty,
                                 VectorRef<const Value*> args,
                                 const Source& source) {
    auto element = [&](const Value* e) -> Result {
        const f32 v = Read<f32>(e);
        const float q = f16::Quantize(v.value);
        // Quantize signals a value beyond the f16 range by returning infinity. The message is
        // built from `v`, so it shows the original input, for example 65505.0, and not inf.
        if (std::isinf(q)) {
            ReportError(RepresentMessage(v, "f16"), source);
            if (runtime_semantics) {
                // Only this element becomes 0; the other elements of a vector keep their own
                // results.
                return constants.Zero(e->Type());
            }
            return Error{};
        }
        return MakeScalar(source, e->Type(), f32(q));
    };
    return ElementwiseUnary(constants, ty, element, args[0]);
}

}  // namespace kest::core::constant
