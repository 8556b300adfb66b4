// The printer that turns a program's syntax tree back into WGSL text.
#ifndef SRC_KEST_LANG_WGSL_WRITER_AST_PRINTER_AST_PRINTER_H_
#define SRC_KEST_LANG_WGSL_WRITER_AST_PRINTER_AST_PRINTER_H_

#include <string_view>

#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/texel_format.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/generator/text_generator.h"
#include "kest/utils/text/string_stream.h"

namespace kest {
class Program;
}  // namespace kest

namespace kest::ast {
class Attribute;
class BlockStatement;
class CallExpression;
class CaseStatement;
class DiagnosticControl;
class Enable;
class Expression;
class ForLoopStatement;
class Function;
class Identifier;
class IfStatement;
class IndexAccessorExpression;
class LiteralExpression;
class LoopStatement;
class MemberAccessorExpression;
class Statement;
class Struct;
class SwitchStatement;
class TypeDecl;
class UnaryOpExpression;
class Variable;
class WhileStatement;
}  // namespace kest::ast

namespace kest::wgsl::writer {

/// Prints a program as WGSL. The text is a pure function of the syntax tree (and of the layout
/// of structure members, when the program is resolved): the same program always prints the same
/// bytes, which is what lets shader caches key on it. Every binary operation and every unary
/// operand is parenthesised, so the text reads back without precedence rules.
///
/// A node the printer cannot print is an error in its diagnostics, and Generate then fails;
/// printing goes on past it so that every such node is reported.
class ASTPrinter : public TextGenerator {
  public:
    /// A printer of `program`, which must outlive it.
    explicit ASTPrinter(const Program& program);
    ~ASTPrinter() override;

    /// Prints the whole module into the main buffer. True when nothing failed to print. Call it
    /// once: a second call appends the module again.
    bool Generate();

    /// One enable directive line.
    void PrintEnable(const ast::Enable* enable);
    /// `diagnostic(severity, rule)` into `out`.
    void PrintDiagnosticControl(StringStream& out, const ast::DiagnosticControl& control);
    /// An alias line or a structure.
    void PrintTypeDeclaration(const ast::TypeDecl* type_decl);
    void PrintStructure(const ast::Struct* str);
    void PrintFunction(const ast::Function* func);
    /// A `var`, `let`, `override` or `const` declaration, ending in ";", into `out`.
    void PrintVariable(StringStream& out, const ast::Variable* var);
    /// The attributes, separated by single spaces, into `out`.
    void PrintAttributes(StringStream& out, VectorRef<const ast::Attribute*> attrs);

    /// Any expression, types included, into `out`.
    void PrintExpression(StringStream& out, const ast::Expression* expr);
    void PrintIdentifier(StringStream& out, const ast::Identifier* ident);
    void PrintLiteral(StringStream& out, const ast::LiteralExpression* lit);
    void PrintCall(StringStream& out, const ast::CallExpression* call);
    void PrintIndexAccessor(StringStream& out, const ast::IndexAccessorExpression* accessor);
    void PrintMemberAccessor(StringStream& out, const ast::MemberAccessorExpression* accessor);
    void PrintUnaryOp(StringStream& out, const ast::UnaryOpExpression* unary);
    /// The operator's token.
    void PrintBinaryOperator(StringStream& out, core::BinaryOp op);
    /// The format's name. No printing path calls it: texel formats reach the printer as
    /// identifiers in template lists.
    void PrintTexelFormat(StringStream& out, core::TexelFormat format);

    void PrintStatement(const ast::Statement* stmt);
    void PrintStatements(VectorRef<const ast::Statement*> stmts);
    /// The statements, one indentation step deeper.
    void PrintStatementsIndented(VectorRef<const ast::Statement*> stmts);
    void PrintBlock(const ast::BlockStatement* block);
    void PrintIf(const ast::IfStatement* stmt);
    void PrintLoop(const ast::LoopStatement* stmt);
    void PrintFor(const ast::ForLoopStatement* stmt);
    void PrintWhile(const ast::WhileStatement* stmt);
    void PrintSwitch(const ast::SwitchStatement* stmt);
    void PrintCase(const ast::CaseStatement* stmt);

  private:
    /// Adds a printing error; the printer goes on.
    void AddError(std::string_view message);

    /// An operator value that names no operator: an internal compiler error, and a failed print.
    void ReportInvalidOperator(core::BinaryOp op);

    /// The attributes and one space when there are any; nothing otherwise.
    void PrintAttributesAndSpace(StringStream& out, VectorRef<const ast::Attribute*> attrs);

    /// A line of what `header` writes into it, the attributes of `body` and "{", then the body's
    /// statements one step deeper. The caller writes the closing brace.
    template <typename HEADER>
    void PrintOpenBody(HEADER&& header, const ast::BlockStatement* body);

    /// One attribute, "@" included.
    void PrintAttribute(StringStream& out, const ast::Attribute* attr);

    /// The text of a statement that must stand inside a for-loop header: the statement printed
    /// on a side buffer, without its final ";".
    void PrintForHeaderStatement(StringStream& out, const ast::Statement* stmt);

    const Program& program_;
};

}  // namespace kest::wgsl::writer

#endif  // SRC_KEST_LANG_WGSL_WRITER_AST_PRINTER_AST_PRINTER_H_
