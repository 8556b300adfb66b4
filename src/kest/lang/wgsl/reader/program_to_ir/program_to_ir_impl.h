// ProgramToIR's converter: the state of one lowering and the helpers that its files share.

#ifndef SRC_KEST_LANG_WGSL_READER_PROGRAM_TO_IR_PROGRAM_TO_IR_IMPL_H_
#define SRC_KEST_LANG_WGSL_READER_PROGRAM_TO_IR_PROGRAM_TO_IR_IMPL_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/constant/clone_context.h"
#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir_memos.h"
#include "kest/lang/wgsl/sem/info.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/materialize.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/result/result.h"
#include "kest/utils/symbol/symbol_scopes.h"

namespace kest::ast {
class AssignmentStatement;
class BuiltinAttribute;
class ForLoopStatement;
class Function;
class IfStatement;
class IncrementDecrementStatement;
class InterpolateAttribute;
class LoopStatement;
class Statement;
class SwitchStatement;
class Variable;
class WhileStatement;
}  // namespace kest::ast

namespace kest::sem {
class Function;
}  // namespace kest::sem

// The converter's classes are shared by the files of this folder only.
namespace kest::wgsl::reader::program_to_ir {

namespace ir = core::ir;

// --- Values of the walk --------------------------------------------------------------------------

/// An element of a vector in memory: the pointer to the vector and the element's index. The IR
/// has no pointer to a vector element, so such an element is read and written whole.
struct VectorRefElementAccess {
    ir::Value* vector = nullptr;
    ir::Value* index = nullptr;
};

/// What an expression lowers to: a value (possibly none) or a vector element in memory. Two
/// pointers, copied as such on the walk's value stack: a value is kept as a vector without an
/// index, and an element always has both.
class ValueOrVecElAccess {
  public:
    ValueOrVecElAccess(ir::Value* value = nullptr) : access_{value, nullptr} {}      // NOLINT
    ValueOrVecElAccess(const VectorRefElementAccess& element) : access_(element) {}  // NOLINT

    /// The vector element, or null for a value.
    const VectorRefElementAccess* Element() const {
        return access_.index != nullptr ? &access_ : nullptr;
    }
    /// The value; null for none and for a vector element.
    ir::Value* Value() const { return access_.index == nullptr ? access_.vector : nullptr; }

  private:
    VectorRefElementAccess access_;
};

/// The values that the expressions walked so far left for the ones above them, the last on top.
/// Kept by the converter from one expression to the next, so that its room is made once, and
/// with every operation inline: each expression pushes one and pops its operands.
class OperandStack {
  public:
    size_t Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    [[gnu::always_inline]] void Push(const ValueOrVecElAccess& value) {
        if (length_ == capacity_) [[unlikely]] {
            Grow();
        }
        room_[length_++] = value;
    }
    /// Takes the value on top; the stack must not be empty.
    [[gnu::always_inline]] ValueOrVecElAccess Pop() { return room_[--length_]; }
    const ValueOrVecElAccess& operator[](size_t index) const { return room_[index]; }
    /// Drops every value above the first `length`, no more than there are.
    void Resize(size_t length) { length_ = std::min(length, length_); }
    void Clear() { length_ = 0; }

  private:
    [[gnu::noinline]] void Grow() {
        room_.resize(std::max<size_t>(64, room_.size() * 2));
        capacity_ = room_.size();
    }

    std::vector<ValueOrVecElAccess> room_;
    size_t length_ = 0;
    /// The size of `room_`, kept beside the length so that a push compares the two.
    size_t capacity_ = 0;
};

// --- Unwrapping without a call -------------------------------------------------------------------

/// `sem` without the load that reads it, as sem::ValueExpression::UnwrapLoad gives, inline: the
/// walk asks at every accessor.
[[gnu::always_inline]] inline const sem::ValueExpression* WithoutLoad(
    const sem::ValueExpression* sem) {
    return sem->Is<sem::Load>() ? static_cast<const sem::Load*>(sem)->Reference() : sem;
}

/// `sem` without its materialization, as sem::ValueExpression::UnwrapMaterialize gives, inline.
[[gnu::always_inline]] inline const sem::ValueExpression* WithoutMaterialize(
    const sem::ValueExpression* sem) {
    return sem->Is<sem::Materialize>() ? static_cast<const sem::Materialize*>(sem)->Expr() : sem;
}

/// The store type of a reference type, or the type itself, as core::type::Type::UnwrapRef gives,
/// inline.
[[gnu::always_inline]] inline const core::type::Type* WithoutReference(
    const core::type::Type* type) {
    return type->Is<core::type::Reference>()
               ? static_cast<const core::type::Reference*>(type)->StoreType()
               : type;
}

// --- The converter -------------------------------------------------------------------------------

/// The walk over expressions, whole in program_to_ir_expressions.cc.
class Emitter;

/// The converter: one lives on the stack for each call of ProgramToIR.
class Impl {
  public:
    /// With `core_calls`, the builtin calls that Lower maps one to one are made as core calls.
    Impl(const Program& program, bool core_calls);

