// ir::Builder: the one way IR is made: blocks, functions, constants and every instruction.

#ifndef SRC_KEST_LANG_CORE_IR_BUILDER_H_
#define SRC_KEST_LANG_CORE_IR_BUILDER_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "kest/lang/core/builtin_fn.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/binary.h"
#include "kest/lang/core/ir/bitcast.h"
#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/block_param.h"
#include "kest/lang/core/ir/break_if.h"
#include "kest/lang/core/ir/constant.h"
#include "kest/lang/core/ir/construct.h"
#include "kest/lang/core/ir/continue.h"
#include "kest/lang/core/ir/convert.h"
#include "kest/lang/core/ir/core_builtin_call.h"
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
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/multi_in_block.h"
#include "kest/lang/core/ir/next_iteration.h"
#include "kest/lang/core/ir/return.h"
#include "kest/lang/core/ir/store.h"
#include "kest/lang/core/ir/store_vector_element.h"
#include "kest/lang/core/ir/switch.h"
#include "kest/lang/core/ir/swizzle.h"
#include "kest/lang/core/ir/terminate_invocation.h"
#include "kest/lang/core/ir/unary.h"
#include "kest/lang/core/ir/unreachable.h"
#include "kest/lang/core/ir/user_call.h"
#include "kest/lang/core/ir/var.h"
#include "kest/lang/core/number.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/vector.h"

namespace kest::core::ir {

namespace builder_detail {
/// Whether an operand argument is a list of operands.
template <typename T>
inline constexpr bool kIsList = false;
template <typename T, size_t M>
inline constexpr bool kIsList<Vector<T, M>> = true;
template <typename T>
inline constexpr bool kIsList<VectorRef<T>> = true;
}  // namespace builder_detail

/// Makes IR in one module and places each new instruction at its insertion point. Cheap to copy:
/// it holds the module and the insertion point only.
///
/// Operand arguments may be IR values, instructions (which stand for their single result),
/// numbers (bool, i32, u32, f32, f16: the module's constant of the number) or null.
class Builder {
  public:
    /// Where new instructions go. The insertion point never advances by itself.
    struct InsertionPoints {
        struct AppendToBlock {
            ir::Block* block = nullptr;
        };
        struct PrependToBlock {
            ir::Block* block = nullptr;
        };
        struct InsertAfter {
            ir::Instruction* after = nullptr;
        };
        struct InsertBefore {
            ir::Instruction* before = nullptr;
        };
    };
    using InsertionPoint = std::variant<std::monostate,
                                        InsertionPoints::AppendToBlock,
                                        InsertionPoints::PrependToBlock,
                                        InsertionPoints::InsertAfter,
                                        InsertionPoints::InsertBefore>;

    /// No insertion point: instructions are made but placed nowhere.
    explicit Builder(Module& mod);
    /// Appends to `block`.
    Builder(Module& mod, ir::Block* block);

    /// Appends to `block` while `action` runs, then restores the insertion point.
    template <typename F>
    void Append(ir::Block* block, F&& action) {
        const InsertionPoint saved = insertion_point_;
        insertion_point_ = InsertionPoints::AppendToBlock{block};
        action();
        insertion_point_ = saved;
    }
    /// Inserts before `before` while `action` runs, then restores the insertion point.
    template <typename F>
    void InsertBefore(ir::Instruction* before, F&& action) {
        const InsertionPoint saved = insertion_point_;
        insertion_point_ = InsertionPoints::InsertBefore{before};
        action();
        insertion_point_ = saved;
    }

    void SetInsertionPoint(InsertionPoint point) { insertion_point_ = point; }
    const InsertionPoint& GetInsertionPoint() const { return insertion_point_; }

