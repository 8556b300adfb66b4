// For parser tests: a parser over a snippet, a compact tree printer and one-line diagnostics.

#ifndef SRC_KEST_LANG_WGSL_READER_PARSER_PARSER_TEST_HELPER_H_
#define SRC_KEST_LANG_WGSL_READER_PARSER_PARSER_TEST_HELPER_H_

// For the parser's tests: a parser over a snippet, a compact text form of the syntax tree that
// makes the grouping of every expression visible, and a one-line form of each diagnostic.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/diagnostic_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/must_use_attribute.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::reader {

/// Prints syntax trees compactly: every binary and unary expression in parentheses, statements
/// and declarations in a WGSL-like form, so that a test states the expected tree as text.
class TreePrinter {
  public:
    // Each call starts a printer with an empty buffer, so no text carries over from one tree to
    // the next. A null `node` is accepted and gives "<null>". With `a + b * c` the result is `(a +
    // (b * c))`: the parentheses come from the shape of the tree, not from the source, so a wrong
    // precedence shows up in the text.
    static std::string Print(const ast::Node* node) {
        TreePrinter printer;
        printer.Node(node);
        return printer.out_;
    }

    /// Every global declaration of `module`, one per line.
    static std::string PrintModule(const ast::Module* module) {
        std::string out;
        for (const ast::Node* decl : module->global_declarations) {
            // The line break goes before a declaration and not after it, so the result has no
            // trailing newline and a module without declarations gives an empty string.
            if (!out.empty()) {
                out += "\n";
            }
            out += Print(decl);
        }
        return out;
    }

  private:
    // Sorts a node into its family by trying one cast after another and hands it to the method for
    // that family, which appends to `out_`. Kinds with a short form are written here directly.
    // Lists come back through this method for each item, so nested trees of mixed kinds print by
    // recursion.
    void Node(const ast::Node* node) {
        if (node == nullptr) {
            out_ += "<null>";
        } else if (auto* expr = node->As<ast::Expression>()) {
            Expression(expr);
        } else if (auto* stmt = node->As<ast::Statement>()) {
            Statement(stmt);
        } else if (auto* attr = node->As<ast::Attribute>()) {
            Attribute(attr);
        } else if (auto* var = node->As<ast::Variable>()) {
            Variable(var);
        } else if (auto* fn = node->As<ast::Function>()) {
            Function(fn);
        } else if (auto* str = node->As<ast::Struct>()) {
            Struct(str);
        } else if (auto* alias = node->As<ast::Alias>()) {
            out_ += "alias " + alias->name->symbol.Name() + " = ";
            Type(alias->type);
            out_ += ";";
        } else if (auto* enable = node->As<ast::Enable>()) {
            out_ += "enable";
            // The separator starts as a space and becomes a comma after the first name, which
            // gives `enable a, b;` without a special case for the first extension.
            const char* separator = " ";
            for (const ast::Extension* ext : enable->extensions) {
                out_ += separator;
                out_ += ToString(ext->name);
                separator = ", ";
            }
            out_ += ";";
        } else if (auto* directive = node->As<ast::DiagnosticDirective>()) {
            out_ += "diagnostic";
            Control(directive->control);
            out_ += ";";
        } else if (auto* assertion = node->As<ast::ConstAssert>()) {
            out_ += "const_assert ";
            Expression(assertion->condition);
            out_ += ";";
        } else if (auto* ident = node->As<ast::Identifier>()) {
            Identifier(ident);
        } else {
            // A kind with no branch above is written with its class name instead of being skipped,
            // so a comparison with the expected text fails and names the node that needs a branch.
            out_ += "<unknown node ";
            out_ += node->ClassRecord().name;
            out_ += ">";
        }
    }

    void Identifier(const ast::Identifier* ident) {
        out_ += ident->symbol.Name();
        // The arguments go through List and Node back to Expression, so templates nest:
        // `array<vec2<f32>, N>` prints in the same form. A plain identifier ends after its name,
        // without empty angle brackets.
        if (auto* templated = ident->As<ast::TemplatedIdentifier>()) {
            out_ += "<";
            List(templated->arguments);
            out_ += ">";
        }
    }

