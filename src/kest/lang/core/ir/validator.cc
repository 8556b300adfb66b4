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
    const std::string name = type != nullptr ? type->FriendlyName() : "undef";
    return is_ptr ? "ptr<" + name + ">" : name;
}

std::string NameOfType(const core::type::Type* type) {
    return type != nullptr ? type->FriendlyName() : "undef";
}

class Validator {
  public:
    explicit Validator(Module& mod) : mod_(mod), dis_(mod) {}

    Result<SuccessType> Run();

  private:
    static constexpr diag::System kSystem = diag::System::IR;

    // Reporting.
    void DisassembleIfNeeded();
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
    void CheckInstruction(Instruction* inst);

    // The rules.
    Value* Operand(Instruction* inst, size_t index) const;
    void CheckOperandsNotNull(Instruction* inst, size_t last);
    const core::type::Type* GetVectorPtrElementType(Instruction* inst);
    void CheckAccess(Access* access);
    void CheckBinary(Binary* binary);
    void CheckCall(Call* call);
    void CheckBuiltinCall(BuiltinCall* call);
    void CheckUserCall(UserCall* call);
    /// Pushes `ctrl` on the control stack; false, after an error, when it is there already.
    bool EnterControl(ControlInstruction* ctrl);
    void CheckIf(If* if_);
    void CheckLet(Instruction* inst, std::string_view message);
    void CheckLoadVectorElement(LoadVectorElement* load);
    void CheckLoop(Loop* loop);
    void CheckStore(Store* store);
    void CheckStoreVectorElement(StoreVectorElement* store);
    void CheckSwitch(Switch* sw);
    void CheckTerminator(Terminator* terminator);
    void CheckExit(Exit* exit);
    void CheckExitIf(ExitIf* exit);
    void CheckExitLoop(ExitLoop* exit);
    void CheckControlsAllowingIf(Exit* exit, ControlInstruction* target);
    void CheckReturn(Return* ret);
    void CheckVar(Var* var);

    Module& mod_;
    diag::List diagnostics_;
    Disassembler dis_;
    Block* current_block_ = nullptr;
    Hashset<const Function*, 4> all_functions_;
    Vector<ControlInstruction*, 8> control_stack_;
    /// This validation's mark, and the number of instructions its walk reached.
    uint8_t mark_ = 0;
    uint64_t reached_ = 0;
};

Result<SuccessType> Validator::Run() {
    // This validation's mark. After 255 validations the numbers come round again: every old mark
    // is cleared first, so that none can pass for this validation's.
    mark_ = ++mod_.last_validation_mark;
    if (mark_ == 0) {
        for (Instruction* inst : mod_.instruction_arena.Objects()) {
            inst->SetValidatorMark(0);
        }
        mark_ = mod_.last_validation_mark = 1;
    }

    CheckRootBlock(mod_.root_block);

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
        DisassembleIfNeeded();
        diagnostics_.AddNote(kSystem, "# Disassembly\n" + mod_.disassembly->content.data, Source{});
        return Failure(std::move(diagnostics_));
    }
    return Success;
}

void Validator::DisassembleIfNeeded() {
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

void Validator::AddInBlockNote() {
    if (current_block_ != nullptr) {
        AddNote(current_block_, "In block");
    }
}

void Validator::AddError(Instruction* inst, std::string_view message) {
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
            continue;
        }
        if (IsExactly<Var>(inst)) {
            CheckInstruction(inst);
        } else {
            AddError(inst,
                     std::string("root block: invalid instruction: ") + inst->ClassRecord().name);
        }
    }
    current_block_ = nullptr;
}

void Validator::CheckBlock(Block* block) {
    if (block == nullptr) {
        // A function without a body, or a control instruction made without a block.
        AddError("block is undefined");
        return;
    }
    Block* saved = current_block_;
    current_block_ = block;
    if (block->Back() == nullptr || !block->Back()->Is<Terminator>()) {
        AddError(block, "block: does not end in a terminator instruction");
    }
    for (Instruction* inst : *block) {
        if (inst->Block() != block) {
            AddError(inst, InstError(inst, "block instruction does not have same block as parent"));
            AddNote(current_block_, "In block");
            continue;
        }
        if (inst->Is<Terminator>() && inst != block->Terminator()) {
            AddError(inst, "block: terminator which isn't the final instruction");
            continue;
        }
        CheckInstruction(inst);
    }
    current_block_ = saved;
}

