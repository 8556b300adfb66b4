// ConvertIrToProgram: the converter that walks an IR module's blocks into statements and
// expressions of a program builder, writing single-use values inline where that keeps the order
// of their side effects.

#include "kest/lang/wgsl/writer/ir_to_program/ir_to_program.h"

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "kest/lang/core/constant/repeated_constants.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/binary.h"
#include "kest/lang/core/ir/bitcast.h"
#include "kest/lang/core/ir/break_if.h"
#include "kest/lang/core/ir/constant.h"
#include "kest/lang/core/ir/construct.h"
#include "kest/lang/core/ir/continue.h"
#include "kest/lang/core/ir/control_instruction.h"
#include "kest/lang/core/ir/convert.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/discard.h"
#include "kest/lang/core/ir/exit_if.h"
#include "kest/lang/core/ir/exit_loop.h"
#include "kest/lang/core/ir/exit_switch.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/function_param.h"
#include "kest/lang/core/ir/if.h"
#include "kest/lang/core/ir/instruction_result.h"
#include "kest/lang/core/ir/let.h"
#include "kest/lang/core/ir/load.h"
#include "kest/lang/core/ir/load_vector_element.h"
#include "kest/lang/core/ir/loop.h"
#include "kest/lang/core/ir/multi_in_block.h"
#include "kest/lang/core/ir/next_iteration.h"
#include "kest/lang/core/ir/return.h"
#include "kest/lang/core/ir/store.h"
#include "kest/lang/core/ir/store_vector_element.h"
#include "kest/lang/core/ir/switch.h"
#include "kest/lang/core/ir/swizzle.h"
#include "kest/lang/core/ir/unary.h"
#include "kest/lang/core/ir/unreachable.h"
#include "kest/lang/core/ir/user_call.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/ir/var.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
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
#include "kest/lang/wgsl/ast/diagnostic_control.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "kest/lang/wgsl/ir/builtin_call.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/writer/ir_to_program/rename_conflicts.h"
#include "kest/lang/wgsl/writer/ir_to_program/type_speller.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::writer {

namespace {

namespace ir = core::ir;
namespace ty = core::type;

/// How an expression of a pointer-typed value denotes memory.
enum class PointerForm : uint32_t {
    // The expression has a pointer type in WGSL, as a let or parameter p that holds a pointer
    // does; the memory is then written as *p.
    kPointer,
    // The expression denotes the memory itself, as the name of a var v or an access v.x does; its
    // pointer is then written as &v.
    kReference,
};

/// The value is referred to by name: a var, a let or a parameter.
struct NamedValue {
    // Can be written at any number of uses, unlike an inlined expression.
    Symbol name;
    PointerForm form = PointerForm::kPointer;
};
/// The value's own expression, written at its single use.
struct InlinedExpression {
    // A finished tree that must get one parent, so Expr() hands it out once and then replaces this
    // binding with ConsumedExpression.
    const ast::Expression* expr = nullptr;
    PointerForm form = PointerForm::kPointer;
};
/// The inlined expression was taken already.
struct ConsumedExpression {};

using ValueBinding = std::variant<NamedValue, InlinedExpression, ConsumedExpression>;

using StatementList = Vector<const ast::Statement*, 8>;

// Common start of the messages for an instruction, type or constant that no branch handles; the
// class name follows it.
constexpr const char* kUnhandled = "unhandled case in Switch(): ";

core::BuiltinValue BuiltinValueOf(ir::FunctionParam::Builtin builtin) {
    using B = ir::FunctionParam::Builtin;
    // There is no default case, so a compiler that checks switches over enums can point out an
    // enumerator added to the IR but not mapped here.
    switch (builtin) {
        case B::kVertexIndex:
            return core::BuiltinValue::kVertexIndex;
        case B::kInstanceIndex:
            return core::BuiltinValue::kInstanceIndex;
        case B::kPosition:
            return core::BuiltinValue::kPosition;
        case B::kFrontFacing:
            return core::BuiltinValue::kFrontFacing;
        case B::kLocalInvocationId:
            return core::BuiltinValue::kLocalInvocationId;
        case B::kLocalInvocationIndex:
            return core::BuiltinValue::kLocalInvocationIndex;
        case B::kGlobalInvocationId:
            return core::BuiltinValue::kGlobalInvocationId;
        case B::kWorkgroupId:
            return core::BuiltinValue::kWorkgroupId;
        case B::kNumWorkgroups:
            return core::BuiltinValue::kNumWorkgroups;
        case B::kSampleIndex:
            return core::BuiltinValue::kSampleIndex;
        case B::kSampleMask:
            return core::BuiltinValue::kSampleMask;
        case B::kSubgroupInvocationId:
            return core::BuiltinValue::kSubgroupInvocationId;
        case B::kSubgroupSize:
            return core::BuiltinValue::kSubgroupSize;
    }
    // Reached only with a value outside the cases above.
    return core::BuiltinValue::kUndefined;
}

// Overload for return values. InterfaceAttributes() is a template over the builtin's enum and
// picks between the two by argument type.
core::BuiltinValue BuiltinValueOf(ir::Function::ReturnBuiltin builtin) {
    switch (builtin) {
        case ir::Function::ReturnBuiltin::kPosition:
            return core::BuiltinValue::kPosition;
        case ir::Function::ReturnBuiltin::kFragDepth:
            return core::BuiltinValue::kFragDepth;
        case ir::Function::ReturnBuiltin::kSampleMask:
            return core::BuiltinValue::kSampleMask;
    }
    return core::BuiltinValue::kUndefined;
}

/// Reads a bool constant: false for anything that is not a true scalar.
bool IsBoolConstant(ir::Value* value, bool expected) {
    // A null value is accepted and gives false, so callers may pass an operand without checking it
    // first.
    auto* c = value != nullptr ? value->As<ir::Constant>() : nullptr;
    if (c == nullptr || c->Type() == nullptr || !c->Type()->Is<ty::Bool>()) {
        return false;
    }
    // The result says that the value is a constant equal to `expected`. A false result does not
    // prove the opposite constant: for a value computed at run time, both IsBoolConstant(v, true)
    // and IsBoolConstant(v, false) are false.
    return c->Value()->ValueAs<bool>() == expected;
}

// Converts one module in one pass. Each instruction either appends a statement to the current list
// or binds its result to a name or an expression, and Expr() turns that binding into syntax when a
// later instruction uses the value. Operands must therefore be bound before their users are
// reached. An instruction that cannot be raised is recorded by Failed() while the walk goes on, so
// one run can report several of them.
class IrToProgramConverter final : public TypeSpellerHost {
  public:
    explicit IrToProgramConverter(ir::Module& mod) : mod_(mod) {}

    Program Run() {
        // Runs before validation and before SymbolFor() reads a name, as symbols are cached per
        // value and a later rename would not reach them.
        if (auto renamed = RenameConflicts(mod_); renamed != Success) {
            b_.Diagnostics().Add(renamed.Failure().reason);
            return Program(std::move(b_));
        }
        // The walk below relies on a valid module, for example when it reads fixed operand
        // positions, so an invalid one ends the conversion with the validator's diagnostics.
        if (auto valid = ir::Validate(mod_); valid != Success) {
            b_.Diagnostics() = valid.Failure().reason;
            return resolver::Resolve(b_);
        }
        // Root vars come before the functions, so that their names are bound when a function body
        // uses them. No statement list is open here, which is how EmitVar() recognizes module
        // scope.
        for (ir::Instruction* inst : *mod_.root_block) {
            current_inst_ = inst;
            if (auto* var = inst->As<ir::Var>()) {
                EmitVar(var);
            } else {
                KEST_UNIMPLEMENTED << kUnhandled << inst->ClassRecord().name;
                Failed();
            }
        }
        // From here until a body instruction is entered, a failure belongs to no instruction, such
        // as one in spelling a parameter's type.
        current_inst_ = nullptr;
        for (ir::Function* func : mod_.functions) {
            EmitFunction(func);
        }
        // Must come before Resolve(), which takes over the builder together with the errors added
        // to it.
        ReportFailures();
        return resolver::Resolve(b_);
    }

