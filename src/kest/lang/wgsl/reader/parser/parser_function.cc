// The rules that read the module-scope declarations with a body of their own: structures, type
// aliases and functions.

#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/reader/parser/parser.h"

namespace kest::wgsl::reader {

// Reads structures, type aliases and functions from the token stream and builds their syntax tree
// nodes. An Attempt rule whose keyword is absent returns no match and takes no token, so the
// caller can try another rule; a Required rule has to succeed or fail. After some errors the rules
// skip to a nearby token and read on to report more, yet the declaration still fails as a whole.
// Structures and functions are added to the module here, as the last step, while an alias is just
// returned to the caller.
Attempt<const ast::Struct*> Parser::struct_decl() {
    const Token& t = peek();
    if (!match(Token::Type::kStruct)) {
        return ParseFailure::kNoMatch;
    }

    auto name = expect_identifier("struct declaration", "identifier");
    if (name.errored) {
        return ParseFailure::kErrored;
    }
    auto members = struct_body_decl();
    if (members.errored) {
        return ParseFailure::kErrored;
    }

    // The node is located by the struct keyword alone. Its attribute list is empty because this
    // rule is given no attributes. The token reference is used after the whole body was read, so
    // it must stay valid while the parser moves on.
    const ast::Struct* structure =
        create_at<ast::Struct>(t, name.value, std::move(members.value), AttributeList{});
    builder_.AST()->AddTypeDecl(structure);
    return structure;
}

// Collects members until one is not followed by a comma. A failed member is remembered, not
// returned at once, so "a : 1, b 2, c : i32" reports both bad members in one run.
Required<Vector<const ast::StructMember*, 8>> Parser::struct_body_decl() {
    using MemberList = Vector<const ast::StructMember*, 8>;
    return expect_in_braces("struct declaration", [&]() -> Required<MemberList> {
        MemberList members;
        bool errored = false;
        while (keep_parsing()) {
            // Stopping here without an error is what permits an empty body and a trailing comma. A
            // token that does not belong is left for expect_in_braces, which then asks for the
            // "}".
            if (!peek_is(Token::Type::kAt) && !peek_is(Token::Type::kIdentifier)) {
                break;
            }
            auto member = struct_member();
            if (member.errored) {
                errored = true;
                // Go on with the next member when a "," is near.
                if (!resync_to(Token::Type::kComma, /* consume */ false)) {
                    return ParseFailure::kErrored;
                }
            } else {
                members.Push(member.value);
            }
            // Also takes the comma that the recovery above left unread, which is why resync_to
            // must not consume it.
            if (!match(Token::Type::kComma)) {
                break;
            }
        }
        // Members that were read well are dropped along with the bad one, so no structure is built
        // from a partial list.
        if (errored) {
            return ParseFailure::kErrored;
        }
        return members;
    });
}

Required<const ast::StructMember*> Parser::struct_member() {
    auto attributes = attribute_list();
    if (attributes.errored) {
        return ParseFailure::kErrored;
    }
    auto decl = expect_typed_identifier("struct member", /* type_optional */ false);
    if (decl.errored) {
        return ParseFailure::kErrored;
    }
    const ast::Identifier* name = decl.value.name;
    // The member is located by its name, without its attributes or type.
    return builder_.create<ast::StructMember>(name->source, name, decl.value.type,
                                              std::move(attributes.value));
}

Attempt<const ast::Alias*> Parser::type_alias_decl() {
    // Has to be created before the keyword is taken, so that the source of the alias starts there
    // and runs to the end of the type.
    TokenSpan span(*this);
    if (!match(Token::Type::kAlias)) {
        return ParseFailure::kNoMatch;
    }

    auto name = expect_identifier("type alias", "identifier");
    if (name.errored) {
        return ParseFailure::kErrored;
    }
    if (!expect("type alias", Token::Type::kEqual)) {
        return ParseFailure::kErrored;
    }
    auto type = type_specifier();
    if (type.errored) {
        return ParseFailure::kErrored;
    }
    // No match means that type_specifier reported nothing, so the message has to come from here;
    // in the errored case above it is out already.
    if (!type.matched) {
        return report_error(peek(), "invalid type alias");
    }
    return create_at<ast::Alias>(span, name.value, type.value);
}

// The attributes belong to the caller until the function is complete. They are moved into the node
// only on success, so after a failure or no match the caller still has them.
Attempt<const ast::Function*> Parser::function_decl(AttributeList& attributes) {
    auto header = function_header();
    if (header.errored) {
        // Still read the body when it can be found, to report its errors and stay in step.
        if (resync_to(Token::Type::kBraceLeft, /* consume */ false)) {
            auto body_attributes = attribute_list();
            if (!body_attributes.errored) {
                auto body = compound_statement(body_attributes.value, "function body",
                                               /* function_body */ true);
                (void)body;
            }
        }
        return ParseFailure::kErrored;
    }
    if (!header.matched) {
        return ParseFailure::kNoMatch;
    }

    auto body_attributes = attribute_list();
    if (body_attributes.errored) {
        return ParseFailure::kErrored;
    }
    auto body = compound_statement(body_attributes.value, "function body",
                                   /* function_body */ true);
    if (body.errored) {
        return ParseFailure::kErrored;
    }

    ParsedFunctionHeader& h = header.value;
    const ast::Function* function =
        create_at<ast::Function>(*h.token, h.name, std::move(h.params), h.return_type, body.value,
                                 std::move(attributes), std::move(h.return_type_attributes));
    // Leaves the caller with an empty list, so attributes the function has taken cannot be
    // mistaken for unused ones.
    attributes.Clear();
    builder_.AST()->AddFunction(function);
    return function;
}

// Gathers errors instead of stopping at the first: after a bad name it goes on at the "(", and
// after bad parameters it may still read the return type. Any error fails the header in the end,
// and function_decl then looks for the body.
Attempt<Parser::ParsedFunctionHeader> Parser::function_header() {
    const Token& t = peek();
    if (!match(Token::Type::kFn)) {
        return ParseFailure::kNoMatch;
    }

    bool errored = false;
    ParsedFunctionHeader header;
    // Keeps an address, not a copy. function_decl reads it after the body is parsed, so the token
    // must outlive the header.
    header.token = &t;

    auto name = expect_identifier("function declaration", "identifier");
    if (name.errored) {
        errored = true;
        if (!resync_to(Token::Type::kParenLeft, /* consume */ false)) {
            return ParseFailure::kErrored;
        }
    } else {
        header.name = name.value;
    }

    auto params = expect_in_parens("function declaration", [&] { return param_list(); });
    if (params.errored) {
        errored = true;
        // Out of step, the next tokens could be anything, and looking for "->" there could add
        // misleading errors.
        if (!synchronized_) {
            return ParseFailure::kErrored;
        }
    } else {
        header.params = std::move(params.value);
    }

    if (match(Token::Type::kArrow)) {
        auto attributes = attribute_list();
        if (attributes.errored) {
            return ParseFailure::kErrored;
        }
        header.return_type_attributes = std::move(attributes.value);

        auto type = type_specifier();
        if (type.errored) {
            errored = true;
        } else if (!type.matched) {
            return report_error(peek(), "unable to determine function return type");
        } else {
            header.return_type = type.value;
        }
    }

    if (errored) {
        return ParseFailure::kErrored;
    }
    return header;
}

// Accepts an empty list and a trailing comma, because it stops quietly at a token that cannot
// start a parameter. For "(,)" it returns no parameters and the caller's check for ")" fails at
// the comma. Unlike the structure members, the first bad parameter ends the list.
Required<Vector<const ast::Parameter*, 8>> Parser::param_list() {
    Vector<const ast::Parameter*, 8> params;
    while (keep_parsing()) {
        if (!peek_is(Token::Type::kAt) && !peek_is(Token::Type::kIdentifier)) {
            break;
        }
        auto p = param();
        if (p.errored) {
            return ParseFailure::kErrored;
        }
        params.Push(p.value);
        if (!match(Token::Type::kComma)) {
            break;
        }
    }
    return params;
}

Required<const ast::Parameter*> Parser::param() {
    // An error in the attributes is reported already; the parameter is still read.
    auto attributes = attribute_list();
    auto decl = expect_typed_identifier("parameter", /* type_optional */ false);
    if (decl.errored) {
        return ParseFailure::kErrored;
    }
    const ast::Identifier* name = decl.value.name;
    return builder_.create<ast::Parameter>(name->source, name, decl.value.type,
                                           std::move(attributes.value));
}

}  // namespace kest::wgsl::reader