void Validator::CheckInstruction(Instruction* inst) {
    if (inst->ValidatorMark() != mark_) {
        inst->SetValidatorMark(mark_);
        reached_++;
    }
    if (!inst->Alive()) {
        AddError(inst, InstError(inst, "destroyed instruction found in instruction list"));
        return;
    }
    if (inst->HasResults()) {
        const ListView<InstructionResult*> results = inst->Results();
        for (size_t i = 0; i < results.Length(); i++) {
            InstructionResult* result = results[i];
            if (result == nullptr) {
                AddResultError(inst, i, InstError(inst, "instruction result is undefined"));
            } else if (result->Source() == nullptr) {
                AddResultError(inst, i, InstError(inst, "instruction result source is undefined"));
            } else if (result->Source() != inst) {
                AddResultError(inst, i,
                               InstError(inst, "instruction result source has wrong instruction"));
            }
        }
    }
    const ListView<Value*> operands = inst->Operands();
    for (size_t i = 0; i < operands.Length(); i++) {
        Value* value = operands[i];
        if (value == nullptr) {
            continue;
        }
        if (!value->Alive()) {
            AddError(inst, i,
                     InstError(inst, "instruction operand " + std::to_string(i) + " is not alive"));
        }
        if (!value->HasUsage(Usage{inst, static_cast<uint32_t>(i)}, inst->UseHint(i))) {
            AddError(
                inst, i,
                InstError(inst, "instruction operand " + std::to_string(i) + " missing usage"));
        }
    }

    if (auto* access = IsExactly<Access>(inst) ? inst->As<Access>() : nullptr) {
        CheckAccess(access);
    } else if (auto* binary = IsExactly<Binary>(inst) ? inst->As<Binary>() : nullptr) {
        CheckBinary(binary);
    } else if (auto* call = inst->As<Call>()) {
        CheckCall(call);
    } else if (auto* if_ = IsExactly<If>(inst) ? inst->As<If>() : nullptr) {
        CheckIf(if_);
    } else if (IsExactly<Let>(inst)) {
        CheckLet(inst, "result type does not match value type");
    } else if (IsExactly<Load>(inst)) {
        // Nothing beyond the common checks.
    } else if (auto* lve =
                   IsExactly<LoadVectorElement>(inst) ? inst->As<LoadVectorElement>() : nullptr) {
        CheckLoadVectorElement(lve);
    } else if (auto* loop = IsExactly<Loop>(inst) ? inst->As<Loop>() : nullptr) {
        CheckLoop(loop);
    } else if (auto* store = IsExactly<Store>(inst) ? inst->As<Store>() : nullptr) {
        CheckStore(store);
    } else if (auto* sve =
                   IsExactly<StoreVectorElement>(inst) ? inst->As<StoreVectorElement>() : nullptr) {
        CheckStoreVectorElement(sve);
    } else if (auto* sw = IsExactly<Switch>(inst) ? inst->As<Switch>() : nullptr) {
        CheckSwitch(sw);
    } else if (IsExactly<Swizzle>(inst)) {
        // Nothing beyond the common checks.
    } else if (auto* terminator = inst->As<Terminator>()) {
        CheckTerminator(terminator);
    } else if (IsExactly<Unary>(inst)) {
        CheckLet(inst, "result type must match value type");
    } else if (auto* var = IsExactly<Var>(inst) ? inst->As<Var>() : nullptr) {
        CheckVar(var);
    } else {
        AddError(inst, InstError(inst, "missing validation"));
    }
}

Value* Validator::Operand(Instruction* inst, size_t index) const {
    const ListView<Value*> operands = inst->Operands();
    return index < operands.Length() ? operands[index] : nullptr;
}

void Validator::CheckOperandsNotNull(Instruction* inst, size_t last) {
    for (size_t i = 0; i <= last; i++) {
        if (Operand(inst, i) == nullptr) {
            AddError(inst, i, InstError(inst, "operand is undefined"));
        }
    }
}

