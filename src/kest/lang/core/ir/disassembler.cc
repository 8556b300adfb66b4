// ir::Disassembler: the module's sections, blocks, values, constants and every instruction kind.

#include "kest/lang/core/ir/disassembler.h"

#include <utility>

#include "kest/lang/core/constant/composite.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/binary.h"
#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/block_param.h"
#include "kest/lang/core/ir/break_if.h"
#include "kest/lang/core/ir/constant.h"
#include "kest/lang/core/ir/continue.h"
#include "kest/lang/core/ir/control_instruction.h"
#include "kest/lang/core/ir/discard.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/exit_if.h"
#include "kest/lang/core/ir/exit_loop.h"
#include "kest/lang/core/ir/exit_switch.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/function_param.h"
#include "kest/lang/core/ir/if.h"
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
#include "kest/lang/core/type/struct.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

namespace {

const char* BinaryWord(enum Binary::Operation op) {
    switch (op) {
        case Binary::Operation::kAdd:
            return "add";
        case Binary::Operation::kSubtract:
            return "sub";
        case Binary::Operation::kMultiply:
            return "mul";
        case Binary::Operation::kDivide:
            return "div";
        case Binary::Operation::kModulo:
            return "mod";
        case Binary::Operation::kAnd:
            return "and";
        case Binary::Operation::kOr:
            return "or";
        case Binary::Operation::kXor:
            return "xor";
        case Binary::Operation::kEqual:
            return "eq";
        case Binary::Operation::kNotEqual:
            return "neq";
        case Binary::Operation::kLessThan:
            return "lt";
        case Binary::Operation::kGreaterThan:
            return "gt";
        case Binary::Operation::kLessThanEqual:
            return "lte";
        case Binary::Operation::kGreaterThanEqual:
            return "gte";
        case Binary::Operation::kShiftLeft:
            return "shiftl";
        case Binary::Operation::kShiftRight:
            return "shiftr";
    }
    return "";
}

const char* UnaryWord(enum Unary::Kind kind) {
    switch (kind) {
        case Unary::Kind::kComplement:
            return "complement";
        case Unary::Kind::kNegation:
            return "negation";
    }
    return "";
}

}  // namespace

Disassembler::Disassembler(Module& mod) : mod_(mod) {}

Disassembler::~Disassembler() = default;

std::string Disassemble(Module& mod) {
    return Disassembler(mod).Disassemble();
}

std::string Disassembler::Disassemble() {
    for (const CastableBase* node : mod_.Types().Arena().Objects()) {
        if (auto* str = node->As<core::type::Struct>()) {
            EmitStructure(str);
        }
    }
    if (mod_.root_block != nullptr && !mod_.root_block->IsEmpty()) {
        EmitBlock(mod_.root_block, "root");
        NewLine();
    }
    for (Function* func : mod_.functions) {
        if (func != nullptr) {
            EmitFunction(func);
        }
    }
    return out_.str();
}

Source Disassembler::InstructionSource(const Instruction* inst) const {
    return instruction_ranges_.Get(inst).value_or(Source{});
}

Source Disassembler::OperandSource(const Usage& usage) const {
    return operand_ranges_.Get(usage).value_or(Source{});
}

Source Disassembler::ResultSource(const Usage& usage) const {
    return result_ranges_.Get(usage).value_or(Source{});
}

Source Disassembler::BlockSource(const Block* block) const {
    return block_ranges_.Get(block).value_or(Source{});
}

Source::Location Disassembler::CurrentLocation() {
    const auto position = static_cast<uint64_t>(out_.tellp());
    return Source::Location{current_line_, position - line_start_ + 1};
}

void Disassembler::WriteIndent() {
    for (uint32_t i = 0; i < indent_; i++) {
        out_ << " ";
    }
}

void Disassembler::NewLine() {
    out_ << "\n";
    current_line_++;
    line_start_ = static_cast<uint32_t>(out_.tellp());
}

uint64_t Disassembler::BlockId(const Block* node) {
    KEST_ASSERT(node);
    const Block* block = node;
    if (auto id = block_ids_.Get(block)) {
        return *id;
    }
    const uint64_t id = block_ids_.Count() + 1;
    block_ids_.Add(block, id);
    return id;
}

