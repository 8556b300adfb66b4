// ir::transform::PreservePadding: stores of padded values into storage memory leave the padding
// bytes untouched.

#include "kest/lang/core/ir/transform/preserve_padding.h"

#include <string>
#include <utility>

#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/unique_vector.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::core::ir::transform {
namespace {

/// One run of the transform.
struct State {
    Module& ir;
    InstructionCensus& census;
    Builder b{ir};
    core::type::Manager& ty{ir.Types()};
    Hashmap<const core::type::Type*, Function*, 4> helpers{};
    /// HasPadding of the types met so far: the stores of a module store a few types, each at
    /// many places, and structures that share member types would otherwise be walked once per
    /// path to each member.
    Hashmap<const core::type::Type*, bool, 8> padded{};
    Hashmap<const core::type::Struct*, uint64_t, 8> helper_counts{};

    /// GetOrCreate stores the answer anew when the walk below has added others to the table.
    bool Padded(const core::type::Type* type) {
        return padded.GetOrCreate(type, [&] { return HasPadding(type); });
    }

    /// Whether storing a whole value of `type` would cover bytes that none of its parts occupies.
    bool HasPadding(const core::type::Type* type) {
        if (IsExactly<core::type::Array>(type)) {
            auto* arr = static_cast<const core::type::Array*>(type);
            return arr->Stride() > arr->ElementType()->Size() || Padded(arr->ElementType());
        }
        if (IsExactly<core::type::Matrix>(type)) {
            auto* mat = static_cast<const core::type::Matrix*>(type);
            const core::type::Type* column = mat->Elements().type;
            return column->Align() > column->Size();
        }
        if (auto* str = type->As<core::type::Struct>()) {
            uint32_t total = 0;
            for (const core::type::StructMember* member : str->Members()) {
                if (member->Offset() > total || Padded(member->Type())) {
                    return true;
                }
                total += member->Type()->Size();
            }
            return total < str->Size();
        }
        return false;
    }

    /// The helpers that storing a value of `type` calls, directly or through the helpers it
    /// calls, each call counted (DirectVariableAccess makes a function of each): none for a type
    /// without padding. Held at one more than `limit`, the same at every call.
    uint64_t PaddingHelpers(const core::type::Type* type, uint64_t limit) {
        if (!Padded(type)) {
            return 0;
        }
        if (auto* arr = type->As<core::type::Array>()) {
            return core::AddParts(1, PaddingHelpers(arr->ElementType(), limit), limit);
        }
        auto* str = type->As<core::type::Struct>();
        if (str == nullptr) {
            return 1;
        }
        if (auto known = helper_counts.Get(str)) {
            return *known;
        }
        uint64_t count = 1;
        for (const core::type::StructMember* member : str->Members()) {
            count = core::AddParts(count, PaddingHelpers(member->Type(), limit), limit);
        }
        helper_counts.Add(str, count);
        return count;
    }

    /// Rewrites the stores; false, with nothing rewritten and the errors in `diagnostics`, when
    /// some store would need too many helpers.
    bool Process(diag::List& diagnostics) {
        auto stores = GatherInstructions<Store>(census, [&](Store* store) {
            Value* to = store->To();
            auto* ptr = to != nullptr ? to->Type()->As<core::type::Pointer>() : nullptr;
            return ptr != nullptr && ptr->AddressSpace() == core::AddressSpace::kStorage &&
                   Padded(ptr->StoreType());
        });
        // The helpers of each type stored, counted once: its stores share them.
        UniqueVector<const core::type::Type*, 4> stored_types;
        core::TypeParts parts;
        for (Store* store : stores) {
            const core::type::Type* type = store->To()->Type()->UnwrapPtr();
            if (stored_types.Add(type)) {
                parts.Add(type);
            }
        }
        core::UnfoldingBudget budget(
            core::kMaxPaddingHelpers, core::kPaddingHelpersPerInstructionOrTypePart,
            ir.instruction_arena.Count() + parts.Count(), core::kInstructionsAndTypeParts);
        for (const core::type::Type* type : stored_types) {
            const uint64_t made = PaddingHelpers(type, budget.Limit());
            if (!budget.Spend(made)) {
                diagnostics.AddError(diag::System::Transform,
                                     core::PaddingRefusal(type->FriendlyName(), budget, made));
                return false;
            }
        }
        for (Store* store : stores) {
            Instruction* replacement = MakeStore(store->To(), store->Operands()[1]);
            store->ReplaceWith(replacement);
            store->Destroy();
        }
        return true;
    }