  private:
    ir::Module& mod_;
    ProgramBuilder b_;
    // How each converted value is written at its use. A NamedValue entry stays as it is; an
    // InlinedExpression entry becomes a ConsumedExpression at its first use. Adding a second
    // binding for a value is an internal error.
    Hashmap<ir::Value*, ValueBinding, 48> bindings_;
    // Holds names even for values that have no binding, such as functions, so a call can name its
    // target before that function is converted.
    Hashmap<ir::Value*, Symbol, 48> value_names_;
    // 1 in a function's outermost block and at least 2 inside an if, loop or switch. EmitReturn()
    // uses it to tell whether a plain return has to be written.
    uint32_t nesting_depth_ = 0;
    // The list that AppendStatement() adds to, or null at module scope. It points at a local of
    // EmitStatements() or EmitLoop(), which must put the previous pointer back before that local
    // goes away.
    StatementList* statements_ = nullptr;
    // The block of the innermost switch case being converted; an exit that is its last instruction
    // needs no break.
    ir::Block* current_switch_case_ = nullptr;
    // Values that FindInlinableValues() approved and Bind() has not yet met. Bind() takes a value
    // out when it inlines it.
    Hashset<ir::Value*, 96> inlinable_;
    // Keeps a second request for the same extension from writing a second enable directive.
    Hashset<wgsl::Extension, 6> enabled_extensions_;
    TypeSpeller types_{b_, *this};
    /// Which constants are declared once and named (see kMaxRepeatedConstantScalars), and the
    /// names of those declared so far.
    core::constant::RepeatedConstants repeated_constants_;
    // Planning walks the entire module, so this flag limits it to one run.
    bool repeated_constants_planned_ = false;
    // Keyed by the address of the constant, so two uses share a declaration when they refer to the
    // same constant object.
    Hashmap<const core::constant::Value*, Symbol, 8> constant_names_;
    // Set once the diagnostic directive was written, so that further derivative or sampling calls
    // do not repeat it.
    bool derivative_uniformity_off_ = false;
    /// The instruction being raised, and those whose raising failed.
    ir::Instruction* current_inst_ = nullptr;
    // In the order met; the errors are reported in the same order.
    Vector<ir::Instruction*, 4> failed_;
    // Covers failures that have no instruction to show, and makes one general error however many
    // there were.
    bool failed_outside_instructions_ = false;

    /// Records that raising the current instruction failed: the program must not come back
    /// valid with that instruction missing or wrong.
    void Failed() override {
        if (current_inst_ == nullptr) {
            failed_outside_instructions_ = true;
        } else if (failed_.IsEmpty() || failed_.Back() != current_inst_) {
            // Several failures in a row from one instruction, say from two bad operands, leave one
            // entry.
            failed_.Push(current_inst_);
        }
    }

    /// Adds an error for each instruction that could not be raised, with its disassembly.
    void ReportFailures() {
        // Returning here spares a successful conversion the cost of disassembling the module.
        if (failed_.IsEmpty() && !failed_outside_instructions_) {
            return;
        }
        ir::Disassembler disassembler(mod_);
        auto file = std::make_shared<Source::File>("ir", disassembler.Disassemble());
        for (ir::Instruction* inst : failed_) {
            diag::Diagnostic d;
            d.system = diag::System::Writer;
            d.source = disassembler.InstructionSource(inst);
            // A raw pointer into the shared file. The diagnostic outlives this function, so
            // `owned_file` below has to keep the file alive with it.
            d.source.file = file.get();
            // Used when the disassembly has no line for the instruction; otherwise the
            // instruction's own line replaces it.
            std::string text = inst->FriendlyName();
            const size_t line = d.source.range.begin.line;
            if (line > 0 && line <= file->content.lines.size()) {
                text = std::string(file->content.lines[line - 1]);
                // Drops the indentation that the disassembler gives to instructions in nested
                // blocks.
                text.erase(0, text.find_first_not_of(' '));
            }
            d.message = "cannot raise the instruction to WGSL: " + text;
            d.owned_file = file;
            b_.Diagnostics().Add(std::move(d));
        }
        if (failed_outside_instructions_) {
            b_.Diagnostics().AddError(diag::System::Writer,
                                      "cannot raise the module to WGSL: an internal error was "
                                      "reported");
        }
    }

    // --- Helpers ---------------------------------------------------------------------------------

    const ast::IdentifierExpression* Named(std::string_view name) {
        return b_.Expr(b_.Ident(Source{}, name));
    }
    const ast::IdentifierExpression* Named(Symbol symbol) {
        return b_.Expr(b_.Ident(Source{}, symbol));
    }
    // An integer without suffix, as used for attribute arguments: Plain(3) makes @binding(3) and
    // not @binding(3u).
    const ast::IntLiteralExpression* Plain(uint32_t value) {
        return b_.Literal(Source{}, static_cast<int64_t>(value),
                          ast::IntLiteralExpression::Suffix::kNone);
    }
    // A placeholder that lets the walk go on after a failure was recorded. It is no valid WGSL
    // name, and it is the recorded failure that makes the result an error.
    const ast::Expression* ErrorExpr() { return Named("<error>"); }

    void AppendStatement(const ast::Statement* stmt) {
        // At module scope there is no list to add to. The statement is dropped and the failure
        // recorded in its place.
        if (statements_ == nullptr) {
            KEST_ICE << "statement outside a statement list";
            Failed();
            return;
        }
        statements_->Push(stmt);
    }

    void RequireExtension(wgsl::Extension extension) override {
        if (enabled_extensions_.Add(extension)) {
            b_.Enable(extension);
        }
    }

    // --- Names and bindings ----------------------------------------------------------------------

    Symbol SymbolFor(ir::Value* value, std::string_view hint = {}) {
        // The first name given to a value is final: a later call returns it and ignores the hint.
        if (auto found = value_names_.Find(value); const Symbol* symbol = found.Get()) {
            return *symbol;
        }
        Symbol symbol;
        if (!hint.empty()) {
            symbol = b_.Symbols().Register(hint);
        } else if (Symbol name = mod_.NameOf(value); name.IsValid() && !name.NameView().empty()) {
            // Module names are registered exactly as they stand, without a check that another
            // value has the same one. That relies on RenameConflicts() having run.
            symbol = b_.Symbols().Register(name.NameView());
        } else {
            symbol = FreshSymbol("v");
        }
        value_names_.Add(value, symbol);
        return symbol;
    }

    /// A new name from `prefix`, which must not take the name of a value that is named later.
    Symbol FreshSymbol(std::string_view prefix) override {
        Symbol symbol;
        do {
            // New() avoids the symbols that the builder knows so far. The module's table must be
            // asked too: if "v" were taken now and the module had a later value called "v",
            // SymbolFor() would register that same text for it.
            symbol = b_.Symbols().New(prefix);
        } while (mod_.symbol_table.Find(symbol.NameView()).IsValid());
        return symbol;
    }

    // Binds a value that has a declaration under `symbol`. This overload does not look at
    // inlinable_, so vars, lets and parameters keep their names even when used once.
    void Bind(ir::Value* value, Symbol symbol, PointerForm form) {
        if (value == nullptr) {
            KEST_ASSERT(value);
            Failed();
            return;
        }
        if (bindings_.Add(value, ValueBinding{NamedValue{symbol, form}}).outcome !=
            PutOutcome::kAdded) {
            KEST_ICE << "Bind(" << value->ClassRecord().name << ") called twice for same value";
            Failed();
        }
    }

    // Binds an instruction's result to the expression that computes it. The expression is kept for
    // the single use if the value was marked inlinable; otherwise it is written now, as a let or
    // as a phony assignment, which fixes its place among the side effects.
    void Bind(ir::Value* value, const ast::Expression* expr, PointerForm form) {
        if (value == nullptr) {
            KEST_ASSERT(value);
            Failed();
            return;
        }
        // Remove() both asks and clears the mark.
        if (inlinable_.Remove(value)) {
            if (bindings_.Add(value, ValueBinding{InlinedExpression{expr, form}}).outcome !=
                PutOutcome::kAdded) {
                KEST_ICE << "Bind(" << value->ClassRecord().name << ") called twice for same value";
                Failed();
            }
            return;
        }
        // The expression is about to be stored in a let or assigned to the phony, and a reference
        // cannot be kept there as such: "let p = s.b;" would load the member, where "let p =
        // &s.b;" holds its address.
        if (form == PointerForm::kReference && value->Type() != nullptr &&
            value->Type()->Is<ty::Pointer>()) {
            expr = b_.Unary(Source{}, core::UnaryOp::kAddressOf, expr);
        }
        const Symbol module_name = mod_.NameOf(value);
        // An unused, unnamed value is still evaluated, as "_ = expr;", because computing it may
        // have a side effect. One that the module names gets a let even without a use, so the name
        // survives.
        if (!value->IsUsed() && !module_name.IsValid()) {
            AppendStatement(b_.Assign(Source{}, b_.Phony(Source{}), expr));
            return;
        }
        const Symbol symbol =
            SymbolFor(value, module_name.IsValid() ? module_name.NameView() : std::string_view{});
        AppendStatement(b_.Decl(b_.Let(Source{}, symbol, expr)));
        // The let now holds the pointer itself, whatever form the expression had, hence kPointer.
        Bind(value, symbol, PointerForm::kPointer);
    }

