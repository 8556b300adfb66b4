// The integer bit builtins.

#include <algorithm>
#include <bit>
#include <cstdint>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_elementwise.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/value.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

namespace {

// Applies OP to the 32-bit pattern of every i32 or u32 element; the result keeps the element's
// type. OP is given the pattern and whether the element is signed.
template <typename OP>
Eval::Result BitsUnary(Eval& eval,
                       const core::type::Type* ty,
                       const Value* arg,
                       const Source& source,
                       OP op) {
    // The lambda is called per element and OP sees plain unsigned words, so signed shifts and
    // overflow don't arise in it. FromBits then reinterprets the word, which lets an all-ones
    // result read as -1 for i32 and 4294967295 for u32.
    auto element = [&](const Value* e) -> Eval::Result {
        return DispatchI32U32(e->Type(), [&](auto tag) -> Eval::Result {
            using T = decltype(tag);
            constexpr bool kSigned = std::is_same_v<T, i32>;
            return eval.MakeScalar(source, e->Type(), FromBits<T>(op(Bits(Read<T>(e)), kSigned)));
        });
    };
    return ElementwiseUnary(eval.constants, ty, element, arg);
}

// The bytes are reversed first, then the nibbles within each byte, the bit pairs within each
// nibble and the bits within each pair. For v = 1 the steps give 0x01000000, 0x10000000,
// 0x40000000 and 0x80000000.
uint32_t ReverseBits(uint32_t v) {
    v = __builtin_bswap32(v);
    v = ((v & 0xf0f0f0f0u) >> 4) | ((v & 0x0f0f0f0fu) << 4);
    v = ((v & 0xccccccccu) >> 2) | ((v & 0x33333333u) << 2);
    v = ((v & 0xaaaaaaaau) >> 1) | ((v & 0x55555555u) << 1);
    return v;
}

}  // namespace

Eval::Result Eval::countLeadingZeros(const core::type::Type* ty,
                                     VectorRef<const Value*> args,
                                     const Source& source) {
    // std::countl_zero is defined for 0 and returns 32, so zero needs no case of its own. The sign
    // plays no part: -1 has no leading zeros.
    return BitsUnary(*this, ty, args[0], source,
                     [](uint32_t v, bool) { return static_cast<uint32_t>(std::countl_zero(v)); });
}

Eval::Result Eval::countOneBits(const core::type::Type* ty,
                                VectorRef<const Value*> args,
                                const Source& source) {
    // Counting runs on the raw word, so i32 -1 has 32 one bits.
    return BitsUnary(*this, ty, args[0], source,
                     [](uint32_t v, bool) { return static_cast<uint32_t>(std::popcount(v)); });
}

Eval::Result Eval::countTrailingZeros(const core::type::Type* ty,
                                      VectorRef<const Value*> args,
                                      const Source& source) {
    // As with leading zeros, an input of 0 yields the full width of 32.
    return BitsUnary(*this, ty, args[0], source,
                     [](uint32_t v, bool) { return static_cast<uint32_t>(std::countr_zero(v)); });
}

Eval::Result Eval::firstLeadingBit(const core::type::Type* ty,
                                   VectorRef<const Value*> args,
                                   const Source& source) {
    return BitsUnary(*this, ty, args[0], source, [](uint32_t v, bool is_signed) -> uint32_t {
        // A negative value looks for its highest zero bit: the highest that differs from the
        // sign. So 0 and -1 have no such bit.
        const uint32_t bits = is_signed && static_cast<int32_t>(v) < 0 ? ~v : v;
        // No bit qualifies, so all ones is returned, which reads as -1 for i32.
        if (bits == 0) {
            return 0xffffffffu;
        }
        // Turns a count from the top into a position from bit 0. For i32 -2 the inverted word is
        // 1, with 31 leading zeros, so the result is 0. For the i32 minimum the inverted word is
        // 0x7fffffff and the result is 30.
        return 31u - static_cast<uint32_t>(std::countl_zero(bits));
    });
}

Eval::Result Eval::firstTrailingBit(const core::type::Type* ty,
                                    VectorRef<const Value*> args,
                                    const Source& source) {
    return BitsUnary(*this, ty, args[0], source, [](uint32_t v, bool) -> uint32_t {
        // Zero is singled out because std::countr_zero would return 32 for it, which is not the
        // expected marker for a missing bit. For 12, binary 1100, the result is 2.
        return v == 0 ? 0xffffffffu : static_cast<uint32_t>(std::countr_zero(v));
    });
}

