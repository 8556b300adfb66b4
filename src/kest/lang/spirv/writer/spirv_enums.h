// The SPIR-V opcodes, enumerants and GLSL.std.450 instruction numbers that the writer emits.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_SPIRV_ENUMS_H_
#define SRC_KEST_LANG_SPIRV_WRITER_SPIRV_ENUMS_H_

#include <cstdint>

#include "kest/lang/spirv/glsl_std450.h"  // IWYU pragma: export

namespace kest::spirv::writer {

// Plain numbers rather than enumeration types: every one of them ends up as an operand word, and
// the instruction records hold words. The list is data: see spirv_enums.def (and glsl_std450.def
// for the GLSLstd450 numbers).
#define KEST_SPIRV_OP(name, value) inline constexpr uint32_t Op##name = value;
#define KEST_SPIRV_ENUMERANT(kind, name, value) inline constexpr uint32_t kind##name = value;
#include "kest/lang/spirv/writer/spirv_enums.def"
#undef KEST_SPIRV_OP
#undef KEST_SPIRV_ENUMERANT

/// The value of every SPIR-V enumeration that has no value of its own ("Max" in the
/// specification's headers): what a conversion gives for an input without a SPIR-V equivalent.
inline constexpr uint32_t kSpirvEnumMax = 0x7fffffff;

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_SPIRV_ENUMS_H_