    // Bridges what the bound expression is and what the place of use needs: a pointer p wanted as
    // a reference becomes *p, and a var v wanted as a pointer becomes &v. Equal forms pass through
    // unchanged.
    const ast::Expression* ConvertPointerForm(const ast::Expression* expr,
                                              PointerForm has,
                                              PointerForm wanted) {
        if (has == PointerForm::kPointer && wanted == PointerForm::kReference) {
            return b_.Unary(Source{}, core::UnaryOp::kIndirection, expr);
        }
        if (has == PointerForm::kReference && wanted == PointerForm::kPointer) {
            return b_.Unary(Source{}, core::UnaryOp::kAddressOf, expr);
        }
        return expr;
    }

    // Gives the syntax for one use of `value`. `wanted` matters only for pointer-typed values; for
    // others the callers pass either form with the same result. Calling it has an effect, as it
    // uses up an inlined expression, so call it once per operand and only when the result will be
    // placed in the tree.
    const ast::Expression* Expr(ir::Value* value, PointerForm wanted) {
        const ast::Expression* expr = nullptr;
        PointerForm has = PointerForm::kReference;
        // Constants need no binding: they are built anew at each use and so can be used any number
        // of times.
        if (auto* c = value != nullptr ? value->As<ir::Constant>() : nullptr) {
            expr = EmitConstant(c->Value());
        } else if (auto found = bindings_.Find(value); ValueBinding* binding = found.Get()) {
            if (auto* named = std::get_if<NamedValue>(binding)) {
                expr = Named(named->name);
                has = named->form;
            } else if (auto* inlined = std::get_if<InlinedExpression>(binding)) {
                // The tree node moves to its one parent here. A second request finds the consumed
                // marker and is reported, rather than putting one node in two places and
                // evaluating its side effects twice.
                expr = inlined->expr;
                has = inlined->form;
                *binding = ConsumedExpression{};
            } else {
                KEST_ICE << "Expr(" << value->ClassRecord().name
                         << ") called twice on the same value";
                Failed();
            }
        } else {
            KEST_ICE << "Expr(" << (value != nullptr ? value->ClassRecord().name : "null")
                     << ") value has no expression";
            Failed();
        }
        // Has to precede the type check below, which would dereference a null value.
        if (expr == nullptr) {
            return ErrorExpr();
        }
        if (value->Type() != nullptr && value->Type()->Is<ty::Pointer>()) {
            return ConvertPointerForm(expr, has, wanted);
        }
        return expr;
    }

    /// Marks the single-use, unnamed results of `block` that may be written at their use without
    /// moving a side effect.
    void FindInlinableValues(ir::Block* block) {
        // Sequenced results not yet used, oldest first. Only the newest may be inlined, since
        // writing an older one at its use would move it past those that came after it. The list is
        // local to one block, so a sequenced result whose use lies in another block is not
        // resolved here and gets a let.
        Vector<ir::Value*, 32> pending;
        for (ir::Instruction* inst : *block) {
            // Starts as the instruction's own property and becomes true once it absorbs a
            // sequenced operand, because its expression then carries that operand's side effect.
            bool sequenced = inst->Sequenced();
            auto operands = inst->Operands();
            // Right to left, as the rightmost operand is evaluated last and so must match the
            // newest pending value. With sequenced calls a = f() and b = g(), the pending list is
            // [a, b]. For a + b, b is popped and then a, giving f() + g().
            for (size_t i = operands.Length(); i > 0; --i) {
                ir::Value* operand = operands[i - 1];
                if (operand == nullptr) {
                    continue;
                }
                size_t at = pending.Length();
                for (size_t j = 0; j < pending.Length(); ++j) {
                    if (pending[j] == operand) {
                        at = j;
                        break;
                    }
                }
                // Not pending: a constant, a parameter, a named value, or a result that was
                // already decided.
                if (at == pending.Length()) {
                    continue;
                }
                if (at + 1 == pending.Length()) {
                    pending.Pop();
                    inlinable_.Add(operand);
                    sequenced = true;
                } else {
                    // This operand is used out of order, so it and the older values must become
                    // lets, while the newer ones stay candidates. For b + a with pending [a, b], a
                    // is dropped, b is left and inlined, and the output is a let for f() followed
                    // by g() + v.
                    Vector<ir::Value*, 32> rest;
                    for (size_t j = at + 1; j < pending.Length(); ++j) {
                        rest.Push(pending[j]);
                    }
                    pending = std::move(rest);
                }
            }
            // Instructions with no result or several give null here and cannot be inlined
            // themselves.
            ir::InstructionResult* result =
                inst->HasResults() && !inst->HasMultiResults() ? inst->Result() : nullptr;
            // A value used twice would be evaluated twice if inlined, and a named one would lose
            // its name.
            if (result != nullptr && result->Usages().Length() == 1 &&
                !mod_.NameOf(result).IsValid()) {
                if (sequenced) {
                    pending.Push(result);
                } else {
                    // Without a side effect its place does not matter, so it needs no turn in the
                    // pending list.
                    inlinable_.Add(result);
                }
            } else if (sequenced) {
                // This instruction stays where it is as a statement. Whatever is still pending
                // came before it and must not be written after it. A value computed before a
                // store, for instance, is thereby kept ahead of that store.
                pending.Clear();
            }
        }
    }

    // Converts a block into a list of its own and restores the caller's list afterwards, so nested
    // blocks can be converted while an outer one is half done. A null block gives an empty list.
    StatementList EmitStatements(ir::Block* block) {
        StatementList list;
        if (block == nullptr) {
            return list;
        }
        // Must run before the first instruction is converted, since Bind() decides between
        // inlining and a let as soon as it sees a result.
        FindInlinableValues(block);
        StatementList* saved = statements_;
        statements_ = &list;
        for (ir::Instruction* inst = block->Front(); inst != nullptr; inst = inst->next) {
            EmitInstruction(inst);
        }
        statements_ = saved;
        return list;
    }

    const ast::BlockStatement* EmitBlock(ir::Block* block) {
        return b_.Block(Source{}, EmitStatements(block));
    }

    // --- Constants -------------------------------------------------------------------------------

    const ast::Expression* EmitConstant(const core::constant::Value* value) {
        // Constants have no entry in bindings_; their type alone decides the spelling. The
        // suffixes on scalar literals keep that type, so an i32 five is written 5i and a u32 five
        // 5u, whatever the context.
        const ty::Type* type = value != nullptr ? value->Type() : nullptr;
        if (type == nullptr) {
            KEST_UNIMPLEMENTED << kUnhandled << "<null>";
            Failed();
            return ErrorExpr();
        }
        if (type->Is<ty::I32>()) {
            return b_.Literal(Source{}, static_cast<int64_t>(value->ValueAs<int32_t>()),
                              ast::IntLiteralExpression::Suffix::kI);
        }
        if (type->Is<ty::U32>()) {
            return b_.Literal(Source{}, static_cast<int64_t>(value->ValueAs<uint32_t>()),
                              ast::IntLiteralExpression::Suffix::kU);
        }
        if (type->Is<ty::F32>()) {
            return b_.Literal(Source{}, static_cast<double>(value->ValueAs<float>()),
                              ast::FloatLiteralExpression::Suffix::kF);
        }
        if (type->Is<ty::F16>()) {
            RequireExtension(wgsl::Extension::kF16);
            // Rounds to the nearest value that the f16 type represents, so that the literal with
            // the h suffix denotes a half-precision number.
            const float quantized = core::f16(value->ValueAs<float>()).value;
            return b_.Literal(Source{}, static_cast<double>(quantized),
                              ast::FloatLiteralExpression::Suffix::kH);
        }
        if (type->Is<ty::Bool>()) {
            return b_.Literal(Source{}, value->ValueAs<bool>());
        }
        if (type->Is<ty::Array>() || type->Is<ty::Struct>()) {
            // Most modules hold no constant large enough to be named, and need no plan.
            if (!repeated_constants_planned_ && repeated_constants_.Large(value)) {
                PlanRepeatedConstants();
            }
            if (repeated_constants_.Names(value)) {
                return NamedConstant(value);
            }
            return EmitComposite(value, /* splat */ false);
        }
        if (type->Is<ty::Matrix>()) {
            // Written column by column, each column being a vector constant of its own that may
            // shorten to a splat.
            return EmitComposite(value, /* splat */ false);
        }
        // A vector may be built from a single scalar that fills its components, so it can use the
        // short form.
        if (type->Is<ty::Vector>()) {
            return EmitComposite(value, /* splat */ true);
        }
        KEST_UNIMPLEMENTED << kUnhandled << type->ClassRecord().name;
        Failed();
        return ErrorExpr();
    }