    template <typename LIST>
    void List(const LIST& list) {
        // The separator is empty for the first item only, so an empty list writes nothing and a
        // list of two gives `a, b`. A null item still takes its place, as "<null>".
        const char* separator = "";
        for (auto* item : list) {
            out_ += separator;
            Node(item);
            separator = ", ";
        }
    }

    void Type(ast::Type type) {
        // A type is a wrapper around an expression and may be empty. Variable and Function test
        // for that first and leave the type out, so this marker shows up where a type is printed
        // unconditionally, as for an alias or a struct member.
        if (type.expr == nullptr) {
            out_ += "<no type>";
        } else {
            Expression(type.expr);
        }
    }

    // Recursive printer for expressions. Operators bring their own parentheses, while calls,
    // indexing and member access add no grouping. That is still unambiguous: a negated member
    // prints as `(-a.b)`, a member of a negated value as `(-a).b`. Null is written as a marker, so
    // operands can be passed on without a check.
    void Expression(const ast::Expression* expr) {
        if (expr == nullptr) {
            out_ += "<null>";
        } else if (auto* ident = expr->As<ast::IdentifierExpression>()) {
            // The expression holds either an identifier node or just a symbol. The parser uses the
            // symbol form for a plain type name, where Node() gives null, and both forms must
            // print alike so that expected texts don't depend on which one was built.
            if (const ast::Identifier* node = ident->identifier.Node()) {
                Identifier(node);
            } else {
                out_ += ident->identifier.GetSymbol().Name();
            }
        } else if (auto* i = expr->As<ast::IntLiteralExpression>()) {
            out_ += std::to_string(i->value);
            out_ += ast::ToString(i->suffix);
        } else if (auto* f = expr->As<ast::FloatLiteralExpression>()) {
            // Seventeen significant digits are enough to tell any two doubles apart, so a literal
            // that lost precision can't print like the right one. The price is that 0.1 prints as
            // 0.10000000000000001. The longest text in this format has about 24 characters, well
            // within the buffer.
            char text[64];
            std::snprintf(text, sizeof(text), "%.17g", f->value);
            out_ += text;
            // A whole number prints without a point, so ".0" is added to keep it distinct from an
            // integer literal: 1 becomes "1.0". The search for "e" leaves "1e+20" as it is, and
            // "n" does the same for "inf" and "nan". This has to happen before the suffix is
            // appended.
            if (std::string_view(text).find_first_of(".en") == std::string_view::npos) {
                out_ += ".0";
            }
            out_ += ast::ToString(f->suffix);
        } else if (auto* b = expr->As<ast::BoolLiteralExpression>()) {
            out_ += b->value ? "true" : "false";
        } else if (auto* binary = expr->As<ast::BinaryExpression>()) {
            // The parentheses are written even around the outermost operator. `a - b - c`
            // therefore prints as `((a - b) - c)`, which proves that the parser grouped from the
            // left.
            out_ += "(";
            Expression(binary->lhs);
            out_ += " ";
            out_ += core::ToString(binary->op);
            out_ += " ";
            Expression(binary->rhs);
            out_ += ")";
        } else if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
            out_ += "(";
            out_ += core::ToString(unary->op);
            Expression(unary->expr);
            out_ += ")";
        } else if (auto* call = expr->As<ast::CallExpression>()) {
            // The target is an expression too, so a call such as `vec2<f32>(x, y)` gets its
            // template arguments from the identifier path and needs no case of its own.
            Expression(call->target);
            out_ += "(";
            List(call->args);
            out_ += ")";
        } else if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
            Expression(index->object);
            out_ += "[";
            Expression(index->index);
            out_ += "]";
        } else if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
            Expression(member->object);
            out_ += ".";
            Identifier(member->member);
        } else if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
            out_ += "bitcast<";
            Type(bitcast->type);
            out_ += ">(";
            Expression(bitcast->expr);
            out_ += ")";
        } else if (expr->Is<ast::PhonyExpression>()) {
            out_ += "_";
        } else {
            out_ += "<unknown expression>";
        }
    }

    // The space follows each attribute, so a caller can write its keyword directly afterwards. An
    // empty list leaves no stray space behind.
    void Attributes(VectorRef<const ast::Attribute*> attributes) {
        for (const ast::Attribute* attr : attributes) {
            Attribute(attr);
            out_ += " ";
        }
    }

    void Attribute(const ast::Attribute* attr) {
        out_ += "@";
        // A stage is written as the stage itself, as in `@vertex`, so this returns before the
        // attribute's general name is added.
        if (auto* stage = attr->As<ast::StageAttribute>()) {
            out_ += ast::ToString(stage->stage);
            return;
        }
        out_ += attr->Name();
        // Takes the arguments of one attribute and skips the null ones, so optional trailing
        // arguments vanish: a workgroup size with only `x` set prints one value and no comma. The
        // braced list in the loop requires the arguments of one call to have the same pointer
        // type.
        auto args = [&](auto... exprs) {
            out_ += "(";
            const char* separator = "";
            for (const ast::Expression* e : {exprs...}) {
                if (e != nullptr) {
                    out_ += separator;
                    Expression(e);
                    separator = ", ";
                }
            }
            out_ += ")";
        };
        // Attributes that match none of these branches print as their name alone, without
        // parentheses. An attribute that takes arguments therefore needs a branch here, or its
        // arguments won't appear in the expected text.
        if (auto* a = attr->As<ast::LocationAttribute>()) {
            args(a->expr.Get());
        } else if (auto* a = attr->As<ast::BindingAttribute>()) {
            args(a->expr.Get());
        } else if (auto* a = attr->As<ast::GroupAttribute>()) {
            args(a->expr.Get());
        } else if (auto* a = attr->As<ast::IdAttribute>()) {
            args(a->expr.Get());
        } else if (auto* a = attr->As<ast::IndexAttribute>()) {
            args(a->expr.Get());
        } else if (auto* a = attr->As<ast::StructMemberAlignAttribute>()) {
            args(a->expr.Get());
        } else if (auto* a = attr->As<ast::StructMemberSizeAttribute>()) {
            args(a->expr.Get());
        } else if (auto* a = attr->As<ast::BuiltinAttribute>()) {
            args(a->builtin.Get());
        } else if (auto* a = attr->As<ast::InterpolateAttribute>()) {
            args(a->type, a->sampling);
        } else if (auto* a = attr->As<ast::WorkgroupAttribute>()) {
            args(a->x, a->y, a->z);
        } else if (auto* a = attr->As<ast::DiagnosticAttribute>()) {
            // Control writes its own parentheses, because the directive form uses it as well;
            // passing through `args` would double them.
            Control(a->control);
        }
    }

    void Control(const ast::DiagnosticControl& control) {
        out_ += "(";
        out_ += ToString(control.severity);
        out_ += ", ";
        if (control.rule_name == nullptr) {
            out_ += "<null>";
        } else {
            // The category is optional. With one the rule prints as `category.name`, without one
            // as the bare name and no dot.
            if (control.rule_name->category != nullptr) {
                out_ += control.rule_name->category->symbol.Name() + ".";
            }
            out_ += control.rule_name->name->symbol.Name();
        }
        out_ += ")";
    }

    // Shared by module-scope declarations, declarations in statements and function parameters. A
    // parameter gets neither keyword nor semicolon, so that List can join several into `a : T, b :
    // U`. Other kinds come out as complete declarations, such as `var<storage, read> x : T;`.
    void Variable(const ast::Variable* var) {
        Attributes(var->attributes);
        if (auto* v = var->As<ast::Var>()) {
            out_ += "var";
            if (v->declared_address_space != nullptr) {
                out_ += "<";
                Expression(v->declared_address_space);
                // The access mode is looked at only inside the address space branch, since it has
                // a place in the text only as the second item between the angle brackets.
                if (v->declared_access != nullptr) {
                    out_ += ", ";
                    Expression(v->declared_access);
                }
                out_ += ">";
            }
        } else if (!var->Is<ast::Parameter>()) {
            out_ += var->Kind();
        }
        if (!var->Is<ast::Parameter>()) {
            out_ += " ";
        }
        Identifier(var->name);
        // A missing type drops the colon as well, so a declaration with an inferred type reads
        // `let x = y;` and can be told from one that states its type.
        if (var->type) {
            out_ += " : ";
            Type(var->type);
        }
        if (var->initializer != nullptr) {
            out_ += " = ";
            Expression(var->initializer);
        }
        if (!var->Is<ast::Parameter>()) {
            out_ += ";";
        }
    }

    // Accepts null, so a function or loop node without a body can be printed. Attributes of the
    // block itself stand before its brace, after whatever the caller has written.
    void Block(const ast::BlockStatement* block) {
        if (block == nullptr) {
            out_ += "<null>";
            return;
        }
        Attributes(block->attributes);
        out_ += "{";
        for (const ast::Statement* stmt : block->statements) {
            out_ += " ";
            Statement(stmt);
        }
        // Each statement brought its own leading space, so only the closing brace depends on the
        // content: `{}` when empty, `{ a; b; }` otherwise.
        out_ += block->statements.IsEmpty() ? "}" : " }";
    }

    // Unlike Expression and Block, this has no null case: `stmt` must point to a statement, and
    // optional parts such as an else branch are tested by the caller. Simple statements end in
    // ";", and the for loop header below relies on that.
    void Statement(const ast::Statement* stmt) {
        if (auto* block = stmt->As<ast::BlockStatement>()) {
            Block(block);
        } else if (auto* ret = stmt->As<ast::ReturnStatement>()) {
            out_ += "return";
            if (ret->value != nullptr) {
                out_ += " ";
                Expression(ret->value);
            }
            out_ += ";";
        } else if (auto* call = stmt->As<ast::CallStatement>()) {
            Expression(call->expr);
            out_ += ";";
        } else if (auto* decl = stmt->As<ast::VariableDeclStatement>()) {
            // Variable has already written the semicolon, so none is added here.
            Variable(decl->variable);
        } else if (stmt->Is<ast::BreakStatement>()) {
            out_ += "break;";
        } else if (stmt->Is<ast::ContinueStatement>()) {
            out_ += "continue;";
        } else if (stmt->Is<ast::DiscardStatement>()) {
            out_ += "discard;";
        } else if (auto* assign = stmt->As<ast::AssignmentStatement>()) {
            Expression(assign->lhs);
            out_ += " = ";
            Expression(assign->rhs);
            out_ += ";";
        } else if (auto* compound = stmt->As<ast::CompoundAssignmentStatement>()) {
            Expression(compound->lhs);
            out_ += " ";
            // The node keeps the plain binary operator, and the "=" is added after it: an addition
            // prints as `a += b;`.
            out_ += core::ToString(compound->op);
            out_ += "= ";
            Expression(compound->rhs);
            out_ += ";";
        } else if (auto* inc = stmt->As<ast::IncrementDecrementStatement>()) {
            Expression(inc->lhs);
            out_ += inc->increment ? "++;" : "--;";
        } else if (auto* assertion = stmt->As<ast::ConstAssert>()) {
            out_ += "const_assert ";
            Expression(assertion->condition);
            out_ += ";";
        } else if (auto* break_if = stmt->As<ast::BreakIfStatement>()) {
            out_ += "break if ";
            Expression(break_if->condition);
            out_ += ";";
        } else if (auto* if_stmt = stmt->As<ast::IfStatement>()) {
            Attributes(if_stmt->attributes);
            out_ += "if ";
            Expression(if_stmt->condition);
            out_ += " ";
            Block(if_stmt->body);
            // The else branch is a statement, either a block or another `if`. Recursion through
            // Statement thus prints a chain as `if a {} else if b {} else {}`.
            if (if_stmt->else_statement != nullptr) {
                out_ += " else ";
                Statement(if_stmt->else_statement);
            }
        } else if (auto* switch_stmt = stmt->As<ast::SwitchStatement>()) {
            Attributes(switch_stmt->attributes);
            out_ += "switch ";
            Expression(switch_stmt->condition);
            out_ += " ";
            // The switch keeps two attribute lists, one for the statement and one for its body.
            // They print before `switch` and before the brace, so a test can see which list the
            // parser put an attribute in.
            Attributes(switch_stmt->body_attributes);
            out_ += "{";
            for (const ast::CaseStatement* clause : switch_stmt->body) {
                out_ += " case ";
                const char* separator = "";
                for (const ast::CaseSelector* selector : clause->selectors) {
                    out_ += separator;
                    // A selector without an expression stands for `default`. The word "case" has
                    // been written by then, so a lone default clause prints as `case default {}`,
                    // and a mixed one as `case a, default {}`.
                    if (selector->expr == nullptr) {
                        out_ += "default";
                    } else {
                        Expression(selector->expr);
                    }
                    separator = ", ";
                }
                out_ += " ";
                Block(clause->body);
            }
            out_ += switch_stmt->body.IsEmpty() ? "}" : " }";
        } else if (auto* loop = stmt->As<ast::LoopStatement>()) {
            Attributes(loop->attributes);
            out_ += "loop ";
            Block(loop->body);
            // An empty continuing block without attributes prints just like a missing one, so
            // expected texts don't depend on which of the two the tree holds. Attributes on an
            // empty block are enough to make it appear.
            if (loop->continuing != nullptr && (!loop->continuing->statements.IsEmpty() ||
                                                !loop->continuing->attributes.IsEmpty())) {
                out_ += " continuing ";
                Block(loop->continuing);
            }
        } else if (auto* for_loop = stmt->As<ast::ForLoopStatement>()) {
            Attributes(for_loop->attributes);
            // The header's statements without their ";".
            auto header_statement = [&](const ast::Statement* part) {
                // Prints the part as a full statement and then removes the last character, which
                // must be the ";". That holds for declarations, assignments, calls and increments;
                // a statement ending in "}" would lose its brace instead. A missing part leaves
                // its place empty, so a loop with no header parts gives `for (; ; ) {}`.
                if (part != nullptr) {
                    Statement(part);
                    out_.pop_back();
                }
            };
            out_ += "for (";
            header_statement(for_loop->initializer);
            out_ += "; ";
            if (for_loop->condition != nullptr) {
                Expression(for_loop->condition);
            }
            out_ += "; ";
            header_statement(for_loop->continuing);
            out_ += ") ";
            Block(for_loop->body);
        } else if (auto* while_loop = stmt->As<ast::WhileStatement>()) {
            Attributes(while_loop->attributes);
            out_ += "while ";
            Expression(while_loop->condition);
            out_ += " ";
            Block(while_loop->body);
        } else {
            out_ += "<unknown statement>";
        }
    }

    void Function(const ast::Function* fn) {
        Attributes(fn->attributes);
        out_ += "fn " + fn->name->symbol.Name() + "(";
        List(fn->params);
        out_ += ")";
        // Return type attributes are printed after the arrow, apart from those of the function:
        // `@vertex fn f(a : T) -> @location(x) U {}`. Without a return type the arrow and these
        // attributes are left out together.
        if (fn->return_type) {
            out_ += " -> ";
            Attributes(fn->return_type_attributes);
            Type(fn->return_type);
        }
        out_ += " ";
        Block(fn->body);
    }

    void Struct(const ast::Struct* str) {
        Attributes(str->attributes);
        out_ += "struct " + str->name->symbol.Name() + " {";
        // Starts as a space to set off the first member from the brace, then turns into a comma:
        // `struct S { a : T, b : U }`. A struct without members closes at once as `struct S {}`.
        const char* separator = " ";
        for (const ast::StructMember* member : str->members) {
            out_ += separator;
            Attributes(member->attributes);
            out_ += member->name->symbol.Name() + " : ";
            Type(member->type);
            separator = ", ";
        }
        out_ += str->members.IsEmpty() ? "}" : " }";
    }

    // The text so far, shared by the methods above. They append to it in source order, and just
    // the for loop header takes a character back.
    std::string out_;
};