std::string Disassembler::ValueId(const Value* value) {
    KEST_ASSERT(value);
    if (auto id = value_ids_.Get(value)) {
        return *id;
    }
    std::string id;
    const Symbol name = value != nullptr ? mod_.NameOf(value) : Symbol{};
    if (name.IsValid()) {
        const std::string text = name.Name();
        if (ids_.Add(text)) {
            id = text;
        } else {
            const uint64_t last = last_suffixes_.Get(text).value_or(0);
            for (uint64_t n = last + 1;; n++) {
                std::string candidate = text + "_" + std::to_string(n);
                if (ids_.Add(candidate)) {
                    id = std::move(candidate);
                    last_suffixes_.Replace(text, n);
                    break;
                }
            }
        }
        value_ids_.Add(value, id);
    } else {
        value_ids_.Add(value, std::string{});
        id = std::to_string(value_ids_.Count());
        value_ids_.Replace(value, id);
    }
    return id;
}

std::string Disassembler::ControlName(const ControlInstruction* inst) {
    if (inst == nullptr) {
        return "undef";
    }
    Hashmap<const ControlInstruction*, std::string, 8>* names = nullptr;
    const char* prefix = "";
    if (inst->Is<If>()) {
        names = &if_names_;
        prefix = "if_";
    } else if (inst->Is<Loop>()) {
        names = &loop_names_;
        prefix = "loop_";
    } else if (inst->Is<Switch>()) {
        names = &switch_names_;
        prefix = "switch_";
    } else {
        return "undef";
    }
    if (auto name = names->Get(inst)) {
        return *name;
    }
    const std::string name = prefix + std::to_string(names->Count() + 1);
    names->Add(inst, name);
    return name;
}

void Disassembler::EmitStructure(const core::type::Struct* str) {
    out_ << str->Name().Name() << " = struct @align(" << str->Align() << ")";
    if (str->HasStructFlag(core::type::kBlock)) {
        out_ << ", @block";
    }
    out_ << " {";
    NewLine();
    for (const core::type::StructMember* member : str->Members()) {
        out_ << "  " << member->Name().Name() << ":" << member->Type()->FriendlyName()
             << " @offset(" << member->Offset() << ")";
        const core::type::StructMemberAttributes& attributes = member->Attributes();
        if (attributes.invariant) {
            out_ << ", @invariant";
        }
        if (attributes.location) {
            out_ << ", @location(" << *attributes.location << ")";
        }
        if (attributes.interpolation) {
            out_ << ", @interpolate(" << core::ToString(attributes.interpolation->first);
            if (attributes.interpolation->second != core::InterpolationSampling::kUndefined) {
                out_ << ", " << core::ToString(attributes.interpolation->second);
            }
            out_ << ")";
        }
        if (attributes.builtin) {
            out_ << ", @builtin(" << core::ToString(*attributes.builtin) << ")";
        }
        NewLine();
    }
    out_ << "}";
    NewLine();
    NewLine();
}

void Disassembler::EmitFunction(Function* func) {
    const std::string func_id = ValueId(func);
    WriteIndent();
    out_ << "%" << func_id << " =";
    if (func->Stage() != Function::PipelineStage::kUndefined) {
        out_ << " @" << ToString(func->Stage());
    }
    if (func->WorkgroupSize()) {
        const auto& size = *func->WorkgroupSize();
        out_ << " @workgroup_size(" << size[0] << ", " << size[1] << ", " << size[2] << ")";
    }
    out_ << " func(";
    bool first = true;
    for (FunctionParam* param : func->Params()) {
        if (!first) {
            out_ << ", ";
        }
        first = false;
        out_ << "%" << ValueId(param) << ":"
             << (param->Type() != nullptr ? param->Type()->FriendlyName() : "undef");
        EmitParameterAttributes(param);
    }
    out_ << "):" << (func->ReturnType() != nullptr ? func->ReturnType()->FriendlyName() : "undef");
    EmitReturnAttributes(func);
    out_ << " -> %b" << BlockId(func->Block()) << " {";

    std::string note;
    auto collect = [&](const Value* value) {
        const Symbol name = mod_.NameOf(value);
        if (!name.IsValid()) {
            return;
        }
        const std::string id = ValueId(value);
        if (name.Name() != id) {
            note += (note.empty() ? "" : ", ") + ("%" + id) + ": '" + name.Name() + "'";
        }
    };
    collect(func);
    for (FunctionParam* param : func->Params()) {
        collect(param);
    }
    if (!note.empty()) {
        out_ << "  # " << note;
    }
    NewLine();
    indent_ += 2;
    if (func->Block() != nullptr) {
        EmitBlock(func->Block());
    }
    indent_ -= 2;
    WriteIndent();
    out_ << "}";
    NewLine();
}