    Result<ir::Module> Build();

    // --- State -----------------------------------------------------------------------------------

    const Program& program_;
    /// The program's semantic table, looked up at nearly every node.
    const sem::Info& sem_;
    /// The casts of what the table holds for expressions and statements.
    ClassMemo<sem::ValueExpression> value_sems_;
    ClassMemo<sem::Statement> statement_sems_;

    /// The semantic node of the expression `expr`, or null.
    const sem::ValueExpression* SemOf(const ast::Expression* expr) {
        return value_sems_.As(sem_.Get<CastableBase>(expr));
    }
    ir::Module mod_;
    ir::Builder builder_;
    core::constant::CloneContext clone_ctx_;
    Vector<ir::ControlInstruction*, 8> control_stack_;
    ir::Block* current_block_ = nullptr;
    ir::Function* current_function_ = nullptr;
    /// The IR values of the program's names through nested scopes, and for each name that the
    /// module has, where ModuleSymbol keeps it.
    SymbolScopes<ir::Value*, uint32_t> scopes_;
    diag::List diagnostics_;
    /// The memory ahead of the walk in the syntax and semantic arenas.
    ReadAhead syntax_ahead_;
    ReadAhead semantic_ahead_;
    /// The memory ahead of the walk in the semantic table, whose entries follow the syntax nodes.
    ReadAhead entries_ahead_;
    /// Whether builtin calls that map one to one to core calls are made as core calls.
    const bool core_calls_;
    /// The WGSL-dialect calls made, which Lower still has to rewrite.
    size_t wgsl_calls_ = 0;
    /// The copies made so far: the program's types and constants are interned, so a copy found
    /// here saves the walk of the value and the manager's lookup.
    Hashmap<const core::type::Type*, const core::type::Type*, 32> type_copies_;
    Hashmap<const core::constant::Value*, ir::Constant*, 64> constant_copies_;

    // --- Helpers ---------------------------------------------------------------------------------

    /// Records an internal error: the module would be missing what the failed step was to make,
    /// so the result must not be a success.
    void Failed() { internal_error_ = true; }
    bool internal_error_ = false;

    /// The module's symbol of the program's `symbol`: a name is registered in the module once,
    /// however many values it names. Which one it is rides in the symbol's slot of the scopes,
    /// beside the value it binds: one more than its place in `module_symbols_`, 0 for none yet.
    Symbol ModuleSymbol(Symbol symbol) {
        if (!symbol.IsValid()) {
            return mod_.symbol_table.Register(symbol.NameView());
        }
        uint32_t& known = scopes_.Extra(symbol);
        if (known == 0) [[unlikely]] {
            module_symbols_.Push(mod_.symbol_table.Register(symbol.NameView()));
            known = static_cast<uint32_t>(module_symbols_.Length());
        }
        return module_symbols_[known - 1];
    }
    Vector<Symbol, 0> module_symbols_;

    /// Names `value` in the module with the program's `symbol`.
    void SetName(ir::Value* value, Symbol symbol) { mod_.SetName(value, ModuleSymbol(symbol)); }

    void AddError(const Source& source, std::string_view message) {
        diagnostics_.AddError(diag::System::IR, message, source);
    }

    /// The module's copy of a program type; each type is copied once. Inline for the common
    /// case, a type met before.
    const core::type::Type* CloneType(const core::type::Type* type) {
        if (const core::type::Type* memoized = type_memo_.Find(type)) [[likely]] {
            return memoized;
        }
        return CloneTypeOnce(type);
    }
    [[gnu::noinline]] const core::type::Type* CloneTypeOnce(const core::type::Type* type);
    PointerMemo<const core::type::Type*> type_memo_;