Eval::Result Eval::reverseBits(const core::type::Type* ty,
                               VectorRef<const Value*> args,
                               const Source& source) {
    return BitsUnary(*this, ty, args[0], source, [](uint32_t v, bool) { return ReverseBits(v); });
}

namespace {

// Checks the bit range of extractBits and insertBits. False when the element fails; under
// runtime semantics the range is clamped into the word instead.
bool CheckBitRange(Eval& eval, const Source& source, uint32_t& offset, uint32_t& count) {
    // A range may end exactly at bit 32, so offset 0 with count 32 and offset 32 with count 0 both
    // pass.
    if (offset > 32 || count > 32 || uint64_t{offset} + count > 32) {
        eval.ReportError("'offset + 'count' must be less than or equal to the bit width of 'e'",
                         source);
        if (!eval.runtime_semantics) {
            return false;
        }
        // The offset is clamped first so that 32 - offset can't wrap below zero. Offset 30 with
        // count 4 becomes count 2, and offset 40 becomes 32 with count 0, an empty field. Both
        // parameters are references, so the callers go on with the clamped values.
        offset = std::min(offset, 32u);
        count = std::min(32u - offset, count);
    }
    return true;
}

// The mask of `count` bits from bit `offset`, count below 32.
uint32_t FieldMask(uint32_t offset, uint32_t count) {
    // A count of 32 would shift by the full word width, which is undefined in C++, so the callers
    // handle it apart. They also skip count 0, the one count that can come with offset 32.
    return ((1u << count) - 1u) << offset;
}

}  // namespace

Eval::Result Eval::extractBits(const core::type::Type* ty,
                               VectorRef<const Value*> args,
                               const Source& source) {
    auto element = [&](const Value* e) -> Result {
        return DispatchI32U32(e->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            // The range is read and checked anew for each element, into locals that the clamping
            // may change. A vector with a bad range therefore warns once per element under runtime
            // semantics.
            uint32_t offset = Read<u32>(args[1]).value;
            uint32_t count = Read<u32>(args[2]).value;
            if (!CheckBitRange(*this, source, offset, count)) {
                return Error{};
            }
            const uint32_t bits = Bits(Read<T>(e));
            uint32_t value = 0;
            // A count of 32 leaves only offset 0, so the field is the whole word. A count of 0
            // takes neither branch and keeps value at 0.
            if (count == 32) {
                value = bits;
            } else if (count != 0) {
                value = (bits & FieldMask(offset, count)) >> offset;
                // The top bit of the field acts as its sign for i32. Extracting 4 bits from bit 4
                // of 255 gives 15, whose bit 3 is set, so the bits above are filled and the result
                // is -1. For u32 it stays 15.
                if (std::is_same_v<T, i32> && (value & (1u << (count - 1))) != 0) {
                    value |= ~0u << count;  // Sign-extends the field.
                }
            }
            return MakeScalar(source, e->Type(), FromBits<T>(value));
        });
    };
    return ElementwiseUnary(constants, ty, element, args[0]);
}

Eval::Result Eval::insertBits(const core::type::Type* ty,
                              VectorRef<const Value*> args,
                              const Source& source) {
    // The elements of e and newbits are paired, while offset and count are single values shared by
    // all pairs. Both elements are read with the type of e, so their types must agree.
    auto element = [&](const Value* e, const Value* newbits) -> Result {
        return DispatchI32U32(e->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            uint32_t offset = Read<u32>(args[2]).value;
            uint32_t count = Read<u32>(args[3]).value;
            if (!CheckBitRange(*this, source, offset, count)) {
                return Error{};
            }
            const uint32_t base = Bits(Read<T>(e));
            const uint32_t insert = Bits(Read<T>(newbits));
            uint32_t value = base;
            if (count == 32) {
                // A whole-word field replaces the base entirely. With count 0 the base is returned
                // unchanged.
                value = insert;
            } else if (count != 0) {
                const uint32_t mask = FieldMask(offset, count);
                // Clears the field in the base, then adds the low bits of insert moved into place.
                // The mask on the shifted value drops bits beyond the field: inserting 0xffffffff
                // at offset 8 with count 8 into 0 gives 0xff00.
                value = (base & ~mask) | ((insert << offset) & mask);
            }
            return MakeScalar(source, e->Type(), FromBits<T>(value));
        });
    };
    return ElementwiseBinary(constants, ty, element, args[0], args[1]);
}

}  // namespace kest::core::constant