/// A diagnostic in one line: "line:column: message", with "note: " before the message of a note.
inline std::string Describe(const diag::Diagnostic& diagnostic) {
    // Only the start of the range is given. Severities other than a note carry no mark, so an
    // error and a warning with the same position and message read alike.
    std::string text = std::to_string(diagnostic.source.range.begin.line) + ":" +
                       std::to_string(diagnostic.source.range.begin.column) + ": ";
    if (diagnostic.severity == diag::Severity::Note) {
        text += "note: ";
    }
    return text + diagnostic.message;
}

/// Every diagnostic of `list`, one per line.
inline std::string Describe(const diag::List& list) {
    std::string text;
    for (const diag::Diagnostic& diagnostic : list) {
        // No diagnostics give an empty string, so a test can compare with "" to state that nothing
        // was reported.
        if (!text.empty()) {
            text += "\n";
        }
        text += Describe(diagnostic);
    }
    return text;
}

/// A source range of `file`, from `begin_line`:`begin_column` to `end_line`:`end_column`.
inline Source Range(size_t begin_line,
                    size_t begin_column,
                    size_t end_line,
                    size_t end_column,
                    const Source::File* file) {
    // The pointer to the file is stored, so the result is of use only while that file lives. In
    // ParserTest this means until the next Make or ParseModule.
    Source source;
    source.range.begin = {begin_line, begin_column};
    source.range.end = {end_line, end_column};
    source.file = file;
    return source;
}