    /// The module's pointer type to `store` (a module type) in the address space and with the
    /// access of `ptr`.
    const core::type::Type* PointerLike(const core::type::Pointer* ptr,
                                        const core::type::Type* store) {
        if (const core::type::Type* memoized = pointer_memo_.Find(ptr, store)) {
            return memoized;
        }
        const core::type::Type* result =
            mod_.Types().GetPtr(ptr->AddressSpace(), store, ptr->Access());
        pointer_memo_.Set(ptr, store, result);
        return result;
    }
    /// Wide enough that the pointer types of a large module's accesses seldom share a slot.
    PointerMemo<const core::type::Type*, 256, /* PAIRS */ true> pointer_memo_;

    /// The module's pointer type of the program's reference type `ref`, which a variable of it
    /// holds: a memo saves the manager's lookup for each variable.
    const core::type::Pointer* PointerOf(const core::type::Reference* ref) {
        if (const core::type::Pointer* memoized = variable_pointer_memo_.Find(ref)) {
            return memoized;
        }
        const core::type::Pointer* result =
            mod_.Types().GetPtr(ref->AddressSpace(), CloneType(ref->StoreType()), ref->Access());
        variable_pointer_memo_.Set(ref, nullptr, result);
        return result;
    }
    PointerMemo<const core::type::Pointer*> variable_pointer_memo_;

    /// The module's IR constant for a copy of `value`, or null when it cannot be copied.
    /// Inline for the common case, a value met before.
    ir::Constant* CloneConstant(const core::constant::Value* value) {
        if (ir::Constant* memoized = constant_memo_.Find(value)) [[likely]] {
            return memoized;
        }
        return CloneConstantOnce(value);
    }
    [[gnu::noinline]] ir::Constant* CloneConstantOnce(const core::constant::Value* value);
    PointerMemo<ir::Constant*> constant_memo_;
    /// The module's u32 constant `value`. Member and swizzle indices are small, so theirs are
    /// kept in an array: an index there instead of the managers' two hash lookups each time.
    ir::Constant* U32Constant(uint32_t value) {
        if (value >= small_u32_constants_.size()) {
            return builder_.Constant(core::u32(value));
        }
        ir::Constant*& constant = small_u32_constants_[value];
        if (constant == nullptr) {
            constant = builder_.Constant(core::u32(value));
        }
        return constant;
    }
    std::array<ir::Constant*, 32> small_u32_constants_{};

    /// The module's bool constant `value`, which every short-circuit operator yields on one side:
    /// kept at hand instead of the managers' two hash lookups each time.
    ir::Constant* BoolConstant(bool value) {
        ir::Constant*& constant = bool_constants_[value ? 1 : 0];
        if (constant == nullptr) {
            constant = builder_.Constant(value);
        }
        return constant;
    }
    std::array<ir::Constant*, 2> bool_constants_{};

    /// Appends `inst` to the current block; nothing when there is none (after a terminator).
    void Append(ir::Instruction* inst) {
        if (current_block_ != nullptr) [[likely]] {
            current_block_->Append(inst);
        } else {
            AppendedAfterTerminator(inst);
        }
    }
    [[gnu::noinline]] void AppendedAfterTerminator(ir::Instruction* inst);

    void AppendTerminator(ir::Terminator* terminator);

    /// Whether `block` ends in a terminator, as Block::Terminator tells, with the cast memoized
    /// by class: asked before every terminator the walk places.
    bool IsTerminated(const ir::Block* block) { return terminators_.As(block->Back()) != nullptr; }
    ClassMemo<ir::Terminator> terminators_;

    /// Gives the current block the terminator that `make` creates, unless there is no current
    /// block or it already ends in a terminator.
    template <typename MAKE>
    void Close(MAKE&& make) {
        if (current_block_ != nullptr && !IsTerminated(current_block_)) {
            AppendTerminator(make());
        }
    }

    /// A name scope and a control instruction, pushed for the life of the object.
    class ControlScope;

    /// The innermost loop (or, with `or_switch`, loop or switch) on the control stack.
    ir::ControlInstruction* FindTarget(bool or_switch);

    // --- Functions and variables -----------------------------------------------------------------

    /// The interpolation of an interpolate attribute.
    ir::Interpolation InterpolationOf(const ast::InterpolateAttribute* attr);
    std::optional<core::BuiltinValue> BuiltinOf(const ast::BuiltinAttribute* attr);

    void EmitFunction(const ast::Function* ast_func);
    /// Gives `func` the pipeline stage of `ast_func`; false, with the failure reported, when it
    /// cannot be lowered.
    bool SetPipelineStage(const ast::Function* ast_func,
                          const sem::Function* sem_func,
                          ir::Function* func);
    /// Gives the entry point `func` the attributes of its result.
    void SetReturnAttributes(const ast::Function* ast_func,
                             const sem::Function* sem_func,
                             ir::Function* func);
    /// Makes the parameters of `func` and binds their names in the current scope.
    void EmitParams(const ast::Function* ast_func, ir::Function* func);

