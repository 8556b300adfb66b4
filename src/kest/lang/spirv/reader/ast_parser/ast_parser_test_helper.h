// For tests: a module read by the parser alone, without the validation that comes first in a
// read, so that the parser's own checks meet modules that validation would refuse.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_TEST_HELPER_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_TEST_HELPER_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader::ast_parser::test {

/// True when spirv-val accepts `assembly` for Vulkan 1.1.
inline bool IsValidSpirv(std::string_view assembly) {
    return reader::test::IsValid(reader::test::Assemble(assembly));
}

/// The failure text of `assembly` built and translated by the parser without validation, or
/// empty when it translates. `edit`, when given, changes the built module before translation.
inline std::string ParseWithoutValidation(std::string_view assembly,
                                          const std::function<void(ASTParser&)>& edit = nullptr) {
    std::string error;
    const std::vector<uint32_t> words = reader::test::Assemble(assembly, &error);
    if (words.empty()) {
        return "assembly failed: " + error;
    }
    ASTParser parser(words);
    if (!parser.BuildSpirvModule()) {
        return "build failed: " + parser.error();
    }
    if (edit) {
        edit(parser);
    }
    if (!parser.TranslateModule()) {
        return parser.error();
    }
    return "";
}

}  // namespace kest::spirv::reader::ast_parser::test

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_AST_PARSER_TEST_HELPER_H_