inline std::string Describe(const Source& source) {
    // Leaves out the file and gives both ends, so Range(1, 5, 1, 8, file) reads "1:5-1:8".
    return std::to_string(source.range.begin.line) + ":" +
           std::to_string(source.range.begin.column) + "-" + std::to_string(source.range.end.line) +
           ":" + std::to_string(source.range.end.column);
}

/// A parser over a snippet, tokenized and ready for any rule to be called. Internal compiler
/// errors are captured, and a test fails when one was raised.
class ParserTest : public testing::Test {
  protected:
    void TearDown() override {
        // Runs after the test body, so a captured error fails even a test that never asks for it.
        // The streamed message is evaluated only when the expectation fails, which is why front()
        // is not called on an empty list.
        EXPECT_TRUE(ice_.Reports().empty()) << ice_.Reports().front().error;
    }

    Parser& Make(std::string_view text) {
        // The old parser goes first because it was given a pointer to the old file, which the next
        // line destroys. References from an earlier Make, and anything held by that parser such as
        // its diagnostics, end here too.
        parser_.reset();
        file_ = std::make_unique<Source::File>("test.wgsl", text);
        parser_ = std::make_unique<Parser>(file_.get());
        // Stops after tokenizing: no rule has run yet, so the test picks the rule to call and sees
        // its result directly.
        parser_->tokenize();
        return *parser_;
    }

