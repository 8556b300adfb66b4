// The rules that read attributes and diagnostic controls.

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "kest/lang/core/attribute.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/must_use_attribute.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "kest/lang/wgsl/reader/parser/parser.h"

namespace kest::wgsl::reader {

// The result has three outcomes. It is errored if at least one attribute failed, a no-match if no
// '@' followed, and otherwise the attributes in source order. One bad attribute discards the good
// ones read with it, so a caller gets either a complete list or none.
Attempt<Parser::AttributeList> Parser::attribute_list() {
    bool errored = false;
    AttributeList attributes;
    while (keep_parsing()) {
        if (!match(Token::Type::kAt)) {
            break;
        }
        auto attr = attribute();
        if (attr.errored) {
            // Go on with the next attribute; the loop ends by itself when the error lost the
            // parser its place.
            errored = true;
        } else if (attr.matched) {
            attributes.Push(attr.value);
        }
    }
    // This test has to come before the one for an empty list. "@location()" leaves the list empty,
    // and with the order reversed it would come out as a no-match, as if no attribute had been
    // written.
    if (errored) {
        return ParseFailure::kErrored;
    }
    if (attributes.IsEmpty()) {
        return ParseFailure::kNoMatch;
    }
    return attributes;
}

// Expects the '@' to be consumed already, as attribute_list() does. The nodes are created at `t`,
// the name token, so their source covers neither the '@' nor the arguments.
Attempt<const ast::Attribute*> Parser::attribute() {
    const Token& t = peek();

    // `const` has a token type of its own, so it is caught ahead of the name lookup and gets a
    // specific message. The token is consumed before the error is reported, which moves the parser
    // past it.
    if (t.type() == Token::Type::kConst) {
        next();
        return report_error(t, "const attribute may not appear in shaders");
    }

    // The arguments here are a severity and a rule name, not expressions, so diagnostic_control()
    // reads the parentheses itself and the argument code further down is bypassed.
    if (t.type() == Token::Type::kDiagnostic) {
        next();
        auto control = diagnostic_control();
        if (control.errored) {
            return ParseFailure::kErrored;
        }
        return create_at<ast::DiagnosticAttribute>(t, control.value);
    }

    // A name that isn't in the table is an error, not a no-match, since the '@' has already
    // committed the parser to an attribute. For "@locaton(0)" the message suggests 'location' and
    // lists the possible values.
    auto kind = expect_enum_name("attribute", core::ParseAttribute, core::kAttributeNames,
                                 std::size(core::kAttributeNames), /* use */ {});
    if (kind.errored) {
        return ParseFailure::kErrored;
    }
    // The token stays alive while the attribute is read, and so does its text.
    const std::string_view name = t.to_str_view();

    // The attributes without arguments.
    switch (kind.value) {
        case core::Attribute::kCompute:
        case core::Attribute::kFragment:
        case core::Attribute::kInvariant:
        case core::Attribute::kMustUse:
        case core::Attribute::kVertex:
            // The error is placed at the parenthesis rather than at the name: "@vertex()" reports
            // column 8. With '(' consumed, the next token is ')', so attribute_list() finds no '@'
            // and stops there.
            if (peek_is(Token::Type::kParenLeft)) {
                const Token& paren = next();
                return report_error(paren,
                                    std::string(name) + " attribute doesn't take parenthesis");
            }
            // The default stands for kMustUse, the one label of the group without its own case. A
            // kind added to the outer labels also needs a case here, or it would silently become a
            // MustUseAttribute.
            switch (kind.value) {
                case core::Attribute::kCompute:
                    return create_at<ast::StageAttribute>(t, ast::PipelineStage::kCompute);
                case core::Attribute::kFragment:
                    return create_at<ast::StageAttribute>(t, ast::PipelineStage::kFragment);
                case core::Attribute::kVertex:
                    return create_at<ast::StageAttribute>(t, ast::PipelineStage::kVertex);
                case core::Attribute::kInvariant:
                    return create_at<ast::InvariantAttribute>(t);
                default:
                    return create_at<ast::MustUseAttribute>(t);
            }
        case core::Attribute::kDiagnostic:
        case core::Attribute::kUndefined:
            // "diagnostic" is a keyword, handled above, and the name parse never gives
            // kUndefined.
            KEST_UNREACHABLE << "attribute kind " << static_cast<uint32_t>(kind.value);
            return ParseFailure::kErrored;
        default:
            break;
    }

    // The attributes with arguments. Their use, "<name> attribute", is made in a buffer: the
    // names are those of the attribute kinds, and the text of a name this long would be a heap
    // string for every attribute read.
    constexpr std::string_view kUseSuffix = " attribute";
    // The suffix takes 10 characters, which leaves room for names of up to 22. "workgroup_size"
    // has 14, so its text fills 24 of the 32.
    char use_text[32];
    // Declared outside the branch that fills it because `use` may view its text, and `use` is
    // still read when the closing parenthesis is expected.
    std::string long_use;
    std::string_view use;
    if (name.size() + kUseSuffix.size() <= sizeof(use_text)) [[likely]] {
        // No terminating zero is written; the view built below carries the length.
        std::memcpy(use_text, name.data(), name.size());
        std::memcpy(use_text + name.size(), kUseSuffix.data(), kUseSuffix.size());
        use = std::string_view(use_text, name.size() + kUseSuffix.size());
    } else {
        long_use = std::string(name) + std::string(kUseSuffix);
        use = long_use;
    }
    if (!expect(use, Token::Type::kParenLeft)) {
        return ParseFailure::kErrored;
    }
    // The body consumes the closing parenthesis itself, so on success the parser stands after the
    // whole argument list. Capturing by reference lets it read `name` and `use`.
    auto arguments = run_synced(Token::Type::kParenRight, [&]() -> Required<ExpressionList> {
        ExpressionList list;
        while (keep_parsing()) {
            // Tested at the top of each round, this accepts both an empty list and a trailing
            // comma. In "(0,)" the comma starts a second round, which ends here with one argument.
            // "(,)" isn't caught and fails below as a missing expression.
            if (peek_is(Token::Type::kParenRight)) {
                break;
            }
            // The bare name is passed here, not `use`, so the message reads "expected expression
            // for location", without the word "attribute".
            auto expr = expect_expression(name);
            if (expr.errored) {
                return ParseFailure::kErrored;
            }
            list.Push(expr.value);
            if (!match(Token::Type::kComma)) {
                break;
            }
        }
        if (!expect(use, Token::Type::kParenRight)) {
            return ParseFailure::kErrored;
        }
        return list;
    });
    if (arguments.errored) {
        return ParseFailure::kErrored;
    }

    const ExpressionList& args = arguments.value;
    // At least one argument is required of all kinds that get here; `max_args` is the upper bound.
    // `ranged` affects just the wording of the two errors below.
    size_t max_args = 1;
    bool ranged = false;
    if (kind.value == core::Attribute::kInterpolate) {
        max_args = 2;
        ranged = true;
    } else if (kind.value == core::Attribute::kWorkgroupSize) {
        max_args = 3;
        ranged = true;
    }
    // The count is checked after ')' has been consumed, so a wrong count leaves the parser in step
    // and attribute_list() can read the attribute that follows.
    if (args.IsEmpty()) {
        return report_error(
            t, std::string(name) + " expects" + (ranged ? " at least " : " ") + "1 argument");
    }
    // With four arguments, workgroup_size gives "expects at most 3 arguments, got 4"; with two,
    // location gives "expects 1 argument, got 2".
    if (args.Length() > max_args) {
        return report_error(t, std::string(name) + " expects" + (ranged ? " at most " : " ") +
                                   std::to_string(max_args) + " argument" + (ranged ? "s" : "") +
                                   ", got " + std::to_string(args.Length()));
    }

    // Gives null past the end, which is how an omitted optional argument reaches its node:
    // "@workgroup_size(8)" passes 8, null, null. arg(0) is in range because the empty list was
    // rejected above.
    auto arg = [&](size_t i) -> const ast::Expression* {
        return i < args.Length() ? args[i] : nullptr;
    };
    // A new kind that takes arguments needs a case here. Without one it passes the first switch
    // through its default, has its arguments read, and then ends up at the unreachable default
    // below.
    switch (kind.value) {
        case core::Attribute::kAlign:
            return create_at<ast::StructMemberAlignAttribute>(t, arg(0));
        case core::Attribute::kBinding:
            return create_at<ast::BindingAttribute>(t, arg(0));
        case core::Attribute::kBuiltin:
            return create_at<ast::BuiltinAttribute>(t, arg(0));
        case core::Attribute::kGroup:
            return create_at<ast::GroupAttribute>(t, arg(0));
        case core::Attribute::kId:
            return create_at<ast::IdAttribute>(t, arg(0));
        case core::Attribute::kIndex:
            return create_at<ast::IndexAttribute>(t, arg(0));
        case core::Attribute::kInterpolate:
            return create_at<ast::InterpolateAttribute>(t, arg(0), arg(1));
        case core::Attribute::kLocation:
            return create_at<ast::LocationAttribute>(t, arg(0));
        case core::Attribute::kSize:
            return create_at<ast::StructMemberSizeAttribute>(t, arg(0));
        case core::Attribute::kWorkgroupSize:
            return create_at<ast::WorkgroupAttribute>(t, arg(0), arg(1), arg(2));
        default:
            KEST_UNREACHABLE << "attribute kind " << static_cast<uint32_t>(kind.value);
            return ParseFailure::kErrored;
    }
}

// Starts at the '(' that follows the word `diagnostic` and reads a severity, a comma and a rule
// name, through the closing ')'.
Required<ast::DiagnosticControl> Parser::diagnostic_control() {
    constexpr std::string_view kUse = "diagnostic control";
    if (!expect(kUse, Token::Type::kParenLeft)) {
        return ParseFailure::kErrored;
    }
    return run_synced(Token::Type::kParenRight, [&]() -> Required<ast::DiagnosticControl> {
        auto severity = severity_control_name();
        if (severity.errored) {
            return ParseFailure::kErrored;
        }
        if (!expect(kUse, Token::Type::kComma)) {
            return ParseFailure::kErrored;
        }
        auto rule_name = diagnostic_rule_name();
        if (rule_name.errored) {
            return ParseFailure::kErrored;
        }
        // The result is ignored because the trailing comma is optional: "(warning, foo.bar,)" is
        // accepted. A second comma would fail at the expected ')'.
        match(Token::Type::kComma);
        ast::DiagnosticControl control(severity.value, rule_name.value);
        if (!expect(kUse, Token::Type::kParenRight)) {
            return ParseFailure::kErrored;
        }
        return control;
    });
}

// Uses the same lookup as the attribute names, so a misspelled severity gets the same kind of
// help: "of" suggests 'off'.
Required<DiagnosticSeverity> Parser::severity_control_name() {
    return expect_enum_name("severity control", ParseDiagnosticSeverity, kDiagnosticSeverityNames,
                            std::size(kDiagnosticSeverityNames), /* use */ {});
}

// Accepts `name` or `category.name`.
Required<const ast::DiagnosticRuleName*> Parser::diagnostic_rule_name() {
    // Looks one token past the next one, before anything is consumed, to choose the form. For
    // "a.b" that token is the period. "if.a" takes this branch too, so its error speaks of the
    // category rather than the name.
    if (peek_is(Token::Type::kPeriod, 1)) {
        auto category = expect_identifier(/* use */ {}, "diagnostic rule category");
        if (category.errored) {
            return ParseFailure::kErrored;
        }
        if (!expect("diagnostic rule", Token::Type::kPeriod)) {
            return ParseFailure::kErrored;
        }
        auto name = expect_identifier(/* use */ {}, "diagnostic rule name");
        if (name.errored) {
            return ParseFailure::kErrored;
        }
        // The source is the category's with its end moved to the end of the name, so that it spans
        // the whole of "a.b".
        Source source = category.value->source;
        source.range.end = name.value->source.range.end;
        return builder_.create<ast::DiagnosticRuleName>(source, category.value, name.value);
    }

    auto name = expect_identifier(/* use */ {}, "diagnostic rule name");
    if (name.errored) {
        return ParseFailure::kErrored;
    }
    return builder_.create<ast::DiagnosticRuleName>(name.value->source, name.value);
}

}  // namespace kest::wgsl::reader