    // Blocks, functions and parameters (placed nowhere).
    /// Inline, as are InstructionResult and the arenas' creation: lowering makes a block for
    /// each branch and a result for each call.
    ir::Block* Block() { return ir.block_arena.Create<ir::Block>(); }
    ir::MultiInBlock* MultiInBlock() { return ir.block_arena.Create<ir::MultiInBlock>(); }
    ir::Function* Function(
        std::string_view name,
        const core::type::Type* return_type,
        ir::Function::PipelineStage stage = ir::Function::PipelineStage::kUndefined,
        std::optional<std::array<uint32_t, 3>> workgroup_size = std::nullopt);
    ir::FunctionParam* FunctionParam(const core::type::Type* type);
    ir::FunctionParam* FunctionParam(std::string_view name, const core::type::Type* type);
    ir::BlockParam* BlockParam(const core::type::Type* type);
    ir::BlockParam* BlockParam(std::string_view name, const core::type::Type* type);
    ir::InstructionResult* InstructionResult(const core::type::Type* type) {
        return ir.value_arena.Create<ir::InstructionResult>(type);
    }

    // Constants (placed nowhere; one per constant value and module).
    ir::Constant* Constant(const core::constant::Value* value);
    ir::Constant* Constant(bool value);
    ir::Constant* Constant(core::i32 value);
    ir::Constant* Constant(core::u32 value);
    ir::Constant* Constant(core::f32 value);
    ir::Constant* Constant(core::f16 value);
    /// A plain C++ number says nothing of its shader type (and an int would become a bool):
    /// callers name the type, as core::i32(1).
    template <typename T>
    requires(std::is_arithmetic_v<T> &&
             !std::is_same_v<T, bool>) ir::Constant* Constant(T value) = delete;
    /// The splat of `type` whose `count` elements are `element` (a number or an IR constant).
    template <typename ELEMENT>
    ir::Constant* Splat(const core::type::Type* type, ELEMENT&& element, uint64_t count) {
        ir::Constant* el = ToConstant(std::forward<ELEMENT>(element));
        if (el == nullptr) {
            return nullptr;
        }
        return Constant(ir.constant_manager.Splat(type, el->Value(), count));
    }

    /// The IR value that `arg` stands for (see the class comment).
    template <typename T>
    ir::Value* Value(T&& arg) {
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, std::nullptr_t>) {
            return nullptr;
        } else if constexpr (std::is_pointer_v<D> &&
                             std::is_base_of_v<ir::Value, std::remove_pointer_t<D>>) {
            return arg;
        } else if constexpr (std::is_pointer_v<D> &&
                             std::is_base_of_v<ir::Instruction, std::remove_pointer_t<D>>) {
            return ResultOf(arg);
        } else {
            return Constant(std::forward<T>(arg));
        }
    }
    /// Value of each argument, in order; an argument that is a list (a kest::Vector or
    /// kest::VectorRef) gives its elements.
    template <size_t N = 4, typename... ARGS>
    Vector<ir::Value*, N> Values(ARGS&&... args) {
        Vector<ir::Value*, N> values;
        (PushValues(values, std::forward<ARGS>(args)), ...);
        return values;
    }

    // Control flow (placed at the insertion point).
    template <typename COND>
    ir::If* If(COND&& condition) {
        return Place(ir.instruction_arena.Create<ir::If>(Value(std::forward<COND>(condition)),
                                                         Block(), Block()));
    }
    ir::Loop* Loop();
    template <typename COND>
    ir::Switch* Switch(COND&& condition) {
        return Place(ir.instruction_arena.Create<ir::Switch>(Value(std::forward<COND>(condition))));
    }
    /// Adds a case to `sw` whose selectors are `values` (null: the default selector); returns its
    /// new block.
    ir::Block* Case(ir::Switch* sw, VectorRef<ir::Constant*> values);
    ir::Block* Case(ir::Switch* sw, std::initializer_list<ir::Constant*> values);

