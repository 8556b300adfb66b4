// ASTParser: validation, the internal module, the module-scope passes and the entry points.

#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/ast_parser_internal.h"
#include "kest/lang/spirv/reader/ast_parser/function.h"
#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"
#include "kest/lang/spirv/reader/friendly_names.h"
#include "kest/lang/spirv/reader/type_depth.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "source/operand.h"
#include "source/opt/build_module.h"
#include "source/opt/ir_context.h"
#include "source/opt/module.h"
#include "spirv-tools/libspirv.hpp"

namespace kest::spirv::reader::ast_parser {

using namespace parser_detail;  // NOLINT(build/namespaces)

// --- Decoration attributes -----------------------------------------------------------------------

void DecorationAttributes::Add(const DecorationAttributes& other) {
    // Only the pointers are appended, so both lists refer to the same attribute nodes afterwards,
    // and repeated attributes are not filtered out.
    for (auto* attr : other.list) {
        list.Push(attr);
    }
    // Merging can set the flag but not clear it: a set that already holds a sample mask keeps it
    // whatever `other` has.
    sample_mask |= other.sample_mask;
}

// The flag is kept in step with the list, so a sample mask can be detected without searching the
// attributes.
void DecorationAttributes::Add(ProgramBuilder& b, const Source& source, core::BuiltinValue value) {
    list.Push(b.Builtin(source, value));
    if (value == core::BuiltinValue::kSampleMask) {
        sample_mask = true;
    }
}

// --- Validation and the internal module ----------------------------------------------------------

ASTParser::ASTParser(const std::vector<uint32_t>& words)
    : words_(words),
      types_(std::make_unique<TypeManager>()),
      fail_stream_(&success_, &errors_),
      namer_(fail_stream_),
      enum_converter_(fail_stream_) {}

ASTParser::~ASTParser() = default;

// The stages depend on each other: the shape check guards the validator, the validator guards the
// module build, and translation reads the tables the build fills. The first stage that fails ends
// the parse.
bool ASTParser::Parse() {
    // A nest past the conversion's limit, or types that unfold past it, are refused before the
    // validator and the optimizer's type manager walk them: both take time and memory that grow
    // faster than the nest or walk the types unfolded, and the type manager takes a native
    // stack as deep as the nest.
    if (const std::string refusal = TypeShapeRefusal(words_); !refusal.empty()) {
        // The comma operator drops the stream and makes the return value false, so the message is
        // recorded and the failure returned in one statement. The same pattern is used throughout
        // the passes below.
        return Fail() << refusal, false;
    }
    if (!Validate()) {
        // Validate() calls Fail() once per collected message, so a rejection that produced no
        // message would not go through Fail() at all. Clearing the flag here covers that case.
        success_ = false;
        return false;
    }
    if (!BuildSpirvModule()) {
        return false;
    }
    if (!TranslateModule()) {
        return false;
    }
    return success_;
}

bool ASTParser::Validate() {
    // Even with friendly names off, the validator names every id after its type or debug name for
    // each error and its first warning, in time that can grow with the square of the words (many
    // equal names are numbered one by one) or faster (names that hold their operands' names). So
    // it checks first a copy whose ids are named by number, which costs it nothing to name, and
    // a valid module is done. An invalid one is checked again as it is, for the messages that
    // name its ids after their types, unless naming them would pass the budget.
    const NumberNamedModule number_named = NumberNamed(words_.data(), words_.size());
    // A pass over the words, made once and only when asked: an id past the bound asks before
    // validation, and the failure that follows asks again.
    std::optional<bool> naming_within_budget;
    auto within_budget = [this, &naming_within_budget] {
        if (!naming_within_budget) {
            naming_within_budget =
                FriendlyNames(words_.data(), words_.size(), FriendlyNameBudget(words_.size()))
                    .WithinBudget();
        }
        return *naming_within_budget;
    };
    // Ids past the bound can be chosen to share a bucket of the validator's hash tables, and the
    // copy leaves them named as they are: a large module with one is refused, and so is one
    // whose naming would pass the budget.
    if (number_named.first_id_past_bound != 0 &&
        (words_.size() > kModuleWordsWithIdsPastBound || !within_budget())) {
        return Fail() << IdPastBoundText(number_named.first_id_past_bound, number_named.bound),
               false;
    }
    struct Message {
        size_t index;
        std::string text;
    };
    // Messages are collected first and reported at the end, because those about the copy may still
    // be thrown away or have their indices mapped back.
    std::vector<Message> messages;
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    tools.SetMessageConsumer([&messages](spv_message_level_t level, const char*,
                                         const spv_position_t& position, const char* message) {
        if (level != SPV_MSG_WARNING && level != SPV_MSG_INFO) {
            messages.push_back({position.index, message});
        }
    });
    // Ids are named by number in the validator's messages: naming them after their debug names
    // and types costs the validator about as much as everything else it does.
    spvtools::ValidatorOptions options;
    options.SetFriendlyNames(false);
    if (tools.Validate(number_named.words.data(), number_named.words.size(), options)) {
        return true;
    }
    if (within_budget()) {
        // Without this, the errors found in the copy would be reported next to the same errors
        // found in the original words.
        messages.clear();
        tools.Validate(words_.data(), words_.size(), options);
    } else {
        // The index of the module's own instruction, not the copy's.
        for (Message& message : messages) {
            message.index = number_named.OriginalIndex(message.index);
        }
    }
    for (const Message& message : messages) {
        // The number after "line:" is the position index the validator handed over, or its mapped
        // counterpart, not a line of any source text.
        Fail() << "line:" << message.index << ": " << message.text;
    }
    return false;
}

// Builds the optimizer's form of the original words, not of the number-named copy, and fills what
// the later passes look things up in: the definitions table, the managers and the callee-first
// function list. The module and the managers belong to ir_context_, so these pointers hold only as
// long as it does.
bool ASTParser::BuildSpirvModule() {
    if (!success_) {
        return false;
    }
    ir_context_ = spvtools::BuildModule(SPV_ENV_VULKAN_1_1, nullptr, words_.data(), words_.size());
    // The table of definitions has an entry per id below the bound: the validator's limit on the
    // bound keeps it under 32 MiB, for words that did not go through the validator too.
    if (!ir_context_ || ir_context_->module()->IdBound() > kMaxIdBound) {
        return Fail() << "internal error: couldn't build the internal representation of the module",
               false;
    }
    ir_module_ = ir_context_->module();
    // The table is indexed directly by id. An id below the bound that nothing defines keeps its
    // null entry, which DefinitionOf() hands on to its callers.
    definitions_.assign(ir_module_->IdBound(), nullptr);
    ir_module_->ForEachInst(
        [this](Instruction* inst) {
            const uint32_t id = inst->result_id();
            // A result id of 0 means the instruction produces no result.
            if (id != 0 && id < definitions_.size()) {
                definitions_[id] = inst;
            }
        },
        true);
    constant_mgr_ = ir_context_->get_constant_mgr();
    type_mgr_ = ir_context_->get_type_mgr();
    deco_mgr_ = ir_context_->get_decoration_mgr();

    // Every callee before its callers: a post-order over the call graph, kept on an explicit
    // stack so that a long call chain does not deepen the native one.
    std::unordered_map<uint32_t, spvtools::opt::Function*> by_id;
    for (auto& function : *ir_module_) {
        by_id[function.result_id()] = &function;
    }
    std::unordered_set<spvtools::opt::Function*> visited;
    // Each function gets its turn as a root, so functions that nothing calls still enter the list.
    for (auto& root : *ir_module_) {
        if (visited.count(&root)) {
            continue;
        }
        // One function on the path being walked. `next` is the index of the first callee not
        // looked at yet, which lets the walk resume at the right place once a deeper function is
        // finished.
        struct Item {
            spvtools::opt::Function* function;
            std::vector<spvtools::opt::Function*> callees;
            size_t next = 0;
        };
        // Lists one entry per call instruction, so a function called twice appears twice; the
        // `visited` check in the loop drops the repeat.
        auto callees_of = [&by_id](spvtools::opt::Function* function) {
            std::vector<spvtools::opt::Function*> callees;
            for (auto& block : *function) {
                for (auto& inst : block) {
                    if (inst.opcode() == spv::Op::OpFunctionCall) {
                        auto it = by_id.find(inst.GetSingleWordInOperand(0));
                        if (it != by_id.end()) {
                            callees.push_back(it->second);
                        }
                    }
                }
            }
            return callees;
        };
        std::vector<Item> stack;
        visited.insert(&root);
        stack.push_back({&root, callees_of(&root)});
        while (!stack.empty()) {
            // The push_back below may move the stack's storage and leave this reference dangling.
            // `next` is therefore advanced before the push, and `top` is not touched after it.
            Item& top = stack.back();
            if (top.next < top.callees.size()) {
                spvtools::opt::Function* callee = top.callees[top.next++];
                if (!visited.count(callee)) {
                    // A function is marked when it is pushed, not when it is finished, so a cycle
                    // in the call graph cannot push it again and the walk ends.
                    visited.insert(callee);
                    auto callees = callees_of(callee);
                    stack.push_back({callee, std::move(callees)});
                }
                continue;
            }
            // Reached once no callee is left to look at. If main calls a and then b, and a also
            // calls b, the list becomes b, a, main: b is finished under a, and main's own call to
            // b finds it visited.
            functions_in_call_order_.push_back(top.function);
            stack.pop_back();
        }
    }
    return success_;
}

bool ASTParser::TranslateModule() {
    if (!success_) {
        return false;
    }
    RegisterLineNumbers();
    if (!TranslateModuleScope()) {
        return false;
    }
    if (!EmitAllFunctions()) {
        return false;
    }
    return success_;
}

// Gives every visited instruction a location: the position of the OpLine in force if there is one,
// otherwise the instruction's own running number in the module.
void ASTParser::RegisterLineNumbers() {
    Source::Location counter{0, 0};
    Source::Location op_line{0, 0};
    bool in_op_line = false;
    // The `true` at the end of this call makes the walk visit OpLine and OpNoLine, which the
    // optimizer stores with the instruction that follows them. Without it, no OpLine position
    // would ever be picked up.
    ir_module_->ForEachInst(
        [&](const Instruction* inst) {
            counter.line++;
            if (inst->opcode() == spv::Op::OpNoLine) {
                in_op_line = false;
            } else if (inst->opcode() == spv::Op::OpLine) {
                in_op_line = true;
                // Operand 0 of OpLine is the id of the file name, which is not kept; operands 1
                // and 2 are the line and the column.
                op_line.line = inst->GetSingleWordInOperand(1);
                op_line.column = inst->GetSingleWordInOperand(2);
            }
            // The key is the instruction's address, so an instruction created after this pass has
            // no entry.
            instruction_source_[inst] = in_op_line ? op_line : counter;
        },
        true);
}

// An instruction without an entry, a null pointer included, gets an empty Source instead of an
// error, so callers can use this while reporting on incomplete modules.
Source ASTParser::SourceOf(const Instruction* inst) const {
    auto it = instruction_source_.find(inst);
    if (it == instruction_source_.end()) {
        return Source{};
    }
    // Only a point is known, so the range begins and ends at the same location.
    return Source{Source::Range{it->second, it->second}};
}

Source ASTParser::SourceOfId(uint32_t id) {
    return SourceOf(DefinitionOf(id));
}

// Returns null both for an id at or past the bound and for one that nothing defines. Callers must
// check before they dereference the result.
Instruction* ASTParser::DefinitionOf(uint32_t id) {
    return id < definitions_.size() ? definitions_[id] : nullptr;
}

// The counts are taken for the whole module on the first call and then reused, so later changes to
// the module are not reflected. An OpIAdd that adds an id to itself gives that id two uses, and
// its result type gets one.
uint32_t ASTParser::NumUses(uint32_t id) {
    // An empty table means that nothing has been counted yet; after the assign it is as long as
    // the definitions table, so the walk does not run again.
    if (use_counts_.empty() && !definitions_.empty()) {
        // Every id operand but a result counts, once per operand, as the optimizer counts uses.
        use_counts_.assign(definitions_.size(), 0);
        ir_module_->ForEachInst(
            [this](const Instruction* inst) {
                for (uint32_t i = 0; i < inst->NumOperands(); i++) {
                    const spvtools::opt::Operand& operand = inst->GetOperand(i);
                    if (operand.type == SPV_OPERAND_TYPE_RESULT_ID || !spvIsIdType(operand.type)) {
                        continue;
                    }
                    const uint32_t used = operand.words[0];
                    if (used < use_counts_.size()) {
                        use_counts_[used]++;
                    }
                }
            },
            true);
    }
    return id < use_counts_.size() ? use_counts_[id] : 0;
}

// --- Module-scope passes -------------------------------------------------------------------------

bool ASTParser::TranslateModuleScope() {
    if (!success_) {
        return false;
    }
    // The order matters and || stops at the first failure. Names are registered before
    // CollectEntryPoints() derives new ones from them, and the WorkgroupSize constant is read
    // before the compute entry points take their size from it.
    if (!RegisterInstructionSetImports() || !RegisterModuleNames() || !FindWorkgroupSizeBuiltin() ||
        !CollectEntryPoints() || !RegisterHandleUsage() || !ConvertModuleTypes() ||
        !RejectNonVariablePointers() || !EmitSpecConstantOverrides() || !EmitModuleVariables() ||
        !RejectArraysOfHandles()) {
        return false;
    }
    return success_;
}

// Walks the callee-first list, so a function's callees have been emitted by the time it is. A
// function that entry points refer to is emitted once for each of their records, any other
// function exactly once.
bool ASTParser::EmitAllFunctions() {
    if (!success_) {
        return false;
    }
    for (auto* function : functions_in_call_order_) {
        if (!success_) {
            return false;
        }
        auto it = entry_points_by_function_.find(function->result_id());
        if (it == entry_points_by_function_.end()) {
            // The null record tells the emitter that no entry point refers to this function.
            FunctionEmitter emitter(this, *function, nullptr);
            // The result is not tested here: the check at the top of the loop stops the next
            // round, and the final return covers the last function.
            success_ = emitter.Emit();
            continue;
        }
        for (const EntryPointRecord& record : it->second) {
            FunctionEmitter emitter(this, *function, &record);
            success_ = emitter.Emit();
            if (!success_) {
                return false;
            }
        }
    }
    return success_;
}

// --- Extensions, imported instructions and identifiers -------------------------------------------

void ASTParser::EnableExtension(wgsl::Extension extension) {
    // insert() reports true only for an extension not seen before, so the builder is asked to
    // enable each one once, however many times it is needed.
    if (enabled_extensions_.insert(static_cast<uint32_t>(extension)).second) {
        builder_.Enable(extension);
    }
}

// Operand 0 of OpExtInst is the id of its import. The answer is meaningful only after
// RegisterInstructionSetImports() has filled the set; before that it is false for every
// instruction.
bool ASTParser::IsGlslStd450Instruction(const Instruction& inst) const {
    return inst.opcode() == spv::Op::OpExtInst &&
           glsl_std450_imports_.count(inst.GetSingleWordInOperand(0)) != 0;
}

// Matches instructions from the sets whose names start with "NonSemantic.", which by SPIR-V's
// rules can be dropped without changing what the module computes.
bool ASTParser::IsIgnoredExtendedInstruction(const Instruction& inst) const {
    return inst.opcode() == spv::Op::OpExtInst &&
           ignored_imports_.count(inst.GetSingleWordInOperand(0)) != 0;
}

// Accepts ASCII letters, digits and underscores only. A lone "_", a name that starts with two
// underscores such as "__a", and one that starts with a digit are refused, while "_a", "_9" and
// "a__b" pass.
bool ASTParser::IsValidWgslIdentifier(const std::string& name) {
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.empty()) {
        return false;
    }
    if (name[0] == '_') {
        if (name.size() == 1 || name[1] == '_') {
            return false;
        }
    } else if (!is_alpha(name[0])) {
        return false;
    }
    for (char c : name) {
        if (c != '_' && !is_alpha(c) && !is_digit(c)) {
            return false;
        }
    }
    return true;
}