    // Writes a constructor call in the shortest form allowed: T() when the whole value is zero,
    // T(x) for a vector splat, and otherwise one argument per element. `splat` must stay false for
    // arrays, as array<i32, 3>(5i) has one element too few and is no shorthand for three fives.
    const ast::Expression* EmitComposite(const core::constant::Value* value, bool splat) {
        ast::Type type = types_.Spell(value->Type());
        if (value->AllZero()) {
            return b_.Call(Source{}, type.expr, VectorRef<const ast::Expression*>{});
        }
        if (splat && value->Is<core::constant::Splat>()) {
            return b_.Call(Source{}, type.expr, EmitConstant(value->Index(0)));
        }
        Vector<const ast::Expression*, 8> args;
        for (uint64_t i = 0; i < value->NumElements(); ++i) {
            args.Push(EmitConstant(value->Index(i)));
        }
        return b_.Call(Source{}, type.expr, std::move(args));
    }

    /// The name of `value`, which is printed once: a module-scope `const` declared on the first
    /// need, ahead of the declaration being converted.
    const ast::Expression* NamedConstant(const core::constant::Value* value) {
        if (const Symbol* name = constant_names_.Find(value).Get()) {
            return Named(*name);
        }
        // The constants named in it are declared ahead of it.
        const ast::Expression* init = EmitComposite(value, /* splat */ false);
        // Taken after the initializer was built, so a named constant nested in this one has
        // already got its symbol and its declaration.
        const Symbol symbol = FreshSymbol("kest_constant");
        b_.AST()->AddGlobalDeclaration(
            b_.Const(Source{}, b_.Ident(Source{}, symbol), ast::Type{}, init));
        constant_names_.Add(value, symbol);
        return Named(symbol);
    }

    /// Counts the constant operands that the conversion writes, each where it is used, and plans
    /// which of them are named: once, before the first large one is written.
    void PlanRepeatedConstants() {
        // A worklist instead of recursion: nested blocks are pushed and visited later, so deep
        // nesting uses no call stack. The order of visits does not matter, as uses are only
        // counted.
        Vector<ir::Block*, 16> blocks{mod_.root_block};
        for (ir::Function* func : mod_.functions) {
            blocks.Push(func->Block());
        }
        while (!blocks.IsEmpty()) {
            ir::Block* block = blocks.Pop();
            for (ir::Instruction* inst = block != nullptr ? block->Front() : nullptr;
                 inst != nullptr; inst = inst->next) {
                // The conversion writes none of the values that these pass on.
                if (inst->IsAnyOf<ir::Continue, ir::ExitIf, ir::ExitLoop, ir::ExitSwitch,
                                  ir::NextIteration, ir::Unreachable>()) {
                    continue;
                }
                for (ir::Value* operand : inst->Operands()) {
                    if (auto* c = operand != nullptr ? operand->As<ir::Constant>() : nullptr) {
                        repeated_constants_.CountUse(c->Value());
                    }
                }
                // Operands of the control instruction itself, such as an if's condition, were
                // counted above; what lies inside its blocks is counted when they are popped.
                if (auto* control = inst->As<ir::ControlInstruction>()) {
                    control->ForeachBlock([&](ir::Block* inner) { blocks.Push(inner); });
                }
            }
        }
        repeated_constants_.Plan();
        // Set even if the plan names nothing, or the next large constant would start the walk
        // again.
        repeated_constants_planned_ = true;
    }

    // --- Module scope and functions --------------------------------------------------------------

    /// The attributes of an entry point's parameter or return value; `builtin` is the IR's
    /// parameter or return builtin.
    template <typename BUILTIN>
    Vector<const ast::Attribute*, 4> InterfaceAttributes(
        const std::optional<ir::Location>& location,
        const std::optional<BUILTIN>& builtin,
        bool invariant) {
        Vector<const ast::Attribute*, 4> attrs;
        if (builtin.has_value()) {
            const core::BuiltinValue value = BuiltinValueOf(*builtin);
            // Both of these builtin values are part of the subgroup extension, so naming them in
            // an attribute needs the enable directive as well.
            if (value == core::BuiltinValue::kSubgroupInvocationId ||
                value == core::BuiltinValue::kSubgroupSize) {
                RequireExtension(wgsl::Extension::kBrisalinExperimentalSubgroups);
            }
            attrs.Push(b_.Builtin(Source{}, value));
        }
        if (location.has_value()) {
            attrs.Push(b_.Location(Source{}, Plain(location->value)));
            // Interpolation is part of the location in the IR, so no interpolate attribute can
            // appear without a location attribute.
            if (location->interpolation.has_value()) {
                attrs.Push(b_.Interpolate(Source{}, location->interpolation->type,
                                          location->interpolation->sampling));
            }
        }
        if (invariant) {
            attrs.Push(b_.Invariant(Source{}));
        }
        return attrs;
    }

    // Binds the parameters, converts the body, and only then adds the function to the module. That
    // order lets a body find its parameters, and puts constants and directives that the body asks
    // for ahead of the function.
    void EmitFunction(ir::Function* func) {
        nesting_depth_++;
        Vector<const ast::Parameter*, 8> params;
        for (ir::FunctionParam* param : func->Params()) {
            ast::Type type = types_.Spell(param->Type());
            const Symbol symbol = SymbolFor(param);
            // A pointer parameter is a pointer value in WGSL, so memory behind it is written as
            // *p, unlike a var's.
            Bind(param, symbol, PointerForm::kPointer);
            if (auto* ptr = param->Type() != nullptr ? param->Type()->As<ty::Pointer>() : nullptr) {
                const core::AddressSpace space = ptr->AddressSpace();
                // Core WGSL accepts function and private pointers as parameters; pointers to these
                // three spaces need the extension.
                if (space == core::AddressSpace::kStorage ||
                    space == core::AddressSpace::kUniform ||
                    space == core::AddressSpace::kWorkgroup) {
                    RequireExtension(wgsl::Extension::kBrisalinExperimentalFullPtrParameters);
                }
            }
            Vector<const ast::Attribute*, 4> attrs;
            // Interface attributes are valid on entry points only, so those of another function
            // are not written.
            if (func->IsEntryPoint()) {
                attrs =
                    InterfaceAttributes(param->Location(), param->GetBuiltin(), param->Invariant());
            }
            params.Push(b_.create<ast::Parameter>(Source{}, b_.Ident(Source{}, symbol), type,
                                                  std::move(attrs)));
        }
        const Symbol name = SymbolFor(func);
        ast::Type return_type = types_.Spell(func->ReturnType());

        // Entry points keep what makes them entry points and their interface.
        Vector<const ast::Attribute*, 2> attrs;
        Vector<const ast::Attribute*, 4> return_attrs;
        switch (func->Stage()) {
            case ir::Function::PipelineStage::kCompute: {
                attrs.Push(b_.Stage(Source{}, ast::PipelineStage::kCompute));
                // A compute function without a stored size is written as @workgroup_size(1, 1, 1),
                // since WGSL requires the attribute on a compute entry point.
                const auto size = func->WorkgroupSize().value_or(std::array<uint32_t, 3>{1, 1, 1});
                attrs.Push(
                    b_.WorkgroupSize(Source{}, Plain(size[0]), Plain(size[1]), Plain(size[2])));
                break;
            }
            case ir::Function::PipelineStage::kFragment:
                attrs.Push(b_.Stage(Source{}, ast::PipelineStage::kFragment));
                break;
            case ir::Function::PipelineStage::kVertex:
                attrs.Push(b_.Stage(Source{}, ast::PipelineStage::kVertex));
                break;
            case ir::Function::PipelineStage::kUndefined:
                break;
        }
        if (func->IsEntryPoint()) {
            return_attrs = InterfaceAttributes(func->ReturnLocation(), func->GetReturnBuiltin(),
                                               func->ReturnInvariant());
        }

        const ast::BlockStatement* body = EmitBlock(func->Block());
        const ast::Function* decl =
            b_.create<ast::Function>(Source{}, b_.Ident(Source{}, name), std::move(params),
                                     return_type, body, std::move(attrs), std::move(return_attrs));
        b_.AST()->AddFunction(decl);
        nesting_depth_--;
    }

