// Evaluator internals: number kinds, dispatch on element types and the texts of its messages.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_EVAL_INTERNAL_H_
#define SRC_KEST_LANG_CORE_CONSTANT_EVAL_INTERNAL_H_

// Shared by the evaluator's translation units only: number kinds, dispatch on the exact class of
// an element type, and the texts that messages print numbers with.

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/number.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/type.h"
#include "kest/lang/core/type/u32.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::constant::eval_detail {

/// The number type that a scalar type's exact class stands for.
enum class NumberKind : uint8_t { kAInt, kAFloat, kI32, kU32, kF32, kF16, kBool, kOther };

/// The kind of `type` by its exact class record; kOther for every non-scalar type and null.
NumberKind KindOf(const core::type::Type* type);

template <typename T>
inline constexpr bool kIsFloat =
    std::is_same_v<T, AFloat> || std::is_same_v<T, f32> || std::is_same_v<T, f16>;

template <typename T>
inline constexpr bool kIsWrapping = std::is_same_v<T, i32> || std::is_same_v<T, u32>;

/// The type text of a number type in messages.
template <typename T>
constexpr const char* TypeText() {
    if constexpr (std::is_same_v<T, AInt>) {
        return "abstract-int";
    } else if constexpr (std::is_same_v<T, AFloat>) {
        return "abstract-float";
    } else if constexpr (std::is_same_v<T, i32>) {
        return "i32";
    } else if constexpr (std::is_same_v<T, u32>) {
        return "u32";
    } else if constexpr (std::is_same_v<T, f32>) {
        return "f32";
    } else if constexpr (std::is_same_v<T, f16>) {
        return "f16";
    } else {
        return "bool";
    }
}

/// Writes a number as messages show it: integers in decimal, floats through the stream's float
/// and double output (an f16 as the float that holds it).
template <typename T>
void WriteNumber(StringStream& out, T v) {
    if constexpr (std::is_same_v<T, bool>) {
        out << (v ? "true" : "false");
    } else {
        out << v.value;
    }
}

template <typename T>
std::string NumberText(T v) {
    StringStream out;
    WriteNumber(out, v);
    return out.str();
}

/// "'<a> <op> <b>' cannot be represented as '<type>'".
template <typename T>
std::string OverflowMessage(T a, const char* op, T b) {
    StringStream out;
    out << "'";
    WriteNumber(out, a);
    out << " " << op << " ";
    WriteNumber(out, b);
    out << "' cannot be represented as '" << TypeText<T>() << "'";
    return out.str();
}

/// "value <v> cannot be represented as '<type name>'".
template <typename T>
std::string RepresentMessage(T v, const std::string& type_name) {
    StringStream out;
    out << "value ";
    WriteNumber(out, v);
    out << " cannot be represented as '" << type_name << "'";
    return out.str();
}

/// The unique scalar type of the number type T.
template <typename T>
const core::type::Type* TypeOf(core::type::Manager& types) {
    if constexpr (std::is_same_v<T, AInt>) {
        return types.GetAInt();
    } else if constexpr (std::is_same_v<T, AFloat>) {
        return types.GetAFloat();
    } else if constexpr (std::is_same_v<T, i32>) {
        return types.GetI32();
    } else if constexpr (std::is_same_v<T, u32>) {
        return types.GetU32();
    } else if constexpr (std::is_same_v<T, f32>) {
        return types.GetF32();
    } else if constexpr (std::is_same_v<T, f16>) {
        return types.GetF16();
    } else {
        return types.GetBool();
    }
}

/// The result of a rule given an element type it does not handle: neither a value nor a
/// failure. (Out of line, because GCC takes the unset storage of an empty result copied through
/// inlined dispatchers for an uninitialized read.)
Eval::Result EmptyResult();

/// Calls `f` with a default value of the number type that `type` stands for, if it is one of the
/// kinds that the dispatcher accepts; otherwise returns the empty result.
template <typename F>
Eval::Result DispatchFloat(const core::type::Type* type, F&& f) {
    switch (KindOf(type)) {
        case NumberKind::kAFloat:
            return f(AFloat{});
        case NumberKind::kF32:
            return f(f32{});
        case NumberKind::kF16:
            return f(f16{});
        default:
            return EmptyResult();
    }
}

template <typename F>
Eval::Result DispatchInteger(const core::type::Type* type, F&& f) {
    switch (KindOf(type)) {
        case NumberKind::kAInt:
            return f(AInt{});
        case NumberKind::kI32:
            return f(i32{});
        case NumberKind::kU32:
            return f(u32{});
        default:
            return EmptyResult();
    }
}

template <typename F>
Eval::Result DispatchI32U32(const core::type::Type* type, F&& f) {
    switch (KindOf(type)) {
        case NumberKind::kI32:
            return f(i32{});
        case NumberKind::kU32:
            return f(u32{});
        default:
            return EmptyResult();
    }
}

template <typename F>
Eval::Result DispatchNumeric(const core::type::Type* type, F&& f) {
    switch (KindOf(type)) {
        case NumberKind::kAInt:
            return f(AInt{});
        case NumberKind::kAFloat:
            return f(AFloat{});
        case NumberKind::kI32:
            return f(i32{});
        case NumberKind::kU32:
            return f(u32{});
        case NumberKind::kF32:
            return f(f32{});
        case NumberKind::kF16:
            return f(f16{});
        default:
            return EmptyResult();
    }
}

template <typename F>
Eval::Result DispatchScalar(const core::type::Type* type, F&& f) {
    if (KindOf(type) == NumberKind::kBool) {
        return f(bool{});
    }
    return DispatchNumeric(type, std::forward<F>(f));
}

/// A number read from a scalar value as T; an f16 comes out quantized.
template <typename T>
T Read(const Value* value) {
    return value->ValueAs<T>();
}

/// The 32-bit pattern of an i32 or u32 and back.
inline uint32_t Bits(i32 v) {
    return static_cast<uint32_t>(v.value);
}
inline uint32_t Bits(u32 v) {
    return v.value;
}
template <typename T>
T FromBits(uint32_t bits) {
    return T(static_cast<typename T::type>(bits));
}

}  // namespace kest::core::constant::eval_detail

#endif  // SRC_KEST_LANG_CORE_CONSTANT_EVAL_INTERNAL_H_