// --- Module-scope registration -------------------------------------------------------------------

bool ASTParser::RegisterInstructionSetImports() {
    // Sorts the imports into two sets of ids, which the two predicates on extended instructions
    // consult later.
    for (const Instruction& import : ir_module_->ext_inst_imports()) {
        const std::string name = import.GetInOperand(0).AsString();
        if (name == "GLSL.std.450") {
            glsl_std450_imports_.insert(import.result_id());
        } else if (name.rfind("NonSemantic.", 0) == 0) {
            // Searching backwards from position 0 can match only at the start of the name, so the
            // condition above is a prefix test.
            ignored_imports_.insert(import.result_id());
        } else {
            // Instructions of a set that is neither known nor ignorable could not be translated,
            // so the module is refused before any function is looked at.
            return Fail() << "Unrecognized extended instruction set: " << name, false;
        }
    }
    return true;
}

bool ASTParser::RegisterModuleNames() {
    if (!success_) {
        return false;
    }
    // Entry points come before the debug names, so their names are already taken when the OpName
    // strings are proposed.
    for (const Instruction& entry_point : ir_module_->entry_points()) {
        const uint32_t function_id = entry_point.GetSingleWordInOperand(1);
        const std::string name = entry_point.GetInOperand(2).AsString();
        if (!IsValidWgslIdentifier(name)) {
            return Fail() << "entry point name is not a valid WGSL identifier: " << name, false;
        }
        namer_.ProposeName(function_id, name);
        // SPIR-V lets entry points of different stages share a name, so finding it registered
        // already is no error; ReserveName() is called only for a name that is still free.
        if (!namer_.IsNameRegistered(name) && !namer_.ReserveName(name)) {
            return false;
        }
    }
    for (const Instruction& inst : ir_module_->debugs2()) {
        if (inst.opcode() == spv::Op::OpName) {
            const std::string name = inst.GetInOperand(1).AsString();
            // An empty string is legal in OpName but gives nothing to propose, so the id is left
            // without a suggestion from here.
            if (!name.empty()) {
                namer_.ProposeName(inst.GetSingleWordInOperand(0), Namer::DebugName(name));
            }
        } else if (inst.opcode() == spv::Op::OpMemberName) {
            const std::string name = inst.GetInOperand(2).AsString();
            if (!name.empty()) {
                namer_.ProposeMemberName(inst.GetSingleWordInOperand(0),
                                         inst.GetSingleWordInOperand(1), name);
            }
        }
    }
    // This runs after all OpMemberName instructions have been handled, because it completes the
    // members that none of them named. The in-operands of OpTypeStruct are its member types, so
    // their number is the member count.
    for (const Instruction& inst : ir_module_->types_values()) {
        if (inst.opcode() == spv::Op::OpTypeStruct) {
            namer_.FinishMemberNames(inst.result_id(), inst.NumInOperands());
        }
    }
    return success_;
}

