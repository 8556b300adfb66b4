// ScalarConstant: the bits and kind of a scalar constant, the key of the builder's scalar cache.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_SCALAR_CONSTANT_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_SCALAR_CONSTANT_H_

#include <bit>
#include <cstdint>

#include "kest/utils/math/hash.h"

namespace kest::spirv::writer {

/// A scalar constant as SPIR-V sees it: its kind and the bits of its value. Two records are the
/// same constant when both the kind and all bits are equal, so u32 0 and i32 0 differ, and so do
/// two floats with different bit patterns (+0.0 and -0.0 among them).
struct ScalarConstant {
    enum class Kind : uint8_t { kBool, kU32, kI32, kF32, kF16 };

    /// Zero-filled; only the bits of the kind's width are used: a bool as 0 or 1, an integer or
    /// f32 as its 32-bit pattern, an f16 as its binary16 pattern in the low 16 bits.
    uint64_t value = 0;
    Kind kind = Kind::kBool;

    static ScalarConstant Bool(bool value) { return {value ? 1u : 0u, Kind::kBool}; }
    static ScalarConstant U32(uint32_t value) { return {value, Kind::kU32}; }
    static ScalarConstant I32(int32_t value) { return {static_cast<uint32_t>(value), Kind::kI32}; }
    static ScalarConstant F32(float value) { return {std::bit_cast<uint32_t>(value), Kind::kF32}; }
    /// An f16 from its binary16 pattern.
    static ScalarConstant F16Bits(uint16_t bits) { return {bits, Kind::kF16}; }

    bool operator==(const ScalarConstant&) const = default;
    uint64_t HashCode() const { return Hash(value, static_cast<uint8_t>(kind)); }
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_SCALAR_CONSTANT_H_
