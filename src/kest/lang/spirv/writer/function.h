// Function: the instruction records of one SPIR-V function under construction.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_FUNCTION_H_
#define SRC_KEST_LANG_SPIRV_WRITER_FUNCTION_H_

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "kest/lang/spirv/writer/instruction.h"
#include "kest/lang/spirv/writer/operand.h"
#include "kest/lang/spirv/writer/spirv_enums.h"

namespace kest::spirv::writer {

/// A function: its OpFunction declaration, the id of its first block, its parameters, its
/// function-scope variables and its body. The first block's OpLabel and the closing
/// OpFunctionEnd are not stored; Iterate makes them, and puts the variables right after that
/// label, at the start of the first block, whatever order the body was pushed in.
class Function {
  public:
    /// An empty function: a declaration with opcode 0, label 0, no instructions.
    Function();
    /// A function of `declaration`, whose first block is `label`, with a copy of `params`.
    Function(Instruction declaration, uint32_t label, std::vector<Instruction> params);

    const Instruction& Declaration() const { return declaration_; }
    /// Whether the function is declared: its declaration is an OpFunction, as it is not in an
    /// empty function.
    explicit operator bool() const { return declaration_.Opcode() == OpFunction; }
    uint32_t Label() const { return label_; }
    const std::vector<Instruction>& Params() const { return params_; }
    const std::vector<Instruction>& Variables() const { return variables_; }
    const std::vector<Instruction>& Instructions() const { return instructions_; }

    /// Appends an OpVariable with `operands`, given as Instruction takes them, to the variables.
    void PushVariable(std::initializer_list<uint32_t> words) {
        word_count_ += variables_.emplace_back(OpVariable, words).WordCount();
    }
    template <typename OPERANDS = std::initializer_list<Operand>>
    void PushVariable(const OPERANDS& operands) {
        word_count_ += variables_.emplace_back(OpVariable, operands).WordCount();
    }

    /// Makes room for `count` instructions in the body.
    void ReserveInstructions(size_t count) { instructions_.reserve(count); }
    /// Makes room for `count` function-scope variables.
    void ReserveVariables(size_t count) { variables_.reserve(count); }

    /// Appends an instruction to the body; the operands are given as Instruction takes them.
    void PushInstruction(uint32_t opcode, std::initializer_list<uint32_t> words) {
        word_count_ += instructions_.emplace_back(opcode, words).WordCount();
    }
    template <typename OPERANDS = std::initializer_list<Operand>>
    void PushInstruction(uint32_t opcode, const OPERANDS& operands) {
        word_count_ += instructions_.emplace_back(opcode, operands).WordCount();
    }

    /// Calls `callback` with each instruction in binary order: the declaration, the parameters,
    /// the first block's OpLabel, the variables, the body and OpFunctionEnd. The label and the
    /// end are built for the call only.
    template <typename CALLBACK>
    void Iterate(CALLBACK&& callback) const {
        callback(declaration_);
        for (const Instruction& param : params_) {
            callback(param);
        }
        callback(Instruction{OpLabel, {label_}});
        for (const Instruction& variable : variables_) {
            callback(variable);
        }
        for (const Instruction& instruction : instructions_) {
            callback(instruction);
        }
        callback(Instruction{OpFunctionEnd, {}});
    }

    /// The words the function takes in the binary, its OpLabel and OpFunctionEnd included.
    uint32_t WordCount() const { return word_count_; }

  private:
    Instruction declaration_;
    uint32_t label_ = 0;
    // Kept up to date as instructions are pushed.
    uint32_t word_count_ = 0;
    std::vector<Instruction> params_;
    std::vector<Instruction> variables_;
    std::vector<Instruction> instructions_;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_FUNCTION_H_