// --- Entry points and the workgroup size ---------------------------------------------------------

bool ASTParser::FindWorkgroupSizeBuiltin() {
    // The loop does not stop at the first match, so the last matching decoration decides.
    for (const Instruction& inst : ir_module_->annotations()) {
        if (inst.opcode() == spv::Op::OpDecorate && inst.NumInOperands() >= 3 &&
            inst.GetSingleWordInOperand(1) == Word(spv::Decoration::BuiltIn) &&
            inst.GetSingleWordInOperand(2) == Word(spv::BuiltIn::WorkgroupSize)) {
            workgroup_size_builtin_.builtin_constant_id = inst.GetSingleWordInOperand(0);
        }
    }
    auto& info = workgroup_size_builtin_;
    // No valid id is 0, so 0 stands for a module without the decoration. That is no failure: the
    // size can still come from a LocalSize execution mode.
    if (info.builtin_constant_id == 0) {
        return true;
    }
    const Instruction* composite = DefinitionOf(info.builtin_constant_id);
    if (composite == nullptr) {
        return Fail() << "Invalid WorkgroupSize builtin value", false;
    }
    if (composite->opcode() != spv::Op::OpConstantComposite &&
        composite->opcode() != spv::Op::OpSpecConstantComposite) {
        return Fail() << "Invalid WorkgroupSize builtin.  Expected 3-element "
                         "OpSpecConstantComposite or OpConstantComposite:  "
                      << Print(*composite),
               false;
    }
    // Never read past the constituents the composite has.
    if (composite->NumInOperands() != 3) {
        return Fail() << "Invalid WorkgroupSize builtin.  Expected 3-element "
                         "OpSpecConstantComposite or OpConstantComposite:  "
                      << Print(*composite),
               false;
    }
    info.vector_type_id = composite->type_id();
    // Operand 0 of the vector type is its component type. If the type cannot be found,
    // component_type_id is simply left as it was.
    if (const Instruction* vector_type = DefinitionOf(info.vector_type_id);
        vector_type != nullptr && vector_type->NumInOperands() > 0) {
        info.component_type_id = vector_type->GetSingleWordInOperand(0);
    }
    // Components are read in x, y, z order, and && stops at the first bad one, so one message is
    // reported even if several are wrong.
    return ReadWorkgroupSizeComponent(*composite, &info.x_constant_id, &info.x_value, 0) &&
           ReadWorkgroupSizeComponent(*composite, &info.y_constant_id, &info.y_value, 1) &&
           ReadWorkgroupSizeComponent(*composite, &info.z_constant_id, &info.z_value, 2);
}