void Disassembler::EmitBlock(const Block* block, std::string_view comment) {
    WriteIndent();
    const Source::Location begin = CurrentLocation();
    out_ << "%b" << BlockId(block) << " = block";
    if (auto* multi = block->As<MultiInBlock>(); multi != nullptr && !multi->Params().IsEmpty()) {
        out_ << " (";
        bool first = true;
        for (BlockParam* param : multi->Params()) {
            if (!first) {
                out_ << ", ";
            }
            first = false;
            EmitValue(param);
        }
        out_ << ")";
    }
    block_ranges_.Add(block, Source{Source::Range{begin, CurrentLocation()}});
    out_ << " {";
    if (!comment.empty()) {
        out_ << "  # " << comment;
    }
    NewLine();
    indent_ += 2;
    for (Instruction* inst : *block) {
        WriteIndent();
        EmitInstruction(inst);
    }
    indent_ -= 2;
    WriteIndent();
    out_ << "}";
    NewLine();
}

uint64_t Disassembler::DestroyedInstructionId(const Instruction* inst) {
    if (!creation_numbers_known_) {
        creation_numbers_known_ = true;
        uint64_t number = 0;
        for (const Instruction* created : mod_.instruction_arena.Objects()) {
            if (!created->Alive()) {
                creation_numbers_.Add(created, number);
            }
            number++;
        }
    }
    return creation_numbers_.Get(inst).value_or(0);
}

