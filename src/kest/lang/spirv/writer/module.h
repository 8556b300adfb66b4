// Module: the SPIR-V module under construction, in its sections, with its id counter.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_MODULE_H_
#define SRC_KEST_LANG_SPIRV_WRITER_MODULE_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kest/lang/spirv/writer/function.h"
#include "kest/lang/spirv/writer/instruction.h"
#include "kest/lang/spirv/writer/operand.h"
#include "kest/utils/containers/hashset.h"

namespace kest::spirv::writer {

/// A SPIR-V module under construction. Its owner allocates ids from it and appends complete
/// instructions to its sections; the module does not look at what they mean. Its only policies
/// are which list an instruction goes to, the order in which the lists are written, that each
/// capability and extension is declared once, and that ids count up from 1 and are never reused.
///
/// Each Push takes the opcode and the operands as Instruction does: a braced list of numbers, a
/// WordList, a braced list of Operands or an OperandList.
class Module {
  public:
    Module();
    ~Module();

    /// Returns a fresh id: the counter, which is then incremented. The first id is 1.
    uint32_t NextId() { return next_id_++; }

    /// One more than the largest id handed out so far: the bound of the module's header.
    uint32_t IdBound() const { return next_id_; }

    /// Declares the capability, unless it was declared before.
    void PushCapability(uint32_t capability);
    /// Declares the extension, unless it was declared before.
    void PushExtension(std::string_view extension);

    void PushExtInstImport(uint32_t opcode, std::initializer_list<uint32_t> words) {
        ext_imports_.emplace_back(opcode, words);
    }
    template <typename OPERANDS = std::initializer_list<Operand>>
    void PushExtInstImport(uint32_t opcode, const OPERANDS& operands) {
        ext_imports_.emplace_back(opcode, operands);
    }
    void PushMemoryModel(uint32_t opcode, std::initializer_list<uint32_t> words) {
        memory_model_.emplace_back(opcode, words);
    }
    template <typename OPERANDS = std::initializer_list<Operand>>
    void PushMemoryModel(uint32_t opcode, const OPERANDS& operands) {
        memory_model_.emplace_back(opcode, operands);
    }
    void PushEntryPoint(uint32_t opcode, std::initializer_list<uint32_t> words) {
        entry_points_.emplace_back(opcode, words);
    }
    template <typename OPERANDS = std::initializer_list<Operand>>
    void PushEntryPoint(uint32_t opcode, const OPERANDS& operands) {
        entry_points_.emplace_back(opcode, operands);
    }
    void PushExecutionMode(uint32_t opcode, std::initializer_list<uint32_t> words) {
        execution_modes_.emplace_back(opcode, words);
    }
    template <typename OPERANDS = std::initializer_list<Operand>>
    void PushExecutionMode(uint32_t opcode, const OPERANDS& operands) {
        execution_modes_.emplace_back(opcode, operands);
    }
    void PushDebug(uint32_t opcode, std::initializer_list<uint32_t> words) {
        debug_.emplace_back(opcode, words);
    }
    template <typename OPERANDS = std::initializer_list<Operand>>
    void PushDebug(uint32_t opcode, const OPERANDS& operands) {
        debug_.emplace_back(opcode, operands);
    }
    /// Appends to the types list: types, constants, module-scope variables.
    void PushType(uint32_t opcode, std::initializer_list<uint32_t> words) {
        types_.emplace_back(opcode, words);
    }
    template <typename OPERANDS = std::initializer_list<Operand>>
    void PushType(uint32_t opcode, const OPERANDS& operands) {
        types_.emplace_back(opcode, operands);
    }
    void PushAnnotation(uint32_t opcode, std::initializer_list<uint32_t> words) {
        annotations_.emplace_back(opcode, words);
    }
    template <typename OPERANDS = std::initializer_list<Operand>>
    void PushAnnotation(uint32_t opcode, const OPERANDS& operands) {
        annotations_.emplace_back(opcode, operands);
    }
    /// Appends a copy of `function`.
    void PushFunction(const Function& function) { functions_.push_back(function); }
    /// Appends `function`, taking it over.
    void PushFunction(Function&& function) { functions_.push_back(std::move(function)); }

    const std::vector<Instruction>& Capabilities() const { return capabilities_; }
    const std::vector<Instruction>& Extensions() const { return extensions_; }
    const std::vector<Instruction>& ExtInstImports() const { return ext_imports_; }
    const std::vector<Instruction>& MemoryModel() const { return memory_model_; }
    const std::vector<Instruction>& EntryPoints() const { return entry_points_; }
    const std::vector<Instruction>& ExecutionModes() const { return execution_modes_; }
    const std::vector<Instruction>& Debug() const { return debug_; }
    const std::vector<Instruction>& Types() const { return types_; }
    const std::vector<Instruction>& Annotations() const { return annotations_; }
    const std::vector<Function>& Functions() const { return functions_; }

    /// The number of words the module is written as, the five-word header included.
    uint32_t TotalSize() const;

    /// The number of instructions the module is written as, without looking at their operands.
    size_t InstructionCount() const;

    /// Calls `callback` with every instruction in the order of the binary: capabilities,
    /// extensions, extended instruction set imports, memory model, entry points, execution modes,
    /// debug, annotations, types, then each function in push order. The callback must not keep
    /// a reference to what it is given.
    template <typename CALLBACK>
    void Iterate(CALLBACK&& callback) const {
        for (const auto* list :
             {&capabilities_, &extensions_, &ext_imports_, &memory_model_, &entry_points_,
              &execution_modes_, &debug_, &annotations_, &types_}) {
            for (const Instruction& instruction : *list) {
                callback(instruction);
            }
        }
        for (const Function& function : functions_) {
            function.Iterate(callback);
        }
    }

  private:
    uint32_t next_id_ = 1;
    std::vector<Instruction> capabilities_;
    std::vector<Instruction> extensions_;
    std::vector<Instruction> ext_imports_;
    std::vector<Instruction> memory_model_;
    std::vector<Instruction> entry_points_;
    std::vector<Instruction> execution_modes_;
    std::vector<Instruction> debug_;
    // The types list is kept before the annotations, but written after them.
    std::vector<Instruction> types_;
    std::vector<Instruction> annotations_;
    std::vector<Function> functions_;
    Hashset<uint32_t, 8> capability_set_;
    Hashset<std::string, 4> extension_set_;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_MODULE_H_