bool ASTParser::ReadWorkgroupSizeComponent(const Instruction& composite,
                                           uint32_t* id,
                                           uint32_t* value,
                                           uint32_t index) {
    // `def` stays null for an index past the operands as well as for an undefined id, so both end
    // in the same failure below, which must not print a missing instruction.
    const Instruction* def = nullptr;
    if (index < composite.NumInOperands()) {
        def = DefinitionOf(composite.GetSingleWordInOperand(index));
    }
    // Only OpConstant and OpSpecConstant carry a literal to read. A component computed by
    // OpSpecConstantOp is refused, and for an OpSpecConstant the value stored is its default.
    if (def != nullptr &&
        (def->opcode() == spv::Op::OpSpecConstant || def->opcode() == spv::Op::OpConstant) &&
        def->NumInOperands() == 1) {
        *id = def->result_id();
        *value = def->GetSingleWordInOperand(0);
        return true;
    }
    // Reached without having written to the output pointers, so a failed call leaves the caller's
    // fields unchanged.
    return Fail() << "invalid component " << index << " of workgroupsize "
                  << (def ? Print(*def) : std::string("no definition")),
           false;
}

// Takes two passes: the execution modes are gathered first, since a compute entry point needs its
// LocalSize when its record is built.
bool ASTParser::CollectEntryPoints() {
    // Keyed by function id, because an execution mode names the function and not the entry point;
    // all compute entry points on one function share the size.
    std::unordered_map<uint32_t, std::array<uint32_t, 3>> local_size;
    for (const Instruction& mode : ir_module_->execution_modes()) {
        if (mode.opcode() == spv::Op::OpExecutionMode && mode.NumInOperands() >= 2 &&
            mode.GetSingleWordInOperand(1) == Word(spv::ExecutionMode::LocalSize)) {
            // The five operands are the function id, the mode and the three sizes. Checking the
            // count first keeps the reads below within the operands.
            if (mode.NumInOperands() != 5) {
                return Fail() << "invalid LocalSize execution mode: " << Print(mode), false;
            }
            local_size[mode.GetSingleWordInOperand(0)] = {mode.GetSingleWordInOperand(2),
                                                          mode.GetSingleWordInOperand(3),
                                                          mode.GetSingleWordInOperand(4)};
        }
    }
    for (const Instruction& entry_point : ir_module_->entry_points()) {
        const uint32_t model = entry_point.GetSingleWordInOperand(0);
        const uint32_t function_id = entry_point.GetSingleWordInOperand(1);
        const std::string name = entry_point.GetInOperand(2).AsString();
        if (!IsValidWgslIdentifier(name)) {
            return Fail() << "entry point name is not a valid WGSL identifier: " << name, false;
        }
        EntryPointRecord record;
        record.name = name;
        // Several OpEntryPoint instructions may refer to one function, so each function id maps to
        // a list of records in module order.
        auto& records = entry_points_by_function_[function_id];
        if (!records.empty()) {
            // Later records take over the first one's inner name instead of reserving another, and
            // only the first is flagged. For two entry points on one function this gives two outer
            // names and a single inner one.
            record.inner_implementation_name = records.front().inner_implementation_name;
            record.first_for_function = false;
        } else {
            record.inner_implementation_name = namer_.ReserveDerivedName(name);
            record.first_for_function = true;
        }
        // The entry point and its inner implementation both need a name at module scope, so the
        // derived one must not be empty or equal to the original.
        KEST_ASSERT(!record.inner_implementation_name.empty());
        KEST_ASSERT(name != record.inner_implementation_name);
        // Operands 0 to 2 are the execution model, the function and the name; every operand after
        // them is an interface id.
        for (uint32_t i = 3; i < entry_point.NumInOperands(); i++) {
            const uint32_t id = entry_point.GetSingleWordInOperand(i);
            const Instruction* var = DefinitionOf(id);
            if (var == nullptr || var->opcode() != spv::Op::OpVariable) {
                continue;
            }
            // Operand 0 of OpVariable is its storage class. Variables that are neither Input nor
            // Output also select the `outputs` list here, but the check below keeps them out of
            // it.
            const uint32_t storage_class = var->GetSingleWordInOperand(0);
            auto& list =
                storage_class == Word(spv::StorageClass::Input) ? record.inputs : record.outputs;
            if (storage_class == Word(spv::StorageClass::Input) ||
                storage_class == Word(spv::StorageClass::Output)) {
                // An id that the interface lists twice is recorded once, so one variable does not
                // become two inputs or outputs.
                if (std::find(list.begin(), list.end(), id) == list.end()) {
                    list.push_back(id);
                }
            }
        }
        // Sorting by id makes the order independent of how the interface happened to list the
        // variables.
        std::sort(record.inputs.begin(), record.inputs.end());
        std::sort(record.outputs.begin(), record.outputs.end());
        record.stage = enum_converter_.ToPipelineStage(model);
        if (record.stage == ast::PipelineStage::kCompute) {
            // The decorated constant takes precedence over LocalSize, as SPIR-V prescribes. With a
            // constant of (8, 4, 1) and a LocalSize of 1 1 1, the record gets 8, 4, 1.
            if (workgroup_size_builtin_.builtin_constant_id != 0) {
                record.workgroup_size = {workgroup_size_builtin_.x_value,
                                         workgroup_size_builtin_.y_value,
                                         workgroup_size_builtin_.z_value};
            } else if (auto it = local_size.find(function_id); it != local_size.end()) {
                record.workgroup_size = it->second;
            }
        }
        records.push_back(std::move(record));
    }
    // The enum converter reports into the same fail stream, so a stage it could not convert
    // surfaces here and not inside the loop.
    return success_;
}

