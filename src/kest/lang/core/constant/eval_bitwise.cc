// The bitwise operators and the shifts.

#include <cstdint>
#include <string>
#include <type_traits>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_elementwise.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/u32.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

namespace {

// Applies OP to the bits of two integers or to two booleans, element by element.
template <bool kBoolOperands, typename OP>
Eval::Result Bitwise(Eval& eval,
                     const core::type::Type* ty,
                     VectorRef<const Value*> args,
                     const Source& source,
                     OP op) {
    // ty may be a vector type, so the scalars are made with its innermost element type.
    const core::type::Type* el_ty = ty->DeepestElement();
    auto element = [&](const Value* a, const Value* b) -> Eval::Result {
        if (KindOf(a->Type()) == NumberKind::kBool) {
            // The choice is made at compile time, so an operator without a boolean form yields
            // EmptyResult for booleans.
            if constexpr (kBoolOperands) {
                // The operators & and | promote bool to int in C++, so the result is converted
                // back.
                return eval.MakeScalar(source, el_ty, bool(op(Read<bool>(a), Read<bool>(b))));
            } else {
                return EmptyResult();
            }
        }
        return DispatchInteger(a->Type(), [&](auto tag) -> Eval::Result {
            using T = decltype(tag);
            // The operator runs on the stored integers of both sides, which are read with the type
            // of a.
            return eval.MakeScalar(source, el_ty, T(op(Read<T>(a).value, Read<T>(b).value)));
        });
    };
    return ElementwiseBinary(eval.constants, ty, element, args[0], args[1]);
}

// A shift's count must be u32; anything else is an internal error that fails the shift.
bool CountIsU32(const Value* count, const char* message) {
    // Looks through a vector to its element type, so a scalar count and a vector of counts are
    // both accepted if they are u32.
    if (count->Type()->DeepestElement()->Is<core::type::U32>()) {
        return true;
    }
    KEST_ICE << message;
    return false;
}

// The mask of the top `n` bits of a W-bit word, n from 1 to W.
template <typename W>
W TopBits(uint32_t n) {
    // For a 32-bit word, n = 3 gives 0xe0000000. With n = 0 the shift would equal the word width,
    // which is undefined in C++, so the callers pass a count plus one or rule out zero first.
    return static_cast<W>(~W{0} << (sizeof(W) * 8 - n));
}

// The width in the text is fixed at 32, so it serves only the i32 and u32 shifts. The direction is
// "left" or "right".
std::string BitWidthMessage(const char* direction) {
    return std::string("shift ") + direction +
           " value must be less than the bit width of the lhs, which is 32";
}

// "'<e1> << <e2>' cannot be represented as '<type>'".
template <typename T>
std::string ShiftOverflowMessage(T e1, uint32_t e2) {
    StringStream out;
    out << "'" << e1.value << " << " << e2 << "' cannot be represented as '" << TypeText<T>()
        << "'";
    return out.str();
}

}  // namespace

Eval::Result Eval::And(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    return Bitwise<true>(*this, ty, args, source, [](auto a, auto b) { return a & b; });
}

Eval::Result Eval::Or(const core::type::Type* ty,
                      VectorRef<const Value*> args,
                      const Source& source) {
    return Bitwise<true>(*this, ty, args, source, [](auto a, auto b) { return a | b; });
}

Eval::Result Eval::Xor(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    // With false as the template argument, booleans are not combined here as they are by And and
    // Or.
    return Bitwise<false>(*this, ty, args, source, [](auto a, auto b) { return a ^ b; });
}