    void EmitVariable(const ast::Variable* var);

    // --- Statements ------------------------------------------------------------------------------

    void EmitStatements(const ast::NodeList<ast::Statement>& statements);
    void EmitStatement(const ast::Statement* stmt);
    void EmitAssignment(const ast::AssignmentStatement* assign);
    void EmitCompoundAssignment(const ValueOrVecElAccess& lhs, ir::Value* rhs, core::BinaryOp op);
    void EmitIncrementDecrement(const ast::IncrementDecrementStatement* stmt);
    void EmitIf(const ast::IfStatement* stmt);
    void EmitLoop(const ast::LoopStatement* stmt);
    /// Emits, in the current block, `if (cond) {} else { exit the loop }`.
    void EmitLoopCondition(ir::Loop* loop, ir::Value* cond);
    void EmitWhile(const ast::WhileStatement* stmt);
    void EmitForLoop(const ast::ForLoopStatement* stmt);
    void EmitSwitch(const ast::SwitchStatement* stmt);

    // --- Expressions -----------------------------------------------------------------------------

    /// The IR operation of a binary operator; none for the short-circuit operators, which are
    /// lowered to `if` instructions.
    static std::optional<enum ir::Binary::Operation> IrBinaryOp(core::BinaryOp op) {
        using Op = enum ir::Binary::Operation;
        switch (op) {
            case core::BinaryOp::kAdd:
                return Op::kAdd;
            case core::BinaryOp::kSubtract:
                return Op::kSubtract;
            case core::BinaryOp::kMultiply:
                return Op::kMultiply;
            case core::BinaryOp::kDivide:
                return Op::kDivide;
            case core::BinaryOp::kModulo:
                return Op::kModulo;
            case core::BinaryOp::kAnd:
                return Op::kAnd;
            case core::BinaryOp::kOr:
                return Op::kOr;
            case core::BinaryOp::kXor:
                return Op::kXor;
            case core::BinaryOp::kEqual:
                return Op::kEqual;
            case core::BinaryOp::kNotEqual:
                return Op::kNotEqual;
            case core::BinaryOp::kLessThan:
                return Op::kLessThan;
            case core::BinaryOp::kGreaterThan:
                return Op::kGreaterThan;
            case core::BinaryOp::kLessThanEqual:
                return Op::kLessThanEqual;
            case core::BinaryOp::kGreaterThanEqual:
                return Op::kGreaterThanEqual;
            case core::BinaryOp::kShiftLeft:
                return Op::kShiftLeft;
            case core::BinaryOp::kShiftRight:
                return Op::kShiftRight;
            case core::BinaryOp::kLogicalAnd:
            case core::BinaryOp::kLogicalOr:
                break;
        }
        return std::nullopt;
    }

    /// The binary instruction of `op` on `lhs` and `rhs`, not placed; null after an internal
    /// error for an operator that has none.
    ir::Binary* MapBinaryOp(const core::type::Type* type,
                            ir::Value* lhs,
                            ir::Value* rhs,
                            core::BinaryOp op) {
        if (const std::optional<enum ir::Binary::Operation> ir_op = IrBinaryOp(op)) [[likely]] {
            return builder_.Make<ir::Binary>(type, *ir_op, lhs, rhs);
        }
        return NoBinaryOp(op);
    }
    [[gnu::noinline, gnu::cold]] ir::Binary* NoBinaryOp(core::BinaryOp op);

    ValueOrVecElAccess EmitExpression(const ast::Expression* root);
    /// Deletes the walk of expressions where its class is whole.
    struct DeleteEmitter {
        void operator()(Emitter* emitter) const;
    };
    /// The walk of expressions, made at the first expression that is not a constant and kept
    /// for the next ones.
    std::unique_ptr<Emitter, DeleteEmitter> emitter_;

    ir::Value* EmitValueExpression(const ast::Expression* expr) {
        ValueOrVecElAccess result = EmitExpression(expr);
        if (result.Element() != nullptr) {
            KEST_ICE << "expression did not resolve to a value";
            Failed();
            return nullptr;
        }
        return result.Value();
    }
};

}  // namespace kest::wgsl::reader::program_to_ir

#endif  // SRC_KEST_LANG_WGSL_READER_PROGRAM_TO_IR_PROGRAM_TO_IR_IMPL_H_
