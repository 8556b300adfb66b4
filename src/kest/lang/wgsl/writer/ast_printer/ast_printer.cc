// The printer that turns a program's syntax tree back into WGSL text.
#include "kest/lang/wgsl/writer/ast_printer/ast_printer.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

#include "kest/lang/core/unary_op.h"
#include "kest/lang/wgsl/ast/accessor_expression.h"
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
#include "kest/lang/wgsl/ast/diagnostic_control.h"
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
#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/literal_expression.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/must_use_attribute.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/pipeline_stage.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/type_decl.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "kest/lang/wgsl/diagnostic_severity.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/info.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/strconv/float_to_string.h"

namespace kest::wgsl::writer {
namespace {

/// The qualified class name of `node`, or "<null>".
const char* ClassNameOf(const CastableBase* node) {
    return node != nullptr ? node->ClassRecord().name : "<null>";
}

/// The object of an accessor is written bare when it is an accessor, a call or an identifier:
/// those bind at least as tightly as the access itself. Anything else is parenthesised.
bool IsValid(core::BinaryOp op) {
    return static_cast<uint32_t>(op) <= static_cast<uint32_t>(core::BinaryOp::kModulo);
}

bool IsValid(core::UnaryOp op) {
    return static_cast<uint32_t>(op) <= static_cast<uint32_t>(core::UnaryOp::kNot);
}

bool NeedsParentheses(const ast::Expression* object) {
    return !IsAnyOf<ast::AccessorExpression, ast::CallExpression, ast::IdentifierExpression>(
        object);
}

}  // namespace

ASTPrinter::ASTPrinter(const Program& program) : program_(program) {}

ASTPrinter::~ASTPrinter() = default;

void ASTPrinter::AddError(std::string_view message) {
    diagnostics_.AddError(diag::System::Writer, message);
}

void ASTPrinter::ReportInvalidOperator(core::BinaryOp op) {
    KEST_ICE << "invalid binary op " << core::ToString(op);
    AddError("invalid binary op " + std::string(core::ToString(op)));
}

bool ASTPrinter::Generate() {
    const ast::Module* module = program_.AST();
    if (module == nullptr) {
        return !diagnostics_.ContainsErrors();
    }

    // Directives come first, enables before diagnostics, whatever their order in the module.
    for (const ast::Enable* enable : module->enables) {
        PrintEnable(enable);
    }
    for (const ast::DiagnosticDirective* directive : module->diagnostic_directives) {
        auto out = Line();
        PrintDiagnosticControl(out, directive->control);
        out << ";";
    }
    if (!module->enables.IsEmpty() || !module->diagnostic_directives.IsEmpty()) {
        Line();
    }

    const size_t count = module->global_declarations.Length();
    for (size_t i = 0; i < count; i++) {
        const ast::Node* decl = module->global_declarations[i];
        if (IsAnyOf<ast::Enable, ast::DiagnosticDirective>(decl)) {
            continue;
        }
        Switch(
            decl,  //
            [&](const ast::TypeDecl* type_decl) { PrintTypeDeclaration(type_decl); },
            [&](const ast::Function* func) { PrintFunction(func); },
            [&](const ast::Variable* var) {
                auto out = Line();
                PrintVariable(out, var);
            },
            [&](const ast::ConstAssert* assertion) {
                auto out = Line();
                out << "const_assert ";
                PrintExpression(out, assertion->condition);
                out << ";";
            },
            [&] {
                KEST_UNREACHABLE;
                AddError(std::string("unknown global declaration: ") + ClassNameOf(decl));
            });
        if (i + 1 != count) {
            Line();
        }
    }
    return !diagnostics_.ContainsErrors();
}

void ASTPrinter::PrintEnable(const ast::Enable* enable) {
    auto out = Line();
    out << "enable ";
    bool first = true;
    for (const ast::Extension* ext : enable->extensions) {
        if (!first) {
            out << ", ";
        }
        first = false;
        out << wgsl::ToString(ext->name);
    }
    out << ";";
}

void ASTPrinter::PrintDiagnosticControl(StringStream& out, const ast::DiagnosticControl& control) {
    out << "diagnostic(" << wgsl::ToString(control.severity) << ", ";
    if (control.rule_name != nullptr) {
        out << control.rule_name->String();
    } else {
        AddError("diagnostic control without a rule name");
    }
    out << ")";
}

void ASTPrinter::PrintTypeDeclaration(const ast::TypeDecl* type_decl) {
    Switch(
        type_decl,  //
        [&](const ast::Alias* alias) {
            auto out = Line();
            out << "alias ";
            PrintIdentifier(out, alias->name);
            out << " = ";
            PrintExpression(out, alias->type.expr);
            out << ";";
        },
        [&](const ast::Struct* str) { PrintStructure(str); },
        [&] { AddError(std::string("unknown declared type: ") + ClassNameOf(type_decl)); });
}

void ASTPrinter::PrintStructure(const ast::Struct* str) {
    if (!str->attributes.IsEmpty()) {
        auto out = Line();
        PrintAttributes(out, str->attributes);
    }
    {
        auto out = Line();
        out << "struct ";
        PrintIdentifier(out, str->name);
        out << " {";
    }

    // Padding members take names that no member of the structure has.
    std::unordered_set<std::string> used_names;
    for (const ast::StructMember* member : str->members) {
        if (member->name != nullptr) {
            used_names.insert(member->name->symbol.Name());
        }
    }

    {
        ScopedIndent indent(this);
        uint32_t running_offset = 0;
        uint32_t padding_count = 0;
        for (const ast::StructMember* member : str->members) {
            // Where the layout leaves a gap that the declared attributes do not explain (an
            // offset attribute is printed as a comment only), a padding member fills it, so
            // that the text lays the structure out as the program does.
            if (const auto* sem_member = program_.Sem().Get(member)) {
                const uint32_t offset = sem_member->Offset();
                const uint32_t align = sem_member->Align();
                uint32_t expected = running_offset;
                if (align != 0 && expected % align != 0) {
                    expected += align - expected % align;
                }
                if (offset > expected) {
                    Line() << "@size(" << (offset - expected) << ")";
                    std::string name;
                    do {
                        name = "padding_" + std::to_string(padding_count++);
                    } while (used_names.count(name) != 0);
                    used_names.insert(name);
                    Line() << name << " : u32,";
                }
                running_offset = offset + sem_member->Size();
            }

            Vector<const ast::Attribute*, 4> other_attributes;
            for (const ast::Attribute* attr : member->attributes) {
                if (Is<ast::StructMemberOffsetAttribute>(attr)) {
                    auto out = Line();
                    out << "/* ";
                    PrintAttribute(out, attr);
                    out << " */";
                } else {
                    other_attributes.Push(attr);
                }
            }
            if (!other_attributes.IsEmpty()) {
                auto out = Line();
                PrintAttributes(out, other_attributes);
            }

            auto out = Line();
            PrintIdentifier(out, member->name);
            out << " : ";
            PrintExpression(out, member->type.expr);
            out << ",";
        }
    }
    Line() << "}";
}

void ASTPrinter::PrintFunction(const ast::Function* func) {
    if (!func->attributes.IsEmpty()) {
        auto out = Line();
        PrintAttributes(out, func->attributes);
    }
    {
        auto out = Line();
        out << "fn ";
        PrintIdentifier(out, func->name);
        out << "(";
        bool first = true;
        for (const ast::Parameter* param : func->params) {
            if (!first) {
                out << ", ";
            }
            first = false;
            PrintAttributesAndSpace(out, param->attributes);
            PrintIdentifier(out, param->name);
            out << " : ";
            PrintExpression(out, param->type.expr);
        }
        out << ")";
        if (func->return_type || !func->return_type_attributes.IsEmpty()) {
            out << " -> ";
            PrintAttributesAndSpace(out, func->return_type_attributes);
            if (func->return_type) {
                PrintExpression(out, func->return_type.expr);
            }
        }
        if (func->body != nullptr) {
            out << " ";
            PrintAttributesAndSpace(out, func->body->attributes);
            out << "{";
        }
    }
    if (func->body != nullptr) {
        PrintStatementsIndented(func->body->statements);
        Line() << "}";
    }
}

void ASTPrinter::PrintVariable(StringStream& out, const ast::Variable* var) {
    PrintAttributesAndSpace(out, var->attributes);
    Switch(
        var,  //
        [&](const ast::Var* v) {
            out << "var";
            if (v->declared_address_space != nullptr || v->declared_access != nullptr) {
                out << "<";
                PrintExpression(out, v->declared_address_space);
                if (v->declared_access != nullptr) {
                    out << ", ";
                    PrintExpression(out, v->declared_access);
                }
                out << ">";
            }
        },
        [&](const ast::Let*) { out << "let"; }, [&](const ast::Override*) { out << "override"; },
        [&](const ast::Const*) { out << "const"; },
        [&] {
            KEST_ICE << "unhandled variable type " << ClassNameOf(var);
            AddError(std::string("unhandled variable type ") + ClassNameOf(var));
        });
    out << " ";
    PrintIdentifier(out, var->name);
    if (var->type) {
        out << " : ";
        PrintExpression(out, var->type.expr);
    }
    if (var->initializer != nullptr) {
        out << " = ";
        PrintExpression(out, var->initializer);
    }
    out << ";";
}

void ASTPrinter::PrintAttributes(StringStream& out, VectorRef<const ast::Attribute*> attrs) {
    bool first = true;
    for (const ast::Attribute* attr : attrs) {
        if (!first) {
            out << " ";
        }
        first = false;
        PrintAttribute(out, attr);
    }
}

void ASTPrinter::PrintAttributesAndSpace(StringStream& out,
                                         VectorRef<const ast::Attribute*> attrs) {
    if (!attrs.IsEmpty()) {
        PrintAttributes(out, attrs);
        out << " ";
    }
}

void ASTPrinter::PrintAttribute(StringStream& out, const ast::Attribute* attr) {
    // One argument in parentheses after the attribute's name.
    auto with_argument = [&](std::string_view name, const ast::Expression* argument) {
        out << "@" << name << "(";
        PrintExpression(out, argument);
        out << ")";
    };
    Switch(
        attr,  //
        [&](const ast::WorkgroupAttribute* workgroup) {
            out << "@workgroup_size(";
            PrintExpression(out, workgroup->x);
            for (const ast::Expression* dimension : {workgroup->y, workgroup->z}) {
                if (dimension != nullptr) {
                    out << ", ";
                    PrintExpression(out, dimension);
                }
            }
            out << ")";
        },
        [&](const ast::StageAttribute* stage) { out << "@" << ast::ToString(stage->stage); },
        [&](const ast::BindingAttribute* binding) { with_argument("binding", binding->expr); },
        [&](const ast::GroupAttribute* group) { with_argument("group", group->expr); },
        [&](const ast::LocationAttribute* location) { with_argument("location", location->expr); },
        [&](const ast::IndexAttribute* index) { with_argument("index", index->expr); },
        [&](const ast::BuiltinAttribute* builtin) { with_argument("builtin", builtin->builtin); },
        [&](const ast::DiagnosticAttribute* diagnostic) {
            out << "@";
            PrintDiagnosticControl(out, diagnostic->control);
        },
        [&](const ast::InterpolateAttribute* interpolate) {
            out << "@interpolate(";
            PrintExpression(out, interpolate->type);
            if (interpolate->sampling != nullptr) {
                out << ", ";
                PrintExpression(out, interpolate->sampling);
            }
            out << ")";
        },
        [&](const ast::InvariantAttribute*) { out << "@invariant"; },
        [&](const ast::IdAttribute* id) { with_argument("id", id->expr); },
        [&](const ast::MustUseAttribute*) { out << "@must_use"; },
        [&](const ast::StructMemberOffsetAttribute* offset) {
            with_argument("offset", offset->expr);
        },
        [&](const ast::StructMemberSizeAttribute* size) { with_argument("size", size->expr); },
        [&](const ast::StructMemberAlignAttribute* align) { with_argument("align", align->expr); },
        [&](const ast::StrideAttribute* stride) { out << "@stride(" << stride->stride << ")"; },
        [&](const ast::InternalAttribute* internal) {
            out << "@internal(" << internal->InternalName() << ")";
        },
        [&] {
            // A lone "@" would read as success; the attribute is a failure of the whole print.
            KEST_ICE << "Unsupported attribute '" << ClassNameOf(attr) << "'";
            AddError(std::string("Unsupported attribute '") + ClassNameOf(attr) + "'");
        });
}

void ASTPrinter::PrintExpression(StringStream& out, const ast::Expression* root) {
    // Operator and accessor chains are as long as the source makes them, so the expression is
    // walked with a stack of pending work rather than by recursion. Each entry is either text to
    // write or an expression to print; an expression writes what comes first at once and pushes
    // the rest in reverse order.
    struct Pending {
        const ast::Expression* expr;
        std::string_view text;
        bool is_text;
    };
    Vector<Pending, 16> pending;
    auto push_text = [&](std::string_view text) { pending.Push(Pending{nullptr, text, true}); };
    auto push_expr = [&](const ast::Expression* expr) { pending.Push(Pending{expr, {}, false}); };
    // Pushes `object` so that it prints bare or in parentheses, before what was pushed earlier.
    auto push_object = [&](const ast::Expression* object) {
        if (NeedsParentheses(object)) {
            push_text(")");
            push_expr(object);
            push_text("(");
        } else {
            push_expr(object);
        }
    };
    push_expr(root);
    while (!pending.IsEmpty()) {
        const Pending item = pending.Pop();
        if (item.is_text) {
            out << item.text;
            continue;
        }
        Switch(
            item.expr,  //
            [&](const ast::IndexAccessorExpression* accessor) {
                push_text("]");
                push_expr(accessor->index);
                push_text("[");
                push_object(accessor->object);
            },
            [&](const ast::BinaryExpression* binary) {
                out << "(";
                push_text(")");
                push_expr(binary->rhs);
                push_text(" ");
                if (IsValid(binary->op)) {
                    push_text(core::ToString(binary->op));
                } else {
                    ReportInvalidOperator(binary->op);
                }
                push_text(" ");
                push_expr(binary->lhs);
            },
            [&](const ast::BitcastExpression* bitcast) {
                out << "bitcast<";
                push_text(")");
                push_expr(bitcast->expr);
                push_text(">(");
                push_expr(bitcast->type.expr);
            },
            [&](const ast::CallExpression* call) {
                push_text(")");
                for (size_t i = call->args.Length(); i-- > 0;) {
                    push_expr(call->args[i]);
                    if (i != 0) {
                        push_text(", ");
                    }
                }
                push_text("(");
                push_expr(call->target);
            },
            [&](const ast::IdentifierExpression* ident) {
                if (ident->identifier.IsHeld()) {
                    out << ident->identifier.GetSymbol().NameView();
                } else {
                    PrintIdentifier(out, ident->identifier.Node());
                }
            },
            [&](const ast::LiteralExpression* literal) { PrintLiteral(out, literal); },
            [&](const ast::MemberAccessorExpression* accessor) {
                if (accessor->member != nullptr) {
                    push_text(accessor->member->symbol.NameView());
                } else {
                    AddError("member accessor without a member");
                }
                push_text(".");
                push_object(accessor->object);
            },
            [&](const ast::PhonyExpression*) { out << "_"; },
            [&](const ast::UnaryOpExpression* unary) {
                if (IsValid(unary->op)) {
                    out << core::ToString(unary->op);
                } else {
                    AddError("invalid unary op " + std::string(core::ToString(unary->op)));
                }
                out << "(";
                push_text(")");
                push_expr(unary->expr);
            },
            [&] { AddError("unknown expression type"); });
    }
}

void ASTPrinter::PrintIdentifier(StringStream& out, const ast::Identifier* ident) {
    if (ident == nullptr) {
        AddError("missing identifier");
        return;
    }
    if (const auto* templated = As<ast::TemplatedIdentifier>(ident)) {
        PrintAttributesAndSpace(out, templated->attributes);
        out << templated->symbol.NameView() << "<";
        bool first = true;
        for (const ast::Expression* argument : templated->arguments) {
            if (!first) {
                out << ", ";
            }
            first = false;
            PrintExpression(out, argument);
        }
        out << ">";
        return;
    }
    out << ident->symbol.NameView();
}

void ASTPrinter::PrintLiteral(StringStream& out, const ast::LiteralExpression* lit) {
    Switch(
        lit,  //
        [&](const ast::BoolLiteralExpression* literal) {
            out << (literal->value ? "true" : "false");
        },
        [&](const ast::IntLiteralExpression* literal) {
            using Suffix = ast::IntLiteralExpression::Suffix;
            // WGSL has no negative literals: "-2147483648i" reads as the negation of
            // 2147483648i, which i32 cannot hold. The smallest value of a type is therefore
            // written as a subtraction that reads back as that value.
            if (literal->suffix == Suffix::kI &&
                literal->value == std::numeric_limits<int32_t>::min()) {
                out << "(-2147483647i - 1i)";
                return;
            }
            if (literal->suffix == Suffix::kNone &&
                literal->value == std::numeric_limits<int64_t>::min()) {
                out << "(-9223372036854775807 - 1)";
                return;
            }
            out << literal->value << ast::ToString(literal->suffix);
        },
        [&](const ast::FloatLiteralExpression* literal) {
            using Suffix = ast::FloatLiteralExpression::Suffix;
            if (literal->suffix == Suffix::kNone) {
                if (!std::isfinite(literal->value)) {
                    AddError("non-finite abstract-float literal " +
                             strconv::DoubleToBitPreservingString(literal->value) +
                             " has no WGSL text");
                    return;
                }
                out << strconv::DoubleToBitPreservingString(literal->value);
                return;
            }
            const float value = static_cast<float>(literal->value);
            if (!std::isfinite(value)) {
                AddError("non-finite float literal " + strconv::FloatToBitPreservingString(value) +
                         std::string(ast::ToString(literal->suffix)) + " has no WGSL text");
                return;
            }
            out << strconv::FloatToBitPreservingString(value) << ast::ToString(literal->suffix);
        },
        [&] { AddError("unknown literal type"); });
}

void ASTPrinter::PrintCall(StringStream& out, const ast::CallExpression* call) {
    PrintExpression(out, call);
}

void ASTPrinter::PrintIndexAccessor(StringStream& out,
                                    const ast::IndexAccessorExpression* accessor) {
    PrintExpression(out, accessor);
}

void ASTPrinter::PrintMemberAccessor(StringStream& out,
                                     const ast::MemberAccessorExpression* accessor) {
    PrintExpression(out, accessor);
}

void ASTPrinter::PrintUnaryOp(StringStream& out, const ast::UnaryOpExpression* unary) {
    PrintExpression(out, unary);
}

void ASTPrinter::PrintBinaryOperator(StringStream& out, core::BinaryOp op) {
    if (!IsValid(op)) {
        ReportInvalidOperator(op);
        return;
    }
    out << core::ToString(op);
}

void ASTPrinter::PrintTexelFormat(StringStream& out, core::TexelFormat format) {
    if (format == core::TexelFormat::kUndefined) {
        AddError("unknown image format");
        return;
    }
    out << core::ToString(format);
}

void ASTPrinter::PrintStatement(const ast::Statement* stmt) {
    Switch(
        stmt,  //
        [&](const ast::AssignmentStatement* assign) {
            auto out = Line();
            PrintExpression(out, assign->lhs);
            out << " = ";
            PrintExpression(out, assign->rhs);
            out << ";";
        },
        [&](const ast::BlockStatement* block) { PrintBlock(block); },
        [&](const ast::BreakStatement*) { Line() << "break;"; },
        [&](const ast::BreakIfStatement* break_if) {
            auto out = Line();
            out << "break if ";
            PrintExpression(out, break_if->condition);
            out << ";";
        },
        [&](const ast::CallStatement* call) {
            auto out = Line();
            PrintCall(out, call->expr);
            out << ";";
        },
        [&](const ast::CompoundAssignmentStatement* assign) {
            auto out = Line();
            PrintExpression(out, assign->lhs);
            out << " ";
            PrintBinaryOperator(out, assign->op);
            out << "= ";
            PrintExpression(out, assign->rhs);
            out << ";";
        },
        [&](const ast::ConstAssert* assertion) {
            auto out = Line();
            out << "const_assert ";
            PrintExpression(out, assertion->condition);
            out << ";";
        },
        [&](const ast::ContinueStatement*) { Line() << "continue;"; },
        [&](const ast::DiscardStatement*) { Line() << "discard;"; },
        [&](const ast::ForLoopStatement* for_loop) { PrintFor(for_loop); },
        [&](const ast::IfStatement* if_stmt) { PrintIf(if_stmt); },
        [&](const ast::IncrementDecrementStatement* inc_dec) {
            auto out = Line();
            PrintExpression(out, inc_dec->lhs);
            out << (inc_dec->increment ? "++;" : "--;");
        },
        [&](const ast::LoopStatement* loop) { PrintLoop(loop); },
        [&](const ast::ReturnStatement* ret) {
            auto out = Line();
            out << "return";
            if (ret->value != nullptr) {
                out << " ";
                PrintExpression(out, ret->value);
            }
            out << ";";
        },
        [&](const ast::SwitchStatement* switch_stmt) { PrintSwitch(switch_stmt); },
        [&](const ast::VariableDeclStatement* decl) {
            auto out = Line();
            PrintVariable(out, decl->variable);
        },
        [&](const ast::WhileStatement* while_stmt) { PrintWhile(while_stmt); },
        [&] { AddError(std::string("unknown statement type: ") + ClassNameOf(stmt)); });
}

void ASTPrinter::PrintStatements(VectorRef<const ast::Statement*> stmts) {
    for (const ast::Statement* stmt : stmts) {
        PrintStatement(stmt);
    }
}

void ASTPrinter::PrintStatementsIndented(VectorRef<const ast::Statement*> stmts) {
    ScopedIndent indent(this);
    PrintStatements(stmts);
}

template <typename HEADER>
void ASTPrinter::PrintOpenBody(HEADER&& header, const ast::BlockStatement* body) {
    {
        auto out = Line();
        header(out);
        PrintAttributesAndSpace(out, body->attributes);
        out << "{";
    }
    PrintStatementsIndented(body->statements);
}

void ASTPrinter::PrintBlock(const ast::BlockStatement* block) {
    PrintOpenBody([](StringStream&) {}, block);
    Line() << "}";
}

void ASTPrinter::PrintIf(const ast::IfStatement* stmt) {
    // Each clause's closing brace opens the next clause's line.
    PrintOpenBody(
        [&](StringStream& out) {
            PrintAttributesAndSpace(out, stmt->attributes);
            out << "if (";
            PrintExpression(out, stmt->condition);
            out << ") ";
        },
        stmt->body);

    // An else-if chain is as long as the source makes it: follow it in a loop.
    const ast::Statement* else_part = stmt->else_statement;
    while (else_part != nullptr) {
        if (const auto* else_if = As<ast::IfStatement>(else_part)) {
            PrintOpenBody(
                [&](StringStream& out) {
                    out << "} else if (";
                    PrintExpression(out, else_if->condition);
                    out << ") ";
                },
                else_if->body);
            else_part = else_if->else_statement;
        } else if (const auto* else_block = As<ast::BlockStatement>(else_part)) {
            PrintOpenBody([](StringStream& out) { out << "} else "; }, else_block);
            else_part = nullptr;
        } else {
            AddError(std::string("unknown statement type: ") + ClassNameOf(else_part));
            else_part = nullptr;
        }
    }
    Line() << "}";
}

void ASTPrinter::PrintLoop(const ast::LoopStatement* stmt) {
    PrintOpenBody(
        [&](StringStream& out) {
            PrintAttributesAndSpace(out, stmt->attributes);
            out << "loop ";
        },
        stmt->body);
    // A continuing block without statements is left out, whatever attributes it has.
    if (stmt->continuing != nullptr && !stmt->continuing->statements.IsEmpty()) {
        ScopedIndent indent(this);
        Line();
        PrintOpenBody([](StringStream& out) { out << "continuing "; }, stmt->continuing);
        Line() << "}";
    }
    Line() << "}";
}

void ASTPrinter::PrintForHeaderStatement(StringStream& out, const ast::Statement* stmt) {
    TextBuffer side;
    TextBuffer* const restore = current_buffer_;
    current_buffer_ = &side;
    PrintStatement(stmt);
    current_buffer_ = restore;

    if (side.lines.empty()) {
        return;
    }
    if (side.lines.size() == 1) {
        std::string_view text = side.Content(0);
        if (!text.empty() && text.back() == ';') {
            text.remove_suffix(1);
        }
        out << text;
        return;
    }
    // A statement of several lines keeps them; the lines after the first, which continue the
    // header, are indented as the header's line is.
    for (size_t i = 1; i < side.lines.size(); i++) {
        side.lines[i].indent += current_buffer_->current_indent;
    }
    std::string text = side.String();
    text.pop_back();  // the last line's break: the header goes on after it
    out << text;
}

void ASTPrinter::PrintFor(const ast::ForLoopStatement* stmt) {
    PrintOpenBody(
        [&](StringStream& out) {
            PrintAttributesAndSpace(out, stmt->attributes);
            out << "for(";
            if (stmt->initializer != nullptr) {
                PrintForHeaderStatement(out, stmt->initializer);
            }
            out << "; ";
            if (stmt->condition != nullptr) {
                PrintExpression(out, stmt->condition);
            }
            out << "; ";
            if (stmt->continuing != nullptr) {
                PrintForHeaderStatement(out, stmt->continuing);
            }
            out << ") ";
        },
        stmt->body);
    Line() << "}";
}

void ASTPrinter::PrintWhile(const ast::WhileStatement* stmt) {
    PrintOpenBody(
        [&](StringStream& out) {
            PrintAttributesAndSpace(out, stmt->attributes);
            out << "while(";
            PrintExpression(out, stmt->condition);
            out << ") ";
        },
        stmt->body);
    Line() << "}";
}

void ASTPrinter::PrintSwitch(const ast::SwitchStatement* stmt) {
    {
        auto out = Line();
        PrintAttributesAndSpace(out, stmt->attributes);
        out << "switch(";
        PrintExpression(out, stmt->condition);
        out << ") ";
        PrintAttributesAndSpace(out, stmt->body_attributes);
        out << "{";
    }
    {
        ScopedIndent indent(this);
        for (const ast::CaseStatement* clause : stmt->body) {
            PrintCase(clause);
        }
    }
    Line() << "}";
}

void ASTPrinter::PrintCase(const ast::CaseStatement* stmt) {
    PrintOpenBody(
        [&](StringStream& out) {
            if (stmt->selectors.Length() == 1 && stmt->selectors[0]->IsDefault()) {
                out << "default: ";
                return;
            }
            out << "case ";
            bool first = true;
            for (const ast::CaseSelector* selector : stmt->selectors) {
                if (!first) {
                    out << ", ";
                }
                first = false;
                if (selector->IsDefault()) {
                    out << "default";
                } else {
                    PrintExpression(out, selector->expr);
                }
            }
            out << ": ";
        },
        stmt->body);
    Line() << "}";
}

}  // namespace kest::wgsl::writer
