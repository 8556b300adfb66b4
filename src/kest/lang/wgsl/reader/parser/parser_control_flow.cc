// The rules that read the statements holding other statements: if, switch, loop, for and
// while.

#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/reader/parser/parser.h"

namespace kest::wgsl::reader {

// Builds AST nodes for the statements that hold other statements. Each keyword rule tests its
// first token and gives kNoMatch when it is absent; once the keyword is taken, a missing mandatory
// part is an error instead. Bodies are read by compound_statement or expect_in_braces, and nested
// statements come back through the general statement rules. The caller's attribute list is moved
// into the node and cleared when a rule succeeds, or for an if once its first clause is read. A
// rule that fails earlier leaves the list filled, and the attributes are then reported as
// unexpected.
Attempt<const ast::IfStatement*> Parser::if_statement(AttributeList& attributes) {
    // The chain is read clause by clause without recursion, so a long else-if chain costs no
    // depth; the nodes are made afterwards, from the last clause to the first.
    auto first = if_clause();
    if (first.errored) {
        return ParseFailure::kErrored;
    }
    if (!first.matched) {
        return ParseFailure::kNoMatch;
    }
    // The attributes belong to the first `if` alone, so later clauses keep empty lists. A
    // moved-from list is not promised to be empty, hence the Clear() that shows the caller they
    // were used.
    first.value.attributes = std::move(attributes);
    attributes.Clear();

    std::vector<PendingIf> clauses;
    clauses.push_back(std::move(first.value));
    const ast::Statement* else_branch = nullptr;

    while (keep_parsing()) {
        if (!match(Token::Type::kElse)) {
            break;
        }
        // The `else` is already taken here. A match extends the chain; a no-match means this is
        // the final `else`, which must have a block and ends the loop.
        auto clause = if_clause();
        if (clause.errored) {
            return ParseFailure::kErrored;
        }
        if (clause.matched) {
            clauses.push_back(std::move(clause.value));
            continue;
        }

        // Attributes are looked for only after `if` was ruled out, so `else @diagnostic(off, x) if
        // b {}` commits to a plain else block and fails at the second `if` with "expected '{'".
        auto else_attributes = attribute_list();
        if (else_attributes.errored) {
            return ParseFailure::kErrored;
        }
        auto body = compound_statement(else_attributes.value, "else statement");
        if (body.errored) {
            return ParseFailure::kErrored;
        }
        else_branch = body.value;
        break;
    }

    const ast::IfStatement* result = nullptr;
    // For `if a {} else if b {} else {}` the clauses are [a, b] and else_branch is the last block.
    // The first pass makes b with that block as its else, the second makes a with b as its else,
    // and a is returned. There is at least one clause, so the result is not null.
    for (size_t i = clauses.size(); i > 0; i--) {
        PendingIf& clause = clauses[i - 1];
        result = create_at<ast::IfStatement>(*clause.token, clause.condition, clause.body,
                                             else_branch, std::move(clause.attributes));
        else_branch = result;
    }
    return result;
}

// Reads `if`, the condition and the body into a PendingIf without making the IfStatement, because
// the else branch the node needs has not been read yet.
Attempt<Parser::PendingIf> Parser::if_clause() {
    const Token& t = peek();
    if (!match(Token::Type::kIf)) {
        return ParseFailure::kNoMatch;
    }

    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::kErrored;
    }
    if (!condition.matched) {
        // The error is placed at the token found where the condition should begin: for `if {}`
        // that is the brace in column 4.
        return report_error(peek(), "unable to parse condition expression");
    }

    auto body_attributes = attribute_list();
    if (body_attributes.errored) {
        return ParseFailure::kErrored;
    }
    // A missing `{` is reported inside compound_statement, which is why only the errored flag is
    // tested afterwards.
    auto body = compound_statement(body_attributes.value, "if statement");
    if (body.errored) {
        return ParseFailure::kErrored;
    }

    PendingIf clause;
    // This pointer is read only after the rest of the chain has been parsed, so tokens have to
    // keep their address while parsing moves on.
    clause.token = &t;
    clause.condition = condition.value;
    clause.body = body.value;
    return clause;
}