void Disassembler::EmitInstruction(Instruction* inst) {
    if (!inst->Alive()) {
        const Source::Location begin = CurrentLocation();
        out_ << "<destroyed " << inst->ClassRecord().name << " #" << DestroyedInstructionId(inst)
             << ">";
        instruction_ranges_.Add(inst, Source{Source::Range{begin, CurrentLocation()}});
        NewLine();
        return;
    }
    if (auto* ctrl = inst->As<ControlInstruction>()) {
        for (const ControlInstruction* open : open_controls_) {
            if (open == ctrl) {
                // A control instruction inside its own blocks: say so rather than write it for
                // ever.
                const Source::Location begin = CurrentLocation();
                out_ << "<" << ControlName(ctrl) << " inside its own blocks>";
                instruction_ranges_.Add(inst, Source{Source::Range{begin, CurrentLocation()}});
                NewLine();
                return;
            }
        }
    }
    if (auto* sw = IsExactly<Switch>(inst) ? inst->As<Switch>() : nullptr) {
        EmitSwitch(sw);
    } else if (auto* if_ = IsExactly<If>(inst) ? inst->As<If>() : nullptr) {
        EmitIf(if_);
    } else if (auto* loop = IsExactly<Loop>(inst) ? inst->As<Loop>() : nullptr) {
        EmitLoop(loop);
    } else if (IsExactly<Binary>(inst)) {
        EmitBinary(inst);
    } else if (IsExactly<Unary>(inst)) {
        EmitUnary(inst);
    } else if (IsExactly<Discard>(inst)) {
        EmitKindName(inst);
    } else if (IsExactly<Store>(inst)) {
        EmitKindName(inst);
        out_ << " ";
        EmitOperand(inst, Store::kToOperandOffset);
        out_ << ", ";
        EmitOperand(inst, Store::kFromOperandOffset);
    } else if (IsExactly<StoreVectorElement>(inst)) {
        EmitKindName(inst);
        out_ << " ";
        EmitOperands(inst, 0);
    } else if (IsExactly<UserCall>(inst)) {
        EmitTypedResult(inst);
        out_ << " = ";
        EmitKindName(inst);
        out_ << " ";
        EmitOperand(inst, UserCall::kFunctionOperandOffset);
        if (inst->Operands().Length() > UserCall::kArgsOperandOffset) {
            out_ << ", ";
            EmitOperands(inst, UserCall::kArgsOperandOffset);
        }
    } else if (auto* var = IsExactly<Var>(inst) ? inst->As<Var>() : nullptr) {
        EmitTypedResult(inst);
        out_ << " = ";
        EmitKindName(inst);
        if (var->Initializer() != nullptr) {
            out_ << ", ";
            EmitOperand(inst, Var::kInitializerOperandOffset);
        }
        if (var->BindingPoint()) {
            out_ << " @binding_point(" << var->BindingPoint()->group << ", "
                 << var->BindingPoint()->binding << ")";
        }
        EmitVarAttributes(var->Attributes());
    } else if (auto* swizzle = IsExactly<Swizzle>(inst) ? inst->As<Swizzle>() : nullptr) {
        EmitTypedResult(inst);
        out_ << " = ";
        EmitKindName(inst);
        out_ << " ";
        EmitValue(swizzle->Object());
        out_ << ", ";
        for (uint32_t index : swizzle->Indices()) {
            static constexpr const char* kLetters[] = {"x", "y", "z", "w"};
            if (index < 4) {
                out_ << kLetters[index];
            }
        }
    } else if (auto* terminator = inst->As<Terminator>()) {
        EmitTerminator(terminator);
    } else {
        EmitTypedResult(inst);
        out_ << " = ";
        EmitKindName(inst);
        if (!inst->Operands().IsEmpty()) {
            out_ << " ";
            EmitOperands(inst, 0);
        }
    }
    EmitNameNote(inst);
    NewLine();
}

void Disassembler::EmitNameNote(Instruction* inst) {
    std::string note;
    for (InstructionResult* result : inst->Results()) {
        if (result == nullptr) {
            continue;
        }
        const Symbol name = mod_.NameOf(result);
        if (!name.IsValid()) {
            continue;
        }
        const std::string id = ValueId(result);
        if (name.Name() != id) {
            note += (note.empty() ? "" : ", ") + ("%" + id) + ": '" + name.Name() + "'";
        }
    }
    if (!note.empty()) {
        out_ << "  # " << note;
    }
}

void Disassembler::EmitVarAttributes(const IOAttributes& attributes) {
    if (attributes.invariant) {
        out_ << " @invariant";
    }
    if (attributes.location) {
        out_ << " @location(" << *attributes.location << ")";
    }
    if (attributes.index) {
        out_ << " @index(" << *attributes.index << ")";
    }
    if (attributes.interpolation) {
        out_ << " @interpolate(" << core::ToString(attributes.interpolation->type);
        if (attributes.interpolation->sampling != core::InterpolationSampling::kUndefined) {
            out_ << ", " << core::ToString(attributes.interpolation->sampling);
        }
        out_ << ")";
    }
    if (attributes.builtin) {
        out_ << " @builtin(" << core::ToString(*attributes.builtin) << ")";
    }
}

void Disassembler::EmitLocation(const Location& location) {
    out_ << "@location(" << location.value << ")";
    if (location.interpolation) {
        out_ << ", @interpolate(" << core::ToString(location.interpolation->type);
        if (location.interpolation->sampling != core::InterpolationSampling::kUndefined) {
            out_ << ", " << core::ToString(location.interpolation->sampling);
        }
        out_ << ")";
    }
}

