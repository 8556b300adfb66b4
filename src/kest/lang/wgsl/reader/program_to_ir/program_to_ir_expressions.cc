// ProgramToIR's walk over expressions: operators, short-circuits, loads, calls and accesses.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ir/builtin_call.h"
#include "kest/lang/wgsl/reader/lower/lower.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir_impl.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/index_accessor_expression.h"
#include "kest/lang/wgsl/sem/struct_member_access.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"

namespace kest::wgsl::reader::program_to_ir {

// --- The walk of expressions ---------------------------------------------------------------------

/// Lowers one expression tree in post-order, so every expression leaves exactly one value (null
/// when it failed) on a value stack, and an expression's operands are the values its children
/// left on top of it. The walk recurses while it is shallow, as nearly every expression is;
/// below kMaxDepth an explicit stack of work items stands in for the native stack, so a deep
/// expression costs heap memory, not call depth.
class Emitter {
  public:
    explicit Emitter(Impl& impl) : impl_(impl), b_(impl.builder_) {}

    /// Lowers `root`, whose semantic node is `sem`.
    ValueOrVecElAccess Run(const ast::Expression* root, const sem::ValueExpression* sem) {
        // What a failed walk before may have left.
        values_.Clear();
        saved_blocks_.Clear();
        // The root's constant was looked for by the caller.
        if (auto* ident = root->As<ast::IdentifierExpression>()) {
            PushIdentifier(ident, sem);
        } else {
            depth_ = 1;
            Recurse(root, sem);
        }
        depth_ = 0;
        if (values_.Length() != 1) [[unlikely]] {
            return WalkLeftOtherThanOne();
        }
        return values_.Pop();
    }

  private:
    enum class Kind : uint8_t {
        kProcess,
        kBinary,
        kBeginShortCircuit,
        kEndShortCircuit,
        kAccess,
        kUnary,
        kCall,
        kBitcast,
    };
    /// A step of the walk; the steps after an expression's operands carry the expression's
    /// semantic node, found when the walk reached the expression.
    struct Task {
        Kind kind;
        const ast::Expression* expr;
        const sem::ValueExpression* sem;
    };

    void Push(Kind kind, const ast::Expression* expr, const sem::ValueExpression* sem) {
        tasks_.Push(Task{kind, expr, sem});
    }
    /// Pushes the walk of `expr`, whose node is asked for now: the walk reaches it after its
    /// siblings, and a program too large for the caches would stall there otherwise.
    void PushProcess(const ast::Expression* expr) {
        __builtin_prefetch(expr);
        tasks_.Push(Task{Kind::kProcess, expr, nullptr});
    }
    void Failed() { impl_.Failed(); }

    /// The depth of expressions the walk recurses into; the ones below are left to the stack of
    /// work items.
    static constexpr size_t kMaxDepth = 48;

    /// Lowers the operand `expr` of an expression the walk recurses into: a constant or an
    /// identifier, as most operands are, at once, the others by recursion while the walk is
    /// shallow and through ProcessDeep below.
    [[gnu::always_inline]] void Operand(const ast::Expression* expr) {
        const sem::ValueExpression* sem = SemOf(expr);
        if (PushConstant(sem)) {
            return;
        }
        if (auto* ident = expr->As<ast::IdentifierExpression>()) {
            PushIdentifierInline(ident, sem);
            return;
        }
        if (depth_ < kMaxDepth) [[likely]] {
            depth_++;
            Recurse(expr, sem);
            depth_--;
            return;
        }
        ProcessDeep(expr, sem);
    }

    /// Lowers `expr`, whose semantic node is `sem`, and its operands on the stack of work items,
    /// below kMaxDepth; `expr` has no constant value, which Operand looked for.
    [[gnu::noinline]] void ProcessDeep(const ast::Expression* expr,
                                       const sem::ValueExpression* sem) {
        const size_t base = tasks_.Length();
        Schedule(expr, sem);
        while (tasks_.Length() > base) {
            const Task task = tasks_.Pop();
            RunTask(task);
        }
    }

    void RunTask(const Task& task) {
        if (task.kind == Kind::kProcess) {
            // Within the stack of work items: no recursion.
            if (const sem::ValueExpression* sem = SemOf(task.expr); !PushConstant(sem)) {
                Schedule(task.expr, sem);
            }
            return;
        }
        EmitStep(task.kind, task.expr, task.sem);
    }

