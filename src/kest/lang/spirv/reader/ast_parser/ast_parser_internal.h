// ASTParser internals: the decoration and builtin numbers its passes read, and instruction text.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_INTERNAL_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_INTERNAL_H_

// Shared by the module parser's translation units only; the function emitter keeps its own.

#include <cstdint>
#include <string>

#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser::parser_detail {

using spvtools::opt::Instruction;

inline constexpr uint32_t kDecorationBlock = 2;
inline constexpr uint32_t kDecorationBufferBlock = 3;
inline constexpr uint32_t kDecorationRowMajor = 4;
inline constexpr uint32_t kDecorationColMajor = 5;
inline constexpr uint32_t kDecorationArrayStride = 6;
inline constexpr uint32_t kDecorationMatrixStride = 7;
inline constexpr uint32_t kDecorationSpecId = 1;
inline constexpr uint32_t kDecorationBuiltIn = 11;
inline constexpr uint32_t kDecorationNoPerspective = 13;
inline constexpr uint32_t kDecorationFlat = 14;
inline constexpr uint32_t kDecorationCentroid = 16;
inline constexpr uint32_t kDecorationSample = 17;
inline constexpr uint32_t kDecorationNonWritable = 24;
inline constexpr uint32_t kDecorationNonReadable = 25;
inline constexpr uint32_t kDecorationLocation = 30;
inline constexpr uint32_t kDecorationBinding = 33;
inline constexpr uint32_t kDecorationDescriptorSet = 34;
inline constexpr uint32_t kDecorationOffset = 35;

inline constexpr uint32_t kBuiltInPosition = 0;
inline constexpr uint32_t kBuiltInPointSize = 1;
inline constexpr uint32_t kBuiltInClipDistance = 3;
inline constexpr uint32_t kBuiltInCullDistance = 4;
inline constexpr uint32_t kBuiltInSampleMask = 20;
inline constexpr uint32_t kBuiltInVertexIndex = 42;
inline constexpr uint32_t kBuiltInInstanceIndex = 43;
inline constexpr uint32_t kBuiltInLocalInvocationIndex = 29;
inline constexpr uint32_t kBuiltInSampleId = 18;
inline constexpr uint32_t kBuiltInNumWorkgroups = 24;
inline constexpr uint32_t kBuiltInWorkgroupId = 26;
inline constexpr uint32_t kBuiltInLocalInvocationId = 27;
inline constexpr uint32_t kBuiltInGlobalInvocationId = 28;
inline constexpr uint32_t kBuiltInWorkgroupSize = 25;

inline std::string Print(const Instruction& inst) {
    return inst.PrettyPrint();
}

}  // namespace kest::spirv::reader::ast_parser::parser_detail

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_INTERNAL_H_