void Disassembler::EmitParameterAttributes(const FunctionParam* param) {
    if (!param->Invariant() && !param->Location() && !param->BindingPoint() &&
        !param->GetBuiltin()) {
        return;
    }
    out_ << " [";
    bool first = true;
    auto separate = [&] {
        if (!first) {
            out_ << ", ";
        }
        first = false;
    };
    if (param->Invariant()) {
        separate();
        out_ << "@invariant";
    }
    if (param->Location()) {
        separate();
        EmitLocation(*param->Location());
    }
    if (param->BindingPoint()) {
        separate();
        out_ << "@binding_point(" << param->BindingPoint()->group << ", "
             << param->BindingPoint()->binding << ")";
    }
    if (param->GetBuiltin()) {
        separate();
        out_ << "@" << ToString(*param->GetBuiltin());
    }
    out_ << "]";
}

void Disassembler::EmitReturnAttributes(const Function* func) {
    if (!func->ReturnInvariant() && !func->ReturnLocation() && !func->GetReturnBuiltin()) {
        return;
    }
    out_ << " [";
    bool first = true;
    auto separate = [&] {
        if (!first) {
            out_ << ", ";
        }
        first = false;
    };
    if (func->ReturnInvariant()) {
        separate();
        out_ << "@invariant";
    }
    if (func->ReturnLocation()) {
        separate();
        EmitLocation(*func->ReturnLocation());
    }
    if (func->GetReturnBuiltin()) {
        separate();
        out_ << "@" << ToString(*func->GetReturnBuiltin());
    }
    out_ << "]";
}

void Disassembler::EmitValue(const Value* value) {
    if (value == nullptr) {
        out_ << "undef";
    } else if (auto* constant = value->As<Constant>()) {
        EmitConstant(constant->Value());
    } else if (value->Is<InstructionResult>()) {
        out_ << "%" << ValueId(value);
    } else if (value->Is<BlockParam>()) {
        out_ << "%" << ValueId(value) << ":"
             << (value->Type() != nullptr ? value->Type()->FriendlyName() : "undef");
    } else if (value->Is<FunctionParam>() || value->Is<Function>()) {
        out_ << "%" << ValueId(value);
    } else {
        out_ << "Unknown value: " << value->ClassRecord().name;
    }
}

void Disassembler::EmitConstant(const core::constant::Value* value) {
    if (value == nullptr) {
        return;
    }
    if (auto* s = value->As<core::constant::Scalar<core::AFloat>>()) {
        out_ << s->value.value;
    } else if (auto* s = value->As<core::constant::Scalar<core::AInt>>()) {
        out_ << s->value.value;
    } else if (auto* s = value->As<core::constant::Scalar<core::i32>>()) {
        out_ << s->value.value << "i";
    } else if (auto* s = value->As<core::constant::Scalar<core::u32>>()) {
        out_ << s->value.value << "u";
    } else if (auto* s = value->As<core::constant::Scalar<core::f32>>()) {
        out_ << s->value.value << "f";
    } else if (auto* s = value->As<core::constant::Scalar<core::f16>>()) {
        out_ << static_cast<float>(s->value.value) << "h";
    } else if (auto* s = value->As<core::constant::Scalar<bool>>()) {
        out_ << (s->value ? "true" : "false");
    } else if (auto* splat = value->As<core::constant::Splat>()) {
        out_ << splat->Type()->FriendlyName() << "(";
        EmitConstant(splat->el);
        out_ << ")";
    } else if (auto* composite = value->As<core::constant::Composite>()) {
        out_ << composite->Type()->FriendlyName() << "(";
        for (uint64_t i = 0; i < composite->NumElements(); i++) {
            if (i > 0) {
                out_ << ", ";
            }
            EmitConstant(composite->Index(i));
        }
        out_ << ")";
    }
}

void Disassembler::EmitTypedValue(const Value* value) {
    if (value == nullptr) {
        out_ << "undef";
        return;
    }
    EmitValue(value);
    out_ << ":" << (value->Type() != nullptr ? value->Type()->FriendlyName() : "undef");
}

void Disassembler::EmitTypedResult(Instruction* inst) {
    const Source::Location begin = CurrentLocation();
    if (inst->HasResults() && !inst->HasMultiResults()) {
        EmitTypedValue(inst->Result());
    } else {
        out_ << "undef";
    }
    result_ranges_.Add(Usage{inst, 0}, Source{Source::Range{begin, CurrentLocation()}});
}

