// Printer: writes one raised IR module as a SPIR-V module, in one forward walk.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_PRINTER_PRINTER_H_
#define SRC_KEST_LANG_SPIRV_WRITER_PRINTER_PRINTER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/var.h"
#include "kest/lang/spirv/writer/module.h"
#include "kest/lang/spirv/writer/printer/function_words.h"
#include "kest/lang/spirv/writer/printer/id_table.h"
#include "kest/lang/spirv/writer/printer/instruction_kind.h"
#include "kest/lang/spirv/writer/printer/operand_words.h"
#include "kest/lang/spirv/writer/printer/values_built_whole.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/result/result.h"

namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant

namespace kest::core::ir {
class Access;
class Binary;
class Bitcast;
class Block;
class Construct;
class Constant;
class ControlInstruction;
class Convert;
class CoreBuiltinCall;
class Discard;
class Function;
class If;
class Let;
class Load;
class LoadVectorElement;
class Loop;
class Module;
class MultiInBlock;
class Store;
class StoreVectorElement;
class Switch;
class Swizzle;
class Terminator;
class Unary;
class UserCall;
class Value;
}  // namespace kest::core::ir

namespace kest::core::type {
class Pointer;
class Struct;
class Texture;
class Type;
}  // namespace kest::core::type

namespace kest::spirv::ir {
class BuiltinCall;
}  // namespace kest::spirv::ir

namespace kest::spirv::writer {

/// Whether the class of `object`, which is not null, is T itself, not a class derived from it:
/// one comparison of record offsets, as a test for a final class takes. False as well for a T
/// whose record has no offset, which the caller then tells apart by other means.
template <typename T, typename U>
[[gnu::always_inline]] inline bool IsOfClass(const U* object) {
    return object->ClassRecordOffset() == detail::kRecordOffset<T>;
}

/// The key of the function type cache: the ids of a function's return type and parameter types.
struct FunctionTypeKey {
    uint32_t return_type_id = 0;
    Vector<uint32_t, 4> param_type_ids;

    bool operator==(const FunctionTypeKey& other) const;
    uint64_t HashCode() const;
};

/// Prints a core IR module that the raise passes have prepared (core IR plus the SPIR-V dialect)
/// as SPIR-V. Nothing is numbered in advance: each type, constant, value, block and merge point
/// takes its id from the module's counter when something first refers to it, and keeps it.
/// Internal compiler errors are reported and printing goes on. Made for one Generate call.
class Printer {
  public:
    /// `zero_init_workgroup_memory`: workgroup variables get a null initializer.
    Printer(core::ir::Module& module, bool zero_init_workgroup_memory);
    ~Printer();

    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    /// The words of the module, header included (writer version 1), or the failure of the
    /// module's validation.
    Result<std::vector<uint32_t>> Generate();

    /// The SPIR-V module as filled so far: every section but the functions, which the printer
    /// writes as words as it prints them (see FunctionWords).
    const writer::Module& Module() const { return module_; }

    // Ids. Each allocates on first request and returns the same id afterwards.
    // The lookups of ids seen before are inline: the printer makes one at almost every word.
    uint32_t TypeId(const core::type::Type* type) {
        // A module has few types, asked for at almost every instruction: most are found in a
        // small direct-mapped memo, before the table.
        const uintptr_t key = reinterpret_cast<uintptr_t>(type);
        TypeMemo& memo = type_memo_[(key >> 4) % kTypeMemoSize];
        if (memo.key == key) {
            return memo.id;
        }
        uint32_t id = type_ids_.Get(type);
        if (id == 0) {
            id = NewTypeId(type);
        }
        if (id != 0) {
            memo = TypeMemo{key, id};
        }
        return id;
    }
    uint32_t ConstantId(core::ir::Constant* constant);
    uint32_t ConstantId(const core::constant::Value* constant);
    uint32_t ValueId(core::ir::Value* value) {
        // Every value the current function has referred to before, its own or the module's, is
        // found with one lookup. So is every constant and module value any function used, but
        // for the named constants, which are named at each use, and the literal operands, which
        // have no id.
        IdTable::Miss miss;
        if (const uint32_t id = function_ids_.Find(value, miss)) {
            return id;
        }
        return NewValueId(value, miss);
    }
    /// The id of the single result of `instruction`, an instruction of a function body whose
    /// class the caller knows, so that the result is found without a call through the class
    /// record. Such a result is the function's own.
    template <typename INSTRUCTION>
    uint32_t ResultId(INSTRUCTION* instruction) {
        return ResultId(instruction->Result());
    }
    /// The id of `result`, the result of an instruction of a function body.
    uint32_t ResultId(core::ir::InstructionResult* result) {
        return function_ids_.GetOrCreate(result, [&] { return module_.NextId(); });
    }
    uint32_t LabelId(core::ir::Block* block) {
        return function_ids_.GetOrCreate(block, [&] { return module_.NextId(); });
    }
    uint32_t MergeLabelId(core::ir::ControlInstruction* instruction) {
        return function_ids_.GetOrCreate(instruction, [&] { return module_.NextId(); });
    }
    /// The label of the block that goes on after `discard` (see PrintDiscard).
    uint32_t DiscardMergeLabelId(core::ir::Discard* discard) {
        return function_ids_.GetOrCreate(discard, [&] { return module_.NextId(); });
    }
    uint32_t BranchSourceLabel(core::ir::Terminator* terminator);
    uint32_t ConstantNullId(const core::type::Type* type);
    uint32_t UndefId(const core::type::Type* type);