// Reads two attribute lists: the caller's, written before `switch`, and the one between the
// selector expression and the brace, which goes with the body. Both are handed to the node, as the
// cases have no block node of their own.
Attempt<const ast::SwitchStatement*> Parser::switch_statement(AttributeList& attributes) {
    const Token& t = peek();
    if (!match(Token::Type::kSwitch)) {
        return ParseFailure::kNoMatch;
    }

    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::kErrored;
    }
    if (!condition.matched) {
        return report_error(peek(), "unable to parse selector expression");
    }

    auto body_attributes = attribute_list();
    if (body_attributes.errored) {
        return ParseFailure::kErrored;
    }

    auto cases = expect_in_braces("switch statement",
                                  [&]() -> Required<Vector<const ast::CaseStatement*, 4>> {
                                      Vector<const ast::CaseStatement*, 4> list;
                                      bool errored = false;
                                      while (keep_parsing()) {
                                          auto clause = switch_body();
                                          if (clause.errored) {
                                              errored = true;
                                              // Going on after a bad case lets errors in later
                                              // cases be reported in the same run. The loop still
                                              // advances, since switch_body fails only after it
                                              // has consumed `case` or `default`.
                                              continue;
                                          }
                                          if (!clause.matched) {
                                              // Anything but `case` or `default` ends the list,
                                              // and expect_in_braces then demands the `}`. In
                                              // `switch x { case 1 {} x }` the error therefore
                                              // falls on the second x.
                                              break;
                                          }
                                          list.Push(clause.value);
                                      }
                                      // One bad case fails the whole switch, even if the cases
                                      // after it were read well.
                                      if (errored) {
                                          return ParseFailure::kErrored;
                                      }
                                      return list;
                                  });
    if (cases.errored) {
        return ParseFailure::kErrored;
    }

    const ast::SwitchStatement* result =
        create_at<ast::SwitchStatement>(t, condition.value, std::move(cases.value),
                                        std::move(attributes), std::move(body_attributes.value));
    attributes.Clear();
    return result;
}

// Reads one clause and gives it the source of its keyword alone. Peeking before next() means that
// a no-match consumes nothing.
Attempt<const ast::CaseStatement*> Parser::switch_body() {
    if (!peek_is(Token::Type::kCase) && !peek_is(Token::Type::kDefault)) {
        return ParseFailure::kNoMatch;
    }
    const Token& t = next();

    Vector<const ast::CaseSelector*, 4> selectors;
    if (t.type() == Token::Type::kCase) {
        auto list = case_selectors();
        if (list.errored) {
            return ParseFailure::kErrored;
        }
        selectors = std::move(list.value);
    } else {
        // A lone `default` becomes a selector with a null expression, the same form that
        // case_selector gives `default` inside a list, so users of the tree meet a single
        // representation.
        selectors.Push(create_at<ast::CaseSelector>(t, nullptr));
    }

    match(Token::Type::kColon);  // The colon is optional.

    auto body_attributes = attribute_list();
    if (body_attributes.errored) {
        return ParseFailure::kErrored;
    }
    auto body = compound_statement(body_attributes.value, "case statement");
    if (body.errored) {
        return ParseFailure::kErrored;
    }
    return create_at<ast::CaseStatement>(t, std::move(selectors), body.value);
}

// Reads a comma-separated list that may end in a comma. For `case 1, :` the first pass takes `1`
// and the comma, the second finds no selector at the colon, and the list ends with one entry.
Required<Vector<const ast::CaseSelector*, 4>> Parser::case_selectors() {
    Vector<const ast::CaseSelector*, 4> selectors;
    while (keep_parsing()) {
        auto selector = case_selector();
        if (selector.errored) {
            return ParseFailure::kErrored;
        }
        if (!selector.matched) {
            break;
        }
        selectors.Push(selector.value);
        if (!match(Token::Type::kComma)) {
            break;
        }
    }
    // An empty list is the only no-match that is an error, as in `case : {}`.
    if (selectors.IsEmpty()) {
        return report_error(peek(), "expected case selector expression or `default`");
    }
    return selectors;
}

