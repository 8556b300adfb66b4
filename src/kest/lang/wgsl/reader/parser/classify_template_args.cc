// Finds template-list brackets in a token list and splits the compound '>' tokens that close them.

#include "kest/lang/wgsl/reader/parser/classify_template_args.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::reader {
namespace {

/// A "<" that may open a template list, waiting for its ">".
struct Candidate {
    Token* less_than;
    /// The number of parentheses and brackets open when the "<" was seen; only a ">" at the same
    /// depth can close it.
    size_t depth;
};

/// Gives the first ">" of the compound token at `token` a token of its own: the compound becomes
/// kGreaterThan and its first placeholder the rest (`remainder`). False, after an internal compiler
/// error, when no placeholder follows, in which case nothing is changed.
bool SplitCompound(Token* token, Token::Type remainder) {
    KEST_ASSERT(token[1].type() == Token::Type::kPlaceholder);
    if (token[1].type() != Token::Type::kPlaceholder) {
        return false;
    }
    token[0].SetType(Token::Type::kGreaterThan);
    token[1].SetType(remainder);
    return true;
}

/// The table index of a token kind.
constexpr size_t KindIndex(Token::Type type) {
    return static_cast<uint8_t>(static_cast<int8_t>(type));
}

/// For each token kind, whether the classification does anything with it. Most tokens are of
/// other kinds, and one table lookup passes them by where a switch would jump through its table.
constexpr auto kRelevant = [] {
    using Type = Token::Type;
    std::array<bool, 256> relevant{};
    for (Type type :
         {Type::kLessThan, Type::kGreaterThan, Type::kGreaterThanEqual, Type::kShiftRight,
          Type::kShiftRightEqual, Type::kParenLeft, Type::kBracketLeft, Type::kParenRight,
          Type::kBracketRight, Type::kAmpersandAmpersand, Type::kPipePipe, Type::kBraceLeft,
          Type::kColon, Type::kEqual, Type::kSemicolon}) {
        relevant[KindIndex(type)] = true;
    }
    return relevant;
}();

/// Whether the "<" at `token`, which is not the first token of the list, may open a template list:
/// it follows a name, `var` or `bitcast`.
bool FollowsTemplatedName(const Token* token) {
    const Token::Type before = token[-1].type();
    return before == Token::Type::kIdentifier || before == Token::Type::kVar ||
           before == Token::Type::kBitcast;
}

/// The first "<" from `begin` up to `end` that may open a template list, or `end`. Until the first
/// one the pass changes no token, so the scan looks at nothing else.
Token* FirstCandidate(Token* begin, Token* end) {
    for (Token* token = begin; token != end; token++) {
        if (token->type() == Token::Type::kLessThan && token != begin &&
            FollowsTemplatedName(token)) {
            return token;
        }
    }
    return end;
}

/// The depth of parentheses and brackets that the pass has counted when it comes to `at`, before
/// which no candidate lies: counted from the last token before `at` that ends every pending list
/// (where the depth is 0), or from `begin`, as the pass counts it.
size_t DepthAt(Token* begin, Token* at) {
    Token* from = at;
    while (from != begin) {
        const Token::Type type = from[-1].type();
        if (type == Token::Type::kBraceLeft || type == Token::Type::kColon ||
            type == Token::Type::kEqual || type == Token::Type::kSemicolon) {
            break;
        }
        from--;
    }
    size_t depth = 0;
    for (Token* token = from; token != at; token++) {
        switch (token->type()) {
            case Token::Type::kParenLeft:
            case Token::Type::kBracketLeft:
                depth++;
                break;
            case Token::Type::kParenRight:
            case Token::Type::kBracketRight:
                if (depth > 0) {
                    depth--;
                }
                break;
            default:
                break;
        }
    }
    return depth;
}

}  // namespace

void ClassifyTemplateArguments(std::vector<Token>& tokens) {
    if (tokens.empty()) {
        return;
    }
    ClassifyTemplateArguments(tokens.data(), tokens.data() + tokens.size() - 1);
}

void ClassifyTemplateArguments(Token* begin, Token* end) {
    if (end <= begin) {
        return;
    }
    // The tokens before the first possible template list change nothing, and a part may have none:
    // the pass starts at the first candidate, with nothing pending and the depth it would have
    // counted there.
    Token* const first = FirstCandidate(begin, end);
    if (first == end) {
        return;
    }

    Vector<Candidate, 16> pending;
    size_t depth = DepthAt(begin, first);

    auto pop_at_current_depth = [&] {
        while (!pending.IsEmpty() && pending.Back().depth == depth) {
            pending.Pop();
        }
    };

    // The token at `end` is never looked at, so token[1] always exists. The loop walks a pointer,
    // not an index: most tokens are passed by, and each then costs the fewest instructions.
    for (Token* token = first; token != end; token++) {
        if (!kRelevant[KindIndex(token->type())]) {
            continue;
        }
        switch (token->type()) {
            case Token::Type::kLessThan: {
                // A "<" right after a name, `var` or `bitcast` may open a template list. The
                // "<" is looked at rather than the names, which are many more.
                if (token != begin && FollowsTemplatedName(token)) {
                    pending.Push(Candidate{token, depth});
                }
                break;
            }

            case Token::Type::kGreaterThan:
            case Token::Type::kGreaterThanEqual:
            case Token::Type::kShiftRight:
            case Token::Type::kShiftRightEqual: {
                if (pending.IsEmpty() || pending.Back().depth != depth) {
                    break;
                }
                bool closes = true;
                switch (token->type()) {
                    case Token::Type::kGreaterThanEqual:
                        closes = SplitCompound(token, Token::Type::kEqual);
                        break;
                    case Token::Type::kShiftRight:
                        closes = SplitCompound(token, Token::Type::kGreaterThan);
                        break;
                    case Token::Type::kShiftRightEqual:
                        // The second placeholder stays behind the new ">=".
                        closes = SplitCompound(token, Token::Type::kGreaterThanEqual);
                        break;
                    default:
                        break;
                }
                if (closes) {
                    pending.Pop().less_than->SetType(Token::Type::kTemplateArgsStart);
                    token->SetType(Token::Type::kTemplateArgsEnd);
                }
                // The rest of a split token comes next and may close an outer list.
                break;
            }

            case Token::Type::kParenLeft:
            case Token::Type::kBracketLeft:
                depth++;
                break;

            case Token::Type::kParenRight:
            case Token::Type::kBracketRight:
                // Candidates opened inside the closing group can no longer be closed.
                pop_at_current_depth();
                if (depth > 0) {
                    depth--;
                }
                break;

            case Token::Type::kAmpersandAmpersand:
            case Token::Type::kPipePipe:
                // `a < b && c > d` compares twice: a logical operator ends the candidates of its
                // own level.
                pop_at_current_depth();
                break;

            case Token::Type::kBraceLeft:
            case Token::Type::kColon:
            case Token::Type::kEqual:
            case Token::Type::kSemicolon:
                pending.Clear();
                depth = 0;
                break;

            default:
                break;
        }
    }
}

}  // namespace kest::wgsl::reader
