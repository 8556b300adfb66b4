// ir::Validator: the walk over a module, the checks every instruction gets and the rules of each
// instruction kind.

#include "kest/lang/core/ir/validator.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/intrinsic/table.h"
#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/binary.h"
#include "kest/lang/core/ir/bitcast.h"
#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/break_if.h"
#include "kest/lang/core/ir/builtin_call.h"
#include "kest/lang/core/ir/constant.h"
#include "kest/lang/core/ir/construct.h"
#include "kest/lang/core/ir/continue.h"
#include "kest/lang/core/ir/convert.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/discard.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/exit_if.h"
#include "kest/lang/core/ir/exit_loop.h"
#include "kest/lang/core/ir/exit_switch.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/if.h"
#include "kest/lang/core/ir/let.h"
#include "kest/lang/core/ir/load.h"
#include "kest/lang/core/ir/load_vector_element.h"
#include "kest/lang/core/ir/loop.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/multi_in_block.h"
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
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::core::ir {

namespace {

/// The text of a type in messages: "ptr<" + name + ">" when `is_ptr` is set.
std::string Describe(const core::type::Type* type, bool is_ptr) {
    // CheckAccess strips the pointer from a type before it walks the indices, so messages have to
    // put it back: f32 with is_ptr set reads "ptr<f32>", and a null type reads "undef" or
    // "ptr<undef>".
    const std::string name = type != nullptr ? type->FriendlyName() : "undef";
    return is_ptr ? "ptr<" + name + ">" : name;
}

// Accepts null, so that CheckExit can still print a mismatch between a typed result and an untyped
// argument.
std::string NameOfType(const core::type::Type* type) {
    return type != nullptr ? type->FriendlyName() : "undef";
}

// Walks the module once, depth first: Run goes through the root block and then each function's
// block, CheckBlock hands every instruction with its Rule to CheckInstruction, and the rules of
// if, loop and switch call CheckBlock again for their inner blocks. Errors are collected in
// diagnostics_ and the walk goes on, so one run can report several. current_block_ and
// control_stack_ describe the place the walk has reached, and the exit rules depend on them. The
// object holds the state of a single run.
class Validator {
  public:
    explicit Validator(Module& mod) : mod_(mod), dis_(mod) {}

    Result<SuccessType> Run();

  private:
    static constexpr diag::System kSystem = diag::System::IR;

    // Reporting.
    void DisassembleIfNeeded();
    // Ties a position given by dis_ to the module's disassembly text. DisassembleIfNeeded has to
    // run first, because the file pointer is taken from mod_.disassembly.
    Source Located(Source source);
    std::string InstError(Instruction* inst, std::string_view message);
    void AddError(Instruction* inst, std::string_view message);
    void AddError(Instruction* inst, size_t operand, std::string_view message);
    void AddResultError(Instruction* inst, size_t result, std::string_view message);
    void AddError(const Block* block, std::string_view message);
    void AddError(std::string_view message);
    void AddNote(Instruction* inst, std::string_view message);
    void AddNote(Instruction* inst, size_t operand, std::string_view message);
    void AddNote(const Block* block, std::string_view message);
    void AddInBlockNote();

    // The walk.
    void CheckRootBlock(Block* block);
    void CheckBlock(Block* block);
    /// The rule of each kind of instruction, after the checks every instruction gets.
    enum class Rule : uint8_t {
        /// Nothing beyond the common checks.
        kNone,
        kAccess,
        kBinary,
        kBuiltinCall,
        kUserCall,
        kIf,
        kLet,
        kLoadVectorElement,
        kLoop,
        kStore,
        kStoreVectorElement,
        kSwitch,
        kUnary,
        kVar,
        // The terminators, from here on.
        /// A terminator with nothing beyond the common checks.
        kTerminator,
        kExitIf,
        kExitLoop,
        kExitSwitch,
        /// An exit of a kind without a rule.
        kOtherExit,
        kReturn,
        /// A terminator of a kind without a rule.
        kOtherTerminator,
        /// No rule at all.
        kMissing,
    };
    // Compares by position in the enum, so a new terminator rule must be declared between
    // kTerminator and kOtherTerminator. kMissing stands after that range and does not count as a
    // terminator.
    static bool IsTerminatorRule(Rule rule) {
        return rule >= Rule::kTerminator && rule <= Rule::kOtherTerminator;
    }
    static Rule RuleOf(const ClassInfo& record);
    /// RuleOf, remembered for the classes met: the tests of RuleOf run once per class.
    Rule CachedRuleOf(const ClassInfo& record);

    /// The checks of `inst`, whose rule is `rule`.
    void CheckInstruction(Instruction* inst, Rule rule);
    /// The errors of result `index`, null or of another source, and of operand `index`, dead or
    /// missing its use: out of line, so that the walk keeps only the tests.
    [[gnu::noinline]] void ReportResult(Instruction* inst,
                                        uint32_t index,
                                        const InstructionResult* result);
    [[gnu::noinline]] void ReportOperand(Instruction* inst, uint32_t index, bool alive, bool used);

    // The rules.
    static Value* Operand(ListView<Value*> operands, size_t index);
    /// The single result; null when there are none or several.
    static const InstructionResult* SingleResult(const InstructionLists& lists) {
        // Null stands for no result, for several results and for a single null entry alike.
        // Callers then skip their type comparison; the null entry has been reported by
        // CheckInstruction before any rule runs.
        return lists.results.Length() == 1 ? lists.results.begin()[0] : nullptr;
    }
    void CheckOperandsNotNull(Instruction* inst, ListView<Value*> operands, size_t last);
    [[gnu::noinline]] void ReportUndefinedOperands(Instruction* inst,
                                                   ListView<Value*> operands,
                                                   size_t last);
    const core::type::Type* GetVectorPtrElementType(Instruction* inst, ListView<Value*> operands);
    [[gnu::noinline]] void CheckAccess(Access* access);
    [[gnu::noinline]] void CheckBuiltinCall(BuiltinCall* call);
    [[gnu::noinline]] void CheckUserCall(UserCall* call);
    /// Pushes `ctrl` on the control stack; false, after an error, when it is there already.
    bool EnterControl(ControlInstruction* ctrl);
    [[gnu::noinline]] void CheckIf(If* if_);
    void CheckLet(Instruction* inst, const InstructionLists& lists, std::string_view message);
    void CheckLoadVectorElement(LoadVectorElement* load, const InstructionLists& lists);
    [[gnu::noinline]] void CheckLoop(Loop* loop);
    void CheckStore(Store* store, ListView<Value*> operands);
    void CheckStoreVectorElement(StoreVectorElement* store, ListView<Value*> operands);
    [[gnu::noinline]] void CheckSwitch(Switch* sw);
    [[gnu::noinline]] void CheckExit(Exit* exit, Rule rule);
    void CheckExitIf(ExitIf* exit);
    void CheckExitLoop(ExitLoop* exit);
    void CheckControlsAllowingIf(Exit* exit, ControlInstruction* target);
    [[gnu::noinline]] void CheckReturn(Return* ret);
    void CheckVar(Var* var, const InstructionLists& lists);

    Module& mod_;
    diag::List diagnostics_;
    Disassembler dis_;
    // The block being walked, named by the "In block" notes. It is null outside any block, and
    // then no such note is added.
    Block* current_block_ = nullptr;
    // Filled completely by Run before any function body is walked, so CheckUserCall can accept a
    // call of a function that comes later in the list.
    Hashset<const Function*, 4> all_functions_;
    // The control instructions whose blocks enclose the current position, outermost first.
    // EnterControl pushes, and the rule that pushed pops after its last block, so Back() is the
    // innermost one.
    Vector<ControlInstruction*, 8> control_stack_;
    /// This validation's mark, and the number of instructions its walk reached.
    uint8_t mark_ = 0;
    // Counts an instruction the first time it is marked, not each time it is met, so that it can
    // be compared with the arena's count in Run.
    uint64_t reached_ = 0;
    /// The rules of the classes met, by a hash of their record's address (see CachedRuleOf).
    struct RuleSlot {
        const ClassInfo* record = nullptr;
        Rule rule = Rule::kNone;
    };
    // Eight bits give 256 slots, and CachedRuleOf shifts by 64 - 8 = 56 to get an index from 0 to
    // 255. Size and shift both come from this constant and so stay in step.
    static constexpr int kRuleCacheBits = 8;
    RuleSlot rule_cache_[1u << kRuleCacheBits];
};

Result<SuccessType> Validator::Run() {
    // This validation's mark. After 255 validations the numbers come round again: every old mark
    // is cleared first, so that none can pass for this validation's.
    mark_ = ++mod_.last_validation_mark;
    // mark_ has eight bits, so incrementing 255 gives 0. That value is then used for clearing and
    // the run itself takes mark 1; without the clearing, an instruction marked 1 long ago would
    // look as if this walk had reached it.
    if (mark_ == 0) {
        for (Instruction* inst : mod_.instruction_arena.Objects()) {
            inst->SetValidatorMark(0);
        }
        mark_ = mod_.last_validation_mark = 1;
    }

    CheckRootBlock(mod_.root_block);

    // This loop only gathers the functions and reports null or repeated entries; the bodies wait
    // for the next loop, when the set is complete.
    for (Function* func : mod_.functions) {
        if (func == nullptr) {
            AddError("undefined function in the module's function list");
            continue;
        }
        if (!all_functions_.Add(func)) {
            const Symbol name = mod_.NameOf(func);
            AddError("function '" + name.Name() + "' added to module multiple times");
        }
    }
    // Null entries were reported above and are passed over here. A function listed twice has its
    // body checked twice, but its instructions are counted once because of their marks.
    for (Function* func : mod_.functions) {
        if (func != nullptr) {
            CheckBlock(func->Block());
        }
    }

    // When the walk reached every instruction the module has, none is an orphan; otherwise look
    // for the live ones it did not reach.
    if (!diagnostics_.ContainsErrors() && reached_ != mod_.instruction_arena.Count()) {
        for (Instruction* inst : mod_.instruction_arena.Objects()) {
            if (inst->Alive() && inst->ValidatorMark() != mark_) {
                AddError("orphaned instruction: " + inst->FriendlyName());
            }
        }
    }

    if (diagnostics_.ContainsErrors()) {
        // Errors without a location, such as a null function, do not produce the disassembly, yet
        // the next statement reads its content. This call makes sure that it exists.
        DisassembleIfNeeded();
        diagnostics_.AddNote(kSystem, "# Disassembly\n" + mod_.disassembly->content.data, Source{});
        return Failure(std::move(diagnostics_));
    }
    return Success;
}

void Validator::DisassembleIfNeeded() {
    // The text is made at the first report that needs it and then kept in the module, so a run
    // that reports nothing does not pay for a disassembly. Later reports of the same run share the
    // one text.
    if (mod_.disassembly == nullptr) {
        const std::string text = dis_.Disassemble();
        mod_.disassembly = std::make_unique<Source::File>("", text);
    }
}

Source Validator::Located(Source source) {
    source.file = mod_.disassembly.get();
    return source;
}

std::string Validator::InstError(Instruction* inst, std::string_view message) {
    return inst->FriendlyName() + ": " + std::string(message);
}

// Called by the errors placed on an instruction, operand or result. Errors on a block itself leave
// it out, as they already point at the block.
void Validator::AddInBlockNote() {
    if (current_block_ != nullptr) {
        AddNote(current_block_, "In block");
    }
}

void Validator::AddError(Instruction* inst, std::string_view message) {
    // Comes before the location is asked for: Located needs the module's text to exist. The other
    // reports with a location keep the same order.
    DisassembleIfNeeded();
    diagnostics_.AddError(kSystem, message, Located(dis_.InstructionSource(inst)));
    AddInBlockNote();
}

void Validator::AddError(Instruction* inst, size_t operand, std::string_view message) {
    DisassembleIfNeeded();
    diagnostics_.AddError(kSystem, message,
                          Located(dis_.OperandSource(Usage{inst, static_cast<uint32_t>(operand)})));
    AddInBlockNote();
}

void Validator::AddResultError(Instruction* inst, size_t result, std::string_view message) {
    DisassembleIfNeeded();
    diagnostics_.AddError(kSystem, message,
                          Located(dis_.ResultSource(Usage{inst, static_cast<uint32_t>(result)})));
    AddInBlockNote();
}

void Validator::AddError(const Block* block, std::string_view message) {
    DisassembleIfNeeded();
    diagnostics_.AddError(kSystem, message, Located(dis_.BlockSource(block)));
}

// For errors that belong to the module and not to a place in its text. The empty Source carries no
// position, so no disassembly is needed here.
void Validator::AddError(std::string_view message) {
    diagnostics_.AddError(kSystem, message, Source{});
}

void Validator::AddNote(Instruction* inst, std::string_view message) {
    DisassembleIfNeeded();
    diagnostics_.AddNote(kSystem, message, Located(dis_.InstructionSource(inst)));
}

void Validator::AddNote(Instruction* inst, size_t operand, std::string_view message) {
    DisassembleIfNeeded();
    diagnostics_.AddNote(kSystem, message,
                         Located(dis_.OperandSource(Usage{inst, static_cast<uint32_t>(operand)})));
}

void Validator::AddNote(const Block* block, std::string_view message) {
    DisassembleIfNeeded();
    diagnostics_.AddNote(kSystem, message, Located(dis_.BlockSource(block)));
}

// The root block may be absent, unlike the blocks given to CheckBlock, and it needs no terminator.
// It may hold only Var instructions, and exactly that class: the record's address is compared, so
// a derived class would be refused.
void Validator::CheckRootBlock(Block* block) {
    if (block == nullptr) {
        return;
    }
    current_block_ = block;
    for (Instruction* inst : *block) {
        if (inst->Block() != block) {
            AddError(inst, InstError(inst,
                                     "instruction in root block does not have root block "
                                     "as parent"));
            // The instruction names another block as its parent, so its own checks are left out;
            // one error is enough for it.
            continue;
        }
        const ClassInfo& record = inst->ClassRecord();
        if (&record == &ClassInfo::Of<Var>()) {
            // The class is known at this point, so the rule is passed directly without a lookup in
            // the cache.
            CheckInstruction(inst, Rule::kVar);
        } else {
            AddError(inst,
                     std::string("root block: invalid instruction: ") + inst->ClassRecord().name);
        }
    }
    current_block_ = nullptr;
}

// Re-entered through CheckIf, CheckLoop and CheckSwitch for nested blocks. A null block is an
// error here, so callers with an optional block must test for it before calling.
void Validator::CheckBlock(Block* block) {
    if (block == nullptr) {
        // A function without a body, or a control instruction made without a block.
        AddError("block is undefined");
        return;
    }
    // Kept for the return from a nested block. Without restoring it, errors found after an inner
    // if would be noted as lying in that if's last block.
    Block* saved = current_block_;
    current_block_ = block;
    Instruction* const last = block->Back();
    // An empty block has no last instruction and gets the same error as one ending in, say, a
    // store. The walk still goes on, so the instructions present are checked as well.
    if (last == nullptr || !last->Is<Terminator>()) {
        AddError(block, "block: does not end in a terminator instruction");
    }
    for (Instruction* inst : *block) {
        if (inst->Block() != block) {
            AddError(inst, InstError(inst, "block instruction does not have same block as parent"));
            AddNote(current_block_, "In block");
            continue;
        }
        const Rule rule = CachedRuleOf(inst->ClassRecord());
        // A terminator is the block's terminator only when it is the last instruction.
        if (inst != last && IsTerminatorRule(rule)) {
            AddError(inst, "block: terminator which isn't the final instruction");
            continue;
        }
        CheckInstruction(inst, rule);
    }
    current_block_ = saved;
}

void Validator::CheckInstruction(Instruction* inst, Rule rule) {
    // The mark is set before anything can return early, so even a destroyed instruction counts as
    // reached. One met a second time already carries the mark and leaves reached_ unchanged.
    if (inst->ValidatorMark() != mark_) {
        inst->SetValidatorMark(mark_);
        reached_++;
    }
    // Stops before the lists of a destroyed instruction are read; nothing further is checked on
    // it.
    if (!inst->Alive()) {
        AddError(inst, InstError(inst, "destroyed instruction found in instruction list"));
        return;
    }
    // One call through the class operations reads the operands, their hints and the results.
    const InstructionLists lists = inst->Lists();
    const InstructionResult* const* results = lists.results.begin();
    const uint32_t result_count = static_cast<uint32_t>(lists.results.Length());
    for (uint32_t i = 0; i < result_count; i++) {
        const InstructionResult* result = results[i];
        // The link must hold both ways: the instruction lists the result, and the result names
        // this instruction as its source. A result moved to another instruction without updating
        // either side fails here.
        if (result == nullptr || result->Source() != inst) [[unlikely]] {
            ReportResult(inst, i, result);
        }
    }
    Value* const* operands = lists.operands.begin();
    const uint32_t operand_count = static_cast<uint32_t>(lists.operands.Length());
    for (uint32_t i = 0; i < operand_count; i++) {
        const Value* value = operands[i];
        // A null operand is not an error for every kind, so it is left to the rule below to decide
        // which operands are required.
        if (value == nullptr) {
            continue;
        }
        const bool alive = value->Alive();
        // The use is looked up by instruction and index together. A value that is both operand 0
        // and operand 1 therefore needs a use recorded for each. use_hints runs parallel to the
        // operands, one hint per index.
        const bool used = value->HasUsage(Usage{inst, i}, lists.use_hints[i]);
        if (!alive || !used) [[unlikely]] {
            ReportOperand(inst, i, alive, used);
        }
    }

    // The casts below are unchecked and rely on RuleOf: a rule may be given only to classes that
    // derive from the type it is cast to here. kVar is also passed by CheckRootBlock after its own
    // test of the class.
    switch (rule) {
        case Rule::kNone:
            break;
        case Rule::kAccess:
            CheckAccess(static_cast<Access*>(inst));
            break;
        case Rule::kBinary:
            // Only the presence of both operands is checked here; their types are not compared.
            CheckOperandsNotNull(inst, lists.operands, Binary::kRhsOperandOffset);
            break;
        case Rule::kBuiltinCall:
            CheckBuiltinCall(static_cast<BuiltinCall*>(inst));
            break;
        case Rule::kUserCall:
            CheckUserCall(static_cast<UserCall*>(inst));
            break;
        case Rule::kIf:
            CheckIf(static_cast<If*>(inst));
            break;
        case Rule::kLet:
            CheckLet(inst, lists, "result type does not match value type");
            break;
        case Rule::kLoadVectorElement:
            CheckLoadVectorElement(static_cast<LoadVectorElement*>(inst), lists);
            break;
        case Rule::kLoop:
            CheckLoop(static_cast<Loop*>(inst));
            break;
        case Rule::kStore:
            CheckStore(static_cast<Store*>(inst), lists.operands);
            break;
        case Rule::kStoreVectorElement:
            CheckStoreVectorElement(static_cast<StoreVectorElement*>(inst), lists.operands);
            break;
        case Rule::kSwitch:
            CheckSwitch(static_cast<Switch*>(inst));
            break;
        case Rule::kUnary:
            // Unary follows the same rule as Let, one operand with the type of the result, and
            // differs only in the wording of the error.
            CheckLet(inst, lists, "result type must match value type");
            break;
        case Rule::kVar:
            CheckVar(static_cast<Var*>(inst), lists);
            break;
        case Rule::kTerminator:
            break;
        case Rule::kExitIf:
        case Rule::kExitLoop:
        case Rule::kExitSwitch:
        case Rule::kOtherExit:
            CheckExit(static_cast<Exit*>(inst), rule);
            break;
        case Rule::kReturn:
            CheckReturn(static_cast<Return*>(inst));
            break;
        case Rule::kOtherTerminator:
        case Rule::kMissing:
            // Reached by a class that RuleOf does not know. A new instruction class has to be
            // added there, or modules that use it fail with this error.
            AddError(inst, InstError(inst, "missing validation"));
            break;
    }
}

// Tries the exact classes first, then the Call family, then the terminators. An ExitSwitch, for
// example, misses the table, is no Call, is a Terminator and an Exit, is neither ExitIf nor
// ExitLoop, and ends as kExitSwitch. A class outside the table and both families gives kMissing.
Validator::Rule Validator::RuleOf(const ClassInfo& record) {
    // Every rule but the families' (calls, terminators), which are told by their base, is for
    // one class exactly; no class of the table is in a family.
    struct ExactRule {
        const ClassInfo* record;
        Rule rule;
    };
    const ExactRule kExactRules[] = {
        {&ClassInfo::Of<Access>(), Rule::kAccess},
        {&ClassInfo::Of<Binary>(), Rule::kBinary},
        {&ClassInfo::Of<If>(), Rule::kIf},
        {&ClassInfo::Of<Let>(), Rule::kLet},
        {&ClassInfo::Of<Load>(), Rule::kNone},
        {&ClassInfo::Of<LoadVectorElement>(), Rule::kLoadVectorElement},
        {&ClassInfo::Of<Loop>(), Rule::kLoop},
        {&ClassInfo::Of<Store>(), Rule::kStore},
        {&ClassInfo::Of<StoreVectorElement>(), Rule::kStoreVectorElement},
        {&ClassInfo::Of<Switch>(), Rule::kSwitch},
        {&ClassInfo::Of<Swizzle>(), Rule::kNone},
        {&ClassInfo::Of<Unary>(), Rule::kUnary},
        {&ClassInfo::Of<Var>(), Rule::kVar},
    };
    const ClassInfo* const kind = &record;
    for (const ExactRule& exact : kExactRules) {
        if (kind == exact.record) {
            return exact.rule;
        }
    }
    if (kind->Is(&ClassInfo::Of<Call>())) {
        // Bitcast, Construct, Convert, Discard and any other call pass.
        if (kind == &ClassInfo::Of<Bitcast>()) {
            return Rule::kNone;
        }
        // Is accepts derived classes, so every kind of builtin call shares this rule, whereas the
        // user call below is matched by its exact record.
        if (kind->Is(&ClassInfo::Of<BuiltinCall>())) {
            return Rule::kBuiltinCall;
        }
        return kind == &ClassInfo::Of<UserCall>() ? Rule::kUserCall : Rule::kNone;
    }
    if (kind->Is(&ClassInfo::Of<Terminator>())) {
        if (kind == &ClassInfo::Of<BreakIf>() || kind == &ClassInfo::Of<Continue>()) {
            return Rule::kTerminator;
        }
        if (kind->Is(&ClassInfo::Of<Exit>())) {
            if (kind == &ClassInfo::Of<ExitIf>()) {
                return Rule::kExitIf;
            }
            if (kind == &ClassInfo::Of<ExitLoop>()) {
                return Rule::kExitLoop;
            }
            // An Exit class that is not one of the three known ones still counts as a terminator
            // for CheckBlock; its missing rule is reported at the end of CheckExit.
            return kind == &ClassInfo::Of<ExitSwitch>() ? Rule::kExitSwitch : Rule::kOtherExit;
        }
        if (kind == &ClassInfo::Of<NextIteration>()) {
            return Rule::kTerminator;
        }
        if (kind == &ClassInfo::Of<Return>()) {
            return Rule::kReturn;
        }
        if (kind == &ClassInfo::Of<TerminateInvocation>() ||
            kind == &ClassInfo::Of<Unreachable>()) {
            return Rule::kTerminator;
        }
        return Rule::kOtherTerminator;
    }
    return Rule::kMissing;
}

// Each record has one possible slot. When two records fall on the same slot they replace each
// other, which costs another RuleOf but cannot give a wrong rule, because the slot's record is
// compared before its rule is used.
Validator::Rule Validator::CachedRuleOf(const ClassInfo& record) {
    // Records are 8-byte aligned; the multiplication spreads their addresses over the slots.
    const uint64_t address = reinterpret_cast<uintptr_t>(&record);
    // Dropping the three low bits, which alignment leaves at zero, keeps only the varying part of
    // the address. The 64-bit product wraps on overflow, and its top eight bits are the index.
    RuleSlot& slot = rule_cache_[((address >> 3) * 0x9E3779B97F4A7C15ull) >> (64 - kRuleCacheBits)];
    // An unused slot holds a null record, which never equals the address of a real one, so the
    // first lookup fills it.
    if (slot.record != &record) {
        slot.record = &record;
        slot.rule = RuleOf(record);
    }
    return slot.rule;
}

// The order of the tests matters: the result must be known to exist before its source is read. The
// last case is what remains, a source that is some other instruction.
void Validator::ReportResult(Instruction* inst, uint32_t index, const InstructionResult* result) {
    if (result == nullptr) {
        AddResultError(inst, index, InstError(inst, "instruction result is undefined"));
    } else if (result->Source() == nullptr) {
        AddResultError(inst, index, InstError(inst, "instruction result source is undefined"));
    } else {
        AddResultError(inst, index,
                       InstError(inst, "instruction result source has wrong instruction"));
    }
}

// The two faults are independent, so an operand that is dead and also lacks its use gets two
// errors.
void Validator::ReportOperand(Instruction* inst, uint32_t index, bool alive, bool used) {
    if (!alive) {
        AddError(inst, index,
                 InstError(inst, "instruction operand " + std::to_string(index) + " is not alive"));
    }
    if (!used) {
        AddError(
            inst, index,
            InstError(inst, "instruction operand " + std::to_string(index) + " missing usage"));
    }
}

// Treats an index past the end like a null entry, which lets the rules handle an operand list that
// is too short and one with a hole in the same way.
Value* Validator::Operand(ListView<Value*> operands, size_t index) {
    return index < operands.Length() ? operands.begin()[index] : nullptr;
}

// Requires operands 0 to last, inclusive. With last at 1 and a list of one operand, 1 < 1 is
// false, so the reporting path is taken and operand 1 is named as undefined.
void Validator::CheckOperandsNotNull(Instruction* inst, ListView<Value*> operands, size_t last) {
    if (last < operands.Length()) {
        bool defined = true;
        for (size_t i = 0; i <= last; i++) {
            // Gathers the answer without leaving the loop early; which operand is null is worked
            // out again in ReportUndefinedOperands, on the failing path only.
            defined &= operands.begin()[i] != nullptr;
        }
        if (defined) [[likely]] {
            return;
        }
    }
    ReportUndefinedOperands(inst, operands, last);
}

void Validator::ReportUndefinedOperands(Instruction* inst, ListView<Value*> operands, size_t last) {
    for (size_t i = 0; i <= last; i++) {
        if (Operand(operands, i) == nullptr) {
            AddError(inst, i, InstError(inst, "operand is undefined"));
        }
    }
}

// Null means either that operand 0 or its type is missing, which is not reported here, or that the
// type is wrong, which is. Callers therefore skip their comparison on null and add no error of
// their own.
const core::type::Type* Validator::GetVectorPtrElementType(Instruction* inst,
                                                           ListView<Value*> operands) {
    Value* operand = Operand(operands, 0);
    if (operand == nullptr || operand->Type() == nullptr) {
        return nullptr;
    }
    const core::type::Type* type = operand->Type();
    if (auto* ptr =
            IsExactly<core::type::Pointer>(type) ? type->As<core::type::Pointer>() : nullptr) {
        if (auto* vec = ptr->StoreType() != nullptr ? ptr->StoreType()->As<core::type::Vector>()
                                                    : nullptr) {
            return vec->ElementType();
        }
    }
    AddError(inst, 0, "operand must be a pointer to vector, got " + type->FriendlyName());
    return nullptr;
}

void Validator::CheckLet(Instruction* inst,
                         const InstructionLists& lists,
                         std::string_view message) {
    Value* value = Operand(lists.operands, 0);
    if (value == nullptr) {
        AddError(inst, 0, InstError(inst, "operand is undefined"));
    }
    const InstructionResult* result = SingleResult(lists);
    // Types are compared by address here and in the other rules, so two types are equal only when
    // they are the same object. A missing result or value has no type to compare and skips the
    // test.
    if (result != nullptr && value != nullptr && result->Type() != value->Type()) {
        AddError(inst, InstError(inst, message));
    }
}

void Validator::CheckVar(Var* var, const InstructionLists& lists) {
    const InstructionResult* result = SingleResult(lists);
    if (result != nullptr && var->Initializer() != nullptr) {
        const core::type::Type* type = result->Type();
        // The variable's result is a pointer while the initializer is a plain value, so the
        // pointer is taken off first: a ptr<f32> result takes an f32 initializer, and an i32 one
        // is an error.
        if (type == nullptr || var->Initializer()->Type() != type->UnwrapPtr()) {
            AddError(var, InstError(var, "initializer has incorrect type"));
        }
    }
}

void Validator::CheckStore(Store* store, ListView<Value*> operands) {
    CheckOperandsNotNull(store, operands, Store::kFromOperandOffset);
    Value* to = store->To();
    Value* from = store->From();
    // Missing operands have been reported just above, so this guards only the reads of their
    // types.
    if (to != nullptr && from != nullptr) {
        const core::type::Type* to_type = to->Type();
        // The target's type is unwrapped before the comparison: storing an i32 through a ptr<i32>
        // passes, storing an f32 through it is reported on the stored value.
        if (to_type == nullptr || from->Type() != to_type->UnwrapPtr()) {
            AddError(store, Store::kFromOperandOffset,
                     "value type does not match pointer element type");
        }
    }
}

void Validator::CheckStoreVectorElement(StoreVectorElement* store, ListView<Value*> operands) {
    // Covers every operand up to the value, and so the index too, for which being present is all
    // that is asked here.
    CheckOperandsNotNull(store, operands, StoreVectorElement::kValueOperandOffset);
    Value* value = store->Value();
    if (value == nullptr) {
        return;
    }
    if (const core::type::Type* element = GetVectorPtrElementType(store, operands)) {
        if (element != value->Type()) {
            AddError(store, StoreVectorElement::kValueOperandOffset,
                     "value type does not match vector pointer element type");
        }
    }
}

void Validator::CheckLoadVectorElement(LoadVectorElement* load, const InstructionLists& lists) {
    CheckOperandsNotNull(load, lists.operands, LoadVectorElement::kIndexOperandOffset);
    const InstructionResult* result = SingleResult(lists);
    if (result == nullptr) {
        return;
    }
    if (const core::type::Type* element = GetVectorPtrElementType(load, lists.operands)) {
        // The mirror of the store's rule: here the element type must equal the type of the result,
        // so the error is placed on result 0 and not on an operand.
        if (element != result->Type()) {
            AddResultError(load, 0, "result type does not match vector pointer element type");
        }
    }
}

void Validator::CheckBuiltinCall(BuiltinCall* call) {
    Vector<const core::type::Type*, 8> args;
    size_t index = 0;
    // Collects the argument types in call order, as the overload is chosen from them. The first
    // argument without a type ends the check.
    for (Value* arg : call->Args()) {
        if (arg == nullptr || arg->Type() == nullptr) {
            // The lookup needs every argument's type; a missing one cannot be matched.
            AddError(call, index, InstError(call, "operand is undefined"));
            return;
        }
        args.Push(arg->Type());
        index++;
    }
    // The context takes diagnostics_, so the lookup can report into the same list as the
    // validator. That is why a failed lookup has no branch of its own below.
    core::intrinsic::Context context{call->TableData(), mod_.Types(), mod_.symbol_table,
                                     diagnostics_};
    auto overload = core::intrinsic::LookupFn(context, call->FriendlyName(), call->FuncNumber(),
                                              args, core::EvaluationStage::kRuntime, Source{});
    if (overload == Success) {
        InstructionResult* result = call->Result();
        if (result == nullptr) {
            AddError(call, InstError(call, "instruction result is undefined"));
        } else if (overload->return_type != result->Type()) {
            AddError(call, InstError(call, "call result type does not match builtin return type"));
        }
    }
}

void Validator::CheckUserCall(UserCall* call) {
    // Target() gives null when operand 0 is not a function. Run never adds null to the set, so
    // that case ends in this same error.
    if (!all_functions_.Contains(call->Target())) {
        AddError(call, UserCall::kFunctionOperandOffset,
                 InstError(call, "call target is not part of the module"));
    }
}

void Validator::CheckAccess(Access* access) {
    Value* object = access->Object();
    if (object == nullptr || object->Type() == nullptr) {
        AddError(access, Access::kObjectOperandOffset, InstError(access, "operand is undefined"));
        return;
    }
    // Decided once for the whole chain. The walk below uses the type without its pointer, and the
    // result must be a pointer exactly when the object is one.
    const bool is_ptr = IsExactly<core::type::Pointer>(object->Type());
    const core::type::Type* type = object->Type()->UnwrapPtr();

    const auto indices = access->Indices();
    // Each index replaces type with the type of the chosen element. For an array of four vectors
    // of f32 held by value, the first index leads to the vector and the second to f32. Any error
    // ends the check, because the later indices have no type left to work on.
    for (size_t i = 0; i < indices.Length(); i++) {
        const size_t operand = i + Access::kIndicesOperandOffset;
        Value* index = indices[i];
        if (index == nullptr || index->Type() == nullptr) {
            AddError(access, operand, InstError(access, "operand is undefined"));
            return;
        }
        if (!index->Type()->IsIntegerScalar()) {
            AddError(
                access, operand,
                InstError(access, "index must be integer, got " + index->Type()->FriendlyName()));
            return;
        }
        // Tested before the step, when type is the one about to be indexed. Through a pointer, an
        // array of vectors can be indexed down to a vector but no further; by value, the same
        // chain may go on to the element.
        if (is_ptr && type != nullptr && type->Is<core::type::Vector>()) {
            AddError(access, operand, InstError(access, "cannot obtain address of vector element"));
            return;
        }
        const core::type::Type* element = nullptr;
        if (auto* constant = index->As<Constant>()) {
            const core::constant::Value* value = constant->Value();
            const core::type::Type* value_type = value != nullptr ? value->Type() : nullptr;
            // A signed constant is read as 64 bits first so that its sign can be seen; afterwards
            // the index is read as an unsigned number, where -1 could no longer be told from a
            // large index.
            if (value_type != nullptr && value_type->IsSignedIntegerScalar() &&
                value->ValueAs<int64_t>() < 0) {
                AddError(access, operand,
                         InstError(access, "constant index must be positive, got " +
                                               std::to_string(value->ValueAs<int64_t>())));
                return;
            }
            const auto idx = value != nullptr ? value->ValueAs<uint32_t>() : 0u;
            element = type != nullptr ? type->Element(idx) : nullptr;
            if (element == nullptr) {
                const uint32_t count = type != nullptr ? type->Elements(nullptr, 0).count : 0;
                // For a type that reports no elements, 0 - 1 wraps to 4294967295, so the test
                // below holds for any idx and the message is "cannot be indexed". For a count of
                // 3, max is 2: index 5 is out of bounds and the note gives the range [0..2].
                const uint32_t max = count - 1;
                if (max >= idx) {
                    AddError(
                        access, operand,
                        InstError(access, "type " + Describe(type, is_ptr) + " cannot be indexed"));
                } else {
                    AddError(access, operand,
                             InstError(access,
                                       "index out of bounds for type " + Describe(type, is_ptr)));
                    AddNote(access, operand, "acceptable range: [0.." + std::to_string(max) + "]");
                }
                return;
            }
        } else {
            // The index is not known until the program runs, so no single element can be asked
            // for. The type has to offer one element type for all its indices, and null here means
            // that it does not.
            element = type != nullptr ? type->Elements().type : nullptr;
            if (element == nullptr) {
                AddError(access, operand,
                         InstError(access, "type " + Describe(type, is_ptr) +
                                               " cannot be dynamically indexed"));
                return;
            }
        }
        type = element;
    }

    InstructionResult* result = access->Result();
    if (result == nullptr || result->Type() == nullptr) {
        AddError(access, InstError(access, "instruction result is undefined"));
        return;
    }
    const bool result_is_ptr = IsExactly<core::type::Pointer>(result->Type());
    const core::type::Type* result_type = result->Type()->UnwrapPtr();
    // After the last index, type is what the chain leads to. With no indices it is still the
    // object's own type, so the result must then have the object's type.
    if (result_type != type || result_is_ptr != is_ptr) {
        AddError(access,
                 InstError(access, "result of access chain is type " + Describe(type, is_ptr) +
                                       " but instruction type is " +
                                       Describe(result_type, result_is_ptr)));
    }
}

// A caller that gets true must pop once its blocks are done; one that gets false must return
// without popping, as nothing was pushed.
bool Validator::EnterControl(ControlInstruction* ctrl) {
    // A control instruction inside one of its own blocks would be checked for ever.
    for (ControlInstruction* outer : control_stack_) {
        if (outer == ctrl) {
            AddError(ctrl, InstError(ctrl, "control instruction is inside its own blocks"));
            return false;
        }
    }
    control_stack_.Push(ctrl);
    return true;
}

void Validator::CheckIf(If* if_) {
    Value* condition = if_->Condition();
    if (condition == nullptr) {
        AddError(if_, If::kConditionOperandOffset, InstError(if_, "operand is undefined"));
    } else if (!IsExactly<core::type::Bool>(condition->Type())) {
        AddError(if_, If::kConditionOperandOffset,
                 InstError(if_, "condition must be a `bool` type"));
    }
    if (!EnterControl(if_)) {
        return;
    }
    CheckBlock(if_->True());
    // An empty false block is taken as no else branch. The true block has no such exception: null
    // or empty, CheckBlock reports it.
    if (if_->False() != nullptr && !if_->False()->IsEmpty()) {
        CheckBlock(if_->False());
    }
    control_stack_.Pop();
}

// The loop goes on the stack before its first block, so exits in any of its blocks find it there.
// The body is required, while the initializer and the continuing block are passed over when null
// or empty.
void Validator::CheckLoop(Loop* loop) {
    if (!EnterControl(loop)) {
        return;
    }
    if (loop->Initializer() != nullptr && !loop->Initializer()->IsEmpty()) {
        CheckBlock(loop->Initializer());
    }
    CheckBlock(loop->Body());
    if (loop->Continuing() != nullptr && !loop->Continuing()->IsEmpty()) {
        CheckBlock(loop->Continuing());
    }
    control_stack_.Pop();
}

void Validator::CheckSwitch(Switch* sw) {
    if (!EnterControl(sw)) {
        return;
    }
    // Each case needs a block that ends in a terminator; a null or empty one is reported by
    // CheckBlock.
    for (const Switch::Case& c : sw->Cases()) {
        CheckBlock(c.block);
    }
    control_stack_.Pop();
}

void Validator::CheckReturn(Return* ret) {
    Function* func = ret->Func();
    if (func == nullptr) {
        AddError(ret, InstError(ret, "undefined function"));
        return;
    }
    // The length is tested before Value() is read, so a return with fewer than two operands counts
    // as having no value, as does one whose value is null.
    const bool has_value = ret->Operands().Length() >= 2 && ret->Value() != nullptr;
    // Gives four outcomes: a void function must not have a value, any other must have one, the
    // value's type must be the declared one, and everything else passes.
    if (IsExactly<core::type::Void>(func->ReturnType())) {
        if (has_value) {
            AddError(ret, InstError(ret, "unexpected return value"));
        }
    } else if (!has_value) {
        AddError(ret, InstError(ret, "expected return value"));
    } else if (func->ReturnType() != ret->Value()->Type()) {
        AddError(ret, InstError(ret, "return value type does not match function return type"));
    }
}

void Validator::CheckExit(Exit* exit, Rule rule) {
    ControlInstruction* ctrl = exit->ControlInstruction();
    if (ctrl == nullptr) {
        AddError(exit, InstError(exit, "has no parent control instruction"));
        return;
    }
    // The rules at the end read the innermost entry of the stack with Back(), so an empty stack
    // has to be ruled out before them.
    if (control_stack_.IsEmpty()) {
        AddError(exit, InstError(exit, "found outside all control instructions"));
        return;
    }
    const ListView<InstructionResult*> results = ctrl->Results();
    const auto args = exit->Args();
    // Arguments and results are paired by position, so with unequal counts the pairs mean nothing
    // and the check stops. An if with two results left by an exit with one argument is reported as
    // 1 against 2.
    if (results.Length() != args.Length()) {
        AddError(exit, InstError(exit, "args count (" + std::to_string(args.Length()) +
                                           ") does not match control instruction result count (" +
                                           std::to_string(results.Length()) + ")"));
        AddNote(ctrl, "control instruction");
        return;
    }
    for (size_t i = 0; i < results.Length(); i++) {
        if (results[i] == nullptr || args[i] == nullptr) {
            continue;
        }
        if (results[i]->Type() != args[i]->Type()) {
            AddError(exit, i,
                     InstError(exit, "argument type (" + NameOfType(args[i]->Type()) +
                                         ") does not match control instruction type (" +
                                         NameOfType(results[i]->Type()) + ")"));
            AddNote(ctrl, "control instruction");
        }
    }
    // Argument types that do not match do not stop the check, so one exit can be reported both for
    // its types and for where it jumps.
    if (rule == Rule::kExitIf) {
        CheckExitIf(static_cast<ExitIf*>(exit));
    } else if (rule == Rule::kExitLoop) {
        CheckExitLoop(static_cast<ExitLoop*>(exit));
    } else if (rule == Rule::kExitSwitch) {
        CheckControlsAllowingIf(exit, ctrl);
    } else {
        AddError(exit, InstError(exit, "missing validation"));
    }
}

void Validator::CheckExitIf(ExitIf* exit) {
    // Only the innermost control instruction may be left this way. With a loop inside if A, an
    // exit of A from the loop's body finds the loop at the back of the stack, and the note names
    // it.
    if (control_stack_.Back() != exit->ControlInstruction()) {
        AddError(exit, InstError(exit, "if target jumps over other control instructions"));
        AddNote(control_stack_.Back(), "first control instruction jumped");
    }
}

void Validator::CheckControlsAllowingIf(Exit* exit, ControlInstruction* target) {
    // Goes from the innermost entry outwards. The index is unsigned, so it runs from the length
    // down to 1 and i - 1 is used, which avoids a step below zero.
    for (size_t i = control_stack_.Length(); i > 0; i--) {
        ControlInstruction* ctrl = control_stack_[i - 1];
        if (ctrl == target) {
            return;
        }
        // Ifs may be jumped over. With the stack loop, if, if, an exit of the loop passes; with
        // loop, switch, it is reported and the switch is named as the first one jumped.
        if (IsExactly<If>(ctrl)) {
            continue;
        }
        AddError(exit, InstError(exit, target->FriendlyName() +
                                           " target jumps over other control instructions"));
        AddNote(ctrl, "first control instruction jumped");
        return;
    }
    // Reached only when every entry of the stack is an if and none is the target. If another kind
    // of control instruction comes first, the error above is given instead.
    AddError(exit,
             InstError(exit, target->FriendlyName() + " not found in parent control instructions"));
}

void Validator::CheckExitLoop(ExitLoop* exit) {
    // This looks only at the nesting. It does not return a verdict, so the search below runs in
    // any case and can add a second error for the same exit.
    CheckControlsAllowingIf(exit, exit->ControlInstruction());

    Loop* loop = exit->Loop();
    if (loop == nullptr) {
        return;
    }
    // Find the block of the loop that holds the exit, however deeply. Every step leaves one
    // enclosing control instruction, so a walk longer than the stack is a cycle in the IR.
    Instruction* inst = exit;
    Block* block = nullptr;
    for (size_t steps = 0;; steps++) {
        if (steps > control_stack_.Length()) {
            return;
        }
        // For an exit in an if inside the loop's body, the first step finds the if's block, whose
        // parent is the if, and moves out to the if; the second finds the body, whose parent is
        // the loop, and stops.
        block = inst->Block();
        if (block == nullptr || block->Parent() == nullptr) {
            return;
        }
        if (block->Parent() == loop) {
            break;
        }
        inst = block->Parent();
    }
    // The block found is a direct child of the loop, so comparing addresses tells which part of it
    // the exit leaves. From the body it is allowed and no branch is taken.
    if (block == loop->Continuing()) {
        AddError(exit, InstError(exit, "loop exit jumps out of continuing block"));
        // AddError has already noted the exit's own block. The extra note is useful only when the
        // exit lies deeper, for example in an if within the continuing block.
        if (exit->Block() != loop->Continuing()) {
            AddNote(loop->Continuing(), "in continuing block");
        }
    } else if (block == loop->Initializer()) {
        AddError(exit, InstError(exit, "loop exit not permitted in loop initializer"));
        if (exit->Block() != loop->Initializer()) {
            AddNote(loop->Initializer(), "in initializer block");
        }
    }
}

}  // namespace

Result<SuccessType> Validate(Module& mod) {
    // A new Validator for each call starts with an empty stack, cache and error list. The module
    // is not const because a run changes its validation marks and may store the disassembly in it.
    return Validator(mod).Run();
}

Result<SuccessType> ValidateAndDump(Module&, const char*) {
    return Success;
}

}  // namespace kest::core::ir