    /// Lowers `expr` itself, whose semantic node is `sem` and whose operands left their values
    /// on top of the stack: the step of kind `kind`, which the class of `expr` decided.
    [[gnu::always_inline]] void EmitStep(Kind kind,
                                         const ast::Expression* expr,
                                         const sem::ValueExpression* sem) {
        switch (kind) {
            case Kind::kProcess:
                break;
            case Kind::kBinary:
                values_.Push(EmitBinary(static_cast<const ast::BinaryExpression*>(expr), sem));
                break;
            case Kind::kBeginShortCircuit:
                values_.Push(
                    BeginShortCircuit(static_cast<const ast::BinaryExpression*>(expr), sem));
                break;
            case Kind::kEndShortCircuit:
                values_.Push(EndShortCircuit(static_cast<const ast::BinaryExpression*>(expr), sem));
                break;
            case Kind::kAccess:
                values_.Push(EmitAccess(static_cast<const ast::AccessorExpression*>(expr), sem));
                break;
            case Kind::kUnary:
                values_.Push(EmitUnary(static_cast<const ast::UnaryOpExpression*>(expr), sem));
                break;
            case Kind::kCall:
                values_.Push(EmitCall(static_cast<const ast::CallExpression*>(expr), sem));
                break;
            case Kind::kBitcast:
                values_.Push(EmitBitcast(static_cast<const ast::BitcastExpression*>(expr), sem));
                break;
        }
    }

    const sem::ValueExpression* SemOf(const ast::Expression* expr) { return impl_.SemOf(expr); }

    static constexpr ir::Value* kNone = nullptr;

    /// `value`, loaded when the expression (of semantic node `sem`) is a load of it.
    ir::Value* Loaded(const sem::ValueExpression* sem, ir::Value* value) {
        if (value == nullptr) {
            return nullptr;
        }
        if (sem != nullptr && sem->Is<sem::Load>()) {
            return EmitLoad(value);
        }
        return value;
    }
    [[gnu::noinline, gnu::flatten]] ir::Value* EmitLoad(ir::Value* from) {
        ir::Load* load = b_.Load(from);
        impl_.Append(load);
        return load->Result();
    }

    /// Takes the value on top of the stack: the last operand not yet taken.
    ValueOrVecElAccess PopOperand() {
        if (values_.IsEmpty()) [[unlikely]] {
            return OperandMissing();
        }
        return values_.Pop();
    }

    /// The value of an operand; null when it has none or is a vector element.
    ir::Value* ValueOf(const ValueOrVecElAccess& operand) {
        if (operand.Element() != nullptr) [[unlikely]] {
            return NotAValue();
        }
        return operand.Value();
    }

    // The failures of the helpers above, out of their way.
    [[gnu::noinline, gnu::cold]] ValueOrVecElAccess WalkLeftOtherThanOne() {
        KEST_ICE << "expression walk left " << values_.Length() << " values";
        Failed();
        return kNone;
    }
    [[gnu::noinline, gnu::cold]] ValueOrVecElAccess OperandMissing() {
        KEST_ICE << "expression operand missing";
        Failed();
        return kNone;
    }
    [[gnu::noinline, gnu::cold]] ValueOrVecElAccess AccessFailed(const char* message,
                                                                 const char* name = "") {
        KEST_ICE << message << name;
        Failed();
        return kNone;
    }
    [[gnu::noinline, gnu::cold]] ir::Value* NotAValue() {
        KEST_ICE << "expression did not resolve to a value";
        Failed();
        return nullptr;
    }
    [[gnu::noinline, gnu::cold]] void UnknownIdentifier(const ast::IdentifierExpression* ident) {
        impl_.AddError(ident->source, "unable to find identifier " +
                                          std::string(ident->identifier->symbol.NameView()));
    }

    /// Pushes the IR constant of an expression (of semantic node `sem`) that has a constant
    /// value, and returns true; false for the others.
    [[gnu::always_inline]] bool PushConstant(const sem::ValueExpression* sem) {
        if (sem != nullptr) {
            if (const core::constant::Value* cv = sem->ConstantValue()) {
                if (ir::Constant* c = impl_.CloneConstant(cv)) {
                    values_.Push(c);
                    return true;
                }
            }
        }
        return false;
    }

