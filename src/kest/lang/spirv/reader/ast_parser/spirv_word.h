// Word: an enumerant of the SPIR-V headers' enumerations as the word an instruction carries.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_SPIRV_WORD_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_SPIRV_WORD_H_

#include <cstdint>
#include <type_traits>

#include "spirv/unified1/spirv.hpp11"

namespace kest::spirv::reader::ast_parser {

/// The reader compares the words it reads with the headers' enumerants (spv::Decoration,
/// spv::StorageClass, spv::BuiltIn, ...), the one source of SPIR-V's numbers, rather than with
/// numbers of its own.
template <typename Enum>
requires std::is_enum_v<Enum>
constexpr uint32_t Word(Enum value) {
    return static_cast<uint32_t>(value);
}

}  // namespace kest::spirv::reader::ast_parser

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_SPIRV_WORD_H_
