// InstructionKind: the kinds by class record offset, and the table that finds them in one look.

#include "kest/lang/spirv/writer/printer/instruction_kind.h"

#include <array>
#include <type_traits>
#include <utility>

#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/binary.h"
#include "kest/lang/core/ir/bitcast.h"
#include "kest/lang/core/ir/break_if.h"
#include "kest/lang/core/ir/construct.h"
#include "kest/lang/core/ir/continue.h"
#include "kest/lang/core/ir/convert.h"
#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/core/ir/discard.h"
#include "kest/lang/core/ir/exit_if.h"
#include "kest/lang/core/ir/exit_loop.h"
#include "kest/lang/core/ir/exit_switch.h"
#include "kest/lang/core/ir/if.h"
#include "kest/lang/core/ir/let.h"
#include "kest/lang/core/ir/load.h"
#include "kest/lang/core/ir/load_vector_element.h"
#include "kest/lang/core/ir/loop.h"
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
#include "kest/lang/spirv/ir/builtin_call.h"

namespace kest::spirv::writer {
namespace {

struct KindOfClass {
    int32_t record_offset;
    InstructionKind kind;
};

template <typename T>
KindOfClass Of(InstructionKind kind) {
    // An offset stands for the class alone only when no class derives from it.
    static_assert(std::is_final_v<T>, "a kind is a final class");
    return KindOfClass{detail::kRecordOffset<T>, kind};
}

/// Every kind with the offset of its class's record.
std::array<KindOfClass, 29> Kinds() {
    using K = InstructionKind;
    namespace ir = core::ir;
    return {
        Of<ir::Access>(K::kAccess),
        Of<ir::Binary>(K::kBinary),
        Of<ir::Bitcast>(K::kBitcast),
        Of<ir::Construct>(K::kConstruct),
        Of<ir::Convert>(K::kConvert),
        Of<ir::CoreBuiltinCall>(K::kCoreBuiltinCall),
        Of<ir::Discard>(K::kDiscard),
        Of<ir::If>(K::kIf),
        Of<ir::Let>(K::kLet),
        Of<ir::Load>(K::kLoad),
        Of<ir::LoadVectorElement>(K::kLoadVectorElement),
        Of<ir::Loop>(K::kLoop),
        Of<spirv::ir::BuiltinCall>(K::kSpirvBuiltinCall),
        Of<ir::Store>(K::kStore),
        Of<ir::StoreVectorElement>(K::kStoreVectorElement),
        Of<ir::Switch>(K::kSwitch),
        Of<ir::Swizzle>(K::kSwizzle),
        Of<ir::Unary>(K::kUnary),
        Of<ir::UserCall>(K::kUserCall),
        Of<ir::Var>(K::kVar),
        Of<ir::BreakIf>(K::kBreakIf),
        Of<ir::Continue>(K::kContinue),
        Of<ir::ExitIf>(K::kExitIf),
        Of<ir::ExitLoop>(K::kExitLoop),
        Of<ir::ExitSwitch>(K::kExitSwitch),
        Of<ir::NextIteration>(K::kNextIteration),
        Of<ir::Return>(K::kReturn),
        Of<ir::TerminateInvocation>(K::kTerminateInvocation),
        Of<ir::Unreachable>(K::kUnreachable),
    };
}

}  // namespace

InstructionKind KindOfRecord(int32_t record_offset) {
    // A class out of the records' reach has no offset of its own, and is no kind.
    if (record_offset == detail::kNoRecordOffset) {
        return InstructionKind::kOther;
    }
    for (const KindOfClass& of : Kinds()) {
        if (of.record_offset == record_offset) {
            return of.kind;
        }
    }
    return InstructionKind::kOther;
}

const InstructionKinds& InstructionKinds::Get() {
    static const InstructionKinds kinds;
    return kinds;
}

InstructionKinds::InstructionKinds() {
    const auto kinds = Kinds();
    auto slot_of = [&](int32_t offset, uint32_t multiplier) {
        return (static_cast<uint32_t>(offset) * multiplier) >> (32 - kSlotShift);
    };
    // Odd multipliers from a fixed sequence, until one gives every kind a slot of its own; a
    // table of four times as many slots as kinds has one within a few dozen tries. Should none
    // be found, the kinds that share a slot are left to KindOfRecord.
    uint32_t multiplier = 0x9e3779b9u;
    for (int tries = 0; tries < 100000;
         tries++, multiplier = multiplier * 747796405u + 2891336453u) {
        multiplier |= 1u;
        bool taken[kSlots] = {};
        bool distinct = true;
        for (const KindOfClass& of : kinds) {
            bool& slot = taken[slot_of(of.record_offset, multiplier)];
            distinct = distinct && !slot;
            slot = true;
        }
        if (distinct) {
            break;
        }
    }
    multiplier_ = multiplier;
    for (const KindOfClass& of : kinds) {
        Slot& slot = slots_[slot_of(of.record_offset, multiplier)];
        if (slot.record_offset == detail::kNoRecordOffset &&
            of.record_offset != detail::kNoRecordOffset) {
            slot = Slot{of.record_offset, of.kind};
        }
    }
}

size_t InstructionKinds::KindsInSlots() const {
    size_t count = 0;
    for (const Slot& slot : slots_) {
        count += slot.kind != InstructionKind::kOther;
    }
    return count;
}

}  // namespace kest::spirv::writer