    /// Lowers `expr`, an expression without operands: an identifier, a literal, or one that
    /// cannot be lowered.
    void ProcessLeaf(const ast::Expression* expr, const sem::ValueExpression* sem) {
        if (auto* ident = expr->As<ast::IdentifierExpression>()) {
            PushIdentifier(ident, sem);
        } else if (expr->Is<ast::LiteralExpression>()) {
            if (sem == nullptr) {
                impl_.AddError(expr->source,
                               std::string("failed to get semantic information for node ") +
                                   expr->ClassRecord().name);
                values_.Push(kNone);
                return;
            }
            ir::Constant* c = impl_.CloneConstant(sem->ConstantValue());
            if (c == nullptr) {
                impl_.AddError(expr->source, std::string("failed to get constant value for node ") +
                                                 expr->ClassRecord().name);
                values_.Push(kNone);
                return;
            }
            values_.Push(Loaded(sem, c));
        } else {
            impl_.AddError(expr->source, std::string("Unhandled: ") + expr->ClassRecord().name);
            values_.Push(kNone);
        }
    }

    /// Pushes the value an identifier (of semantic node `sem`) names, loaded when it is a load.
    void PushIdentifier(const ast::IdentifierExpression* ident, const sem::ValueExpression* sem) {
        PushIdentifierInline(ident, sem);
    }
    [[gnu::always_inline]] void PushIdentifierInline(const ast::IdentifierExpression* ident,
                                                     const sem::ValueExpression* sem) {
        // The symbol alone: the identifier's full view would find its node and source too.
        ir::Value* value = impl_.scopes_.Get(ident->identifier.GetSymbol());
        if (value == nullptr) [[unlikely]] {
            UnknownIdentifier(ident);
        }
        values_.Push(Loaded(sem, value));
    }