void Disassembler::EmitKindName(Instruction* inst) {
    const Source::Location begin = CurrentLocation();
    out_ << inst->FriendlyName();
    instruction_ranges_.Add(inst, Source{Source::Range{begin, CurrentLocation()}});
}

void Disassembler::EmitOperand(Instruction* inst, uint32_t index) {
    const Source::Location begin = CurrentLocation();
    const ListView<Value*> operands = inst->Operands();
    EmitValue(index < operands.Length() ? operands[index] : nullptr);
    operand_ranges_.Add(Usage{inst, index}, Source{Source::Range{begin, CurrentLocation()}});
}

void Disassembler::EmitOperands(Instruction* inst, uint32_t first) {
    const auto count = static_cast<uint32_t>(inst->Operands().Length());
    for (uint32_t index = first; index < count; index++) {
        if (index > first) {
            out_ << ", ";
        }
        EmitOperand(inst, index);
    }
}

void Disassembler::EmitResults(Instruction* inst) {
    const ListView<InstructionResult*> results = inst->Results();
    for (uint32_t i = 0; i < results.Length(); i++) {
        if (i > 0) {
            out_ << ", ";
        }
        const Source::Location begin = CurrentLocation();
        EmitTypedValue(results[i]);
        result_ranges_.Add(Usage{inst, i}, Source{Source::Range{begin, CurrentLocation()}});
    }
    out_ << " = ";
}

void Disassembler::EmitBinary(Instruction* inst) {
    const Source::Location begin = CurrentLocation();
    EmitTypedResult(inst);
    out_ << " = " << BinaryWord(inst->As<Binary>()->Operation()) << " ";
    EmitOperands(inst, 0);
    instruction_ranges_.Add(inst, Source{Source::Range{begin, CurrentLocation()}});
}

void Disassembler::EmitUnary(Instruction* inst) {
    const Source::Location begin = CurrentLocation();
    EmitTypedResult(inst);
    out_ << " = " << UnaryWord(inst->As<Unary>()->Kind()) << " ";
    EmitOperands(inst, 0);
    instruction_ranges_.Add(inst, Source{Source::Range{begin, CurrentLocation()}});
}

void Disassembler::EmitIf(If* inst) {
    const Source::Location begin = CurrentLocation();
    if (inst->HasResults()) {
        EmitResults(inst);
    }
    out_ << "if ";
    EmitOperand(inst, If::kConditionOperandOffset);
    const bool has_false = inst->False() != nullptr && !inst->False()->IsEmpty();
    out_ << " [t: %b" << BlockId(inst->True());
    if (has_false) {
        out_ << ", f: %b" << BlockId(inst->False());
    }
    out_ << "]";
    instruction_ranges_.Add(inst, Source{Source::Range{begin, CurrentLocation()}});
    out_ << " {  # " << ControlName(inst);
    NewLine();
    open_controls_.Push(inst);
    indent_ += 2;
    if (inst->True() != nullptr) {
        EmitBlock(inst->True(), "true");
    }
    if (has_false) {
        EmitBlock(inst->False(), "false");
    } else if (inst->HasResults()) {
        WriteIndent();
        out_ << "# implicit false block: exit_if undef";
        for (uint64_t i = 1; i < inst->Results().Length(); i++) {
            out_ << ", undef";
        }
        NewLine();
    }
    indent_ -= 2;
    open_controls_.Pop();
    WriteIndent();
    out_ << "}";
}

void Disassembler::EmitLoop(Loop* inst) {
    std::string parts;
    if (inst->Initializer() != nullptr && !inst->Initializer()->IsEmpty()) {
        parts += "i: %b" + std::to_string(BlockId(inst->Initializer())) + ", ";
    }
    parts += "b: %b" + std::to_string(BlockId(inst->Body()));
    if (inst->Continuing() != nullptr && !inst->Continuing()->IsEmpty()) {
        parts += ", c: %b" + std::to_string(BlockId(inst->Continuing()));
    }
    const Source::Location begin = CurrentLocation();
    if (inst->HasResults()) {
        EmitResults(inst);
    }
    out_ << "loop [" << parts << "]";
    instruction_ranges_.Add(inst, Source{Source::Range{begin, CurrentLocation()}});
    out_ << " {  # " << ControlName(inst);
    NewLine();
    open_controls_.Push(inst);
    indent_ += 2;
    if (inst->Initializer() != nullptr && !inst->Initializer()->IsEmpty()) {
        EmitBlock(inst->Initializer(), "initializer");
    }
    if (inst->Body() != nullptr) {
        EmitBlock(inst->Body(), "body");
    }
    if (inst->Continuing() != nullptr && !inst->Continuing()->IsEmpty()) {
        EmitBlock(inst->Continuing(), "continuing");
    }
    indent_ -= 2;
    open_controls_.Pop();
    WriteIndent();
    out_ << "}";
}