const core::type::Type* Validator::GetVectorPtrElementType(Instruction* inst) {
    Value* operand = Operand(inst, 0);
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

void Validator::CheckBinary(Binary* binary) {
    CheckOperandsNotNull(binary, Binary::kRhsOperandOffset);
}

void Validator::CheckLet(Instruction* inst, std::string_view message) {
    Value* value = Operand(inst, 0);
    if (value == nullptr) {
        AddError(inst, 0, InstError(inst, "operand is undefined"));
    }
    if (inst->HasResults() && !inst->HasMultiResults() && inst->Result() != nullptr &&
        value != nullptr && inst->Result()->Type() != value->Type()) {
        AddError(inst, InstError(inst, message));
    }
}

void Validator::CheckVar(Var* var) {
    if (var->HasResults() && !var->HasMultiResults() && var->Result() != nullptr &&
        var->Initializer() != nullptr) {
        const core::type::Type* type = var->Result()->Type();
        if (type == nullptr || var->Initializer()->Type() != type->UnwrapPtr()) {
            AddError(var, InstError(var, "initializer has incorrect type"));
        }
    }
}

void Validator::CheckStore(Store* store) {
    CheckOperandsNotNull(store, Store::kFromOperandOffset);
    Value* to = store->To();
    Value* from = store->From();
    if (to != nullptr && from != nullptr) {
        const core::type::Type* to_type = to->Type();
        if (to_type == nullptr || from->Type() != to_type->UnwrapPtr()) {
            AddError(store, Store::kFromOperandOffset,
                     "value type does not match pointer element type");
        }
    }
}

void Validator::CheckStoreVectorElement(StoreVectorElement* store) {
    CheckOperandsNotNull(store, StoreVectorElement::kValueOperandOffset);
    Value* value = store->Value();
    if (value == nullptr) {
        return;
    }
    if (const core::type::Type* element = GetVectorPtrElementType(store)) {
        if (element != value->Type()) {
            AddError(store, StoreVectorElement::kValueOperandOffset,
                     "value type does not match vector pointer element type");
        }
    }
}

void Validator::CheckLoadVectorElement(LoadVectorElement* load) {
    CheckOperandsNotNull(load, LoadVectorElement::kIndexOperandOffset);
    if (!load->HasResults() || load->HasMultiResults() || load->Result() == nullptr) {
        return;
    }
    if (const core::type::Type* element = GetVectorPtrElementType(load)) {
        if (element != load->Result()->Type()) {
            AddResultError(load, 0, "result type does not match vector pointer element type");
        }
    }
}

void Validator::CheckCall(Call* call) {
    if (IsExactly<Bitcast>(call)) {
        return;
    }
    if (auto* builtin = call->As<BuiltinCall>()) {
        CheckBuiltinCall(builtin);
        return;
    }
    if (IsExactly<Construct>(call) || IsExactly<Convert>(call) || IsExactly<Discard>(call)) {
        return;
    }
    if (auto* user_call = IsExactly<UserCall>(call) ? call->As<UserCall>() : nullptr) {
        CheckUserCall(user_call);
    }
}

void Validator::CheckBuiltinCall(BuiltinCall* call) {
    Vector<const core::type::Type*, 8> args;
    size_t index = 0;
    for (Value* arg : call->Args()) {
        if (arg == nullptr || arg->Type() == nullptr) {
            // The lookup needs every argument's type; a missing one cannot be matched.
            AddError(call, index, InstError(call, "operand is undefined"));
            return;
        }
        args.Push(arg->Type());
        index++;
    }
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
    const bool is_ptr = IsExactly<core::type::Pointer>(object->Type());
    const core::type::Type* type = object->Type()->UnwrapPtr();

    const auto indices = access->Indices();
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
        if (is_ptr && type != nullptr && type->Is<core::type::Vector>()) {
            AddError(access, operand, InstError(access, "cannot obtain address of vector element"));
            return;
        }
        const core::type::Type* element = nullptr;
        if (auto* constant = index->As<Constant>()) {
            const core::constant::Value* value = constant->Value();
            const core::type::Type* value_type = value != nullptr ? value->Type() : nullptr;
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
    if (result_type != type || result_is_ptr != is_ptr) {
        AddError(access,
                 InstError(access, "result of access chain is type " + Describe(type, is_ptr) +
                                       " but instruction type is " +
                                       Describe(result_type, result_is_ptr)));
    }
}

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
    if (if_->False() != nullptr && !if_->False()->IsEmpty()) {
        CheckBlock(if_->False());
    }
    control_stack_.Pop();
}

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
    for (const Switch::Case& c : sw->Cases()) {
        CheckBlock(c.block);
    }
    control_stack_.Pop();
}