    /// Lowers the operands of `expr` by recursion, then `expr` itself: the operands in order by
    /// one loop, so that the walk of an operand is inlined once.
    void Recurse(const ast::Expression* expr, const sem::ValueExpression* sem) {
        std::array<const ast::Expression*, 2> pair;
        const ast::Expression* const* operands = pair.data();
        size_t count = 1;
        Kind kind;
        // The kinds by frequency; identifiers, which operands and roots take care of, with the
        // leaves at the end.
        if (auto* binary = expr->As<ast::BinaryExpression>()) {
            pair = {binary->lhs.Get(), binary->rhs.Get()};
            __builtin_prefetch(pair[1]);
            if (binary->op == core::BinaryOp::kLogicalAnd ||
                binary->op == core::BinaryOp::kLogicalOr) [[unlikely]] {
                RecurseShortCircuit(binary, sem, pair[0], pair[1]);
                return;
            }
            count = 2;
            kind = Kind::kBinary;
        } else if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
            pair[0] = member->object.Get();
            kind = Kind::kAccess;
        } else if (auto* call = expr->As<ast::CallExpression>()) {
            operands = call->args.begin();
            count = call->args.Length();
            for (size_t i = 0; i < count; i++) {
                __builtin_prefetch(operands[i]);
            }
            kind = Kind::kCall;
        } else if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
            pair = {index->object.Get(), index->index};
            __builtin_prefetch(pair[1]);
            count = 2;
            kind = Kind::kAccess;
        } else if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
            pair[0] = unary->expr;
            kind = Kind::kUnary;
        } else if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
            pair[0] = bitcast->expr;
            kind = Kind::kBitcast;
        } else {
            ProcessLeaf(expr, sem);
            return;
        }
        for (size_t i = 0; i < count; i++) {
            Operand(operands[i]);
        }
        EmitStep(kind, expr, sem);
    }

    /// Lowers a short-circuit operator, `lhs` and `rhs` its operands, by recursion.
    [[gnu::noinline]] void RecurseShortCircuit(const ast::BinaryExpression* binary,
                                               const sem::ValueExpression* sem,
                                               const ast::Expression* lhs,
                                               const ast::Expression* rhs) {
        if (PushDecidingLeft(binary, lhs)) {
            return;
        }
        Operand(lhs);
        values_.Push(BeginShortCircuit(binary, sem));
        Operand(rhs);
        values_.Push(EndShortCircuit(binary, sem));
    }

    /// When the left operand `lhs` of the short-circuit `binary` is a constant that decides it
    /// (false for `&&`, true for `||`), pushes that constant as the value of `binary` and returns
    /// true: the right operand is never evaluated, and the resolver gave its literals no value,
    /// so it is not lowered at all. False otherwise, with nothing pushed.
    bool PushDecidingLeft(const ast::BinaryExpression* binary, const ast::Expression* lhs) {
        const sem::ValueExpression* lhs_sem = SemOf(lhs);
        const core::constant::Value* cv = lhs_sem != nullptr ? lhs_sem->ConstantValue() : nullptr;
        if (cv == nullptr) {
            return false;
        }
        const bool left = !cv->AllZero();
        if (left != (binary->op == core::BinaryOp::kLogicalOr)) {
            return false;
        }
        ir::Constant* c = impl_.CloneConstant(cv);
        if (c == nullptr) {
            return false;
        }
        values_.Push(c);
        return true;
    }

    /// Pushes the steps that lower the operands of `expr`, then `expr` itself; lowers an
    /// expression without operands at once.
    void Schedule(const ast::Expression* expr, const sem::ValueExpression* sem) {
        if (auto* binary = expr->As<ast::BinaryExpression>()) {
            if (binary->op == core::BinaryOp::kLogicalAnd ||
                binary->op == core::BinaryOp::kLogicalOr) {
                if (PushDecidingLeft(binary, binary->lhs.Get())) {
                    return;
                }
                Push(Kind::kEndShortCircuit, expr, sem);
                PushProcess(binary->rhs.Get());
                Push(Kind::kBeginShortCircuit, expr, sem);
                PushProcess(binary->lhs.Get());
            } else {
                Push(Kind::kBinary, expr, sem);
                PushProcess(binary->rhs.Get());
                PushProcess(binary->lhs.Get());
            }
        } else if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
            Push(Kind::kAccess, expr, sem);
            PushProcess(index->index);
            PushProcess(index->object.Get());
        } else if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
            Push(Kind::kAccess, expr, sem);
            PushProcess(member->object.Get());
        } else if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
            Push(Kind::kUnary, expr, sem);
            PushProcess(unary->expr);
        } else if (auto* call = expr->As<ast::CallExpression>()) {
            Push(Kind::kCall, expr, sem);
            for (size_t i = call->args.Length(); i > 0; --i) {
                PushProcess(call->args[i - 1]);
            }
        } else if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
            Push(Kind::kBitcast, expr, sem);
            PushProcess(bitcast->expr);
        } else {
            ProcessLeaf(expr, sem);
        }
    }

    // --- Operators -------------------------------------------------------------------------------

    [[gnu::flatten]] ir::Value* EmitBinary(const ast::BinaryExpression* expr,
                                           const sem::ValueExpression* sem) {
        const ValueOrVecElAccess rhs_operand = PopOperand();
        const ValueOrVecElAccess lhs_operand = PopOperand();
        const core::type::Type* type = impl_.CloneType(sem != nullptr ? sem->Type() : nullptr);
        ir::Value* lhs = ValueOf(lhs_operand);
        if (lhs == nullptr) {
            return nullptr;
        }
        ir::Value* rhs = ValueOf(rhs_operand);
        if (rhs == nullptr || type == nullptr) {
            return nullptr;
        }
        ir::Binary* binary = impl_.MapBinaryOp(type, lhs, rhs, expr->op);
        if (binary == nullptr) {
            return nullptr;
        }
        impl_.Append(binary);
        return Loaded(sem, binary->Result());
    }

    /// Leaves the `if` whose result is the expression's value on the stack, under the right-hand
    /// side's value.
    ir::Value* BeginShortCircuit(const ast::BinaryExpression* expr,
                                 const sem::ValueExpression* sem) {
        ir::Value* lhs = ValueOf(PopOperand());
        if (lhs == nullptr || impl_.current_block_ == nullptr) {
            return nullptr;
        }
        ir::If* if_ = b_.If(lhs);
        impl_.Append(if_);
        if_->SetResults(
            Vector<ir::InstructionResult*, 1>{b_.InstructionResult(impl_.mod_.Types().GetBool())});
        ir::Block* picked = nullptr;
        if (expr->op == core::BinaryOp::kLogicalAnd) {
            if_->False()->Append(b_.ExitIf(if_, impl_.BoolConstant(false)));
            picked = if_->True();
        } else {
            if_->True()->Append(b_.ExitIf(if_, impl_.BoolConstant(true)));
            picked = if_->False();
        }
        saved_blocks_.Push(impl_.current_block_);
        impl_.current_block_ = picked;
        return Loaded(sem, if_->Result());
    }

    ValueOrVecElAccess EndShortCircuit(const ast::BinaryExpression* expr,
                                       const sem::ValueExpression* sem) {
        const ValueOrVecElAccess rhs_operand = PopOperand();
        const ValueOrVecElAccess bound = PopOperand();
        if (bound.Element() == nullptr && bound.Value() == nullptr) {
            // The left operand failed, where an error was reported, and no `if` was begun: the
            // right operand was lowered in the block of the expression, which stays current.
            return kNone;
        }
        ir::If* if_ = nullptr;
        if (ir::Value* value = bound.Value()) {
            if (auto* result = value->As<ir::InstructionResult>()) {
                if_ = result->Source() != nullptr ? result->Source()->As<ir::If>() : nullptr;
            }
        }
        if (if_ == nullptr) {
            KEST_ASSERT(if_);
            Failed();
            return kNone;
        }
        if (saved_blocks_.IsEmpty()) {
            KEST_ASSERT(!saved_blocks_.IsEmpty());
            Failed();
            return kNone;
        }
        ir::Value* rhs = ValueOf(rhs_operand);
        if (rhs == nullptr) {
            // The right operand failed, where an error was reported: the block of the expression
            // is current again, so that nothing later lands in the `if`'s branch.
            impl_.current_block_ = saved_blocks_.Pop();
            return kNone;
        }
        impl_.Append(b_.ExitIf(if_, rhs));
        impl_.current_block_ = saved_blocks_.Pop();
        return bound;
    }

    ir::Value* EmitUnary(const ast::UnaryOpExpression* expr, const sem::ValueExpression* sem) {
        ir::Value* operand = ValueOf(PopOperand());
        if (operand == nullptr) {
            return nullptr;
        }
        const core::type::Type* type = impl_.CloneType(sem != nullptr ? sem->Type() : nullptr);
        ir::Instruction* inst = nullptr;
        switch (expr->op) {
            case core::UnaryOp::kComplement:
                inst = b_.Complement(type, operand);
                break;
            case core::UnaryOp::kNegation:
                inst = b_.Negation(type, operand);
                break;
            case core::UnaryOp::kNot:
                inst = b_.Not(type, operand);
                break;
            case core::UnaryOp::kAddressOf:
            case core::UnaryOp::kIndirection:
                return Loaded(sem, operand);
        }
        if (inst == nullptr) {
            KEST_UNREACHABLE;
            Failed();
            return nullptr;
        }
        impl_.Append(inst);
        return Loaded(sem, inst->Result());
    }

    ir::Value* EmitBitcast(const ast::BitcastExpression* expr, const sem::ValueExpression* sem) {
        ir::Value* operand = ValueOf(PopOperand());
        if (operand == nullptr) {
            return nullptr;
        }
        ir::Bitcast* bitcast =
            b_.Bitcast(impl_.CloneType(sem != nullptr ? sem->Type() : nullptr), operand);
        impl_.Append(bitcast);
        return Loaded(sem, bitcast->Result());
    }

    // --- Calls -----------------------------------------------------------------------------------

    [[gnu::flatten]] ir::Value* EmitCall(const ast::CallExpression* expr,
                                         const sem::ValueExpression* sem) {
        // The arguments' values, the last on top.
        const size_t arg_count = expr->args.Length();
        if (values_.Length() < arg_count) {
            KEST_ICE << "call arguments missing";
            Failed();
            values_.Clear();
            return nullptr;
        }
        const size_t first = values_.Length() - arg_count;
        if (sem != nullptr && sem->ConstantValue() != nullptr) {
            values_.Resize(first);
            if (ir::Constant* c = impl_.CloneConstant(sem->ConstantValue())) {
                return Loaded(sem, c);
            }
            impl_.AddError(expr->source, std::string("failed to get constant value for call ") +
                                             expr->ClassRecord().name);
            return nullptr;
        }
        Vector<ir::Value*, 8> args;
        for (size_t i = 0; i < arg_count; ++i) {
            ir::Value* value = ValueOf(values_[first + i]);
            if (value == nullptr) {
                impl_.AddError(expr->args[i]->source, "failed to convert arguments");
                values_.Resize(first);
                return nullptr;
            }
            args.Push(value);
        }
        values_.Resize(first);
        const sem::Call* call = sem != nullptr ? WithoutMaterialize(sem)->As<sem::Call>() : nullptr;
        if (call == nullptr) {
            impl_.AddError(expr->source,
                           std::string("failed to get semantic information for call ") +
                               expr->ClassRecord().name);
            return nullptr;
        }
        const core::type::Type* type = impl_.CloneType(call->Target()->ReturnType());
        // Every kind of call is an ir::Call, whose result is read inline.
        ir::Call* inst = nullptr;
        if (auto* builtin = call->Target()->As<sem::BuiltinFn>()) {
            std::optional<core::BuiltinFn> core_fn;
            if (impl_.core_calls_) {
                core_fn = CoreFunctionOf(builtin->Fn());
            }
            if (core_fn.has_value()) {
                inst = b_.Make<ir::CoreBuiltinCall>(type, *core_fn, VectorRef<ir::Value*>(args));
            } else {
                inst = impl_.mod_.instruction_arena.Create<wgsl::ir::BuiltinCall>(
                    b_.InstructionResult(type), builtin->Fn(), args);
                impl_.wgsl_calls_++;
            }
        } else if (call->Target()->Is<sem::ValueConstructor>()) {
            inst = b_.Make<ir::Construct>(type, VectorRef<ir::Value*>(args));
        } else if (call->Target()->Is<sem::ValueConversion>()) {
            if (args.IsEmpty()) {
                KEST_ICE << "conversion without argument";
                Failed();
                return nullptr;
            }
            inst = b_.Convert(type, args[0]);
        } else {
            const ast::ExpressionIdentifier& target = expr->target->identifier;
            if (target.Templated() != nullptr) {
                KEST_UNIMPLEMENTED << "missing templated ident support";
                Failed();
                return nullptr;
            }
            const Symbol target_symbol = target.GetSymbol();
            auto* func = impl_.scopes_.Get(target_symbol);
            auto* ir_func = func != nullptr ? func->As<ir::Function>() : nullptr;
            if (ir_func == nullptr) {
                KEST_ICE << "no function for call of " << target_symbol.NameView();
                Failed();
                return nullptr;
            }
            inst = b_.Make<ir::UserCall>(type, ir_func, VectorRef<ir::Value*>(args));
        }
        impl_.Append(inst);
        return Loaded(sem, inst->Result());
    }

    // --- Accesses --------------------------------------------------------------------------------

    [[gnu::flatten]] ValueOrVecElAccess EmitAccess(const ast::AccessorExpression* expr,
                                                   const sem::ValueExpression* sem) {
        // The object's value, and the index's for an index accessor, on top.
        const auto* index_accessor = expr->As<ast::IndexAccessorExpression>();
        const ValueOrVecElAccess index_operand = index_accessor != nullptr ? PopOperand() : kNone;
        const ValueOrVecElAccess object_operand = PopOperand();
        if (sem == nullptr) {
            return kNone;
        }
        // The accessor itself, under the load that reads it as a value.
        const sem::ValueExpression* accessed = WithoutLoad(sem);
        // An element of a vector in memory.
        if (auto* accessor = accessor_sems_.As(accessed)) {
            const core::type::Type* object_type =
                accessor->Object() != nullptr ? accessor->Object()->Type() : nullptr;
            auto* ref = object_type != nullptr ? object_type->As<core::type::Reference>() : nullptr;
            if (ref != nullptr && vector_types_.As(ref->StoreType()) != nullptr) {
                ir::Value* vector = nullptr;
                ir::Value* index = nullptr;
                if (auto* swizzle = accessor->As<sem::Swizzle>()) {
                    vector = ValueOf(object_operand);
                    if (!swizzle->Indices().IsEmpty()) {
                        index = impl_.U32Constant(swizzle->Indices()[0]);
                    }
                } else if (accessor->Is<sem::IndexAccessorExpression>()) {
                    vector = ValueOf(object_operand);
                    index = index_accessor != nullptr ? ValueOf(index_operand) : nullptr;
                }
                if (vector != nullptr && index != nullptr) {
                    if (sem->Is<sem::Load>()) {
                        ir::LoadVectorElement* load = b_.LoadVectorElement(vector, index);
                        impl_.Append(load);
                        return load->Result();
                    }
                    return VectorRefElementAccess{vector, index};
                }
            }
        }

        ir::Value* object = ValueOf(object_operand);
        if (object == nullptr) [[unlikely]] {
            return AccessFailed("KEST_UNREACHABLE no object result");
        }

        const sem::ValueExpression* unwrapped = WithoutMaterialize(accessed);
        if (unwrapped->Type() == nullptr) [[unlikely]] {
            return AccessFailed("accessor without type");
        }
        const core::type::Type* result_type = impl_.CloneType(WithoutReference(unwrapped->Type()));
        if (result_type == nullptr) [[unlikely]] {
            return AccessFailed("accessor type not copied");
        }
        if (auto* ptr =
                object->Type() != nullptr ? object->Type()->As<core::type::Pointer>() : nullptr;
            ptr != nullptr && !result_type->Is<core::type::Pointer>()) {
            result_type = impl_.PointerLike(ptr, result_type);
        }

        ir::Value* index = nullptr;
        if (unwrapped->Is<sem::IndexAccessorExpression>()) {
            if (index_accessor == nullptr) [[unlikely]] {
                return AccessFailed("index access without index");
            }
            // A constant index left its IR constant, as every constant operand does.
            index = ValueOf(index_operand);
        } else if (auto* member = unwrapped->As<sem::StructMemberAccess>()) {
            index = impl_.U32Constant(member->Member()->Index());
        } else if (auto* swizzle = unwrapped->As<sem::Swizzle>()) {
            if (swizzle->Indices().Length() == 1) {
                index = impl_.U32Constant(swizzle->Indices()[0]);
            } else {
                ir::Swizzle* inst = b_.Swizzle(result_type, object, swizzle->Indices());
                impl_.Append(inst);
                return Loaded(sem, inst->Result());
            }
        } else {
            return AccessFailed("invalid accessor: ", unwrapped->ClassRecord().name);
        }
        if (index == nullptr) {
            return kNone;
        }

        // Extend the access that produced the object, when it is an unnamed temporary.
        if (auto* result = results_.As(object); result != nullptr) {
            if (auto* access =
                    result->Source() != nullptr ? result->Source()->As<ir::Access>() : nullptr;
                access != nullptr && !impl_.mod_.NameOf(result).IsValid()) {
                access->AddIndex(index);
                access->SetResults(
                    Vector<ir::InstructionResult*, 1>{b_.InstructionResult(result_type)});
                if (impl_.current_block_ != nullptr && impl_.current_block_->Back() != access) {
                    if (access->Block() != nullptr) {
                        access->Block()->Remove(access);
                    }
                    impl_.Append(access);
                }
                return Loaded(sem, access->Result());
            }
        }
        ir::Access* access = b_.Access(result_type, object, index);
        impl_.Append(access);
        return Loaded(sem, access->Result());
    }

    Impl& impl_;
    ir::Builder& b_;
    /// The casts of the accessors' semantic nodes, of their objects' store types and of the
    /// objects' values.
    ClassMemo<sem::AccessorExpression> accessor_sems_;
    ClassMemo<core::type::Vector> vector_types_;
    ClassMemo<ir::InstructionResult> results_;
    Vector<Task, 64> tasks_;
    Vector<ir::Block*, 8> saved_blocks_;
    OperandStack values_;
    /// The expressions the walk is recursing into.
    size_t depth_ = 0;
};

// --- The converter's side ------------------------------------------------------------------------

ir::Binary* Impl::NoBinaryOp(core::BinaryOp op) {
    if (op == core::BinaryOp::kLogicalAnd || op == core::BinaryOp::kLogicalOr) {
        KEST_ICE << "short circuit op should have already been handled";
    } else {
        KEST_UNREACHABLE;
    }
    Failed();
    return nullptr;
}

void Impl::DeleteEmitter::operator()(Emitter* emitter) const {
    delete emitter;
}

ValueOrVecElAccess Impl::EmitExpression(const ast::Expression* root) {
    // A constant needs no walk, and no emitter to be set up.
    const sem::ValueExpression* sem = SemOf(root);
    if (sem != nullptr) {
        if (const core::constant::Value* value = sem->ConstantValue()) {
            if (ir::Constant* constant = CloneConstant(value)) {
                return constant;
            }
        }
    }
    if (emitter_ == nullptr) {
        emitter_.reset(new Emitter(*this));
    }
    return emitter_->Run(root, sem);
}

}  // namespace kest::wgsl::reader::program_to_ir