Attempt<const ast::CaseSelector*> Parser::case_selector() {
    const Token& t = peek();
    if (match(Token::Type::kDefault)) {
        return create_at<ast::CaseSelector>(t, nullptr);
    }
    auto expr = expression();
    if (expr.errored) {
        return ParseFailure::kErrored;
    }
    if (!expr.matched) {
        // Left as a no-match because only case_selectors knows whether this is a trailing comma or
        // a list with nothing in it.
        return ParseFailure::kNoMatch;
    }
    // The source is the selector's first token, not the whole expression.
    return create_at<ast::CaseSelector>(t, expr.value);
}

// Builds the body block itself instead of calling compound_statement, because the `continuing`
// block is written inside the loop's braces but is stored beside the body in the LoopStatement.
Attempt<const ast::LoopStatement*> Parser::loop_statement(AttributeList& attributes) {
    const Token& t = peek();
    if (!match(Token::Type::kLoop)) {
        return ParseFailure::kNoMatch;
    }

    auto body_attributes = attribute_list();
    if (body_attributes.errored) {
        return ParseFailure::kErrored;
    }

    // Carries both results out of the callback, which can return just one value.
    struct LoopParts {
        StatementList statements;
        const ast::BlockStatement* continuing = nullptr;
    };
    // Taken after the attributes, so the body's source starts at its `{`.
    const Token& body_start = peek();
    auto parts = expect_in_braces("loop", [&]() -> Required<LoopParts> {
        auto statements = statement_sequence();
        if (statements.errored) {
            return ParseFailure::kErrored;
        }
        // Read once, directly before the closing brace, so `continuing` has to come last: `loop {
        // continuing {} x = 1; }` fails at x with "expected '}'".
        auto continuing = continuing_statement();
        if (continuing.errored) {
            return ParseFailure::kErrored;
        }
        return LoopParts{std::move(statements.value), continuing.value};
    });
    if (parts.errored) {
        return ParseFailure::kErrored;
    }

    // The closing brace was consumed, so the span ends after it begins.
    const ast::BlockStatement* body = create_between<ast::BlockStatement>(
        body_start, last_token(), std::move(parts.value.statements),
        std::move(body_attributes.value));
    const ast::LoopStatement* loop =
        create_at<ast::LoopStatement>(t, body, parts.value.continuing, std::move(attributes));
    attributes.Clear();
    return loop;
}

// Does not give kNoMatch: a loop without `continuing` gets an empty block, so LoopStatement's
// continuing field is set on success and needs no null check. The default Source has no file,
// which tells this block from a written `continuing {}`.
Attempt<const ast::BlockStatement*> Parser::continuing_statement() {
    if (!match(Token::Type::kContinuing)) {
        return builder_.create<ast::BlockStatement>(Source{}, StatementList{}, AttributeList{});
    }
    return continuing_compound_statement();
}

Attempt<const ast::BlockStatement*> Parser::continuing_compound_statement() {
    auto attributes = attribute_list();
    if (attributes.errored) {
        return ParseFailure::kErrored;
    }

    const Token& start = peek();
    // With no use given, the messages read just "expected '{'" or "expected '}'", without a "for
    // ..." part.
    auto statements = expect_in_braces(/* use */ {}, [&]() -> Required<StatementList> {
        StatementList list;
        while (keep_parsing()) {
            // Has to be tried before statement(), which would take the `break` and then ask for a
            // semicolon at the `if`. Matches are kept in order among the ordinary statements, and
            // several may follow each other.
            auto break_if = break_if_statement();
            if (break_if.errored) {
                return ParseFailure::kErrored;
            }
            if (break_if.matched) {
                list.Push(break_if.value);
                continue;
            }
            auto stmt = statement();
            if (stmt.errored) {
                return ParseFailure::kErrored;
            }
            if (!stmt.matched) {
                break;
            }
            list.Push(stmt.value);
        }
        return list;
    });
    if (statements.errored) {
        return ParseFailure::kErrored;
    }

    // The closing brace was consumed, so the span ends after it begins.
    return create_between<ast::BlockStatement>(start, last_token(), std::move(statements.value),
                                               std::move(attributes.value));
}