    // Serves both scopes: from Run() it declares module-scope variables, and from
    // EmitInstructionOf() local ones. The address space picks the form of the declaration.
    void EmitVar(ir::Var* var) {
        ir::InstructionResult* result = var->Result();
        auto* ptr = result != nullptr && result->Type() != nullptr
                        ? result->Type()->As<ty::Pointer>()
                        : nullptr;
        if (ptr == nullptr) {
            KEST_ICE << "var of no pointer type";
            Failed();
            return;
        }
        // The var is declared with the type it stores, while the IR result is a pointer to it.
        ast::Type type = types_.Spell(ptr->StoreType());
        const Symbol symbol = SymbolFor(result);
        // A var's name denotes its memory, so a load writes v and passing its address writes &v.
        Bind(result, symbol, PointerForm::kReference);
        Vector<const ast::Attribute*, 2> attrs;
        if (var->BindingPoint().has_value()) {
            attrs.Push(b_.Group(Source{}, Plain(var->BindingPoint()->group)));
            attrs.Push(b_.Binding(Source{}, Plain(var->BindingPoint()->binding)));
        }
        const ast::Expression* init = nullptr;
        if (var->Initializer() != nullptr) {
            init = Expr(var->Initializer(), PointerForm::kReference);
        }
        switch (ptr->AddressSpace()) {
            case core::AddressSpace::kFunction:
                // The address space says local but no function body is open. The failure is
                // recorded, and the declaration still goes to the module so that the conversion
                // can go on.
                if (statements_ == nullptr) {
                    KEST_ICE << "function-scope var at module scope";
                    Failed();
                    b_.AST()->AddGlobalDeclaration(b_.Var(Source{}, symbol, type, init, attrs));
                    return;
                }
                AppendStatement(b_.Decl(b_.Var(Source{}, symbol, type, init, attrs)));
                return;
            case core::AddressSpace::kHandle:
                // Texture and sampler variables are declared without an address space, as WGSL
                // does not let the handle space be written.
                b_.AST()->AddGlobalDeclaration(b_.Var(Source{}, symbol, type, init, attrs));
                return;
            case core::AddressSpace::kStorage:
                // Storage is the space whose declaration also carries an access mode, such as
                // var<storage, read_write>.
                b_.AST()->AddGlobalDeclaration(b_.Var(Source{}, symbol, type, ptr->AddressSpace(),
                                                      ptr->Access(), init, attrs));
                return;
            default:
                // The remaining spaces are spelled out, and some of them may first need an
                // extension enabled.
                types_.RequireAddressSpaceExtension(ptr->AddressSpace());
                b_.AST()->AddGlobalDeclaration(
                    b_.Var(Source{}, symbol, type, ptr->AddressSpace(), init, attrs));
                return;
        }
    }

    // --- Instructions ----------------------------------------------------------------------------

    void EmitInstruction(ir::Instruction* inst) {
        // Control instructions come back here for the instructions in their blocks. Restoring the
        // outer one means that a failure after the inner blocks, say in a loop's condition, is
        // charged to the right instruction.
        ir::Instruction* saved = current_inst_;
        current_inst_ = inst;
        EmitInstructionOf(inst);
        current_inst_ = saved;
    }

    void EmitInstructionOf(ir::Instruction* inst) {
        if (inst == nullptr) {
            KEST_UNIMPLEMENTED << kUnhandled << "<null>";
            Failed();
            return;
        }
        if (auto* access = inst->As<ir::Access>()) {
            EmitAccess(access);
        } else if (auto* binary = inst->As<ir::Binary>()) {
            EmitBinary(binary);
        } else if (auto* break_if = inst->As<ir::BreakIf>()) {
            AppendStatement(
                b_.BreakIf(Source{}, Expr(break_if->Operands()[0], PointerForm::kReference)));
        } else if (auto* call = inst->As<ir::Call>()) {
            EmitCall(call);
        } else if (inst->IsAnyOf<ir::Continue, ir::ExitIf, ir::NextIteration, ir::Unreachable>()) {
            // Nothing to write.
        } else if (inst->Is<ir::ExitLoop>()) {
            // Inside a loop's body an exit is written as a break, except where EmitLoop() turned
            // the whole if around it into the loop's condition.
            AppendStatement(b_.Break(Source{}));
        } else if (inst->Is<ir::ExitSwitch>()) {
            // WGSL cases do not fall through, so an exit that ends the case's own block is
            // implied. One nested deeper, as in an if within the case, is not that block's last
            // instruction and needs the break.
            if (current_switch_case_ == nullptr || current_switch_case_->Back() != inst) {
                AppendStatement(b_.Break(Source{}));
            }
        } else if (auto* if_ = inst->As<ir::If>()) {
            EmitIf(if_);
        } else if (auto* let = inst->As<ir::Let>()) {
            EmitLet(let);
        } else if (auto* load = inst->As<ir::Load>()) {
            // A load has no syntax of its own, as using a reference where a value is expected
            // reads it. If the result cannot be inlined, Bind() writes "let v = x;", which fixes
            // the value read at this point.
            Bind(load->Result(), Expr(load->Operands()[0], PointerForm::kReference),
                 PointerForm::kReference);
        } else if (auto* lve = inst->As<ir::LoadVectorElement>()) {
            const ast::Expression* vec = Expr(lve->Operands()[0], PointerForm::kReference);
            Bind(lve->Result(), VectorElementAccess(vec, lve->Operands()[1]),
                 PointerForm::kReference);
        } else if (auto* loop = inst->As<ir::Loop>()) {
            EmitLoop(loop);
        } else if (auto* ret = inst->As<ir::Return>()) {
            EmitReturn(ret);
        } else if (auto* store = inst->As<ir::Store>()) {
            const ast::Expression* to = Expr(store->Operands()[0], PointerForm::kReference);
            const ast::Expression* from = Expr(store->Operands()[1], PointerForm::kReference);
            AppendStatement(b_.Assign(Source{}, to, from));
        } else if (auto* sve = inst->As<ir::StoreVectorElement>()) {
            // Operands are the pointer to the vector, the index and the value to store, in that
            // order.
            const ast::Expression* vec = Expr(sve->Operands()[0], PointerForm::kReference);
            const ast::Expression* value = Expr(sve->Operands()[2], PointerForm::kReference);
            AppendStatement(
                b_.Assign(Source{}, VectorElementAccess(vec, sve->Operands()[1]), value));
        } else if (auto* sw = inst->As<ir::Switch>()) {
            EmitSwitch(sw);
        } else if (auto* swizzle = inst->As<ir::Swizzle>()) {
            EmitSwizzle(swizzle);
        } else if (auto* unary = inst->As<ir::Unary>()) {
            // Any kind other than complement is written as a negation.
            const core::UnaryOp op = unary->Kind() == ir::Unary::Kind::kComplement
                                         ? core::UnaryOp::kComplement
                                         : core::UnaryOp::kNegation;
            Bind(unary->Result(),
                 b_.Unary(Source{}, op, Expr(unary->Operands()[0], PointerForm::kReference)),
                 PointerForm::kReference);
        } else if (auto* var = inst->As<ir::Var>()) {
            EmitVar(var);
        } else {
            KEST_UNIMPLEMENTED << kUnhandled << inst->ClassRecord().name;
            Failed();
        }
    }

