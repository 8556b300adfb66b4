// ir::Builder: blocks, functions, constants, placement and the few non-template operations.

#include "kest/lang/core/ir/builder.h"

#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/vector.h"

namespace kest::core::ir {

// Creates IR objects in the module's arenas and puts instructions at the current insertion point.
// Values such as functions, parameters and constants are only created, while instructions go on
// through Place. PlaceInstruction picks the list operation from the kind of insertion point, which
// holds either a block to append or prepend to or an instruction to insert beside. Names are set
// on the module, not on the objects.
Builder::Builder(Module& mod) : ir(mod) {}

Builder::Builder(Module& mod, ir::Block* block)
    : ir(mod), insertion_point_(InsertionPoints::AppendToBlock{block}) {}

ir::Function* Builder::Function(std::string_view name,
                                const core::type::Type* return_type,
                                ir::Function::PipelineStage stage,
                                std::optional<std::array<uint32_t, 3>> workgroup_size) {
    auto* func = ir.value_arena.Create<ir::Function>(return_type, stage, workgroup_size);
    // The body is a fresh block, and the insertion point does not move into it: the caller has to
    // append there explicitly.
    func->SetBlock(Block());
    ir.SetName(func, name);
    ir.functions.Push(func);
    return func;
}

ir::FunctionParam* Builder::FunctionParam(const core::type::Type* type) {
    return ir.value_arena.Create<ir::FunctionParam>(type);
}

ir::FunctionParam* Builder::FunctionParam(std::string_view name, const core::type::Type* type) {
    auto* param = FunctionParam(type);
    ir.SetName(param, name);
    return param;
}

ir::BlockParam* Builder::BlockParam(const core::type::Type* type) {
    return ir.value_arena.Create<ir::BlockParam>(type);
}

ir::BlockParam* Builder::BlockParam(std::string_view name, const core::type::Type* type) {
    auto* param = BlockParam(type);
    ir.SetName(param, name);
    return param;
}

ir::Constant* Builder::Constant(const core::constant::Value* value) {
    // The cache is keyed by the constant value, and the callback creates an ir::Constant only when
    // there is none for it yet. Equal requests therefore share one object, so changing it would
    // affect all its users.
    return ir.constant_cache.GetOrCreate(
        value, [&] { return ir.value_arena.Create<ir::Constant>(value); });
}

ir::Constant* Builder::Constant(bool value) {
    return Constant(ir.constant_manager.Get(value));
}

ir::Constant* Builder::Constant(core::i32 value) {
    return Constant(ir.constant_manager.Get(value));
}

ir::Constant* Builder::Constant(core::u32 value) {
    return Constant(ir.constant_manager.Get(value));
}

ir::Constant* Builder::Constant(core::f32 value) {
    return Constant(ir.constant_manager.Get(value));
}

ir::Constant* Builder::Constant(core::f16 value) {
    return Constant(ir.constant_manager.Get(value));
}

ir::Loop* Builder::Loop() {
    // The first block is a plain one without parameters; the other two are multi-in blocks, which
    // branches can enter with arguments.
    return Place(ir.instruction_arena.Create<ir::Loop>(Block(), MultiInBlock(), MultiInBlock()));
}

ir::Block* Builder::Case(ir::Switch* sw, VectorRef<ir::Constant*> values) {
    // Made before the null test, so that the caller gets a block to fill even when the switch is
    // null; that block then has no parent.
    auto* block = Block();
    if (sw == nullptr) {
        KEST_ASSERT(sw);
        return block;
    }
    // Filled in the switch's list: moving a filled case would copy its selectors once more.
    sw->Cases().Push(ir::Switch::Case{});
    // The reference points into the switch's list and must not be used after another case is
    // pushed. With no values given, the case keeps an empty selector list.
    ir::Switch::Case& c = sw->Cases().Back();
    c.block = block;
    c.selectors.Reserve(values.Length());
    for (ir::Constant* value : values) {
        c.selectors.Push(ir::Switch::CaseSelector{value});
    }
    block->SetParent(sw);
    return block;
}

ir::Block* Builder::Case(ir::Switch* sw, std::initializer_list<ir::Constant*> values) {
    // The temporary vector lives until the end of this full expression, so the reference to it
    // stays valid throughout the call.
    return Case(sw, VectorRef<ir::Constant*>(Vector<ir::Constant*, 4>(values)));
}

ir::Return* Builder::Return(ir::Function* func) {
    return Place(ir.instruction_arena.Create<ir::Return>(func));
}

ir::Unreachable* Builder::Unreachable() {
    return Place(ir.instruction_arena.Create<ir::Unreachable>());
}

ir::TerminateInvocation* Builder::TerminateInvocation() {
    return Place(ir.instruction_arena.Create<ir::TerminateInvocation>());
}

ir::Var* Builder::Var(const core::type::Pointer* type) {
    return Place(Make<ir::Var>(type));
}

ir::Var* Builder::Var(std::string_view name, const core::type::Pointer* type) {
    auto* var = Var(type);
    ir.SetName(var, name);
    return var;
}

ir::Discard* Builder::Discard() {
    return Place(ir.instruction_arena.Create<ir::Discard>());
}

// Looks through the pointer and then the vector: a pointer to a vector of f32 gives f32. If either
// step fails, it raises an assertion and returns i32, so the caller still has a type to go on
// with.
const core::type::Type* Builder::VectorPtrElementType(const core::type::Type* type) {
    auto* vec_ptr_ty = type != nullptr ? type->As<core::type::Pointer>() : nullptr;
    if (vec_ptr_ty == nullptr) {
        KEST_ASSERT(vec_ptr_ty);
        return ir.Types().GetI32();
    }
    auto* vec_ty = vec_ptr_ty->StoreType() != nullptr
                       ? vec_ptr_ty->StoreType()->As<core::type::Vector>()
                       : nullptr;
    if (vec_ty == nullptr) {
        KEST_ASSERT(vec_ty);
        return ir.Types().GetI32();
    }
    return vec_ty->ElementType();
}

// Takes no argument and does no test itself: the condition is written out as text for the message,
// and the caller must already have found it false.
void Builder::NotOneResult() {
    ::kest::ice_detail::AssertionFailed(__FILE__, __LINE__,
                                        "KEST_ASSERT(in->HasResults() && !in->HasMultiResults())");
}

void Builder::PlaceInstruction(ir::Instruction* inst) {
    // Appending, the most common placement, takes no visit.
    if (const auto* append = std::get_if<InsertionPoints::AppendToBlock>(&insertion_point_)) {
        // With a null block the instruction exists but stays in no block, and nothing is reported.
        if (append->block != nullptr) {
            append->block->Append(inst);
        }
        return;
    }
    std::visit(
        [&](auto& point) {
            using P = std::decay_t<decltype(point)>;
            if constexpr (std::is_same_v<P, InsertionPoints::AppendToBlock>) {
                if (point.block != nullptr) {
                    point.block->Append(inst);
                }
            } else if constexpr (std::is_same_v<P, InsertionPoints::PrependToBlock>) {
                if (point.block != nullptr) {
                    // While the insertion point stays the same, prepending reverses the order:
                    // placing a and then b gives b, a.
                    point.block->Prepend(inst);
                }
            } else if constexpr (std::is_same_v<P, InsertionPoints::InsertAfter>) {
                // The anchor must already be in a block, because the new instruction joins the
                // list that the anchor is in.
                inst->InsertAfter(point.after);
            } else if constexpr (std::is_same_v<P, InsertionPoints::InsertBefore>) {
                inst->InsertBefore(point.before);
            }
        },
        insertion_point_);
}

}  // namespace kest::core::ir