    /// The type whose declaration stands for `type`.
    static const core::type::Type* CanonicalType(const core::type::Type* type,
                                                 core::type::Manager& types);

    // Module structure.
    void PrintRootBlock(core::ir::Block* block);
    void PrintFunction(core::ir::Function* function);
    void DeclareEntryPoint(core::ir::Function* function, uint32_t id);
    /// The input and output variables of the root block that the blocks of each function use, in
    /// the order of the root block, by the function's outermost block: an entry point's
    /// interface. Made when the first entry point is declared, for all of them at once.
    const Hashmap<core::ir::Block*, Vector<core::ir::Var*, 4>, 8>& InterfaceVars();

    // Blocks and control flow.
    void PrintBlock(core::ir::Block* block);
    void PrintBlockInstructions(core::ir::Block* block);
    void PrintIncomingPhis(core::ir::MultiInBlock* block);
    void PrintExitPhis(core::ir::ControlInstruction* instruction);
    void PrintDiscard(core::ir::Discard* discard);
    void PrintTerminator(core::ir::Terminator* terminator);
    void PrintIf(core::ir::If* instruction);
    void PrintLoop(core::ir::Loop* loop);
    void PrintSwitch(core::ir::Switch* instruction);
    void ClearCurrentFunction();

    // Instructions. Those of one result are given it, `result`, which is never null.
    void PrintAccess(core::ir::Access* access, core::ir::InstructionResult* result);
    void PrintBinary(core::ir::Binary* binary, core::ir::InstructionResult* result);
    void PrintBitcast(core::ir::Bitcast* bitcast, core::ir::InstructionResult* result);
    void PrintSpirvBuiltinCall(spirv::ir::BuiltinCall* call, core::ir::InstructionResult* result);
    void PrintCoreBuiltinCall(core::ir::CoreBuiltinCall* call, core::ir::InstructionResult* result);
    void PrintConstruct(core::ir::Construct* construct, core::ir::InstructionResult* result);
    void PrintConvert(core::ir::Convert* convert, core::ir::InstructionResult* result);
    void PrintUnary(core::ir::Unary* unary, core::ir::InstructionResult* result);
    void PrintLoad(core::ir::Load* load, core::ir::InstructionResult* result);
    void PrintStore(core::ir::Store* store);
    void PrintLoadVectorElement(core::ir::LoadVectorElement* load,
                                core::ir::InstructionResult* result);
    void PrintStoreVectorElement(core::ir::StoreVectorElement* store);
    void PrintSwizzle(core::ir::Swizzle* swizzle, core::ir::InstructionResult* result);
    void PrintUserCall(core::ir::UserCall* call, core::ir::InstructionResult* result);
    void PrintLet(core::ir::Let* let, core::ir::InstructionResult* result);
    void PrintVar(core::ir::Var* var);
    void PrintIOAttributes(uint32_t id,
                           const core::ir::IOAttributes& attributes,
                           core::AddressSpace address_space);

