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
    // The terminators.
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

/// The kind of the class whose record has the offset `record_offset` (see
/// CastableBase::ClassRecordOffset).
InstructionKind KindOfRecord(int32_t record_offset);

namespace instruction_kind_detail {

/// The kinds by record offset: a table with one slot per kind, of a size and a multiplier that
/// the table searches for when it is made, so that no two kinds share a slot.
struct KindTable {
    struct Slot {
        int32_t record_offset;
        InstructionKind kind;
    };
    static constexpr uint32_t kSlotShift = 7;
    static constexpr uint32_t kSlots = 1u << kSlotShift;

    /// The table, made at the first call, once the class records' offsets are known.
    static const KindTable& Get();

    uint32_t multiplier = 0;
    Slot slots[kSlots] = {};
};

}  // namespace instruction_kind_detail

/// KindOfRecord in one look at the table of kinds. Inline: the printer asks it of every
/// instruction.
inline InstructionKind KindOfOffset(int32_t record_offset) {
    using instruction_kind_detail::KindTable;
    const KindTable& table = KindTable::Get();
    const uint32_t index =
        (static_cast<uint32_t>(record_offset) * table.multiplier) >> (32 - KindTable::kSlotShift);
    const KindTable::Slot& slot = table.slots[index];
    // Another class's record may lead to a kind's slot; only the kind's own is in it.
    return slot.record_offset == record_offset ? slot.kind : KindOfRecord(record_offset);
}

/// The kind of `instruction`, which is not null.
inline InstructionKind KindOf(const core::ir::Instruction* instruction) {
    return KindOfOffset(instruction->ClassRecordOffset());
}

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_PRINTER_INSTRUCTION_KIND_H_