Attempt<const ast::BreakIfStatement*> Parser::break_if_statement() {
    // Looks two tokens ahead so that a plain `break;` is left untouched for statement().
    if (!peek_is(Token::Type::kBreak) || !peek_is(Token::Type::kIf, 1)) {
        return ParseFailure::kNoMatch;
    }
    const Token& t = next();
    next();

    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::kErrored;
    }
    if (!condition.matched) {
        // Reported at the `break` token, unlike the other missing conditions, which are reported
        // at the token found instead.
        return report_error(t, "expected expression for `break-if`");
    }
    if (!expect("`break-if` statement", Token::Type::kSemicolon)) {
        return ParseFailure::kErrored;
    }
    return create_at<ast::BreakIfStatement>(t, condition.value);
}

Attempt<const ast::ForLoopStatement*> Parser::for_statement(AttributeList& attributes) {
    const Token& t = peek();
    if (!match(Token::Type::kFor)) {
        return ParseFailure::kNoMatch;
    }

    auto header = expect_in_parens("for loop", [&] { return for_header(); });
    if (header.errored) {
        return ParseFailure::kErrored;
    }

    auto body_attributes = attribute_list();
    if (body_attributes.errored) {
        return ParseFailure::kErrored;
    }
    auto body = compound_statement(body_attributes.value, "for loop");
    if (body.errored) {
        return ParseFailure::kErrored;
    }

    const ast::ForLoopStatement* loop = create_at<ast::ForLoopStatement>(
        t, header.value.initializer, header.value.condition, header.value.continuing, body.value,
        std::move(attributes));
    attributes.Clear();
    return loop;
}

// Reads the three header parts, each of which may be absent and then leaves its field null; the
// two semicolons are required. The parts are read without their terminators, since the last one is
// followed by `)`.
Required<Parser::ForLoopHeader> Parser::for_header() {
    ForLoopHeader header;

    // A call, a declaration and an assignment are tried in turn, so each rule must leave the
    // tokens alone when it does not match: `i = 0` begins with an identifier, as a call does, and
    // is reached only by the third.
    auto call = func_call_statement();
    if (call.errored) {
        return ParseFailure::kErrored;
    }
    if (call.matched) {
        header.initializer = call.value;
    } else {
        auto decl = variable_or_value_statement();
        if (decl.errored) {
            return ParseFailure::kErrored;
        }
        if (decl.matched) {
            header.initializer = decl.value;
        } else {
            auto assign = variable_updating_statement();
            if (assign.errored) {
                return ParseFailure::kErrored;
            }
            if (assign.matched) {
                header.initializer = assign.value;
            }
        }
    }
    // Also catches an initializer of a wrong kind: for `for (return;;) {}` no rule matches and the
    // error falls on `return`.
    if (!expect("initializer in for loop", Token::Type::kSemicolon)) {
        return ParseFailure::kErrored;
    }

    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::kErrored;
    }
    if (condition.matched) {
        header.condition = condition.value;
    }
    if (!expect("condition in for loop", Token::Type::kSemicolon)) {
        return ParseFailure::kErrored;
    }

    // Declarations are not tried here, only calls and updating statements. Anything else stays
    // unread and makes expect_in_parens report the missing `)`.
    auto continuing_call = func_call_statement();
    if (continuing_call.errored) {
        return ParseFailure::kErrored;
    }
    if (continuing_call.matched) {
        header.continuing = continuing_call.value;
    } else {
        auto assign = variable_updating_statement();
        if (assign.errored) {
            return ParseFailure::kErrored;
        }
        if (assign.matched) {
            header.continuing = assign.value;
        }
    }
    return header;
}

// Unlike in a for header, the condition is mandatory: `while {}` is an error at the brace.
Attempt<const ast::WhileStatement*> Parser::while_statement(AttributeList& attributes) {
    const Token& t = peek();
    if (!match(Token::Type::kWhile)) {
        return ParseFailure::kNoMatch;
    }

    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::kErrored;
    }
    if (!condition.matched) {
        return report_error(peek(), "unable to parse while condition expression");
    }

    auto body_attributes = attribute_list();
    if (body_attributes.errored) {
        return ParseFailure::kErrored;
    }
    auto body = compound_statement(body_attributes.value, "while loop");
    if (body.errored) {
        return ParseFailure::kErrored;
    }

    const ast::WhileStatement* loop =
        create_at<ast::WhileStatement>(t, condition.value, body.value, std::move(attributes));
    attributes.Clear();
    return loop;
}

}  // namespace kest::wgsl::reader