  private:
    /// PrintTerminator for a terminator of `kind`, kOther for one of no kind the printer knows.
    void PrintTerminator(InstructionKind kind, core::ir::Terminator* terminator);
    void DeclareStructType(uint32_t id, const core::type::Struct* str);
    void DeclareImageType(uint32_t id, const core::type::Texture* texture);
    uint32_t DeclareConstant(const core::constant::Value* constant);
    uint32_t DeclareType(uint32_t id, const core::type::Type* type);
    uint32_t GlslStd450Import();
    /// The id of the type of a pointer to one `element` of the vector `pointer` points to.
    uint32_t ElementPointerId(const core::type::Pointer* pointer, const core::type::Type* element);
    /// Prints `instruction` with PRINT, then names its result, if it has one and a name. A
    /// PRINT that takes the result as well is for an instruction that always has its one result:
    /// the result is looked up once, and given to it.
    template <auto PRINT, typename INSTRUCTION>
    void PrintNamed(INSTRUCTION* instruction) {
        if constexpr (std::is_invocable_v<decltype(PRINT), Printer*, INSTRUCTION*>) {
            (this->*PRINT)(instruction);
            NameResult(instruction->Result());
        } else {
            core::ir::InstructionResult* result = instruction->Result();
            if (result == nullptr) {
                KEST_ICE << "instruction without its result";
                return;
            }
            (this->*PRINT)(instruction, result);
            NameResult(result);
        }
    }
    /// Pushes the OpName of `result`, when it is an instruction result with a name. Inline, as
    /// few results have one.
    [[gnu::always_inline]] void NameResult(core::ir::InstructionResult* result) {
        if (result != nullptr) {
            if (Symbol name = ir_.NameOf(result); name.IsValid()) [[unlikely]] {
                PushName(ResultId(result), name.NameView());
            }
        }
    }
    /// Pushes the OpName of `constant`, whose id is `id`, when it has a name, and tells whether
    /// it had. Inline, as few constants have one.
    [[gnu::always_inline]] bool NameConstant(core::ir::Constant* constant, uint32_t id) {
        if (Symbol name = ir_.NameOf(constant); name.IsValid()) [[unlikely]] {
            PushName(id, name.NameView());
            return true;
        }
        return false;
    }
    /// Pushes OpName (`id`, `name`).
    void PushName(uint32_t id, std::string_view name);
    /// Pushes OpMemberName (`id`, `index`, `name`).
    void PushMemberName(uint32_t id, uint32_t index, std::string_view name);
    /// Pushes the name instruction `opcode` of `ids` and a name of kLongName characters or more.
    void PushLongName(uint32_t opcode, std::initializer_list<uint32_t> ids, std::string_view name);
    /// The length from which a name is given to the module as a string, which a message about
    /// an instruction too large to encode can quote: no shorter name makes one.
    static constexpr size_t kLongName = 65536;
    /// TypeId for a type without an id yet.
    uint32_t NewTypeId(const core::type::Type* type);
    /// ValueId for a value the current function has not recorded.
    uint32_t NewValueId(core::ir::Value* value, const IdTable::Miss& miss);
    /// Records `id` for `result` unless it has an id already.
    void AliasResult(core::ir::InstructionResult* result, uint32_t id);
    /// The id table that holds `value`: the module's for functions and the results of the root
    /// block, the current function's for everything else.
    IdTable& ValueIdsOf(const core::ir::Value* value);

    core::ir::Module& ir_;
    core::ir::Builder ir_builder_;
    /// The kinds of the instruction classes, by which the printer dispatches.
    const InstructionKinds& kinds_ = InstructionKinds::Get();
    /// The elements of the zero values and of the copies of other constant arrays and structures
    /// that the module hands a downstream compiler, which builds each element by element
    /// wherever it is used, and of the other arrays and structures it stores whole, which the
    /// compiler stores element by element, noted as each instruction is printed, and counted
    /// against the module's budgets once all are: past any, the words are not handed out.
    ValuesBuiltWhole values_built_whole_;
    writer::Module module_;
    /// The ids of types, and of the types another declaration stands for.
    IdTable type_ids_;
    /// Types and their ids, each in the entry its address picks: a memo in front of type_ids_.
    struct TypeMemo {
        /// The type's address; kNoType in an entry that holds none, so that a null type, which is
        /// reported at every ask, is never found.
        uintptr_t key = kNoType;
        uint32_t id = 0;
    };
    /// No type's address: types are aligned.
    static constexpr uintptr_t kNoType = 1;
    static constexpr size_t kTypeMemoSize = 64;
    TypeMemo type_memo_[kTypeMemoSize];
    Hashmap<FunctionTypeKey, uint32_t, 12> function_type_ids_;
    /// The ids of constant values.
    IdTable constant_ids_;
    /// The ids of the element pointer types of vector pointer types, by the vector pointer type.
    IdTable element_pointer_ids_;
    Hashmap<const core::type::Type*, uint32_t, 6> null_constant_ids_;
    Hashmap<const core::type::Type*, uint32_t, 6> undef_ids_;
    /// Made by InterfaceVars().
    Hashmap<core::ir::Block*, Vector<core::ir::Var*, 4>, 8> interface_vars_;
    bool interface_vars_made_ = false;
    /// The ids of functions and of the results of the root block.
    IdTable module_ids_;
    /// The ids of the current function's values, of its blocks' labels and of its constructs'
    /// merge labels, each found by the address of its own object (a value, a block, a control
    /// instruction), and of the module's values and constants used by it and the functions
    /// before. None of its own is referred to from outside the function: the table is emptied
    /// after each one but for the module's values and constants, which every function may ask
    /// for, and stays as small as one function and those need.
    IdTable function_ids_;
    /// The id of the GLSL.std.450 instruction set, 0 until something needs it.
    uint32_t glsl_std450_id_ = 0;
    /// The functions printed, and the one being printed.
    FunctionWords current_function_;
    size_t last_body_size_ = 0;
    size_t last_variable_count_ = 0;
    uint32_t current_if_merge_label_ = 0;
    uint32_t current_loop_header_label_ = 0;
    /// How many loops' continuing blocks the block being printed lies in.
    uint32_t continuing_depth_ = 0;
    uint32_t current_loop_merge_label_ = 0;
    uint32_t current_switch_merge_label_ = 0;
    bool zero_init_workgroup_memory_ = false;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_PRINTER_PRINTER_H_