// --- Atomics -------------------------------------------------------------------------------------

bool ASTParser::IsAtomicInstruction(const Instruction& inst) {
    // The list is explicit: any opcode not named here counts as non-atomic, so support for a
    // further atomic instruction has to include an entry here.
    switch (inst.opcode()) {
        case spv::Op::OpAtomicLoad:
        case spv::Op::OpAtomicStore:
        case spv::Op::OpAtomicExchange:
        case spv::Op::OpAtomicCompareExchange:
        case spv::Op::OpAtomicCompareExchangeWeak:
        case spv::Op::OpAtomicIIncrement:
        case spv::Op::OpAtomicIDecrement:
        case spv::Op::OpAtomicIAdd:
        case spv::Op::OpAtomicISub:
        case spv::Op::OpAtomicSMin:
        case spv::Op::OpAtomicUMin:
        case spv::Op::OpAtomicSMax:
        case spv::Op::OpAtomicUMax:
        case spv::Op::OpAtomicAnd:
        case spv::Op::OpAtomicOr:
        case spv::Op::OpAtomicXor:
        case spv::Op::OpAtomicFlagTestAndSet:
        case spv::Op::OpAtomicFlagClear:
        case spv::Op::OpAtomicFMinEXT:
        case spv::Op::OpAtomicFMaxEXT:
        case spv::Op::OpAtomicFAddEXT:
            return true;
        default:
            return false;
    }
}

}  // namespace kest::spirv::reader::ast_parser
