// ASTParser internals: the instruction text its passes' messages print.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_INTERNAL_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_INTERNAL_H_

// Shared by the module parser's translation units only; the function emitter keeps its own.

#include <string>

#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser::parser_detail {

using spvtools::opt::Instruction;

inline std::string Print(const Instruction& inst) {
    return inst.PrettyPrint();
}

}  // namespace kest::spirv::reader::ast_parser::parser_detail

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_INTERNAL_H_