    // Terminators.
    ir::Return* Return(ir::Function* func);
    template <typename VALUE>
    ir::Return* Return(ir::Function* func, VALUE&& value) {
        ir::Value* v = Value(std::forward<VALUE>(value));
        if (v == nullptr) {
            return Return(func);
        }
        return Place(ir.instruction_arena.Create<ir::Return>(func, v));
    }
    template <typename... ARGS>
    ir::ExitIf* ExitIf(ir::If* target, ARGS&&... args) {
        return Place(ir.instruction_arena.Create<ir::ExitIf>(
            target, Values<1>(std::forward<ARGS>(args)...)));
    }
    template <typename... ARGS>
    ir::ExitLoop* ExitLoop(ir::Loop* target, ARGS&&... args) {
        return Place(ir.instruction_arena.Create<ir::ExitLoop>(
            target, Values<1>(std::forward<ARGS>(args)...)));
    }
    template <typename... ARGS>
    ir::ExitSwitch* ExitSwitch(ir::Switch* target, ARGS&&... args) {
        return Place(ir.instruction_arena.Create<ir::ExitSwitch>(
            target, Values<1>(std::forward<ARGS>(args)...)));
    }
    template <typename... ARGS>
    ir::Continue* Continue(ir::Loop* loop, ARGS&&... args) {
        return Place(ir.instruction_arena.Create<ir::Continue>(
            loop, Values<1>(std::forward<ARGS>(args)...)));
    }
    template <typename... ARGS>
    ir::NextIteration* NextIteration(ir::Loop* loop, ARGS&&... args) {
        return Place(ir.instruction_arena.Create<ir::NextIteration>(
            loop, Values<1>(std::forward<ARGS>(args)...)));
    }
    template <typename COND, typename... ARGS>
    ir::BreakIf* BreakIf(ir::Loop* loop, COND&& condition, ARGS&&... args) {
        return Place(ir.instruction_arena.Create<ir::BreakIf>(
            Value(std::forward<COND>(condition)), loop, Values<1>(std::forward<ARGS>(args)...)));
    }
    ir::Unreachable* Unreachable();
    ir::TerminateInvocation* TerminateInvocation();