    /// The store of `value` through `target` that leaves padding alone, at the insertion point.
    Instruction* MakeStore(Value* target, Value* value) {
        const core::type::Type* type = value->Type();
        if (!Padded(type)) {
            return b.Store(target, value);
        }
        Function* helper = nullptr;
        if (auto found = helpers.Get(type)) {
            helper = *found;
        } else {
            helper = MakeHelper(type);
            helpers.Add(type, helper);
        }
        return b.Call(ty.GetVoid(), helper, target, value);
    }

    const core::type::Pointer* StoragePtr(const core::type::Type* type) {
        return ty.GetPtr(core::AddressSpace::kStorage, type, core::Access::kReadWrite);
    }

    Function* MakeHelper(const core::type::Type* type) {
        Function* func = b.Function("kest_store_and_preserve_padding", ty.GetVoid());
        FunctionParam* target = b.FunctionParam("target", StoragePtr(type));
        FunctionParam* value = b.FunctionParam("value_param", type);
        func->SetParams({target, value});
        const auto saved = b.GetInsertionPoint();
        b.SetInsertionPoint(Builder::InsertionPoints::AppendToBlock{func->Block()});
        const auto store_part = [&](const core::type::Type* part_type, Value* index) {
            Access* to = b.Access(StoragePtr(part_type), target, index);
            Access* part = b.Access(part_type, value, index);
            MakeStore(to->Result(), part->Result());
        };
        if (auto* arr = type->As<core::type::Array>()) {
            const uint32_t count = arr->ConstantCount().value_or(0);
            Loop* loop = b.Loop();
            BlockParam* idx = b.BlockParam("idx", ty.GetU32());
            loop->Body()->SetParams({idx});
            b.Append(loop->Initializer(), [&] { b.NextIteration(loop, core::u32(0)); });
            b.Append(loop->Body(), [&] {
                Binary* done = b.GreaterThanEqual(ty.GetBool(), idx, core::u32(count));
                If* if_ = b.If(done);
                b.Append(if_->True(), [&] { b.ExitLoop(loop); });
                store_part(arr->ElementType(), idx);
                b.Continue(loop);
            });
            b.Append(loop->Continuing(),
                     [&] { b.NextIteration(loop, b.Add(ty.GetU32(), idx, core::u32(1))); });
        } else if (auto* mat = type->As<core::type::Matrix>()) {
            for (uint32_t i = 0; i < mat->Columns(); i++) {
                store_part(mat->Elements().type, b.Constant(core::u32(i)));
            }
        } else if (auto* str = type->As<core::type::Struct>()) {
            for (const core::type::StructMember* member : str->Members()) {
                store_part(member->Type(), b.Constant(core::u32(member->Index())));
            }
        }
        b.Return(func);
        b.SetInsertionPoint(saved);
        return func;
    }
};

}  // namespace

Result<SuccessType> PreservePadding(Module& mod, InstructionCensus* census) {
    diag::List diagnostics;
    auto result = RunCensusTransform(mod, "PreservePadding transform", census,
                                     [&](InstructionCensus& instructions) {
                                         State{mod, instructions}.Process(diagnostics);
                                     });
    if (result == Success && diagnostics.ContainsErrors()) {
        return Failure{std::move(diagnostics)};
    }
    return result;
}

}  // namespace kest::core::ir::transform
