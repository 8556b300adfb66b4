// ir::Disassembler: the text form of a module, with the ranges of its blocks, instructions,
// operands and results in that text.

#ifndef SRC_KEST_LANG_CORE_IR_DISASSEMBLER_H_
#define SRC_KEST_LANG_CORE_IR_DISASSEMBLER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "kest/lang/core/ir/value.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant

namespace kest::core::type {
class Struct;
}  // namespace kest::core::type

namespace kest::core::ir {

class Block;
class ControlInstruction;
class Function;
class FunctionParam;
class If;
class Instruction;
class Loop;
class Module;
class Switch;
class Terminator;
struct IOAttributes;
struct Location;

/// Writes a module as text, once, recording where each object lies in it. Blocks, values and
/// control instructions are numbered and named at their first mention.
class Disassembler {
  public:
    explicit Disassembler(Module& mod);
    ~Disassembler();

    /// Writes the whole module and returns the text. Called once.
    std::string Disassemble();

    /// The ranges recorded for an object; an empty source when none was.
    Source InstructionSource(const Instruction* inst) const;
    Source OperandSource(const Usage& usage) const;
    Source ResultSource(const Usage& usage) const;
    Source BlockSource(const Block* block) const;

  private:
    Source::Location CurrentLocation();
    void WriteIndent();
    void NewLine();

    uint64_t BlockId(const Block* block);
    std::string ValueId(const Value* value);
    std::string ControlName(const ControlInstruction* inst);

    void EmitStructure(const core::type::Struct* str);
    void EmitFunction(Function* func);
    void EmitBlock(const Block* block, std::string_view comment = {});
    void EmitInstruction(Instruction* inst);
    void EmitValue(const Value* value);
    void EmitConstant(const core::constant::Value* value);
    void EmitTypedValue(const Value* value);
    void EmitTypedResult(Instruction* inst);
    void EmitKindName(Instruction* inst);
    void EmitOperand(Instruction* inst, uint32_t index);
    void EmitOperands(Instruction* inst, uint32_t first);
    void EmitResults(Instruction* inst);
    void EmitBinary(Instruction* inst);
    void EmitUnary(Instruction* inst);
    void EmitIf(If* inst);
    void EmitLoop(Loop* inst);
    void EmitSwitch(Switch* inst);
    void EmitTerminator(Terminator* inst);
    void EmitVarAttributes(const IOAttributes& attributes);
    void EmitLocation(const Location& location);
    void EmitParameterAttributes(const FunctionParam* param);
    void EmitReturnAttributes(const Function* func);
    void EmitNameNote(Instruction* inst);
    /// The stable number of a destroyed instruction: its place among the module's instructions
    /// in creation order, so that dumps never depend on addresses.
    uint64_t DestroyedInstructionId(const Instruction* inst);

    Module& mod_;
    StringStream out_;
    Hashmap<const Block*, uint64_t, 32> block_ids_;
    Hashmap<const Value*, std::string, 32> value_ids_;
    Hashset<std::string, 32> ids_;
    /// For each name taken more than once, the last suffix handed out: every smaller suffix is
    /// taken already, so the search for the next one starts after it.
    Hashmap<std::string, uint64_t, 8> last_suffixes_;
    uint32_t indent_ = 0;
    uint32_t current_line_ = 1;
    uint32_t line_start_ = 0;
    Hashmap<const Block*, Source, 8> block_ranges_;
    Hashmap<const Instruction*, Source, 8> instruction_ranges_;
    Hashmap<Usage, Source, 8> operand_ranges_;
    Hashmap<Usage, Source, 8> result_ranges_;
    Hashmap<const ControlInstruction*, std::string, 8> if_names_;
    Hashmap<const ControlInstruction*, std::string, 8> loop_names_;
    Hashmap<const ControlInstruction*, std::string, 8> switch_names_;
    Hashmap<const Instruction*, uint64_t, 8> creation_numbers_;
    /// The control instructions whose blocks are being written, outermost first.
    Vector<const ControlInstruction*, 8> open_controls_;
    bool creation_numbers_known_ = false;
};

/// The text of `mod`.
std::string Disassemble(Module& mod);

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_DISASSEMBLER_H_
