// ClassifyTemplateArguments: retypes the '<' and '>' tokens that delimit template lists.

#ifndef SRC_KEST_LANG_WGSL_READER_PARSER_CLASSIFY_TEMPLATE_ARGS_H_
#define SRC_KEST_LANG_WGSL_READER_PARSER_CLASSIFY_TEMPLATE_ARGS_H_

#include <vector>

#include "kest/lang/wgsl/reader/parser/token.h"

namespace kest::wgsl::reader {

/// Finds the "<" and ">" tokens that delimit template lists (array<f32, 4>, var<storage>,
/// bitcast<u32>) and retypes them to kTemplateArgsStart and kTemplateArgsEnd, splitting a closing
/// ">>", ">=" or ">>=" into its placeholder slots. Every other "<" and ">" stays an operator.
///
/// `tokens` is a list as Lexer::Lex makes it. Only kinds change: the number, order, sources and
/// values of the tokens stay as they are. The pass is one loop with an explicit stack, so no
/// input can exhaust the call stack.
void ClassifyTemplateArguments(std::vector<Token>& tokens);

/// The same pass over the tokens from `begin` up to, not including, `end`, which is also never
/// looked at. A part of a list that ends just after a ";" or "{" (which end every pending list)
/// or with the list's last token is classified exactly as it is within the whole list, so the
/// parts of a list can be classified one after another as the lexer makes them.
void ClassifyTemplateArguments(Token* begin, Token* end);

}  // namespace kest::wgsl::reader

#endif  // SRC_KEST_LANG_WGSL_READER_PARSER_CLASSIFY_TEMPLATE_ARGS_H_