    // Names a component by letter when the index is a constant from 0 to 3, and by subscript
    // otherwise: index 2 gives v.z and a run-time index i gives v[i].
    const ast::Expression* VectorElementAccess(const ast::Expression* vec, ir::Value* index) {
        if (auto* c = index != nullptr ? index->As<ir::Constant>() : nullptr) {
            const int32_t i = c->Value()->ValueAs<int32_t>();
            if (i >= 0 && i <= 3) {
                static constexpr const char* kNames[] = {"x", "y", "z", "w"};
                return b_.MemberAccessor(Source{}, vec, b_.Ident(Source{}, kNames[i]));
            }
        }
        // The index's expression is used up only on this path, so callers must not fetch it
        // themselves.
        return b_.IndexAccessor(Source{}, vec, Expr(index, PointerForm::kReference));
    }

    // Builds one expression by following the indices through the type. For a var s whose member 1
    // is an array b, the indices 1 and 2i give first s.b and then s.b[2i]; from a pointer p the
    // chain starts at *p.
    void EmitAccess(ir::Access* access) {
        auto operands = access->Operands();
        const ast::Expression* expr = Expr(operands[0], PointerForm::kReference);
        // The base may be a pointer or a plain value. Removing the pointer lets both start from
        // the type that the first index selects from.
        const ty::Type* type = operands[0] != nullptr && operands[0]->Type() != nullptr
                                   ? operands[0]->Type()->UnwrapPtr()
                                   : nullptr;
        for (size_t i = 1; i < operands.Length(); ++i) {
            ir::Value* index = operands[i];
            if (type == nullptr) {
                KEST_UNIMPLEMENTED << kUnhandled << "<null>";
                Failed();
                // The failure is recorded and the index skipped, so that the result still gets a
                // binding and its users do not raise errors of their own.
                continue;
            }
            if (auto* v = type->As<ty::Vector>()) {
                expr = VectorElementAccess(expr, index);
                type = v->ElementType();
            } else if (auto* m = type->As<ty::Matrix>()) {
                type = m->ColumnType();
                expr = b_.IndexAccessor(Source{}, expr, Expr(index, PointerForm::kReference));
            } else if (auto* a = type->As<ty::Array>()) {
                type = a->ElementType();
                expr = b_.IndexAccessor(Source{}, expr, Expr(index, PointerForm::kReference));
            } else if (auto* s = type->As<ty::Struct>()) {
                // Members are written by name and may differ in type, so the index must be known
                // here and cannot be a run-time value.
                auto* c = index != nullptr ? index->As<ir::Constant>() : nullptr;
                if (c == nullptr) {
                    KEST_ICE << "invalid index for struct type: "
                             << (index != nullptr ? index->ClassRecord().name : "<null>");
                    Failed();
                    continue;
                }
                const uint32_t member = c->Value()->ValueAs<uint32_t>();
                // Checked before the lookup below, since an index equal to the member count is
                // already out of range.
                if (member >= s->Members().Length()) {
                    KEST_ASSERT(member < s->Members().Length());
                    Failed();
                    continue;
                }
                type = s->Members()[member]->Type();
                expr = b_.MemberAccessor(
                    Source{}, expr, b_.Ident(Source{}, s->Members()[member]->Name().NameView()));
            } else {
                KEST_UNIMPLEMENTED << kUnhandled << type->ClassRecord().name;
                Failed();
            }
        }
        // Given as a reference: a single use reads or writes s.b directly, and a result that needs
        // a let is stored as its address.
        Bind(access->Result(), expr, PointerForm::kReference);
    }

    void EmitBinary(ir::Binary* binary) {
        ir::Value* lhs = binary->Operands()[0];
        ir::Value* rhs = binary->Operands()[1];
        using Op = enum ir::Binary::Operation;
        // The IR expresses a logical not as a comparison with false, so x == false is written !x.
        // Only a constant on the right is recognized; other comparisons take the general path.
        if (binary->Operation() == Op::kEqual && IsBoolConstant(rhs, false)) {
            Bind(binary->Result(),
                 b_.Unary(Source{}, core::UnaryOp::kNot, Expr(lhs, PointerForm::kReference)),
                 PointerForm::kReference);
            return;
        }
        // Fetched after the check above, which returns early with the left operand alone; fetching
        // it twice would hit the consumed marker.
        const ast::Expression* left = Expr(lhs, PointerForm::kReference);
        const ast::Expression* right = Expr(rhs, PointerForm::kReference);
        core::BinaryOp op = core::BinaryOp::kAdd;
        switch (binary->Operation()) {
            case Op::kAdd:
                op = core::BinaryOp::kAdd;
                break;
            case Op::kSubtract:
                op = core::BinaryOp::kSubtract;
                break;
            case Op::kMultiply:
                op = core::BinaryOp::kMultiply;
                break;
            case Op::kDivide:
                op = core::BinaryOp::kDivide;
                break;
            case Op::kModulo:
                op = core::BinaryOp::kModulo;
                break;
            case Op::kAnd:
                op = core::BinaryOp::kAnd;
                break;
            case Op::kOr:
                op = core::BinaryOp::kOr;
                break;
            case Op::kXor:
                op = core::BinaryOp::kXor;
                break;
            case Op::kEqual:
                op = core::BinaryOp::kEqual;
                break;
            case Op::kNotEqual:
                op = core::BinaryOp::kNotEqual;
                break;
            case Op::kLessThan:
                op = core::BinaryOp::kLessThan;
                break;
            case Op::kGreaterThan:
                op = core::BinaryOp::kGreaterThan;
                break;
            case Op::kLessThanEqual:
                op = core::BinaryOp::kLessThanEqual;
                break;
            case Op::kGreaterThanEqual:
                op = core::BinaryOp::kGreaterThanEqual;
                break;
            case Op::kShiftLeft:
                op = core::BinaryOp::kShiftLeft;
                break;
            case Op::kShiftRight:
                op = core::BinaryOp::kShiftRight;
                break;
        }
        Bind(binary->Result(), b_.Binary(Source{}, op, left, right), PointerForm::kReference);
    }

