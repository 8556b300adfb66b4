// The rules that read blocks and the simple statements, which end with ";".

#include <string>
#include <string_view>
#include <utility>

#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/reader/parser/parser.h"

namespace kest::wgsl::reader {

// Parses blocks in braces and the statements inside them into AST nodes. A block hands its inside
// to statement_sequence, which calls statement until nothing matches; statement tries
// simple_statement first, then the control-flow rules, then a nested block. The rules for simple
// statements stop before their ";", which simple_statement reads for them. Attributes go by
// reference to the rules that may take them, and a block moves them into its node and empties the
// list. A failed statement makes its whole block fail, but only after the statements behind it
// were read too.
Required<const ast::BlockStatement*> Parser::compound_statement(AttributeList& attributes,
                                                                std::string_view use,
                                                                bool function_body) {
    const Token& start = peek();
    // The part of `start`, where peek has put the cursor.
    const size_t body_part = function_body ? part_index_ : kNoBodyPart;
    // Stands outside run_synced, so that a missing "{" doesn't start a search for a "}" that
    // belongs to something else.
    if (!expect(use, Token::Type::kBraceLeft)) {
        return ParseFailure::kErrored;
    }
    StatementList statements;
    auto body = run_synced(Token::Type::kBraceRight, [&]() -> Required<NoValue> {
        // On failure the statements gathered so far are dropped with the block, and run_synced
        // looks for the "}" to resume at.
        if (!statement_sequence(statements, body_part)) {
            return ParseFailure::kErrored;
        }
        if (!expect(use, Token::Type::kBraceRight)) {
            return ParseFailure::kErrored;
        }
        return NoValue{};
    });
    if (body.errored) {
        return ParseFailure::kErrored;
    }

    // The closing brace was consumed, so the span ends after it begins.
    const ast::BlockStatement* block = create_between<ast::BlockStatement>(
        start, last_token(), std::move(statements), std::move(attributes));
    // The caller takes whatever is still in the list for unused attributes, and a moved-from list
    // isn't certain to be empty.
    attributes.Clear();
    return block;
}

// Fills the list and returns false if any statement failed. The end of the sequence is the first
// token that begins no statement, normally "}", which is left for the caller.
bool Parser::statement_sequence(StatementList& statements, size_t body_part) {
    bool errored = false;
    while (keep_parsing()) {
        // Runs before each statement of a function's own body, while the cursor stands between two
        // statements.
        if (body_part != kNoBodyPart) {
            window_at_body_statement(body_part);
        }
        auto stmt = statement();
        if (stmt.errored) {
            // Goes on after a failure so that later mistakes in the same block are reported in one
            // run. This relies on the failed rule having moved on; for simple statements
            // run_synced in statement() sees to that.
            errored = true;
            continue;
        }
        if (!stmt.matched) {
            break;
        }
        statements.Push(stmt.value);
    }
    return !errored;
}

Attempt<const ast::Statement*> Parser::statement() {
    // A run such as ";;}" ends in no match rather than an empty node, which closes the sequence at
    // the "}".
    while (match(Token::Type::kSemicolon)) {
        // Empty statements make nothing.
    }

    // Statements seldom carry attributes: the list is read only when one begins here.
    AttributeList attributes;
    if (peek_is(Token::Type::kAt)) {
        auto attribute_result = attribute_list();
        if (attribute_result.errored) {
            return ParseFailure::kErrored;
        }
        attributes = std::move(attribute_result.value);
    }

    // Wrapped in a lambda so that each way out, match or not, passes the attribute check below.
    auto parse = [&]() -> Attempt<const ast::Statement*> {
        // Synced at ";" here, since simple statements end with one. The rules further down read
        // blocks and are not wrapped, because a ";" inside their braces would be a wrong place to
        // resume.
        auto simple = run_synced(Token::Type::kSemicolon, [&] { return simple_statement(); });
        if (simple.errored) {
            return ParseFailure::kErrored;
        }
        if (simple.matched) {
            return simple.value;
        }

        // Reached only if the simple rules found nothing. They consume nothing in that case, so
        // the keyword is still the next token for the rules from here on.
        auto if_stmt = if_statement(attributes);
        if (if_stmt.errored) {
            return ParseFailure::kErrored;
        }
        if (if_stmt.matched) {
            return if_stmt.value;
        }

        auto switch_stmt = switch_statement(attributes);
        if (switch_stmt.errored) {
            return ParseFailure::kErrored;
        }
        if (switch_stmt.matched) {
            return switch_stmt.value;
        }

        auto loop = loop_statement(attributes);
        if (loop.errored) {
            return ParseFailure::kErrored;
        }
        if (loop.matched) {
            return loop.value;
        }

        auto for_loop = for_statement(attributes);
        if (for_loop.errored) {
            return ParseFailure::kErrored;
        }
        if (for_loop.matched) {
            return for_loop.value;
        }

        auto while_loop = while_statement(attributes);
        if (while_loop.errored) {
            return ParseFailure::kErrored;
        }
        if (while_loop.matched) {
            return while_loop.value;
        }

        // compound_statement demands its "{" and reports an error without it. Looking first lets a
        // "}" end in no match instead, as statement_sequence needs.
        if (peek_is(Token::Type::kBraceLeft)) {
            auto block = compound_statement(attributes, "block statement");
            if (block.errored) {
                return ParseFailure::kErrored;
            }
            return block.value;
        }

        return ParseFailure::kNoMatch;
    };

    auto result = parse();
    // Simple statements aren't given the list, so attributes written before one are still in it at
    // this point.
    check_attributes_consumed(attributes);
    return result;
}

Attempt<const ast::Statement*> Parser::simple_statement() {
    auto parse = [&]() -> Attempt<const ast::Statement*> {
        // Every rule here but the assignment finds nothing unless its own first token is next,
        // so the token picks the rule that the grammar's order would come to.
        switch (peek().type()) {
            case Token::Type::kReturn:
                return return_statement();
            case Token::Type::kIdentifier: {
                // Tried first because a call and an assignment can both begin with a name. "f(1);"
                // is taken here; for "f = 1;" the rule looks at two tokens, consumes none, and
                // leaves the name to the assignment.
                auto call = func_call_statement();
                if (call.errored || call.matched) {
                    return call;
                }
                return variable_updating_statement();
            }
            case Token::Type::kConst:
            case Token::Type::kLet:
            case Token::Type::kVar:
                return variable_or_value_statement();
            case Token::Type::kBreak:
                return break_statement();
            case Token::Type::kContinue:
                return continue_statement();
            case Token::Type::kDiscard: {
                return create_at<ast::DiscardStatement>(next());
            }
            case Token::Type::kConstAssert:
                return const_assert_statement();
            default:
                // "_", "(", "*", "&" and "&&" begin assignments; for anything else the rule
                // finds nothing.
                return variable_updating_statement();
        }
    };

    auto stmt = parse();
    // Errors leave here as well as no match. Looking for a ";" after no match would turn the "}"
    // of every block into an error.
    if (!stmt.matched) {
        return stmt;
    }
    // The statement's name is only the use of the error, when no ";" follows.
    const std::string_view use =
        peek_is(Token::Type::kSemicolon) ? std::string_view{} : stmt.value->Name();
    // The single place where the ";" of a simple statement is read. The source ranges made by the
    // rules above therefore don't include it.
    if (!expect(use, Token::Type::kSemicolon)) {
        return ParseFailure::kErrored;
    }
    return stmt;
}

Attempt<const ast::ReturnStatement*> Parser::return_statement() {
    // Peeked before match moves the cursor, as the keyword is the node's source with or without a
    // value.
    const Token& t = peek();
    if (!match(Token::Type::kReturn)) {
        return ParseFailure::kNoMatch;
    }
    if (peek_is(Token::Type::kSemicolon)) {
        return create_at<ast::ReturnStatement>(t);
    }
    // Anything but ";" is tried as a value. In "return }" no expression begins, so the statement
    // is made without one and simple_statement reports the missing ";" at the brace.
    auto value = expression();
    if (value.errored) {
        return ParseFailure::kErrored;
    }
    // Without a value, the check for ";" that follows reports what stands there.
    if (!value.matched) {
        return create_at<ast::ReturnStatement>(t);
    }
    return create_at<ast::ReturnStatement>(t, value.value);
}

Attempt<const ast::Statement*> Parser::func_call_statement() {
    // The "(" is looked for one token ahead without consuming the name, which the assignment rule
    // needs if this isn't a call.
    if (!peek_is(Token::Type::kIdentifier) || !peek_is(Token::Type::kParenLeft, 1)) {
        return ParseFailure::kNoMatch;
    }
    const Token& t = next();

    ExpressionList arguments;
    if (!argument_expression_list("function call", arguments)) {
        return ParseFailure::kErrored;
    }

    // The name, the identifier expression, the call and the statement all get the source of the
    // name token: for "foo(1, 2);" each of them points at "foo".
    const ast::Identifier* name =
        create_at<ast::Identifier>(t, builder_.Symbols().Register(t.to_str_view()));
    const ast::IdentifierExpression* target = create_at<ast::IdentifierExpression>(t, name);
    const ast::CallExpression* call = create_at<ast::CallExpression>(
        t, target, VectorRef<const ast::Expression*>(std::move(arguments)));
    return create_at<ast::CallStatement>(t, call);
}

Attempt<const ast::Statement*> Parser::variable_or_value_statement() {
    // Marks the keyword as the start of the statement for all three kinds, before any of them
    // consumes it.
    TokenSpan span(*this);

    const bool is_const = peek_is(Token::Type::kConst);
    if (is_const || peek_is(Token::Type::kLet)) {
        next();
        const std::string_view use = is_const ? "'const' declaration" : "'let' declaration";
        auto decl = expect_typed_identifier(use, /* type_optional */ true);
        if (decl.errored) {
            return ParseFailure::kErrored;
        }
        // The statement's source ends with the declared name or type.
        const Token& decl_end = last_token();
        // Unlike "var", these two must have a value, so "let x;" is an error at the ";". The end
        // of the source had to be noted before this, because reading "=" changes last_token().
        if (!expect(use, Token::Type::kEqual)) {
            return ParseFailure::kErrored;
        }
        auto initializer = expression();
        if (initializer.errored) {
            return ParseFailure::kErrored;
        }
        if (!initializer.matched) {
            return report_error(peek(), "missing initializer for " + std::string(use));
        }

        // The variable's source is its name, while the statement's runs from the keyword: for "let
        // x : i32 = 1;" they are "x" and "let x : i32".
        const ast::Identifier* name = decl.value.name;
        const ast::Variable* variable = nullptr;
        if (is_const) {
            variable = builder_.create<ast::Const>(name->source, name, decl.value.type,
                                                   initializer.value, AttributeList{});
        } else {
            variable = builder_.create<ast::Let>(name->source, name, decl.value.type,
                                                 initializer.value, AttributeList{});
        }
        return create_between<ast::VariableDeclStatement>(span.start(), decl_end, variable);
    }

    // The head is read by the rule that module scope uses too, so qualifiers and the optional type
    // behave alike in both places.
    auto head = variable_decl();
    if (head.errored) {
        return ParseFailure::kErrored;
    }
    if (!head.matched) {
        return ParseFailure::kNoMatch;
    }
    // The variable's source ends with its name or type.
    const Token& head_end = last_token();

    const ast::Expression* initializer = nullptr;
    // The initializer is optional, so "var x : i32;" passes with a null pointer. Once "=" is read
    // a value must follow.
    if (match(Token::Type::kEqual)) {
        auto expr = expression();
        if (expr.errored) {
            return ParseFailure::kErrored;
        }
        if (!expr.matched) {
            return report_error(peek(), "missing initializer for 'var' declaration");
        }
        initializer = expr.value;
    }

    // Here the variable itself starts at "var" and shares its source with the statement: "var x :
    // i32 = 1;" gives "var x : i32" for both. At module scope it would be just the name.
    const ast::Var* var = create_between<ast::Var>(span.start(), head_end, head.value.name,
                                                   head.value.type, head.value.address_space,
                                                   head.value.access, initializer, AttributeList{});
    return builder_.create<ast::VariableDeclStatement>(var->source, var);
}

Attempt<const ast::Statement*> Parser::break_statement() {
    const Token& t = peek();
    if (!match(Token::Type::kBreak)) {
        return ParseFailure::kNoMatch;
    }
    return create_at<ast::BreakStatement>(t);
}

Attempt<const ast::Statement*> Parser::continue_statement() {
    const Token& t = peek();
    if (!match(Token::Type::kContinue)) {
        return ParseFailure::kNoMatch;
    }
    return create_at<ast::ContinueStatement>(t);
}

// Reads "_ = e", "a = e", "a += e" and the like, and "a++" or "a--". All but the first begin with
// lhs_expression, whose no match makes this rule find nothing.
Attempt<const ast::Statement*> Parser::variable_updating_statement() {
    // A name followed by ":" can't be an assignment, so "x : i32 = 1;" is taken for a declaration
    // that lacks its "var". Without this test the error would only ask for "=".
    if (peek_is(Token::Type::kIdentifier) && peek_is(Token::Type::kColon, 1)) {
        return report_error(peek(), "expected 'var' for variable declaration");
    }

    const ast::Expression* lhs = nullptr;
    // The assignment's operator.
    const Token* op_token = nullptr;
    bool has_compound_op = false;
    // The initial value has no meaning of its own; it is read only when has_compound_op is set,
    // and then it has been replaced.
    core::BinaryOp compound_op = core::BinaryOp::kAdd;

    const Token& underscore = peek();
    if (match(Token::Type::kUnderscore)) {
        // Only a plain "=" may follow "_", so "_ += 1;" fails at the operator.
        if (!expect("assignment", Token::Type::kEqual)) {
            return ParseFailure::kErrored;
        }
        lhs = create_at<ast::PhonyExpression>(underscore);
        // expect has just consumed the "=", which makes it the last token.
        op_token = &last_token();
    } else {
        auto target = lhs_expression();
        if (target.errored) {
            return ParseFailure::kErrored;
        }
        if (!target.matched) {
            return ParseFailure::kNoMatch;
        }
        lhs = target.value;

        // Noted before the operator is consumed below, since it becomes the source of whichever
        // statement results.
        const Token& op = peek();
        op_token = &op;
        // Complete without a right side, so this returns at once. The flag tells the two apart:
        // true for "++", false for "--".
        if (op.type() == Token::Type::kPlusPlus || op.type() == Token::Type::kMinusMinus) {
            next();
            return create_at<ast::IncrementDecrementStatement>(op, lhs,
                                                               op.type() == Token::Type::kPlusPlus);
        }

        auto compound = compound_assignment_operator();
        if (compound.errored) {
            return ParseFailure::kErrored;
        }
        if (compound.matched) {
            has_compound_op = true;
            compound_op = compound.value;
        } else if (!expect("assignment", Token::Type::kEqual)) {
            return ParseFailure::kErrored;
        }
    }

    auto rhs = expression();
    if (rhs.errored) {
        return ParseFailure::kErrored;
    }
    if (!rhs.matched) {
        // The left side and the operator are consumed by now, so no other rule could take over and
        // a missing value has to be an error. "x = ;" is reported at the ";".
        return report_error(peek(), "unable to parse right side of assignment");
    }

    if (has_compound_op) {
        // The source is the operator, not the whole statement: "a += 2;" points at "+=".
        return create_at<ast::CompoundAssignmentStatement>(*op_token, lhs, rhs.value, compound_op);
    }
    return create_at<ast::AssignmentStatement>(*op_token, lhs, rhs.value);
}

// Serves function bodies and module scope alike, so it leaves the ";" to its callers,
// simple_statement and global_decl.
Attempt<const ast::ConstAssert*> Parser::const_assert_statement() {
    TokenSpan span(*this);
    if (!match(Token::Type::kConstAssert)) {
        return ParseFailure::kNoMatch;
    }
    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::kErrored;
    }
    if (!condition.matched) {
        return report_error(peek(), "unable to parse condition expression");
    }
    // The span is closed before the ";" is read, so the node covers "const_assert" and its
    // condition.
    return create_at<ast::ConstAssert>(span, condition.value);
}

}  // namespace kest::wgsl::reader
