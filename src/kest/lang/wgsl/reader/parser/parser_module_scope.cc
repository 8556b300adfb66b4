// The rules of module scope: the top-level loop, the directives and the global declarations.

#include <string>

#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/reader/parser/parser.h"

namespace kest::wgsl::reader {

// Reads a whole WGSL module into the AST held by builder_, one directive or declaration per turn
// of the loop. Each turn tries global_directive and, on no match, global_decl, which goes through
// variables, values, aliases and const assertions, then structures and functions. A rule answers
// with a match, no match or an error: no match lets the next rule try, and an error keeps the loop
// from adding a message of its own. Attributes are read before the kind of declaration is known
// and passed by reference, so a rule that takes them must empty the list.
void Parser::translation_unit() {
    bool after_global_decl = false;
    while (keep_parsing()) {
        window_at_declaration();
        const Token& p = peek();
        // The end has to be tested here, since keep_parsing() still lets the end token through:
        // "@align(4)" alone gets as far as the message about a missing declaration, at 1:10.
        if (p.type() == Token::Type::kEndOfFile) {
            break;
        }

        auto directive = global_directive(after_global_decl);
        if (!directive.matched && !directive.errored) {
            auto decl = global_decl();
            if (decl.matched) {
                // A lone ";" counts as a declaration too, so an "enable f16;" after it is refused.
                // A global_decl call that ends in an error leaves the flag as it was.
                after_global_decl = true;
            }
            if (!decl.matched && !decl.errored) {
                // Reported at p, the token this turn began with, because global_decl has moved the
                // cursor on by now. The input "1" gives 1:1.
                report_error(p, "unexpected token");
            }
        }

        if (builder_.Diagnostics().ErrorCount() >= max_errors_) {
            // Only the file is filled in, as the message belongs to no single token. It adds one
            // more error itself: with a limit of 10, a turn that brings the count to 10 is
            // followed by an eleventh.
            Source source;
            source.file = p.source().file;
            report_error(source, "stopping after " + std::to_string(max_errors_) + " errors");
            break;
        }
    }
}

Attempt<NoValue> Parser::global_directive(bool after_global_decl) {
    const Token& p = peek();
    // Each directive begins with its own keyword; before anything else, none of the three rules
    // would find its own and each would give no match.
    if (p.type() != Token::Type::kDiagnostic && p.type() != Token::Type::kEnable &&
        p.type() != Token::Type::kRequires) [[likely]] {
        return ParseFailure::kNoMatch;
    }
    Attempt<NoValue> result = diagnostic_directive();
    if (!result.matched && !result.errored) {
        result = enable_directive();
    }
    if (!result.matched && !result.errored) {
        result = requires_directive();
    }
    // The place is judged after the directive was read in full, so a misplaced but well-formed
    // "enable" is already in the module. The error points at p, its keyword.
    if (result.matched && after_global_decl) {
        return report_error(p, "directives must come before all global declarations");
    }
    return result;
}

Attempt<NoValue> Parser::diagnostic_directive() {
    // On an error run_synced resumes at ";", so one bad directive doesn't spoil the next. On no
    // match nothing has been consumed, and the next rule sees the same token.
    return run_synced(Token::Type::kSemicolon, [&]() -> Attempt<NoValue> {
        if (!match(Token::Type::kDiagnostic)) {
            return ParseFailure::kNoMatch;
        }
        // The keyword is the source of the whole node: "diagnostic(off, x);" is recorded as
        // 1:1-1:11, not up to the ";".
        const Token& t = last_token();

        auto control = diagnostic_control();
        if (control.errored) {
            return ParseFailure::kErrored;
        }
        if (!expect("diagnostic directive", Token::Type::kSemicolon)) {
            return ParseFailure::kErrored;
        }

        builder_.AST()->AddDiagnosticDirective(
            create_at<ast::DiagnosticDirective>(t, control.value));
        return NoValue{};
    });
}

Attempt<NoValue> Parser::enable_directive() {
    return run_synced(Token::Type::kSemicolon, [&]() -> Attempt<NoValue> {
        // Opened at the keyword and turned into a source after the ";" was read, so the node
        // covers both: "enable f16;" spans 1:1-1:12.
        TokenSpan span(*this);
        if (!match(Token::Type::kEnable)) {
            return ParseFailure::kNoMatch;
        }

        if (peek_is(Token::Type::kParenLeft)) {
            // Marks the cursor as not being at a place to resume from. After "enable(f16);"
            // parsing goes on behind the ";", with the next declaration intact.
            synchronized_ = false;
            return report_error(peek(), "enable directives don't take parenthesis");
        }

        Vector<const ast::Extension*, 4> extensions;
        // One name per turn. In "enable f16 f16;" the missing comma ends the loop at the second
        // name, and the check for ";" below reports it at 1:12. Names aren't compared, so a
        // repeated one is kept twice.
        while (keep_parsing()) {
            const Token& extension_token = peek();
            auto extension = expect_enum_name("extension", ParseExtension, kExtensionNames,
                                              std::size(kExtensionNames), /* use */ {});
            if (extension.errored) {
                return ParseFailure::kErrored;
            }
            extensions.Push(create_at<ast::Extension>(extension_token, extension.value));

            if (!match(Token::Type::kComma)) {
                break;
            }
            if (peek_is(Token::Type::kSemicolon)) {
                break;  // A trailing comma.
            }
        }

        if (!expect("enable directive", Token::Type::kSemicolon)) {
            return ParseFailure::kErrored;
        }
        builder_.AST()->AddEnable(create_at<ast::Enable>(span, std::move(extensions)));
        return NoValue{};
    });
}

Attempt<NoValue> Parser::requires_directive() {
    return run_synced(Token::Type::kSemicolon, [&]() -> Attempt<NoValue> {
        if (!match(Token::Type::kRequires)) {
            return ParseFailure::kNoMatch;
        }

        // No language feature is known, so every requires directive ends in an error.
        const Token& t = peek();
        if (report_error_token(t)) {
            return ParseFailure::kErrored;
        }
        if (t.type() == Token::Type::kParenLeft) {
            synchronized_ = false;
            return report_error(t, "requires directives don't take parenthesis");
        }

        // Commas are skipped until some token decides which error it is: "requires , foo;" reports
        // foo at 1:12 and "requires 1;" the number at 1:10. Meeting ";" first means that no name
        // was given.
        while (keep_parsing()) {
            const Token& u = peek();
            if (report_error_token(u)) {
                return ParseFailure::kErrored;
            }
            if (u.type() == Token::Type::kSemicolon) {
                break;
            }
            if (u.type() == Token::Type::kIdentifier) {
                return report_error(u, "feature '" + u.to_str() + "' is not supported");
            }
            if (u.type() != Token::Type::kComma) {
                return report_error(u, "invalid feature name for requires");
            }
            next();
        }
        // Points at the first token after the keyword, even if commas were skipped since:
        // "requires;" gives 1:9 and "requires ,;" gives 1:10.
        return report_error(t, "missing feature names in requires directive");
    });
}

// Structures and functions end with "}" and so stay outside the part that is synced at ";". An
// error in one try is remembered rather than returned at once, so the later rules still look at
// the token reached after recovery.
Attempt<NoValue> Parser::global_decl() {
    if (match(Token::Type::kSemicolon)) {
        return NoValue{};  // An empty declaration.
    }

    bool errored = false;
    auto attribute_result = attribute_list();
    // A bad attribute doesn't keep the declaration behind it from being read. The flag decides the
    // result only if nothing matches below.
    if (attribute_result.errored) {
        errored = true;
    }
    AttributeList& attributes = attribute_result.value;
    if (!keep_parsing()) {
        return ParseFailure::kErrored;
    }

    auto decl = run_synced(Token::Type::kSemicolon, [&]() -> Attempt<NoValue> {
        auto var = global_variable_decl(attributes);
        if (var.errored) {
            return ParseFailure::kErrored;
        }
        if (var.matched) {
            // The variable is added only past this check, so "var<private> x : i32" without its
            // ";" leaves the module empty.
            if (!expect("variable declaration", Token::Type::kSemicolon)) {
                return ParseFailure::kErrored;
            }
            builder_.AST()->AddGlobalVariable(var.value);
            return NoValue{};
        }

        auto value = global_value_decl(attributes);
        if (value.errored) {
            return ParseFailure::kErrored;
        }
        if (value.matched) {
            // The declaration is in the module already.
            if (!peek_is(Token::Type::kSemicolon)) {
                // The text serves only the error message, so it is built only here, where the next
                // token is known not to be ";" and expect must fail.
                const std::string use = std::string("'") + value.value->Kind() + "' declaration";
                if (!expect(use, Token::Type::kSemicolon)) {
                    return ParseFailure::kErrored;
                }
            } else {
                next();
            }
            return NoValue{};
        }

        auto alias = type_alias_decl();
        if (alias.errored) {
            return ParseFailure::kErrored;
        }
        if (alias.matched) {
            if (!expect("type alias", Token::Type::kSemicolon)) {
                return ParseFailure::kErrored;
            }
            builder_.AST()->AddTypeDecl(alias.value);
            return NoValue{};
        }

        auto assertion = const_assert_statement();
        if (assertion.errored) {
            return ParseFailure::kErrored;
        }
        if (assertion.matched) {
            // Added before its ";" is checked, unlike a variable or an alias: "const_assert x"
            // fails and still leaves one assertion in the module.
            builder_.AST()->AddConstAssert(assertion.value);
            if (!expect("const assertion declaration", Token::Type::kSemicolon)) {
                return ParseFailure::kErrored;
            }
            return NoValue{};
        }

        return ParseFailure::kNoMatch;
    });

    if (decl.errored) {
        errored = true;
    }
    if (decl.matched) {
        // Variables and values have emptied the list, so what is left stood before an alias or a
        // const assertion, which take none. The declaration is in the module by now. "@align(4)
        // alias T = i32;" is reported at 1:2, just past the "@".
        if (!attributes.IsEmpty()) {
            return report_error(attributes.Front()->source, "unexpected attributes");
        }
        return NoValue{};
    }

    auto structure = struct_decl();
    if (structure.errored) {
        errored = true;
    }
    if (structure.matched) {
        // struct_decl isn't handed the list, so an attribute before "struct" is still in it here
        // and is refused.
        if (!attributes.IsEmpty()) {
            return report_error(attributes.Front()->source, "unexpected attributes");
        }
        return NoValue{};
    }

    auto function = function_decl(attributes);
    if (function.errored) {
        errored = true;
    }
    if (function.matched) {
        return NoValue{};
    }

    // Must come before the search for a stray statement. After "const a = ;" the cursor may stand
    // at "const b = 2;", which would parse as a statement and be thrown away with a second,
    // misleading error.
    if (errored) {
        return ParseFailure::kErrored;
    }

    if (!attributes.IsEmpty()) {
        // The token is consumed so that the main loop can't meet it again as the start of a
        // declaration.
        const Token& t = next();
        return report_error(t, "expected declaration after attributes");
    }

    // A statement here is a common mistake; say so rather than "unexpected token".
    const Token& t = peek();
    // Run only to learn whether a statement stands here. Errors inside it are silenced, and the
    // one message is reported at t, where it began.
    auto stray = silenced([&] { return statement(); });
    if (stray.matched) {
        // The rest of a function body probably follows, so skip through a closing brace: in
        // "return; } fn f() {}" parsing resumes at "fn".
        resync_to(Token::Type::kBraceRight, /* consume */ true);
        return report_error(t, "statement found outside of function body");
    }
    if (!stray.errored) {
        next();  // Always move on.
    }
    // Tested after the step past t, so that a token that is itself an error has been consumed too.
    if (report_error_token(t)) {
        return ParseFailure::kErrored;
    }
    return ParseFailure::kNoMatch;
}

// Leaves both the ";" and the adding to global_decl. The node's source is the name alone, while
// the same variable inside a function starts at "var".
Attempt<const ast::Var*> Parser::global_variable_decl(AttributeList& attributes) {
    auto head = variable_decl();
    if (head.errored) {
        return ParseFailure::kErrored;
    }
    if (!head.matched) {
        return ParseFailure::kNoMatch;
    }

    const ast::Expression* initializer = nullptr;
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

    const ast::Var* var = builder_.create<ast::Var>(
        head.value.name->source, head.value.name, head.value.type, head.value.address_space,
        head.value.access, initializer, std::move(attributes));
    // A moved-from list isn't certain to be empty, and global_decl reports whatever remains in it
    // as unexpected.
    attributes.Clear();
    return var;
}

// Adds the node to the module itself, before global_decl has looked for the ";". So "const c = 1"
// is reported as an error and c is in the module all the same.
Attempt<const ast::Variable*> Parser::global_value_decl(AttributeList& attributes) {
    bool is_const = false;
    std::string_view use;
    if (match(Token::Type::kConst)) {
        is_const = true;
        use = "'const' declaration";
    } else if (match(Token::Type::kOverride)) {
        use = "'override' declaration";
    } else if (peek_is(Token::Type::kLet)) {
        // Caught here for a precise message; otherwise "let x = 1;" would be reported as a
        // statement outside of a function body.
        const Token& t = next();
        return report_error(t, "module-scope 'let' is invalid, use 'const'");
    } else {
        return ParseFailure::kNoMatch;
    }

    auto decl = expect_typed_identifier(use, /* type_optional */ true);
    if (decl.errored) {
        return ParseFailure::kErrored;
    }

    const ast::Expression* initializer = nullptr;
    bool has_initializer = true;
    // A const must have a value, so "const c;" fails at 1:8 for want of "=". An override may go
    // without one, since WGSL lets the pipeline supply it.
    if (is_const) {
        if (!expect(use, Token::Type::kEqual)) {
            return ParseFailure::kErrored;
        }
    } else {
        has_initializer = match(Token::Type::kEqual);
    }
    if (has_initializer) {
        auto expr = expression();
        if (expr.errored) {
            return ParseFailure::kErrored;
        }
        if (!expr.matched) {
            return report_error(peek(), "missing initializer for " + std::string(use));
        }
        initializer = expr.value;
    }

    const ast::Identifier* name = decl.value.name;
    const ast::Variable* variable = nullptr;
    if (is_const) {
        variable = builder_.create<ast::Const>(name->source, name, decl.value.type, initializer,
                                               std::move(attributes));
    } else {
        variable = builder_.create<ast::Override>(name->source, name, decl.value.type, initializer,
                                                  std::move(attributes));
    }
    attributes.Clear();
    builder_.AST()->AddGlobalVariable(variable);
    return variable;
}

// Reads the part of a "var" that module scope and function bodies share. It stops before any "=",
// so each caller reads the initializer and chooses the node's source itself.
Attempt<Parser::VarDeclHead> Parser::variable_decl() {
    if (!match(Token::Type::kVar)) {
        return ParseFailure::kNoMatch;
    }

    // No match isn't an error: it means that no "<" follows, as in "var x = 1;".
    auto qualifier = variable_qualifier();
    if (qualifier.errored) {
        return ParseFailure::kErrored;
    }

    auto decl = expect_typed_identifier("variable declaration", /* type_optional */ true);
    if (decl.errored) {
        return ParseFailure::kErrored;
    }

    VarDeclHead head;
    head.name = decl.value.name;
    head.address_space = qualifier.value.address_space;
    head.access = qualifier.value.access;
    head.type = decl.value.type;
    return head;
}

Attempt<Parser::VarQualifier> Parser::variable_qualifier() {
    // Both tokens are accepted so that an unclosed list gets in as well: "var<private x : i32;" is
    // then reported as a missing ">" at 1:4.
    if (!peek_is(Token::Type::kTemplateArgsStart) && !peek_is(Token::Type::kLessThan)) {
        return ParseFailure::kNoMatch;
    }

    return expect_in_template_list("variable declaration", [&]() -> Required<VarQualifier> {
        auto address_space = expect_expression("'var' address space");
        if (address_space.errored) {
            return ParseFailure::kErrored;
        }
        VarQualifier qualifier;
        qualifier.address_space = address_space.value;
        // The access mode is optional, but a comma commits to it: "var<storage,> x : i32;" fails
        // at the ">", 1:13.
        if (match(Token::Type::kComma)) {
            auto access = expect_expression("'var' access mode");
            if (access.errored) {
                return ParseFailure::kErrored;
            }
            qualifier.access = access.value;
        }
        return qualifier;
    });
}

}  // namespace kest::wgsl::reader