    // The arguments are fetched once for any kind of call, and the branches then build the callee
    // and decide how the result is bound or written as a statement.
    void EmitCall(ir::Call* call) {
        Vector<const ast::Expression*, 4> args;
        for (ir::Value* arg : call->Args()) {
            // WGSL passes memory to a function as a pointer value, so a var v becomes &v here,
            // where most other operands ask for the reference.
            args.Push(Expr(arg, PointerForm::kPointer));
        }
        // Null when the call has no result or more than one.
        ir::InstructionResult* result =
            call->HasResults() && !call->HasMultiResults() ? call->Result() : nullptr;
        if (auto* user = call->As<ir::UserCall>()) {
            for (ir::Value* arg : call->Args()) {
                if (arg == nullptr || arg->Type() == nullptr || !arg->Type()->Is<ty::Pointer>()) {
                    continue;
                }
                ir::Instruction* source = arg->Is<ir::InstructionResult>()
                                              ? arg->As<ir::InstructionResult>()->Source()
                                              : nullptr;
                // Looks through lets, which merely rename a pointer, to the instruction that made
                // it. With p = &s.b and q = p, the argument q leads back to the access of s.
                while (auto* let = source != nullptr ? source->As<ir::Let>() : nullptr) {
                    auto* value = let->Operands()[0] != nullptr
                                      ? let->Operands()[0]->As<ir::InstructionResult>()
                                      : nullptr;
                    source = value != nullptr ? value->Source() : nullptr;
                }
                // A pointer to part of a variable, such as &s.b, may be passed only with this
                // extension; a pointer to the whole variable does not need it for this reason. One
                // such argument settles the matter, so the search stops.
                if (source != nullptr && source->Is<ir::Access>()) {
                    RequireExtension(wgsl::Extension::kBrisalinExperimentalFullPtrParameters);
                    break;
                }
            }
            const ast::CallExpression* expr =
                b_.Call(Source{}, Named(SymbolFor(user->Target())), std::move(args));
            // An unused result makes a plain call statement, since WGSL lets the value of a user
            // function be dropped.
            if (result != nullptr && result->IsUsed()) {
                Bind(result, expr, PointerForm::kPointer);
            } else {
                AppendStatement(b_.CallStmt(Source{}, expr));
            }
        } else if (auto* builtin = call->As<wgsl::ir::BuiltinCall>()) {
            const wgsl::BuiltinFn fn = builtin->Func();
            switch (fn) {
                case wgsl::BuiltinFn::kDpdx:
                case wgsl::BuiltinFn::kDpdxCoarse:
                case wgsl::BuiltinFn::kDpdxFine:
                case wgsl::BuiltinFn::kDpdy:
                case wgsl::BuiltinFn::kDpdyCoarse:
                case wgsl::BuiltinFn::kDpdyFine:
                case wgsl::BuiltinFn::kFwidth:
                case wgsl::BuiltinFn::kFwidthCoarse:
                case wgsl::BuiltinFn::kFwidthFine:
                case wgsl::BuiltinFn::kTextureSample:
                case wgsl::BuiltinFn::kTextureSampleBias:
                case wgsl::BuiltinFn::kTextureSampleCompare:
                    // WGSL's uniformity analysis rejects these functions by default where control
                    // flow may not be uniform. The raised program is resolved again, so the rule
                    // is turned off for the module to keep such calls from failing it.
                    if (!derivative_uniformity_off_) {
                        const ast::DiagnosticDirective* directive = b_.DiagnosticDirective(
                            Source{}, ast::DiagnosticControl(
                                          wgsl::DiagnosticSeverity::kOff,
                                          b_.DiagnosticRuleName(
                                              wgsl::CoreDiagnosticRule::kDerivativeUniformity)));
                        b_.AST()->AddGlobalDeclaration(directive);
                        derivative_uniformity_off_ = true;
                    }
                    break;
                case wgsl::BuiltinFn::kSubgroupBallot:
                case wgsl::BuiltinFn::kSubgroupBroadcast:
                    RequireExtension(wgsl::Extension::kBrisalinExperimentalSubgroups);
                    break;
                case wgsl::BuiltinFn::kTextureBarrier:
                    RequireExtension(wgsl::Extension::kBrisalinExperimentalReadWriteStorageTexture);
                    break;
                case wgsl::BuiltinFn::kDot4I8Packed:
                case wgsl::BuiltinFn::kDot4U8Packed:
                    // The raised text must resolve: these builtins need their extension.
                    RequireExtension(wgsl::Extension::kBrisalinExperimentalDp4a);
                    break;
                default:
                    break;
            }
            const ast::CallExpression* expr = b_.Call(Source{}, b_.Expr(fn), std::move(args));
            // Unlike for user calls, an unused result is bound as well and ends up as "_ = f();",
            // because many WGSL builtins may not be called as a statement that drops the value.
            if (result != nullptr && result->Type() != nullptr && !result->Type()->Is<ty::Void>()) {
                Bind(result, expr, PointerForm::kPointer);
            } else {
                AppendStatement(b_.CallStmt(Source{}, expr));
            }
        } else if (call->IsAnyOf<ir::Construct, ir::Convert>()) {
            if (result == nullptr) {
                KEST_ASSERT(result);
                Failed();
                return;
            }
            // Construction and conversion share one syntax, a call of the type: vec2<f32>(a, b) or
            // f32(i).
            ast::Type type = types_.Spell(result->Type());
            Bind(result, b_.Call(Source{}, type.expr, std::move(args)), PointerForm::kPointer);
        } else if (call->Is<ir::Bitcast>()) {
            if (result == nullptr || args.IsEmpty()) {
                KEST_ASSERT(result);
                Failed();
                return;
            }
            Bind(result, b_.Bitcast(Source{}, types_.Spell(result->Type()), args[0]),
                 PointerForm::kPointer);
        } else if (call->Is<ir::Discard>()) {
            AppendStatement(b_.Discard(Source{}));
        } else {
            KEST_UNIMPLEMENTED << kUnhandled << call->ClassRecord().name;
            Failed();
        }
    }

    // The binding by name means that a let in the IR stays a let in the text, even when it is used
    // once and could have been inlined.
    void EmitLet(ir::Let* let) {
        const Symbol name = SymbolFor(let->Result());
        // Fetched as a pointer, because a let cannot hold a reference: for a var v this gives "let
        // p = &v;".
        const ast::Expression* init = Expr(let->Operands()[0], PointerForm::kPointer);
        AppendStatement(b_.Decl(b_.Let(Source{}, name, init)));
        Bind(let->Result(), name, PointerForm::kPointer);
    }

    void EmitSwizzle(ir::Swizzle* swizzle) {
        const ast::Expression* object = Expr(swizzle->Operands()[0], PointerForm::kReference);
        std::string letters;
        for (uint32_t index : swizzle->Indices()) {
            // Checked first, as the index selects a character from a four-letter string.
            if (index > 3) {
                KEST_ICE << "invalid swizzle index: " << index;
                Failed();
                return;
            }
            // The indices 3, 0, 0 build "wxx" letter by letter.
            letters += "xyzw"[index];
        }
        Bind(swizzle->Result(), b_.MemberAccessor(Source{}, object, b_.Ident(Source{}, letters)),
             PointerForm::kReference);
    }

    // --- Control flow ----------------------------------------------------------------------------

    /// Raises the nesting depth for the life of the object.
    class Nest {
      public:
        // Tied to scope, so the depth is restored on each return path, such as the early one in
        // EmitIf().
        explicit Nest(IrToProgramConverter& c) : c_(c) { c_.nesting_depth_++; }
        ~Nest() { c_.nesting_depth_--; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

      private:
        IrToProgramConverter& c_;
    };

    // Converts both branches before writing anything, because only their statement lists show
    // whether the if can become a && or || expression.
    void EmitIf(ir::If* if_) {
        Nest nest(*this);
        StatementList true_list = EmitStatements(if_->True());
        StatementList false_list = EmitStatements(if_->False());
        // Must come before the condition is fetched: on success it takes the condition itself, and
        // on failure it leaves the condition untouched for the lines below.
        if (TryShortCircuit(if_, true_list, false_list)) {
            return;
        }
        const ast::Expression* cond = Expr(if_->Operands()[0], PointerForm::kReference);
        const ast::BlockStatement* body = b_.Block(Source{}, std::move(true_list));
        const ast::Statement* else_stmt = nullptr;
        // An else holding nothing but another if is attached directly, giving "else if" where a
        // block would add a level of nesting. An empty else is not written.
        if (false_list.Length() == 1 && false_list[0]->Is<ast::IfStatement>()) {
            else_stmt = false_list[0];
        } else if (!false_list.IsEmpty()) {
            else_stmt = b_.Block(Source{}, std::move(false_list));
        }
        AppendStatement(b_.If(Source{}, cond, body, else_stmt));
    }

    /// The first operand of the exit that ends `block`, or null.
    ir::Value* ExitValue(ir::Block* block) {
        ir::Instruction* last = block != nullptr ? block->Back() : nullptr;
        if (last == nullptr) {
            return nullptr;
        }
        auto operands = last->Operands();
        // The exit is expected to carry a value, as callers ask for it only when the if has a
        // result.
        if (operands.IsEmpty()) {
            KEST_ASSERT(!operands.IsEmpty());
            Failed();
            return nullptr;
        }
        return operands[0];
    }

    // Writes an if with one bool result as a logical operator. That keeps the evaluation order:
    // the right side of && and || runs only when the left side does not decide, just as its branch
    // did.
    bool TryShortCircuit(ir::If* if_,
                         const StatementList& true_list,
                         const StatementList& false_list) {
        if (!if_->HasResults() || if_->HasMultiResults() || if_->Result()->Type() == nullptr ||
            !if_->Result()->Type()->Is<ty::Bool>()) {
            return false;
        }
        // Statements in a branch have no place within an expression, so both must have been
        // inlined away entirely.
        if (if_->Exits().Length() != 2 || !true_list.IsEmpty() || !false_list.IsEmpty()) {
            return false;
        }
        ir::Value* t = ExitValue(if_->True());
        ir::Value* f = ExitValue(if_->False());
        if (t == nullptr || f == nullptr) {
            return false;
        }
        ir::Value* c = if_->Operands()[0];
        // With c as the condition, "if c then t else false" is c && t.
        if (IsBoolConstant(f, false)) {
            const ast::Expression* lhs = Expr(c, PointerForm::kReference);
            const ast::Expression* rhs = Expr(t, PointerForm::kReference);
            Bind(if_->Result(), b_.Binary(Source{}, core::BinaryOp::kLogicalAnd, lhs, rhs),
                 PointerForm::kReference);
            return true;
        }
        // Likewise "if c then true else f" is c || f.
        if (IsBoolConstant(t, true)) {
            const ast::Expression* lhs = Expr(c, PointerForm::kReference);
            const ast::Expression* rhs = Expr(f, PointerForm::kReference);
            Bind(if_->Result(), b_.Binary(Source{}, core::BinaryOp::kLogicalOr, lhs, rhs),
                 PointerForm::kReference);
            return true;
        }
        return false;
    }