    // Value instructions.
    ir::Var* Var(const core::type::Pointer* type);
    ir::Var* Var(std::string_view name, const core::type::Pointer* type);
    template <typename VALUE>
    ir::Let* Let(std::string_view name, VALUE&& value) {
        ir::Value* val = Value(std::forward<VALUE>(value));
        if (val == nullptr) {
            KEST_ASSERT(val);
            return nullptr;
        }
        auto* let = Place(Make<ir::Let>(val->Type(), val));
        ir.SetName(let->Result(), name);
        return let;
    }
    template <typename FROM>
    ir::Load* Load(FROM&& from) {
        ir::Value* value = Value(std::forward<FROM>(from));
        const core::type::Type* type = value != nullptr ? value->Type() : nullptr;
        // A load is nearly always of a pointer to a non-pointer: its store type, without a call.
        if (const auto* ptr = type != nullptr ? type->As<core::type::Pointer>() : nullptr) {
            type = ptr->StoreType();
            if (type != nullptr && type->Is<core::type::Pointer>()) [[unlikely]] {
                type = type->UnwrapPtr();
            }
        }
        return Place(Make<ir::Load>(type, value));
    }
    template <typename TO, typename FROM>
    ir::Store* Store(TO&& to, FROM&& from) {
        ir::Value* to_value = Value(std::forward<TO>(to));
        ir::Value* from_value = Value(std::forward<FROM>(from));
        return Place(ir.instruction_arena.Create<ir::Store>(to_value, from_value));
    }
    template <typename FROM, typename INDEX>
    ir::LoadVectorElement* LoadVectorElement(FROM&& from, INDEX&& index) {
        ir::Value* from_value = Value(std::forward<FROM>(from));
        ir::Value* index_value = Value(std::forward<INDEX>(index));
        const core::type::Type* type =
            VectorPtrElementType(from_value != nullptr ? from_value->Type() : nullptr);
        return Place(Make<ir::LoadVectorElement>(type, from_value, index_value));
    }
    template <typename TO, typename INDEX, typename VALUE>
    ir::StoreVectorElement* StoreVectorElement(TO&& to, INDEX&& index, VALUE&& value) {
        ir::Value* to_value = Value(std::forward<TO>(to));
        ir::Value* index_value = Value(std::forward<INDEX>(index));
        ir::Value* value_value = Value(std::forward<VALUE>(value));
        return Place(ir.instruction_arena.Create<ir::StoreVectorElement>(to_value, index_value,
                                                                         value_value));
    }
    template <typename OBJECT, typename... INDICES>
    ir::Access* Access(const core::type::Type* type, OBJECT&& object, INDICES&&... indices) {
        ir::Value* object_value = Value(std::forward<OBJECT>(object));
        return Place(
            Make<ir::Access>(type, object_value, Values<3>(std::forward<INDICES>(indices)...)));
    }
    template <typename OBJECT>
    ir::Swizzle* Swizzle(const core::type::Type* type,
                         OBJECT&& object,
                         VectorRef<uint32_t> indices) {
        ir::Value* object_value = Value(std::forward<OBJECT>(object));
        return Place(Make<ir::Swizzle>(type, object_value, indices));
    }
    template <typename OBJECT>
    ir::Swizzle* Swizzle(const core::type::Type* type,
                         OBJECT&& object,
                         std::initializer_list<uint32_t> indices) {
        return Swizzle(type, std::forward<OBJECT>(object),
                       VectorRef<uint32_t>(Vector<uint32_t, 4>(indices)));
    }
    template <typename LHS, typename RHS>
    ir::Binary* Binary(enum ir::Binary::Operation op,
                       const core::type::Type* type,
                       LHS&& lhs,
                       RHS&& rhs) {
        ir::Value* lhs_value = Value(std::forward<LHS>(lhs));
        ir::Value* rhs_value = Value(std::forward<RHS>(rhs));
        return Place(Make<ir::Binary>(type, op, lhs_value, rhs_value));
    }
#define KEST_IR_BUILDER_BINARY(NAME, OP)                                       \
    template <typename LHS, typename RHS>                                      \
    ir::Binary* NAME(const core::type::Type* type, LHS&& lhs, RHS&& rhs) {     \
        return Binary(ir::Binary::Operation::OP, type, std::forward<LHS>(lhs), \
                      std::forward<RHS>(rhs));                                 \
    }
    KEST_IR_BUILDER_BINARY(Add, kAdd)
    KEST_IR_BUILDER_BINARY(Subtract, kSubtract)
    KEST_IR_BUILDER_BINARY(Multiply, kMultiply)
    KEST_IR_BUILDER_BINARY(Divide, kDivide)
    KEST_IR_BUILDER_BINARY(Modulo, kModulo)
    KEST_IR_BUILDER_BINARY(And, kAnd)
    KEST_IR_BUILDER_BINARY(Or, kOr)
    KEST_IR_BUILDER_BINARY(Xor, kXor)
    KEST_IR_BUILDER_BINARY(Equal, kEqual)
    KEST_IR_BUILDER_BINARY(NotEqual, kNotEqual)
    KEST_IR_BUILDER_BINARY(LessThan, kLessThan)
    KEST_IR_BUILDER_BINARY(GreaterThan, kGreaterThan)
    KEST_IR_BUILDER_BINARY(LessThanEqual, kLessThanEqual)
    KEST_IR_BUILDER_BINARY(GreaterThanEqual, kGreaterThanEqual)
    KEST_IR_BUILDER_BINARY(ShiftLeft, kShiftLeft)
    KEST_IR_BUILDER_BINARY(ShiftRight, kShiftRight)
#undef KEST_IR_BUILDER_BINARY
    template <typename VALUE>
    ir::Unary* Unary(enum ir::Unary::Kind kind, const core::type::Type* type, VALUE&& value) {
        ir::Value* val = Value(std::forward<VALUE>(value));
        return Place(Make<ir::Unary>(type, kind, val));
    }
    template <typename VALUE>
    ir::Unary* Complement(const core::type::Type* type, VALUE&& value) {
        return Unary(ir::Unary::Kind::kComplement, type, std::forward<VALUE>(value));
    }
    template <typename VALUE>
    ir::Unary* Negation(const core::type::Type* type, VALUE&& value) {
        return Unary(ir::Unary::Kind::kNegation, type, std::forward<VALUE>(value));
    }
    /// The value compared equal with false: true exactly where the value is false.
    template <typename VALUE>
    ir::Binary* Not(const core::type::Type* type, VALUE&& value) {
        ir::Value* val = Value(std::forward<VALUE>(value));
        ir::Value* false_value = nullptr;
        if (auto* vec = type != nullptr ? type->As<core::type::Vector>() : nullptr) {
            false_value = Splat(type, false, vec->Width());
        } else {
            false_value = Constant(false);
        }
        return Binary(ir::Binary::Operation::kEqual, type, val, false_value);
    }
    template <typename VALUE>
    ir::Convert* Convert(const core::type::Type* type, VALUE&& value) {
        ir::Value* val = Value(std::forward<VALUE>(value));
        return Place(Make<ir::Convert>(type, val));
    }
    template <typename VALUE>
    ir::Bitcast* Bitcast(const core::type::Type* type, VALUE&& value) {
        ir::Value* val = Value(std::forward<VALUE>(value));
        return Place(Make<ir::Bitcast>(type, val));
    }
    template <typename... ARGS>
    ir::Construct* Construct(const core::type::Type* type, ARGS&&... args) {
        return Place(Make<ir::Construct>(type, Values<8>(std::forward<ARGS>(args)...)));
    }
    template <typename... ARGS>
    ir::UserCall* Call(const core::type::Type* type, ir::Function* func, ARGS&&... args) {
        return Place(Make<ir::UserCall>(type, func, Values<8>(std::forward<ARGS>(args)...)));
    }
    template <typename... ARGS>
    ir::CoreBuiltinCall* Call(const core::type::Type* type, core::BuiltinFn func, ARGS&&... args) {
        return Place(Make<ir::CoreBuiltinCall>(type, func, Values<8>(std::forward<ARGS>(args)...)));
    }
    /// A call of a dialect's builtin call kind KIND, given the dialect's function.
    template <typename KIND, typename FUNC, typename... ARGS>
    KIND* Call(const core::type::Type* type, FUNC func, ARGS&&... args) {
        return Place(Make<KIND>(type, func, Values<8>(std::forward<ARGS>(args)...)));
    }
    ir::Discard* Discard();

