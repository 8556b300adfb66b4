// InstructionKind: the class of an IR instruction the printer prints, as a small number found
// from the instruction's class record in one look.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_PRINTER_INSTRUCTION_KIND_H_
#define SRC_KEST_LANG_SPIRV_WRITER_PRINTER_INSTRUCTION_KIND_H_

#include <cstdint>

#include "kest/lang/core/ir/instruction.h"

namespace kest::spirv::writer {

/// The instruction classes the printer prints, each a final class, and kOther for every other
/// class. The printer switches over it where it would otherwise test an instruction against each
/// class in turn.
enum class InstructionKind : uint8_t {
    kOther,
    kAccess,
    kBinary,
    kBitcast,
    kConstruct,
    kConvert,
    kCoreBuiltinCall,
    kDiscard,
    kIf,
    kLet,
    kLoad,
    kLoadVectorElement,
    kLoop,
    kSpirvBuiltinCall,
    kStore,
    kStoreVectorElement,
    kSwitch,
    kSwizzle,
    kUnary,
    kUserCall,
    kVar,
    // The terminators, which come last (see IsTerminator).
    kBreakIf,
    kContinue,
    kExitIf,
    kExitLoop,
    kExitSwitch,
    kNextIteration,
    kReturn,
    kTerminateInvocation,
    kUnreachable,
};

/// Whether `kind` is one of the terminators.
constexpr bool IsTerminator(InstructionKind kind) {
    return kind >= InstructionKind::kBreakIf;
}

/// The kind of the class whose record has the offset `record_offset` (see
/// CastableBase::ClassRecordOffset).
InstructionKind KindOfRecord(int32_t record_offset);

/// The kinds by record offset: a table with one slot per kind, searched for a multiplier when
/// it is made, so that no two kinds share a slot. There is one for the program; a printer keeps
/// a reference to it, so that a look needs no test of whether it is made yet.
class InstructionKinds {
  public:
    /// The table, made at the first call, once the class records' offsets are known.
    static const InstructionKinds& Get();

    /// KindOfRecord in one look at the table.
    InstructionKind OfRecord(int32_t record_offset) const {
        const Slot& slot =
            slots_[(static_cast<uint32_t>(record_offset) * multiplier_) >> (32 - kSlotShift)];
        // Another class's record may lead to a kind's slot; only the kind's own is in it.
        return slot.record_offset == record_offset ? slot.kind : KindOfRecord(record_offset);
    }

    /// The kind of `instruction`, which is not null.
    InstructionKind Of(const core::ir::Instruction* instruction) const {
        return OfRecord(instruction->ClassRecordOffset());
    }

    /// The number of kinds that have a slot of their own.
    size_t KindsInSlots() const;

  private:
    struct Slot {
        int32_t record_offset = 0;
        InstructionKind kind = InstructionKind::kOther;
    };
    static constexpr uint32_t kSlotShift = 7;
    static constexpr uint32_t kSlots = 1u << kSlotShift;

    InstructionKinds();

    uint32_t multiplier_ = 0;
    Slot slots_[kSlots];
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_PRINTER_INSTRUCTION_KIND_H_
