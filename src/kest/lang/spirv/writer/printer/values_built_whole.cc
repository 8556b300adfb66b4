// ValuesBuiltWhole: the notes of each instruction, the module-order walk, and the budgets' refusal.

#include "kest/lang/spirv/writer/printer/values_built_whole.h"

#include <algorithm>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/constant.h"
#include "kest/lang/core/ir/control_instruction.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/instruction_result.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/store.h"
#include "kest/lang/core/ir/var.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/struct.h"

namespace kest::spirv::writer {
namespace {

// Vectors and matrices don't count: only arrays and structures are tracked, as constants,
// zero-filled variables or stored values. The type must not be null.
bool IsComposite(const core::type::Type* type) {
    return type->IsAnyOf<core::type::Array, core::type::Struct>();
}

}  // namespace

// Sorts the module's array and structure constants once, by whether they hold zero parts and
// whether they hold copied parts, so that noting a use is a lookup. The key is the IR constant,
// which is what operands point to. Constants added to the module after this are not known here.
ValuesBuiltWhole::ValuesBuiltWhole(const core::ir::Module& module, const InstructionKinds& kinds)
    : module_(module), kinds_(kinds) {
    core::ZeroValueElements holds(core::kMaxZeroValueElements);
    for (const auto& entry : module.constant_cache) {
        if (IsComposite(entry.key->Type())) {
            constants_.Add(entry.value, Constant{entry.key, holds.Within(entry.key) != 0,
                                                 holds.Copied(entry.key) != 0});
        }
    }
}

ValuesBuiltWhole::~ValuesBuiltWhole() = default;

// A function or private variable without an initializer counts as one zero value of its whole
// store type. Variables in other address spaces add nothing here, and a missing initializer is
// passed on below, where null is ignored.
void ValuesBuiltWhole::NoteVar(const core::ir::Var* var) {
    auto* pointer = var->Result()->Type()->As<core::type::Pointer>();
    if (var->Initializer() == nullptr && pointer != nullptr &&
        (pointer->AddressSpace() == core::AddressSpace::kFunction ||
         pointer->AddressSpace() == core::AddressSpace::kPrivate) &&
        IsComposite(pointer->StoreType())) {
        // The null value marks a use that has no constant behind it, so its elements are later
        // counted from the type.
        uses_.Push(Use{pointer->StoreType(), nullptr});
        zero_parts_.Add(pointer->StoreType());
    }
    // Its initializer is a use as any operand, and a store.
    NoteStoredValue(var->Initializer());
}

void ValuesBuiltWhole::NoteStore(const core::ir::Store* store) {
    NoteStoredValue(store->From());
}

// Follows a constant through instructions that merely name it. For `let a = C; store a`, visiting
// the let finds C, queues a and notes the store as a use. When the store itself is visited, its
// operand a is not in constants_, so the use isn't counted twice.
void ValuesBuiltWhole::NoteOperands(const core::ir::Instruction* instruction) {
    for (const core::ir::Value* operand : instruction->Operands()) {
        auto found = constants_.Get(operand);
        if (!found) {
            continue;
        }
        const Constant constant = *found;
        NoteUse(instruction, constant);
        // The queue must be empty before the next operand, as its names stand for this constant
        // alone. A user that is again just a name adds its own result, so chains are followed to
        // the end.
        while (!naming_.IsEmpty()) {
            const core::ir::Value* name = naming_.Pop();
            for (const core::ir::Usage& usage : name->Usages()) {
                NoteUse(usage.instruction, constant);
            }
        }
    }
}

// The casts rely on the kind that kinds_ gives. A stored value may be noted twice on purpose, once
// as a store and once as an operand, because the two count against different budgets.
void ValuesBuiltWhole::Note(const core::ir::Instruction* instruction) {
    switch (kinds_.Of(instruction)) {
        case InstructionKind::kVar:
            NoteVar(static_cast<const core::ir::Var*>(instruction));
            break;
        case InstructionKind::kStore:
            NoteStore(static_cast<const core::ir::Store*>(instruction));
            break;
        default:
            break;
    }
    if (WatchesOperands()) {
        NoteOperands(instruction);
    }
}

void ValuesBuiltWhole::NoteBlocks(core::ir::Block* block) {
    if (block == nullptr) {
        return;
    }
    // Taken from the back: each block's own instructions, then the blocks of its control
    // instructions, in order.
    Vector<core::ir::Block*, 16> blocks;
    blocks.Push(block);
    while (!blocks.IsEmpty()) {
        core::ir::Block* next = blocks.Pop();
        // Marks where this block's nested blocks begin. If it holds A and then B, they are pushed
        // as A, B and reversed to B, A, so A is popped next and its own nested blocks are finished
        // before B.
        const size_t nested = blocks.Length();
        for (core::ir::Instruction* instruction : *next) {
            Note(instruction);
            switch (kinds_.Of(instruction)) {
                case InstructionKind::kIf:
                case InstructionKind::kLoop:
                case InstructionKind::kSwitch:
                    static_cast<core::ir::ControlInstruction*>(instruction)
                        ->ForeachBlock([&](core::ir::Block* inner) { blocks.Push(inner); });
                    break;
                default:
                    break;
            }
        }
        std::reverse(blocks.begin() + nested, blocks.end());
    }
}

// The cheap check runs on the notes as they were taken. Only when it refuses is the module walked
// again, so that the value named doesn't depend on the order of noting. The walk reads the IR
// anew, so the module must still be as it was when noted.
std::optional<std::string> ValuesBuiltWhole::Refusal() const {
    if (!RefusalInNoteOrder()) {
        return std::nullopt;
    }
    // Past a budget in one order, past it in any: the module's order names the value.
    ValuesBuiltWhole ordered(module_, kinds_);
    ordered.NoteBlocks(module_.root_block);
    for (core::ir::Function* function : module_.functions) {
        ordered.NoteBlocks(function->Block());
    }
    return ordered.RefusalInNoteOrder();
}

// Spends the notes against the budgets for zeros and copies together, then against the one for
// stores, and stops at the first that runs out. The allowances are worked out from the size of the
// module, so a larger program may build more.
std::optional<std::string> ValuesBuiltWhole::RefusalInNoteOrder() const {
    if (uses_.IsEmpty() && stored_.IsEmpty()) {
        return std::nullopt;
    }
    const uint64_t instructions = module_.instruction_arena.Count();
    core::UnfoldingBudget zeros(
        core::kMaxZeroValueElements, core::kZeroValueElementsPerInstructionOrTypePart,
        instructions + zero_parts_.Count(), core::kInstructionsAndTypeParts);
    core::UnfoldingBudget copies(core::kMaxConstantCopyElements,
                                 core::kConstantCopyElementsPerModulePart,
                                 instructions + copy_parts_.Count() + constant_parts_.Count(),
                                 core::kInstructionsTypePartsAndConstantElements);
    core::ZeroValueElements zeros_of(zeros.Limit());
    core::ZeroValueElements copies_of(copies.Limit());
    for (const Use& use : uses_) {
        // A constant counts the zeros inside it, and a variable without an initializer the
        // elements of its whole type.
        const uint64_t elements =
            use.value != nullptr ? zeros_of.Within(use.value) : zeros_of.Of(use.type);
        if (elements != 0 && !zeros.Spend(elements)) {
            // The last argument is true for a constant that is not all zero, where the zeros are
            // only a part of the value.
            return core::ZeroValueRefusal(
                use.type->FriendlyName(), zeros, elements,
                /* within */ use.value != nullptr && !use.value->AllZero());
        }
        const uint64_t copied = use.value != nullptr ? copies_of.Copied(use.value) : 0;
        if (copied != 0 && !copies.Spend(copied)) {
            return core::ConstantCopyRefusal(use.type->FriendlyName(), copies, copied);
        }
    }
    if (stored_.IsEmpty()) {
        return std::nullopt;
    }
    core::UnfoldingBudget stores(
        core::kMaxStoredValueElements, core::kStoredValueElementsPerInstructionOrTypePart,
        instructions + stored_parts_.Count(), core::kInstructionsAndTypeParts);
    core::ZeroValueElements stored_of(stores.Limit());
    for (const core::type::Type* type : stored_) {
        const uint64_t elements = stored_of.Of(type);
        if (!stores.Spend(elements)) {
            return core::StoredValueRefusal(type->FriendlyName(), stores, elements);
        }
    }
    return std::nullopt;
}

// True for an instruction that passes its operand on unchanged. The types must match, since a
// structure built from its one member also has a single operand but is a new value. The kind is
// tested first, so results and operands are read for lets and constructs alone.
bool ValuesBuiltWhole::OnlyNames(const core::ir::Instruction* instruction) const {
    const InstructionKind kind = kinds_.Of(instruction);
    const auto operands = instruction->Operands();
    return (kind == InstructionKind::kLet ||
            (kind == InstructionKind::kConstruct && operands.Length() == 1)) &&
           instruction->Result()->Type() == operands[0]->Type();
}

// A mere name builds nothing, so it is queued for NoteOperands instead of being counted. For a
// real use, the type and constant parts are added only to the tallies whose budget this constant
// can draw on.
void ValuesBuiltWhole::NoteUse(const core::ir::Instruction* user, const Constant& constant) {
    const core::type::Type* type = constant.value->Type();
    if (OnlyNames(user)) {
        naming_.Push(user->Result());
        return;
    }
    uses_.Push(Use{type, constant.value});
    if (constant.zeros) {
        zero_parts_.Add(type);
    }
    if (constant.copies) {
        copy_parts_.Add(type);
        constant_parts_.Add(constant.value);
    }
}

// Walks back through names to what the value really is. Constants are left out of the stored
// budget, and their uses are noted as operands. A null value, or one that is not an array or
// structure, is ignored.
void ValuesBuiltWhole::NoteStoredValue(const core::ir::Value* value) {
    if (value == nullptr || !IsComposite(value->Type())) {
        return;
    }
    bool constant = false;
    chain_.Clear();
    for (const core::ir::Value* link = value;;) {
        // An earlier walk has already settled this link. After `let a = C; let b = a; store b`,
        // the values b, a and C are all known to be constant, so a later store of a stops at once.
        if (auto known = names_constant_.Get(link)) {
            constant = *known;
            break;
        }
        chain_.Push(link);
        if (link->Is<core::ir::Constant>()) {
            constant = true;
            break;
        }
        auto* result = link->As<core::ir::InstructionResult>();
        // Function parameters and results that are newly computed end the walk here, with the
        // value not constant.
        if (result == nullptr || !OnlyNames(result->Source())) {
            break;
        }
        link = result->Source()->Operands()[0];
    }
    // Giving the answer to the whole chain keeps many stores through one long chain of lets from
    // walking it again each time.
    for (const core::ir::Value* link : chain_) {
        names_constant_.Add(link, constant);
    }
    if (!constant) {
        stored_.Push(value->Type());
        stored_parts_.Add(value->Type());
    }
}

}  // namespace kest::spirv::writer