    /// The element type of the vector that the pointer type points to; i32 (after an internal
    /// compiler error) for anything else.
    const core::type::Type* VectorPtrElementType(const core::type::Type* type);

    /// Places `inst` at the insertion point and returns it.
    template <typename T>
    T* Place(T* inst) {
        // A builder without an insertion point, which only creates, skips the visit.
        if (insertion_point_.index() != 0) {
            PlaceInstruction(inst);
        }
        return inst;
    }

    /// A new instruction of kind KIND with one result of `type`, made from `args` after the
    /// result. A kind with room for its result makes it in place; for the others the result is
    /// a value of the module's arena.
    template <typename KIND, typename... ARGS>
    KIND* Make(const core::type::Type* type, ARGS&&... args) {
        if constexpr (KIND::kHasResultRoom && std::is_constructible_v<KIND, ResultArg, ARGS&&...>) {
            return ir.instruction_arena.Create<KIND>(ResultArg::InPlace(type),
                                                     std::forward<ARGS>(args)...);
        } else {
            return ir.instruction_arena.Create<KIND>(InstructionResult(type),
                                                     std::forward<ARGS>(args)...);
        }
    }

    /// The module built into.
    Module& ir;

  private:
    template <size_t N, typename ARG>
    void PushValues(Vector<ir::Value*, N>& values, ARG&& arg) {
        if constexpr (builder_detail::kIsList<std::decay_t<ARG>>) {
            for (auto& element : arg) {
                values.Push(Value(element));
            }
        } else {
            values.Push(Value(std::forward<ARG>(arg)));
        }
    }

    /// The single result of `inst`, read once, through the kind's own Results where the type
    /// names the kind; an internal compiler error and null when it has none or several.
    template <typename T>
    ir::Value* ResultOf(T* inst) {
        if (inst == nullptr) {
            return nullptr;
        }
        const ListView<ir::InstructionResult*> results = inst->Results();
        if (results.Length() != 1) [[unlikely]] {
            NotOneResult();
            return nullptr;
        }
        return results[0];
    }
    [[gnu::cold]] static void NotOneResult();
    void PlaceInstruction(ir::Instruction* inst);

    template <typename T>
    ir::Constant* ToConstant(T&& element) {
        using D = std::decay_t<T>;
        if constexpr (std::is_pointer_v<D>) {
            return element;
        } else {
            return Constant(std::forward<T>(element));
        }
    }

    InsertionPoint insertion_point_;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_BUILDER_H_