void Disassembler::EmitSwitch(Switch* inst) {
    const Source::Location begin = CurrentLocation();
    if (inst->HasResults()) {
        EmitResults(inst);
    }
    out_ << "switch ";
    EmitValue(inst->Condition());
    out_ << " [";
    bool first_case = true;
    for (const Switch::Case& c : inst->Cases()) {
        if (!first_case) {
            out_ << ", ";
        }
        first_case = false;
        out_ << "c: (";
        bool first_selector = true;
        for (const Switch::CaseSelector& selector : c.selectors) {
            if (!first_selector) {
                out_ << " ";
            }
            first_selector = false;
            if (selector.IsDefault()) {
                out_ << "default";
            } else {
                EmitValue(selector.value);
            }
        }
        out_ << ", %b" << BlockId(c.block) << ")";
    }
    out_ << "]";
    instruction_ranges_.Add(inst, Source{Source::Range{begin, CurrentLocation()}});
    out_ << " {  # " << ControlName(inst);
    NewLine();
    open_controls_.Push(inst);
    indent_ += 2;
    for (const Switch::Case& c : inst->Cases()) {
        if (c.block != nullptr) {
            EmitBlock(c.block, "case");
        }
    }
    indent_ -= 2;
    open_controls_.Pop();
    WriteIndent();
    out_ << "}";
}

void Disassembler::EmitTerminator(Terminator* inst) {
    const Source::Location begin = CurrentLocation();
    uint32_t first_arg = 0;
    if (IsExactly<Return>(inst)) {
        out_ << "ret";
        first_arg = Return::kArgsOperandOffset;
    } else if (auto* cont = IsExactly<Continue>(inst) ? inst->As<Continue>() : nullptr) {
        out_ << "continue %b"
             << BlockId(cont->Loop() != nullptr ? cont->Loop()->Continuing() : nullptr);
    } else if (IsExactly<ExitIf>(inst)) {
        out_ << "exit_if";
    } else if (IsExactly<ExitSwitch>(inst)) {
        out_ << "exit_switch";
    } else if (IsExactly<ExitLoop>(inst)) {
        out_ << "exit_loop";
    } else if (auto* next = IsExactly<NextIteration>(inst) ? inst->As<NextIteration>() : nullptr) {
        out_ << "next_iteration %b"
             << BlockId(next->Loop() != nullptr ? next->Loop()->Body() : nullptr);
    } else if (IsExactly<Unreachable>(inst)) {
        out_ << "unreachable";
    } else if (auto* break_if = IsExactly<BreakIf>(inst) ? inst->As<BreakIf>() : nullptr) {
        out_ << "break_if ";
        EmitValue(break_if->Condition());
        out_ << " %b" << BlockId(break_if->Loop() != nullptr ? break_if->Loop()->Body() : nullptr);
        first_arg = BreakIf::kArgsOperandOffset;
    } else if (IsExactly<TerminateInvocation>(inst)) {
        out_ << "terminate_invocation";
    } else {
        out_ << "unknown terminator " << inst->ClassRecord().name;
    }
    if (inst->Operands().Length() > first_arg) {
        out_ << " ";
        EmitOperands(inst, first_arg);
    }
    instruction_ranges_.Add(inst, Source{Source::Range{begin, CurrentLocation()}});
    if (auto* exit = inst->As<Exit>()) {
        out_ << "  # " << ControlName(exit->ControlInstruction());
    }
}

}  // namespace kest::core::ir