    /// Parses `text` as a whole module; true when no error was reported.
    bool ParseModule(std::string_view text) {
        parser_.reset();
        file_ = std::make_unique<Source::File>("test.wgsl", text);
        parser_ = std::make_unique<Parser>(file_.get());
        return parser_->Parse();
    }

    // Make or ParseModule must have run before this and the accessors below that go through the
    // parser, since `parser_` is null until then.
    Parser& parser() { return *parser_; }
    const Source::File* file() const { return file_.get(); }
    const diag::List& diagnostics() { return parser_->builder().Diagnostics(); }
    // Covers the whole diagnostic list, so warnings and notes appear next to errors.
    std::string Errors() { return Describe(diagnostics()); }
    std::string Module() { return TreePrinter::PrintModule(parser_->builder().AST()); }
    ICECaptureForTesting& ice() { return ice_; }

  private:
    // Declared first, so the capture exists before a parser does and outlives it, because members
    // are destroyed in reverse order.
    ICECaptureForTesting ice_;
    // Has to stay ahead of `parser_` for the same reason: the parser is then destroyed while the
    // file it points to still exists.
    std::unique_ptr<Source::File> file_;
    std::unique_ptr<Parser> parser_;
};

}  // namespace kest::wgsl::reader

#endif  // SRC_KEST_LANG_WGSL_READER_PARSER_PARSER_TEST_HELPER_H_