Eval::Result Eval::ShiftLeft(const core::type::Type* ty,
                             VectorRef<const Value*> args,
                             const Source& source) {
    // This must come before the elements are visited, because the lambda reads each count as u32
    // without testing its type.
    if (!CountIsU32(args[1], "Element type of rhs of ShiftLeft must be a u32")) {
        return Error{};
    }
    const core::type::Type* el_ty = ty->DeepestElement();
    // Reports a problem; true when the element goes on (runtime semantics).
    auto report = [&](const std::string& message) {
        // The problem is reported in either mode; the return value only decides whether the
        // element is abandoned or continues with a fallback.
        ReportError(message, source);
        return runtime_semantics;
    };
    auto element = [&](const Value* a, const Value* b) -> Result {
        const uint32_t e2 = Read<u32>(b).value;
        switch (KindOf(a->Type())) {
            case NumberKind::kAInt: {
                const AInt e1 = Read<AInt>(a);
                const uint64_t bits = static_cast<uint64_t>(e1.value);
                // A shift by 64 or more is undefined for a 64-bit word in C++, so it never reaches
                // the shift below. Zero stays zero at whatever distance and isn't reported. Other
                // values fail, or are returned unshifted under runtime semantics.
                if (e2 >= 64) {
                    if (e1.value == 0) {
                        return MakeScalar(source, el_ty, AInt(0));
                    }
                    if (!report(ShiftOverflowMessage(e1, e2))) {
                        return Error{};
                    }
                    return MakeScalar(source, el_ty, e1);
                }
                // The e2 bits that are shifted out and the one that becomes the new sign must all
                // equal the old sign, hence e2 + 1 bits. For e2 = 1, a value of 2^62 starts with
                // the bits 01, so the shift would turn it negative and is reported. With e2 at
                // most 63, the argument stays within 64.
                const uint64_t mask = TopBits<uint64_t>(e2 + 1);
                if ((bits & mask) != 0 && (bits & mask) != mask &&
                    !report("shift left operation results in sign change")) {
                    return Error{};
                }
                // Shifting the unsigned pattern keeps negative values well defined: -1 << 3 gives
                // -8.
                return MakeScalar(source, el_ty, AInt(static_cast<int64_t>(bits << e2)));
            }
            case NumberKind::kI32: {
                const uint32_t bits = Bits(Read<i32>(a));
                uint32_t count = e2;
                if (count >= 32) {
                    if (!report(BitWidthMessage("left"))) {
                        return Error{};
                    }
                    // Under runtime semantics the count is reduced modulo 32, so 33 shifts by 1.
                    // The sign check below then uses the reduced count and may report a second
                    // problem for the same element.
                    count %= 32;
                }
                // The same test as for abstract integers, on 32 bits: 0x40000000 << 1 has the top
                // bits 01 and is reported, while 0xc0000000 << 1 has 11 and passes.
                const uint32_t mask = TopBits<uint32_t>(count + 1);
                if ((bits & mask) != 0 && (bits & mask) != mask &&
                    !report("shift left operation results in sign change")) {
                    return Error{};
                }
                return MakeScalar(source, el_ty, FromBits<i32>(bits << count));
            }
            case NumberKind::kU32: {
                const u32 e1 = Read<u32>(a);
                uint32_t count = e2;
                if (count >= 32) {
                    if (!report(BitWidthMessage("left"))) {
                        return Error{};
                    }
                    count %= 32;
                }
                // For u32 only the bits that fall off matter, so count bits are tested, not count
                // + 1: 0x40000000 << 1 is fine, 0x80000000 << 1 is reported. The test for zero
                // keeps TopBits from being called with 0.
                if (count != 0 && (e1.value & TopBits<uint32_t>(count)) != 0 &&
                    !report(ShiftOverflowMessage(e1, e2))) {
                    return Error{};
                }
                return MakeScalar(source, el_ty, u32(e1.value << count));
            }
            default:
                return EmptyResult();
        }
    };
    return ElementwiseBinary(constants, ty, element, args[0], args[1]);
}

Eval::Result Eval::ShiftRight(const core::type::Type* ty,
                              VectorRef<const Value*> args,
                              const Source& source) {
    // As in ShiftLeft, the type of the counts is settled before the lambda reads them.
    if (!CountIsU32(args[1], "Element type of rhs of ShiftRight must be a u32")) {
        return Error{};
    }
    const core::type::Type* el_ty = ty->DeepestElement();
    auto element = [&](const Value* a, const Value* b) -> Result {
        const uint32_t e2 = Read<u32>(b).value;
        switch (KindOf(a->Type())) {
            case NumberKind::kAInt: {
                const int64_t e1 = Read<AInt>(a).value;
                if (e2 >= 64) {
                    return MakeScalar(source, el_ty, AInt(0));
                }
                // The shift runs on the unsigned pattern and so brings in zeros from the left; a
                // negative value gets its sign bits back in the next step.
                uint64_t bits = static_cast<uint64_t>(e1) >> e2;
                if (e1 < 0) {
                    bits |= TopBits<uint64_t>(e2 + 1);
                }
                return MakeScalar(source, el_ty, AInt(static_cast<int64_t>(bits)));
            }
            case NumberKind::kI32:
            case NumberKind::kU32: {
                const bool is_signed = KindOf(a->Type()) == NumberKind::kI32;
                // Both 32-bit types are reduced to one unsigned word, so the check of the count
                // and the shift are shared, and the sign matters only afterwards.
                const uint32_t e1 = is_signed ? Bits(Read<i32>(a)) : Read<u32>(a).value;
                uint32_t count = e2;
                if (count >= 32) {
                    // The count is the one thing reported for right shifts; the low bits that are
                    // shifted out are dropped silently.
                    ReportError(BitWidthMessage("right"), source);
                    if (!runtime_semantics) {
                        return Error{};
                    }
                    // Keeps the shift below within the word, as in ShiftLeft: a count of 32
                    // becomes 0 and returns the value unchanged.
                    count %= 32;
                }
                uint32_t bits = e1 >> count;
                if (is_signed) {
                    if (static_cast<int32_t>(e1) < 0) {
                        // Fills the vacated bits and the position of the old sign. For -8 >> 1,
                        // 0xfffffff8 becomes 0x7ffffffc, and the top two bits make it 0xfffffffc,
                        // which is -4. With count 0 this sets only the sign bit, which is already
                        // set.
                        bits |= TopBits<uint32_t>(count + 1);
                    }
                    return MakeScalar(source, el_ty, FromBits<i32>(bits));
                }
                return MakeScalar(source, el_ty, u32(bits));
            }
            default:
                return EmptyResult();
        }
    };
    return ElementwiseBinary(constants, ty, element, args[0], args[1]);
}

}  // namespace kest::core::constant
