// Printer: its state, the module and function walk, entry points, and the ids of everything.

#include "kest/lang/spirv/writer/printer/printer.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <span>
#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/constant.h"
#include "kest/lang/core/ir/control_instruction.h"
#include "kest/lang/core/ir/discard.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/function_param.h"
#include "kest/lang/core/ir/instruction_result.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/terminator.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/ir/var.h"
#include "kest/lang/core/texture_dimension.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/spirv/ir/literal_operand.h"
#include "kest/lang/spirv/type/sampled_image.h"
#include "kest/lang/spirv/writer/binary_writer.h"
#include "kest/lang/spirv/writer/core_enum_mapping.h"
#include "kest/lang/spirv/writer/spirv_enums.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer {
namespace {

/// The 64-bit FNV-1a hash of the four bytes of `value`, least significant first, continuing
/// from `hash`.
uint64_t Fnv1a(uint32_t value, uint64_t hash = 0xcbf29ce484222325ull) {
    for (int byte = 0; byte < 4; byte++) {
        hash ^= (value >> (8 * byte)) & 0xffu;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

/// The objects the first function's id table has room for: as many as twice the module's
/// instructions per function, but no more than the module has. A function has about one value,
/// label or merge per instruction, and a shader's entry point is often most of its module.
size_t FirstFunctionRoom(const core::ir::Module& module) {
    const size_t functions = module.functions.Length();
    const size_t instructions = module.instruction_arena.Count();
    return functions == 0 ? 0 : std::min(instructions, 2 * instructions / functions);
}

/// The words of a SPIR-V binary's header.
constexpr size_t kHeaderWords = 5;

/// About the number of words an instruction of a function body takes.
constexpr size_t kWordsPerInstruction = 4;

/// The types a module's type table has room for before it grows: what a small shader declares.
constexpr size_t kTypeRoom = 64;

std::string NameText(Symbol symbol) {
    return symbol.IsValid() ? symbol.Name() : std::string();
}

}  // namespace

bool FunctionTypeKey::operator==(const FunctionTypeKey& other) const {
    if (return_type_id != other.return_type_id ||
        param_type_ids.Length() != other.param_type_ids.Length()) {
        return false;
    }
    for (size_t i = 0; i < param_type_ids.Length(); i++) {
        if (param_type_ids[i] != other.param_type_ids[i]) {
            return false;
        }
    }
    return true;
}

uint64_t FunctionTypeKey::HashCode() const {
    uint64_t hash = Fnv1a(return_type_id);
    for (uint32_t param : param_type_ids) {
        hash ^= ((hash >> 2) ^ 0x9e3779b97f4a7c16ull) + Fnv1a(param);
    }
    return hash;
}

Printer::Printer(core::ir::Module& module, bool zero_init_workgroup_memory)
    : ir_(module),
      ir_builder_(module),
      values_built_whole_(module, kinds_),
      type_ids_(kTypeRoom),
      function_ids_(FirstFunctionRoom(module)),
      zero_init_workgroup_memory_(zero_init_workgroup_memory) {}

Printer::~Printer() = default;

Result<std::vector<uint32_t>> Printer::Generate() {
    auto valid = core::ir::ValidateAndDump(ir_, "SPIR-V writer");
    if (valid != Success) {
        return valid.Failure();
    }
    module_.PushCapability(CapabilityShader);
    module_.PushMemoryModel(OpMemoryModel, {AddressingModelLogical, MemoryModelGLSL450});
    // The functions' words start with room for twice as many as their instructions take, which
    // is left untouched but for what they do take, so that they are not moved as they grow.
    current_function_.Reserve(2 * kWordsPerInstruction * ir_.instruction_arena.Count());
    PrintRootBlock(ir_.root_block);
    for (core::ir::Function* function : ir_.functions) {
        PrintFunction(function);
    }
    // The values built whole were noted as the instructions were printed, in the one walk of the
    // module: past a budget, what was printed is dropped.
    if (std::optional<std::string> refusal = values_built_whole_.Refusal()) {
        diag::List diagnostics;
        diagnostics.AddError(diag::System::Writer, std::move(*refusal));
        return Failure(std::move(diagnostics));
    }
    BinaryWriter writer;
    // Room for the header, the module's sections and the functions, which are appended to them.
    writer.Result().reserve(kHeaderWords + module_.TotalSize() + current_function_.Words().size());
    writer.WriteHeader(module_.IdBound(), kIrWriterVersion);
    // The functions, which come last in a module, are words already.
    const std::optional<Instruction>& too_large = current_function_.TooLarge();
    if (!writer.WriteModule(module_) || (too_large && !writer.WriteInstruction(*too_large))) {
        // An instruction too large for SPIR-V's word count: the words would not be a module.
        diag::List diagnostics;
        diagnostics.AddError(diag::System::Writer, writer.Error());
        return Failure(std::move(diagnostics));
    }
    std::vector<uint32_t>& words = writer.Result();
    words.insert(words.end(), current_function_.Words().begin(), current_function_.Words().end());
    return std::move(words);
}

void Printer::PrintRootBlock(core::ir::Block* block) {
    if (block == nullptr) {
        return;
    }
    for (core::ir::Instruction* instruction : *block) {
        values_built_whole_.Note(instruction);
        if (auto* var = instruction->As<core::ir::Var>()) {
            PrintVar(var);
            continue;
        }
        KEST_ICE << "unimplemented root block instruction: " << instruction->ClassRecord().name;
    }
}

void Printer::PrintFunction(core::ir::Function* function) {
    const uint32_t id = ValueId(function);
    // Every function is named, one without a name in the module with the empty text.
    const Symbol function_name = ir_.NameOf(function);
    PushName(id, function_name.IsValid() ? function_name.NameView() : std::string_view());
    if (function->Stage() != core::ir::Function::PipelineStage::kUndefined) {
        DeclareEntryPoint(function, id);
    }

    FunctionTypeKey key;
    key.return_type_id = TypeId(function->ReturnType());
    // Each parameter's type and id.
    Vector<uint32_t, 8> params;
    for (core::ir::FunctionParam* param : function->Params()) {
        const uint32_t type_id = TypeId(param->Type());
        key.param_type_ids.Push(type_id);
        const uint32_t param_id = ValueId(param);
        params.Push(type_id);
        params.Push(param_id);
        if (Symbol name = ir_.NameOf(param); name.IsValid()) {
            PushName(param_id, name.NameView());
        }
    }
    const uint32_t function_type_id = function_type_ids_.GetOrCreate(key, [&] {
        const uint32_t type_id = module_.NextId();
        OperandWords operands{type_id, key.return_type_id};
        for (uint32_t param : key.param_type_ids) {
            operands.Push(param);
        }
        module_.PushType(OpTypeFunction, operands.Words());
        return type_id;
    });

    const uint32_t declaration[] = {key.return_type_id, id, FunctionControlNone, function_type_id};
    const uint32_t label_id = module_.NextId();
    // As for the value ids, the body and its variables start with room for as many words and
    // variables as the last function took. The first function has no earlier one to go by: its
    // body starts with room for three instructions for each of the module's instructions per
    // function, which covers the labels, merges and branches that its blocks add, and its
    // variables with room for one in eight of them.
    size_t body_size = last_body_size_;
    size_t variable_count = last_variable_count_;
    if (current_function_.Words().empty() && ir_.functions.Length() != 0) {
        const size_t per_function = ir_.instruction_arena.Count() / ir_.functions.Length();
        body_size = kWordsPerInstruction * 3 * per_function;
        variable_count = per_function / 8;
    }
    current_function_.Begin(declaration, std::span<const uint32_t>(params.begin(), params.end()),
                            label_id, body_size, variable_count);
    if (function->Block() != nullptr) {
        PrintBlock(function->Block());
    }
    last_body_size_ = current_function_.BodySize();
    last_variable_count_ = current_function_.VariableCount();
    current_function_.End();
    ClearCurrentFunction();
}

void Printer::DeclareEntryPoint(core::ir::Function* function, uint32_t id) {
    uint32_t execution_model = 0;
    switch (function->Stage()) {
        case core::ir::Function::PipelineStage::kCompute: {
            execution_model = ExecutionModelGLCompute;
            const auto size = function->WorkgroupSize().value_or(std::array<uint32_t, 3>{1, 1, 1});
            module_.PushExecutionMode(OpExecutionMode,
                                      {id, ExecutionModeLocalSize, size[0], size[1], size[2]});
            break;
        }
        case core::ir::Function::PipelineStage::kFragment:
            execution_model = ExecutionModelFragment;
            module_.PushExecutionMode(OpExecutionMode, {id, ExecutionModeOriginUpperLeft});
            break;
        case core::ir::Function::PipelineStage::kVertex:
            execution_model = ExecutionModelVertex;
            break;
        default:
            KEST_ICE << "undefined pipeline stage for entry point";
            return;
    }

    OperandList operands{execution_model, id, NameText(ir_.NameOf(function))};
    if (const auto* vars = InterfaceVars().Find(function->Block()).Get()) {
        for (core::ir::Var* var : *vars) {
            operands.emplace_back(std::in_place_type<uint32_t>, ValueId(var->Result()));
            if (var->Attributes().builtin == core::BuiltinValue::kFragDepth) {
                module_.PushExecutionMode(OpExecutionMode, {id, ExecutionModeDepthReplacing});
            }
        }
    }
    module_.PushEntryPoint(OpEntryPoint, operands);
}

const Hashmap<core::ir::Block*, Vector<core::ir::Var*, 4>, 8>& Printer::InterfaceVars() {
    if (interface_vars_made_ || ir_.root_block == nullptr) {
        return interface_vars_;
    }
    interface_vars_made_ = true;
    // The outermost block of each block met, so that each use climbs only the blocks that no use
    // before it climbed.
    Hashmap<core::ir::Block*, core::ir::Block*, 8> outermost;
    Vector<core::ir::Block*, 8> climbed;
    const auto outermost_of = [&](core::ir::Block* block) {
        climbed.Clear();
        core::ir::Block* top = block;
        while (top != nullptr && top->Parent() != nullptr) {
            if (auto known = outermost.Get(top)) {
                top = *known;
                break;
            }
            climbed.Push(top);
            top = top->Parent()->Block();
        }
        for (core::ir::Block* inner : climbed) {
            outermost.Add(inner, top);
        }
        return top;
    };
    for (core::ir::Instruction* instruction : *ir_.root_block) {
        auto* var = instruction->As<core::ir::Var>();
        if (var == nullptr || var->Result() == nullptr) {
            continue;
        }
        auto* pointer = var->Result()->Type()->As<core::type::Pointer>();
        if (pointer == nullptr || (pointer->AddressSpace() != core::AddressSpace::kIn &&
                                   pointer->AddressSpace() != core::AddressSpace::kOut)) {
            continue;
        }
        for (const core::ir::Usage& use : var->Result()->Usages()) {
            core::ir::Block* top = outermost_of(use.instruction->Block());
            if (top == nullptr) {
                continue;
            }
            auto& vars =
                interface_vars_.GetOrCreate(top, [] { return Vector<core::ir::Var*, 4>{}; });
            // The uses of one variable come together: it is listed once per function.
            if (vars.IsEmpty() || vars.Back() != var) {
                vars.Push(var);
            }
        }
    }
    return interface_vars_;
}

// --- Ids of values, labels, null and undefined values --------------------------------------------

uint32_t Printer::NewValueId(core::ir::Value* value, const IdTable::Miss& miss) {
    if (value == nullptr) {
        return 0;
    }
    if (auto* constant = value->As<core::ir::Constant>()) {
        // As ConstantId, without a second call. A constant's id is the module's, so it is kept
        // for every function after this one. A named constant is named at each use, so it is
        // not recorded.
        if (constant->Is<spirv::ir::LiteralOperand>()) {
            return LowBitsOf(constant->Value());
        }
        const uint32_t id = ConstantId(constant->Value());
        if (!NameConstant(constant, id)) {
            function_ids_.KeepAfterMiss(value, id, miss);
        }
        return id;
    }
    // A value of the module (a function, a result of the root block) has the module's id, so,
    // as a constant's, it is kept for every function after this one.
    IdTable& ids = ValueIdsOf(value);
    if (&ids == &function_ids_) {
        const uint32_t id = module_.NextId();
        function_ids_.AddAfterMiss(value, id, miss);
        return id;
    }
    const uint32_t id = ids.GetOrCreate(value, [&] { return module_.NextId(); });
    function_ids_.KeepAfterMiss(value, id, miss);
    return id;
}

IdTable& Printer::ValueIdsOf(const core::ir::Value* value) {
    // Most values are instruction results: their class is compared once, rather than asked
    // whether it derives from a result.
    const core::ir::InstructionResult* result =
        IsOfClass<core::ir::InstructionResult>(value)
            ? static_cast<const core::ir::InstructionResult*>(value)
            : value->As<core::ir::InstructionResult>();
    if (result != nullptr) {
        const core::ir::Instruction* source = result->Source();
        if (source == nullptr || source->Block() != ir_.root_block) {
            return function_ids_;
        }
    } else if (!value->Is<core::ir::Function>()) {
        return function_ids_;
    }
    return module_ids_;
}

uint32_t Printer::BranchSourceLabel(core::ir::Terminator* terminator) {
    for (core::ir::Instruction* before = terminator->prev; before != nullptr;
         before = before->prev) {
        if (auto* control = before->As<core::ir::ControlInstruction>()) {
            return MergeLabelId(control);
        }
        if (auto* discard = before->As<core::ir::Discard>()) {
            return DiscardMergeLabelId(discard);
        }
    }
    return LabelId(terminator->Block());
}

uint32_t Printer::ConstantNullId(const core::type::Type* type) {
    return null_constant_ids_.GetOrCreate(type, [&] {
        const uint32_t id = module_.NextId();
        const uint32_t type_id = TypeId(type);
        module_.PushType(OpConstantNull, {type_id, id});
        return id;
    });
}

uint32_t Printer::UndefId(const core::type::Type* type) {
    return undef_ids_.GetOrCreate(type, [&] {
        const uint32_t id = module_.NextId();
        const uint32_t type_id = TypeId(type);
        module_.PushType(OpUndef, {type_id, id});
        return id;
    });
}

void Printer::AliasResult(core::ir::InstructionResult* result, uint32_t id) {
    if (result != nullptr) {
        ValueIdsOf(result).Add(result, id);
    }
}

// --- Constants -----------------------------------------------------------------------------------

uint32_t Printer::ConstantId(core::ir::Constant* constant) {
    if (constant->Is<spirv::ir::LiteralOperand>()) {
        return LowBitsOf(constant->Value());
    }
    const uint32_t id = ConstantId(constant->Value());
    NameConstant(constant, id);
    return id;
}

void Printer::PushName(uint32_t id, std::string_view name) {
    if (name.size() >= kLongName) {
        PushLongName(OpName, {id}, name);
        return;
    }
    // The characters packed as a string operand would be, without making the string.
    OperandWords words{id};
    words.PushString(name);
    module_.PushDebug(OpName, words.Words());
}

void Printer::PushMemberName(uint32_t id, uint32_t index, std::string_view name) {
    if (name.size() >= kLongName) {
        PushLongName(OpMemberName, {id, index}, name);
        return;
    }
    OperandWords words{id, index};
    words.PushString(name);
    module_.PushDebug(OpMemberName, words.Words());
}

void Printer::PushLongName(uint32_t opcode,
                           std::initializer_list<uint32_t> ids,
                           std::string_view name) {
    // Kept as a string operand, which the binary writer's message about an instruction too large
    // to encode names.
    OperandList operands(ids.begin(), ids.end());
    operands.emplace_back(std::string(name));
    module_.PushDebug(opcode, operands);
}

uint32_t Printer::ConstantId(const core::constant::Value* constant) {
    return constant_ids_.GetOrCreate(constant, [&] { return DeclareConstant(constant); });
}

uint32_t Printer::DeclareConstant(const core::constant::Value* constant) {
    const core::type::Type* type = constant->Type();
    if (!type->Is<core::type::Scalar>() && constant->AllZero()) {
        return ConstantNullId(type);
    }
    const uint32_t id = module_.NextId();
    auto composite = [&](uint64_t count) {
        OperandWords operands{TypeId(type), id};
        for (uint64_t i = 0; i < count; i++) {
            operands.Push(ConstantId(constant->Index(i)));
        }
        module_.PushType(OpConstantComposite, operands.Words());
    };
    if (core::ir::IsExactly<core::type::Bool>(type)) {
        const uint32_t type_id = TypeId(type);
        module_.PushType(!constant->AllZero() ? OpConstantTrue : OpConstantFalse, {type_id, id});
    } else if (core::ir::IsExactly<core::type::I32>(type) ||
               core::ir::IsExactly<core::type::U32>(type)) {
        const uint32_t type_id = TypeId(type);
        module_.PushType(OpConstant, {type_id, id, LowBitsOf(constant)});
    } else if (core::ir::IsExactly<core::type::F32>(type)) {
        const uint32_t type_id = TypeId(type);
        // The bits as they are: the sign of a zero and the payload of a NaN are kept.
        module_.PushType(OpConstant,
                         {type_id, id, std::bit_cast<uint32_t>(constant->ValueAs<float>())});
    } else if (core::ir::IsExactly<core::type::F16>(type)) {
        const uint32_t type_id = TypeId(type);
        const uint32_t bits = core::f16(constant->ValueAs<float>()).BitsRepresentation();
        module_.PushType(OpConstant, {type_id, id, bits});
    } else if (auto* vector = type->As<core::type::Vector>()) {
        composite(vector->Width());
    } else if (auto* matrix = type->As<core::type::Matrix>()) {
        composite(matrix->Columns());
    } else if (auto* arr = type->As<core::type::Array>()) {
        const auto count = arr->ConstantCount();
        KEST_ASSERT(arr->ConstantCount());
        composite(count.value_or(0));
    } else if (auto* str = type->As<core::type::Struct>()) {
        composite(str->Members().Length());
    } else {
        KEST_ICE << "unhandled constant type: " << type->FriendlyName();
    }
    return id;
}

// --- Types ---------------------------------------------------------------------------------------

const core::type::Type* Printer::CanonicalType(const core::type::Type* type,
                                               core::type::Manager& types) {
    if (type == nullptr) {
        return nullptr;
    }
    if (auto* atomic = type->As<core::type::Atomic>()) {
        return atomic->ElementType();
    }
    if (auto* depth = type->As<core::type::DepthTexture>()) {
        return types.Get<core::type::SampledTexture>(depth->Dim(), types.GetF32());
    }
    if (auto* depth = type->As<core::type::DepthMultisampledTexture>()) {
        return types.Get<core::type::MultisampledTexture>(depth->Dim(), types.GetF32());
    }
    if (auto* sampler = type->As<core::type::Sampler>();
        sampler != nullptr && sampler->IsComparison()) {
        return types.Get<core::type::Sampler>(core::type::SamplerKind::kSampler);
    }
    if (auto* storage = type->As<core::type::StorageTexture>();
        storage != nullptr && storage->Access() != core::Access::kReadWrite) {
        // The image type has no access operand: textures that differ in access alone are one
        // declaration, which SPIR-V requires of equal non-aggregate types.
        return types.Get<core::type::StorageTexture>(storage->Dim(), storage->TexelFormat(),
                                                     core::Access::kReadWrite,
                                                     storage->ElementType());
    }
    if (auto* sampled_image = type->As<spirv::type::SampledImage>()) {
        const core::type::Type* image = CanonicalType(sampled_image->Image(), types);
        if (image != sampled_image->Image()) {
            return types.Get<spirv::type::SampledImage>(image);
        }
    }
    return type;
}

uint32_t Printer::NewTypeId(const core::type::Type* type) {
    // Only a new type is made canonical. A type that another declaration stands for is then
    // recorded with that declaration's id.
    const core::type::Type* canonical = CanonicalType(type, ir_.Types());
    if (canonical == nullptr) {
        KEST_ICE << "attempting to generate type from null type";
        return 0;
    }
    if (canonical != type) {
        const uint32_t id = TypeId(canonical);
        type_ids_.Add(type, id);
        return id;
    }
    return type_ids_.GetOrCreate(type, [&] { return DeclareType(module_.NextId(), type); });
}

uint32_t Printer::DeclareType(uint32_t id, const core::type::Type* type) {
    using core::ir::IsExactly;
    if (IsExactly<core::type::Void>(type)) {
        module_.PushType(OpTypeVoid, {id});
    } else if (IsExactly<core::type::Bool>(type)) {
        module_.PushType(OpTypeBool, {id});
    } else if (IsExactly<core::type::I32>(type)) {
        module_.PushType(OpTypeInt, {id, 32u, 1u});
    } else if (IsExactly<core::type::U32>(type)) {
        module_.PushType(OpTypeInt, {id, 32u, 0u});
    } else if (IsExactly<core::type::F32>(type)) {
        module_.PushType(OpTypeFloat, {id, 32u});
    } else if (IsExactly<core::type::F16>(type)) {
        module_.PushCapability(CapabilityFloat16);
        module_.PushCapability(CapabilityUniformAndStorageBuffer16BitAccess);
        module_.PushCapability(CapabilityStorageBuffer16BitAccess);
        module_.PushCapability(CapabilityStorageInputOutput16);
        module_.PushType(OpTypeFloat, {id, 16u});
    } else if (auto* vector = type->As<core::type::Vector>()) {
        const uint32_t element = TypeId(vector->ElementType());
        module_.PushType(OpTypeVector, {id, element, vector->Width()});
    } else if (auto* matrix = type->As<core::type::Matrix>()) {
        const uint32_t column = TypeId(matrix->ColumnType());
        module_.PushType(OpTypeMatrix, {id, column, matrix->Columns()});
    } else if (auto* arr = type->As<core::type::Array>()) {
        const uint32_t element = TypeId(arr->ElementType());
        if (auto* count = arr->Count()->As<core::type::ConstantArrayCount>()) {
            const uint32_t count_id = ConstantId(ir_.constant_manager.Get(core::u32(count->value)));
            module_.PushType(OpTypeArray, {id, element, count_id});
        } else {
            KEST_ASSERT(arr->Count()->Is<core::type::RuntimeArrayCount>());
            module_.PushType(OpTypeRuntimeArray, {id, element});
        }
        module_.PushAnnotation(OpDecorate, {id, DecorationArrayStride, arr->Stride()});
    } else if (auto* pointer = type->As<core::type::Pointer>()) {
        const uint32_t store = TypeId(pointer->StoreType());
        module_.PushType(OpTypePointer, {id, StorageClassOf(pointer->AddressSpace()), store});
    } else if (auto* str = type->As<core::type::Struct>()) {
        DeclareStructType(id, str);
    } else if (auto* texture = type->As<core::type::Texture>()) {
        DeclareImageType(id, texture);
    } else if (IsExactly<core::type::Sampler>(type)) {
        module_.PushType(OpTypeSampler, {id});
    } else if (auto* sampled_image = type->As<spirv::type::SampledImage>()) {
        const uint32_t image = TypeId(sampled_image->Image());
        module_.PushType(OpTypeSampledImage, {id, image});
    } else {
        KEST_ICE << "unhandled type: " << type->FriendlyName();
    }
    return id;
}

void Printer::DeclareStructType(uint32_t id, const core::type::Struct* str) {
    OperandWords operands{id};
    for (const core::type::StructMember* member : str->Members()) {
        const uint32_t index = member->Index();
        operands.Push(TypeId(member->Type()));
        module_.PushAnnotation(OpMemberDecorate, {id, index, DecorationOffset, member->Offset()});
        const core::type::Type* inner = member->Type();
        while (auto* array = inner->As<core::type::Array>()) {
            inner = array->ElementType();
        }
        if (auto* matrix = inner->As<core::type::Matrix>()) {
            const uint32_t scalar_size = matrix->ElementType()->Size();
            const uint32_t stride = scalar_size * (matrix->Rows() == 2 ? 2 : 4);
            module_.PushAnnotation(OpMemberDecorate, {id, index, DecorationColMajor});
            module_.PushAnnotation(OpMemberDecorate, {id, index, DecorationMatrixStride, stride});
        }
        if (member->Name().IsValid()) {
            PushMemberName(id, index, member->Name().NameView());
        }
    }
    module_.PushType(OpTypeStruct, operands.Words());
    if (str->HasStructFlag(core::type::kBlock)) {
        module_.PushAnnotation(OpDecorate, {id, DecorationBlock});
    }
    if (str->Name().IsValid()) {
        PushName(id, str->Name().NameView());
    }
}

void Printer::DeclareImageType(uint32_t id, const core::type::Texture* texture) {
    uint32_t sampled_type = 0;
    if (auto* sampled = texture->As<core::type::SampledTexture>()) {
        sampled_type = TypeId(sampled->SampledType());
    } else if (auto* multisampled = texture->As<core::type::MultisampledTexture>()) {
        sampled_type = TypeId(multisampled->SampledType());
    } else if (auto* storage = texture->As<core::type::StorageTexture>()) {
        sampled_type = TypeId(storage->ElementType());
    } else {
        KEST_ICE << "unhandled texture type: " << texture->ClassRecord().name;
    }

    const auto [dim, arrayed] = ImageDimensionOf(texture, module_);
    const uint32_t multisampled = texture->Is<core::type::MultisampledTexture>() ? 1 : 0;
    const uint32_t sampled = (texture->Is<core::type::SampledTexture>() ||
                              texture->Is<core::type::MultisampledTexture>())
                                 ? 1
                                 : 2;
    uint32_t format = ImageFormatUnknown;
    if (auto* storage = texture->As<core::type::StorageTexture>()) {
        format = ImageFormatOf(storage->TexelFormat(), module_);
    }
    module_.PushType(OpTypeImage,
                     {id, sampled_type, dim, 0u, arrayed, multisampled, sampled, format});
}

}  // namespace kest::spirv::writer