    /// Whether `if_` is `if (c) {} else { break; }` with nothing else in its blocks.
    bool IsLoopCondition(ir::If* if_) {
        if (if_->HasResults()) {
            return false;
        }
        ir::Block* t = if_->True();
        ir::Block* f = if_->False();
        return t != nullptr && f != nullptr && t->Length() == 1 && t->Front()->Is<ir::ExitIf>() &&
               f->Length() == 1 && f->Front()->Is<ir::ExitLoop>();
    }

    // Chooses between for, while and loop by how much of the IR loop fits each form. An
    // initializer "var i = 0i", a leading exit unless i < n, and a continuing block that stores i
    // + 1i become one for loop; parts that do not fit a for header are kept as blocks.
    void EmitLoop(ir::Loop* loop) {
        Nest nest(*this);
        // Initializer, body and continuing are converted in this order, as the later parts use
        // names bound in the earlier ones.
        StatementList init_list = EmitStatements(loop->Initializer());
        const ast::Statement* init = nullptr;
        // A for header has room for a single simple statement. With two vars, `init` stays null
        // and the list is placed in a block around the loop further down.
        if (init_list.Length() == 1 &&
            init_list[0]
                ->IsAnyOf<ast::VariableDeclStatement, ast::AssignmentStatement,
                          ast::CompoundAssignmentStatement, ast::IncrementDecrementStatement,
                          ast::CallStatement>()) {
            init = init_list[0];
        }

        const ast::Expression* cond = nullptr;
        StatementList body_list;
        if (ir::Block* body = loop->Body()) {
            // The body is walked here and not through EmitStatements(), so that a leading
            // condition can be lifted out. The inlining analysis must therefore be started by
            // hand.
            FindInlinableValues(body);
            StatementList* saved = statements_;
            statements_ = &body_list;
            for (ir::Instruction* inst = body->Front(); inst != nullptr; inst = inst->next) {
                // The exit may become the loop's condition only while nothing was written before
                // it, as a for or while tests its condition ahead of the body. Instructions that
                // were inlined into the condition leave the list empty and do not prevent this.
                if (cond == nullptr && body_list.IsEmpty()) {
                    if (auto* if_ = inst->As<ir::If>(); if_ != nullptr && IsLoopCondition(if_)) {
                        cond = Expr(if_->Operands()[0], PointerForm::kReference);
                        continue;
                    }
                }
                EmitInstruction(inst);
            }
            statements_ = saved;
        }

        StatementList cont_list = EmitStatements(loop->Continuing());
        const ast::Statement* cont = nullptr;
        // Declarations are absent from this set, unlike the initializer's, since WGSL does not
        // allow one as a for loop's continuing part. A break-if is not in it either and keeps the
        // continuing block.
        if (cont_list.Length() == 1 &&
            cont_list[0]
                ->IsAnyOf<ast::AssignmentStatement, ast::CompoundAssignmentStatement,
                          ast::IncrementDecrementStatement, ast::CallStatement>()) {
            cont = cont_list[0];
        }

        const ast::Statement* stmt = nullptr;
        // Whether the loop statement itself contains the initializer. If not, its statements have
        // to be written around the loop below.
        bool took_init = false;
        if (cond != nullptr) {
            if (cont != nullptr) {
                stmt = b_.For(Source{}, init, cond, cont, b_.Block(Source{}, std::move(body_list)));
                took_init = init != nullptr;
            } else if (cont_list.IsEmpty()) {
                if (init != nullptr) {
                    stmt = b_.For(Source{}, init, cond, nullptr,
                                  b_.Block(Source{}, std::move(body_list)));
                    took_init = true;
                } else {
                    // With neither initializer nor continuing part in the header, a while says the
                    // same in less.
                    stmt = b_.While(Source{}, cond, b_.Block(Source{}, std::move(body_list)));
                }
            } else {
                // The continuing block is too large for a header, so the loop form is needed, and
                // that has no condition. The test goes back to the top of the body, negated: a
                // condition i < n becomes "if !(i < n) { break; }".
                const ast::Statement* brk =
                    b_.If(Source{}, b_.Unary(Source{}, core::UnaryOp::kNot, cond),
                          b_.Block(Source{}, Vector<const ast::Statement*, 1>{b_.Break(Source{})}));
                StatementList with_break;
                with_break.Push(brk);
                for (const ast::Statement* s : body_list) {
                    with_break.Push(s);
                }
                stmt = b_.Loop(Source{}, b_.Block(Source{}, std::move(with_break)),
                               b_.Block(Source{}, std::move(cont_list)));
            }
        } else if (init != nullptr && (cont != nullptr || cont_list.IsEmpty())) {
            // A for loop without condition keeps its initializer in its own scope, and lowers
            // back to the same loop, where a block around it would not survive the next round.
            stmt = b_.For(Source{}, init, nullptr, cont, b_.Block(Source{}, std::move(body_list)));
            took_init = true;
        } else if (cont_list.IsEmpty()) {
            stmt = b_.Loop(Source{}, b_.Block(Source{}, std::move(body_list)));
        } else {
            stmt = b_.Loop(Source{}, b_.Block(Source{}, std::move(body_list)),
                           b_.Block(Source{}, std::move(cont_list)));
        }

        // The block keeps the initializer's variables local to the loop, so they do not leak into
        // the enclosing list. The loop must be its last statement, after the declarations that it
        // uses.
        if (!init_list.IsEmpty() && !took_init) {
            init_list.Push(stmt);
            stmt = b_.Block(Source{}, std::move(init_list));
        }
        AppendStatement(stmt);
    }

    void EmitSwitch(ir::Switch* sw) {
        Nest nest(*this);
        const ast::Expression* cond = Expr(sw->Operands()[0], PointerForm::kReference);
        Vector<const ast::CaseStatement*, 4> cases;
        for (const ir::Switch::Case& c : sw->Cases()) {
            Nest case_nest(*this);
            // Saved for nested switches: once an inner one is done, the outer case is current
            // again for the exits that follow.
            ir::Block* saved = current_switch_case_;
            current_switch_case_ = c.Block();
            const ast::BlockStatement* body = EmitBlock(c.Block());
            current_switch_case_ = saved;
            Vector<const ast::CaseSelector*, 4> selectors;
            for (const ir::Switch::CaseSelector& selector : c.selectors) {
                const ast::Expression* expr =
                    selector.IsDefault() ? nullptr : Expr(selector.value, PointerForm::kReference);
                selectors.Push(b_.create<ast::CaseSelector>(Source{}, expr));
            }
            cases.Push(b_.Case(Source{}, std::move(selectors), body));
        }
        AppendStatement(b_.Switch(Source{}, cond, std::move(cases)));
    }

    void EmitReturn(ir::Return* ret) {
        auto operands = ret->Operands();
        // The first operand is not a returned value, so one operand means a plain return and two
        // mean a value at index 1.
        const size_t count = operands.IsEmpty() ? 0 : operands.Length() - 1;
        if (count == 0) {
            // At depth 1 the return ends the function's outermost block, where leaving it out
            // changes nothing. Deeper down, as inside an if, it ends the function early and must
            // be written.
            if (nesting_depth_ >= 2) {
                AppendStatement(b_.Return(Source{}));
            }
            return;
        }
        if (count > 1) {
            KEST_ICE << "expected 1 value for return, got " << count;
            Failed();
            return;
        }
        AppendStatement(b_.Return(Source{}, Expr(operands[1], PointerForm::kReference)));
    }
};

}  // namespace

Program ConvertIrToProgram(core::ir::Module& mod) {
    // A converter holds the state of a single conversion and Run() gives its builder away, so each
    // call makes a new one. The module is not const because RenameConflicts() works on it; callers
    // should not count on its names staying as they were.
    IrToProgramConverter converter(mod);
    return converter.Run();
}

}  // namespace kest::wgsl::writer