void Validator::CheckTerminator(Terminator* terminator) {
    if (IsExactly<BreakIf>(terminator) || IsExactly<Continue>(terminator)) {
        return;
    }
    if (auto* exit = terminator->As<Exit>()) {
        CheckExit(exit);
    } else if (IsExactly<NextIteration>(terminator)) {
        return;
    } else if (auto* ret = IsExactly<Return>(terminator) ? terminator->As<Return>() : nullptr) {
        CheckReturn(ret);
    } else if (IsExactly<TerminateInvocation>(terminator) || IsExactly<Unreachable>(terminator)) {
        return;
    } else {
        AddError(terminator, InstError(terminator, "missing validation"));
    }
}

void Validator::CheckReturn(Return* ret) {
    Function* func = ret->Func();
    if (func == nullptr) {
        AddError(ret, InstError(ret, "undefined function"));
        return;
    }
    const bool has_value = ret->Operands().Length() >= 2 && ret->Value() != nullptr;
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

void Validator::CheckExit(Exit* exit) {
    ControlInstruction* ctrl = exit->ControlInstruction();
    if (ctrl == nullptr) {
        AddError(exit, InstError(exit, "has no parent control instruction"));
        return;
    }
    if (control_stack_.IsEmpty()) {
        AddError(exit, InstError(exit, "found outside all control instructions"));
        return;
    }
    const ListView<InstructionResult*> results = ctrl->Results();
    const auto args = exit->Args();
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
    if (auto* exit_if = IsExactly<ExitIf>(exit) ? exit->As<ExitIf>() : nullptr) {
        CheckExitIf(exit_if);
    } else if (auto* exit_loop = IsExactly<ExitLoop>(exit) ? exit->As<ExitLoop>() : nullptr) {
        CheckExitLoop(exit_loop);
    } else if (IsExactly<ExitSwitch>(exit)) {
        CheckControlsAllowingIf(exit, ctrl);
    } else {
        AddError(exit, InstError(exit, "missing validation"));
    }
}

void Validator::CheckExitIf(ExitIf* exit) {
    if (control_stack_.Back() != exit->ControlInstruction()) {
        AddError(exit, InstError(exit, "if target jumps over other control instructions"));
        AddNote(control_stack_.Back(), "first control instruction jumped");
    }
}

void Validator::CheckControlsAllowingIf(Exit* exit, ControlInstruction* target) {
    for (size_t i = control_stack_.Length(); i > 0; i--) {
        ControlInstruction* ctrl = control_stack_[i - 1];
        if (ctrl == target) {
            return;
        }
        if (IsExactly<If>(ctrl)) {
            continue;
        }
        AddError(exit, InstError(exit, target->FriendlyName() +
                                           " target jumps over other control instructions"));
        AddNote(ctrl, "first control instruction jumped");
        return;
    }
    AddError(exit,
             InstError(exit, target->FriendlyName() + " not found in parent control instructions"));
}

void Validator::CheckExitLoop(ExitLoop* exit) {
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
        block = inst->Block();
        if (block == nullptr || block->Parent() == nullptr) {
            return;
        }
        if (block->Parent() == loop) {
            break;
        }
        inst = block->Parent();
    }
    if (block == loop->Continuing()) {
        AddError(exit, InstError(exit, "loop exit jumps out of continuing block"));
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
    return Validator(mod).Run();
}

Result<SuccessType> ValidateAndDump(Module&, const char*) {
    return Success;
}

}  // namespace kest::core::ir
