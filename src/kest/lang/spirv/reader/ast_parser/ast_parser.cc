// ASTParser: validation, the internal module, the module-scope passes, type conversion,
// constants, handles and module-scope variables.

#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "kest/lang/spirv/reader/ast_parser/function.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"
#include "kest/lang/wgsl/ast/var.h"
#include "source/opt/build_module.h"
#include "source/opt/constants.h"
#include "source/opt/decoration_manager.h"
#include "source/opt/def_use_manager.h"
#include "source/opt/ir_context.h"
#include "source/opt/module.h"
#include "source/opt/type_manager.h"
#include "spirv-tools/libspirv.hpp"

namespace kest::spirv::reader::ast_parser {

namespace {

using spvtools::opt::Instruction;

/// How deep types may nest (arrays of arrays, structures in structures); deeper modules are
/// refused rather than walked.
constexpr int kMaxTypeDepth = 64;

constexpr uint32_t kDecorationBlock = 2;
constexpr uint32_t kDecorationBufferBlock = 3;
constexpr uint32_t kDecorationRowMajor = 4;
constexpr uint32_t kDecorationColMajor = 5;
constexpr uint32_t kDecorationArrayStride = 6;
constexpr uint32_t kDecorationMatrixStride = 7;
constexpr uint32_t kDecorationSpecId = 1;
constexpr uint32_t kDecorationBuiltIn = 11;
constexpr uint32_t kDecorationNoPerspective = 13;
constexpr uint32_t kDecorationFlat = 14;
constexpr uint32_t kDecorationCentroid = 16;
constexpr uint32_t kDecorationSample = 17;
constexpr uint32_t kDecorationNonWritable = 24;
constexpr uint32_t kDecorationNonReadable = 25;
constexpr uint32_t kDecorationLocation = 30;
constexpr uint32_t kDecorationBinding = 33;
constexpr uint32_t kDecorationDescriptorSet = 34;
constexpr uint32_t kDecorationOffset = 35;

constexpr uint32_t kBuiltInPosition = 0;
constexpr uint32_t kBuiltInPointSize = 1;
constexpr uint32_t kBuiltInClipDistance = 3;
constexpr uint32_t kBuiltInCullDistance = 4;
constexpr uint32_t kBuiltInSampleMask = 20;
constexpr uint32_t kBuiltInVertexIndex = 42;
constexpr uint32_t kBuiltInInstanceIndex = 43;
constexpr uint32_t kBuiltInLocalInvocationIndex = 29;
constexpr uint32_t kBuiltInSampleId = 18;
constexpr uint32_t kBuiltInNumWorkgroups = 24;
constexpr uint32_t kBuiltInWorkgroupId = 26;
constexpr uint32_t kBuiltInLocalInvocationId = 27;
constexpr uint32_t kBuiltInGlobalInvocationId = 28;
constexpr uint32_t kBuiltInWorkgroupSize = 25;

std::string Print(const Instruction& inst) {
    return inst.PrettyPrint();
}

}  // namespace

void DecorationAttributes::Add(const DecorationAttributes& other) {
    for (auto* attr : other.list) {
        list.Push(attr);
    }
    sample_mask |= other.sample_mask;
}

void DecorationAttributes::Add(ProgramBuilder& b, const Source& source, core::BuiltinValue value) {
    list.Push(b.Builtin(source, value));
    if (value == core::BuiltinValue::kSampleMask) {
        sample_mask = true;
    }
}

ASTParser::ASTParser(const std::vector<uint32_t>& words)
    : words_(words),
      types_(std::make_unique<TypeManager>()),
      fail_stream_(&success_, &errors_),
      namer_(fail_stream_),
      enum_converter_(fail_stream_) {}

ASTParser::~ASTParser() = default;

bool ASTParser::Parse() {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    tools.SetMessageConsumer([this](spv_message_level_t level, const char*,
                                    const spv_position_t& position, const char* message) {
        if (level == SPV_MSG_WARNING || level == SPV_MSG_INFO) {
            return;
        }
        Fail() << "line:" << position.index << ": " << message;
    });
    if (!success_) {
        return false;
    }
    // Ids are named by number in the validator's messages: naming them after their debug names
    // and types costs the validator about as much as everything else it does.
    spvtools::ValidatorOptions options;
    options.SetFriendlyNames(false);
    if (!tools.Validate(words_.data(), words_.size(), options)) {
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

bool ASTParser::BuildSpirvModule() {
    if (!success_) {
        return false;
    }
    ir_context_ = spvtools::BuildModule(SPV_ENV_VULKAN_1_1, nullptr, words_.data(), words_.size());
    if (!ir_context_) {
        return Fail() << "internal error: couldn't build the internal representation of the module",
               false;
    }
    ir_module_ = ir_context_->module();
    def_use_mgr_ = ir_context_->get_def_use_mgr();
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
    for (auto& root : *ir_module_) {
        if (visited.count(&root)) {
            continue;
        }
        struct Item {
            spvtools::opt::Function* function;
            std::vector<spvtools::opt::Function*> callees;
            size_t next = 0;
        };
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
            Item& top = stack.back();
            if (top.next < top.callees.size()) {
                spvtools::opt::Function* callee = top.callees[top.next++];
                if (!visited.count(callee)) {
                    visited.insert(callee);
                    auto callees = callees_of(callee);
                    stack.push_back({callee, std::move(callees)});
                }
                continue;
            }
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

void ASTParser::RegisterLineNumbers() {
    Source::Location counter{0, 0};
    Source::Location op_line{0, 0};
    bool in_op_line = false;
    ir_module_->ForEachInst(
        [&](const Instruction* inst) {
            counter.line++;
            if (inst->opcode() == spv::Op::OpNoLine) {
                in_op_line = false;
            } else if (inst->opcode() == spv::Op::OpLine) {
                in_op_line = true;
                op_line.line = inst->GetSingleWordInOperand(1);
                op_line.column = inst->GetSingleWordInOperand(2);
            }
            instruction_source_[inst] = in_op_line ? op_line : counter;
        },
        true);
}

Source ASTParser::SourceOf(const Instruction* inst) const {
    auto it = instruction_source_.find(inst);
    if (it == instruction_source_.end()) {
        return Source{};
    }
    return Source{Source::Range{it->second, it->second}};
}

Source ASTParser::SourceOfId(uint32_t id) {
    return def_use_mgr_ ? SourceOf(def_use_mgr_->GetDef(id)) : Source{};
}

Instruction* ASTParser::DefinitionOf(uint32_t id) {
    return def_use_mgr_ ? def_use_mgr_->GetDef(id) : nullptr;
}

bool ASTParser::TranslateModuleScope() {
    if (!success_) {
        return false;
    }
    if (!RegisterInstructionSetImports() || !RegisterModuleNames() || !FindWorkgroupSizeBuiltin() ||
        !CollectEntryPoints() || !RegisterHandleUsage() || !ConvertModuleTypes() ||
        !RejectNonVariablePointers() || !EmitSpecConstantOverrides() || !EmitModuleVariables()) {
        return false;
    }
    return success_;
}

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
            FunctionEmitter emitter(this, *function, nullptr);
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

void ASTParser::EnableExtension(wgsl::Extension extension) {
    if (enabled_extensions_.insert(static_cast<uint32_t>(extension)).second) {
        builder_.Enable(extension);
    }
}

bool ASTParser::IsGlslStd450Instruction(const Instruction& inst) const {
    return inst.opcode() == spv::Op::OpExtInst &&
           glsl_std450_imports_.count(inst.GetSingleWordInOperand(0)) != 0;
}

bool ASTParser::IsIgnoredExtendedInstruction(const Instruction& inst) const {
    return inst.opcode() == spv::Op::OpExtInst &&
           ignored_imports_.count(inst.GetSingleWordInOperand(0)) != 0;
}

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

// --- Module-scope registration -------------------------------------------------------------

bool ASTParser::RegisterInstructionSetImports() {
    for (const Instruction& import : ir_module_->ext_inst_imports()) {
        const std::string name = import.GetInOperand(0).AsString();
        if (name == "GLSL.std.450") {
            glsl_std450_imports_.insert(import.result_id());
        } else if (name.rfind("NonSemantic.", 0) == 0) {
            ignored_imports_.insert(import.result_id());
        } else {
            return Fail() << "Unrecognized extended instruction set: " << name, false;
        }
    }
    return true;
}

bool ASTParser::RegisterModuleNames() {
    if (!success_) {
        return false;
    }
    for (const Instruction& entry_point : ir_module_->entry_points()) {
        const uint32_t function_id = entry_point.GetSingleWordInOperand(1);
        const std::string name = entry_point.GetInOperand(2).AsString();
        if (!IsValidWgslIdentifier(name)) {
            return Fail() << "entry point name is not a valid WGSL identifier: " << name, false;
        }
        namer_.ProposeName(function_id, name);
        if (!namer_.IsNameRegistered(name) && !namer_.ReserveName(name)) {
            return false;
        }
    }
    for (const Instruction& inst : ir_module_->debugs2()) {
        if (inst.opcode() == spv::Op::OpName) {
            const std::string name = inst.GetInOperand(1).AsString();
            if (!name.empty()) {
                namer_.ProposeName(inst.GetSingleWordInOperand(0), name);
            }
        } else if (inst.opcode() == spv::Op::OpMemberName) {
            const std::string name = inst.GetInOperand(2).AsString();
            if (!name.empty()) {
                namer_.ProposeMemberName(inst.GetSingleWordInOperand(0),
                                         inst.GetSingleWordInOperand(1), name);
            }
        }
    }
    for (const Instruction& inst : ir_module_->types_values()) {
        if (inst.opcode() == spv::Op::OpTypeStruct) {
            namer_.FinishMemberNames(inst.result_id(), inst.NumInOperands());
        }
    }
    return success_;
}

bool ASTParser::FindWorkgroupSizeBuiltin() {
    for (const Instruction& inst : ir_module_->annotations()) {
        if (inst.opcode() == spv::Op::OpDecorate && inst.NumInOperands() >= 3 &&
            inst.GetSingleWordInOperand(1) == kDecorationBuiltIn &&
            inst.GetSingleWordInOperand(2) == kBuiltInWorkgroupSize) {
            workgroup_size_builtin_.builtin_constant_id = inst.GetSingleWordInOperand(0);
        }
    }
    auto& info = workgroup_size_builtin_;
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
    if (const Instruction* vector_type = DefinitionOf(info.vector_type_id);
        vector_type != nullptr && vector_type->NumInOperands() > 0) {
        info.component_type_id = vector_type->GetSingleWordInOperand(0);
    }
    return ReadWorkgroupSizeComponent(*composite, &info.x_constant_id, &info.x_value, 0) &&
           ReadWorkgroupSizeComponent(*composite, &info.y_constant_id, &info.y_value, 1) &&
           ReadWorkgroupSizeComponent(*composite, &info.z_constant_id, &info.z_value, 2);
}

bool ASTParser::ReadWorkgroupSizeComponent(const Instruction& composite,
                                           uint32_t* id,
                                           uint32_t* value,
                                           uint32_t index) {
    const Instruction* def = nullptr;
    if (index < composite.NumInOperands()) {
        def = DefinitionOf(composite.GetSingleWordInOperand(index));
    }
    if (def != nullptr &&
        (def->opcode() == spv::Op::OpSpecConstant || def->opcode() == spv::Op::OpConstant) &&
        def->NumInOperands() == 1) {
        *id = def->result_id();
        *value = def->GetSingleWordInOperand(0);
        return true;
    }
    return Fail() << "invalid component " << index << " of workgroupsize "
                  << (def ? Print(*def) : std::string("no definition")),
           false;
}

bool ASTParser::CollectEntryPoints() {
    std::unordered_map<uint32_t, std::array<uint32_t, 3>> local_size;
    for (const Instruction& mode : ir_module_->execution_modes()) {
        if (mode.opcode() == spv::Op::OpExecutionMode && mode.NumInOperands() >= 2 &&
            mode.GetSingleWordInOperand(1) == 17) {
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
        auto& records = entry_points_by_function_[function_id];
        if (!records.empty()) {
            record.inner_implementation_name = records.front().inner_implementation_name;
            record.first_for_function = false;
        } else {
            record.inner_implementation_name = namer_.ReserveDerivedName(name);
            record.first_for_function = true;
        }
        KEST_ASSERT(!record.inner_implementation_name.empty());
        KEST_ASSERT(name != record.inner_implementation_name);
        for (uint32_t i = 3; i < entry_point.NumInOperands(); i++) {
            const uint32_t id = entry_point.GetSingleWordInOperand(i);
            const Instruction* var = DefinitionOf(id);
            if (var == nullptr || var->opcode() != spv::Op::OpVariable) {
                continue;
            }
            const uint32_t storage_class = var->GetSingleWordInOperand(0);
            auto& list = storage_class == 1 ? record.inputs : record.outputs;
            if (storage_class == 1 || storage_class == 3) {
                if (std::find(list.begin(), list.end(), id) == list.end()) {
                    list.push_back(id);
                }
            }
        }
        std::sort(record.inputs.begin(), record.inputs.end());
        std::sort(record.outputs.begin(), record.outputs.end());
        record.stage = enum_converter_.ToPipelineStage(model);
        if (record.stage == ast::PipelineStage::kCompute) {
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
    return success_;
}

// --- Handles ----------------------------------------------------------------------------------

const Instruction* ASTParser::MemoryObjectDeclarationOf(uint32_t id, bool follow_image) {
    auto& memo = follow_image ? image_declarations_ : sampler_declarations_;
    kest::Vector<uint32_t, 8> visited;
    auto remember = [&](const Instruction* declaration) {
        for (uint32_t seen : visited) {
            memo[seen] = declaration;
        }
        return declaration;
    };
    uint32_t current = id;
    while (true) {
        if (auto it = memo.find(current); it != memo.end()) {
            return it->second;
        }
        for (uint32_t seen : visited) {
            if (seen == current) {
                return remember(nullptr);
            }
        }
        visited.Push(current);
        const Instruction* inst = DefinitionOf(current);
        if (inst == nullptr) {
            const Instruction* original = DefinitionOf(id);
            Fail() << "Could not find memory object declaration for the "
                   << (follow_image ? "image" : "sampler") << " underlying id " << current
                   << " (from original id " << id << ") "
                   << (original ? Print(*original) : std::string());
            return nullptr;
        }
        switch (inst->opcode()) {
            case spv::Op::OpFunctionParameter:
            case spv::Op::OpVariable:
                return remember(inst);
            case spv::Op::OpLoad:
            case spv::Op::OpAccessChain:
            case spv::Op::OpInBoundsAccessChain:
            case spv::Op::OpPtrAccessChain:
            case spv::Op::OpInBoundsPtrAccessChain:
            case spv::Op::OpCopyObject:
            case spv::Op::OpImage:
                current = inst->GetSingleWordInOperand(0);
                break;
            case spv::Op::OpSampledImage:
                current = inst->GetSingleWordInOperand(follow_image ? 0 : 1);
                break;
            default:
                return remember(nullptr);
        }
    }
}

bool ASTParser::RegisterHandleUsage() {
    if (!success_) {
        return false;
    }
    std::unordered_map<uint32_t, kest::Vector<const Instruction*, 4>> params_of;
    for (const spvtools::opt::Function* function : functions_in_call_order_) {
        auto& params = params_of[function->result_id()];
        function->ForEachParam([&](const Instruction* param) { params.Push(param); });
    }
    // Callees come first, so a parameter's usage is complete when a call passes it on to the
    // argument's declaration, and usages climb call chains up to the module-scope variables.
    for (const spvtools::opt::Function* function : functions_in_call_order_) {
        for (const auto& block : *function) {
            for (const auto& inst : block) {
                const spv::Op op = inst.opcode();
                auto image = [&]() -> Usage& {
                    return handle_usages_[MemoryObjectDeclarationOf(inst.GetSingleWordInOperand(0),
                                                                    true)];
                };
                auto sampler = [&]() -> Usage& {
                    return handle_usages_[MemoryObjectDeclarationOf(inst.GetSingleWordInOperand(0),
                                                                    false)];
                };
                switch (op) {
                    case spv::Op::OpImageSampleImplicitLod:
                    case spv::Op::OpImageSampleExplicitLod:
                    case spv::Op::OpImageSampleProjImplicitLod:
                    case spv::Op::OpImageSampleProjExplicitLod:
                    case spv::Op::OpImageGather:
                        image().AddSampledTexture();
                        sampler().AddSampler();
                        break;
                    case spv::Op::OpImageSampleDrefImplicitLod:
                    case spv::Op::OpImageSampleDrefExplicitLod:
                    case spv::Op::OpImageSampleProjDrefImplicitLod:
                    case spv::Op::OpImageSampleProjDrefExplicitLod:
                    case spv::Op::OpImageDrefGather:
                        image().AddDepthTexture();
                        sampler().AddComparisonSampler();
                        break;
                    case spv::Op::OpImageFetch:
                    case spv::Op::OpImageQuerySizeLod:
                        image().AddSampledTexture();
                        break;
                    case spv::Op::OpImageRead:
                        image().AddStorageReadTexture();
                        break;
                    case spv::Op::OpImageWrite:
                        image().AddStorageWriteTexture();
                        break;
                    case spv::Op::OpImageQueryLod:
                        image().AddSampledTexture();
                        sampler().AddSampler();
                        break;
                    case spv::Op::OpImageQueryLevels:
                        image().AddTexture();
                        break;
                    case spv::Op::OpImageQuerySamples:
                        image().AddMultisampledTexture();
                        break;
                    case spv::Op::OpFunctionCall: {
                        const uint32_t operands = inst.NumInOperands();
                        if (operands == 0) {
                            return Fail() << "Call instruction must have at least one operand"
                                          << Print(inst),
                                   false;
                        }
                        auto it = params_of.find(inst.GetSingleWordInOperand(0));
                        const uint64_t param_count =
                            it == params_of.end() ? 0 : it->second.Length();
                        if (param_count != operands - 1) {
                            return Fail() << "Called function has " << param_count
                                          << " parameters, but function call has " << operands - 1
                                          << " parameters" << Print(inst),
                                   false;
                        }
                        for (uint32_t i = 1; i < operands; i++) {
                            auto usage = handle_usages_.find(it->second[i - 1]);
                            if (usage == handle_usages_.end()) {
                                continue;
                            }
                            const Usage param_usage = usage->second;
                            const uint32_t arg = inst.GetSingleWordInOperand(i);
                            const Instruction* as_sampler = MemoryObjectDeclarationOf(arg, false);
                            const Instruction* as_image = MemoryObjectDeclarationOf(arg, true);
                            if (as_sampler != nullptr) {
                                handle_usages_[as_sampler].Add(param_usage);
                            }
                            if (as_image != nullptr && as_image != as_sampler) {
                                handle_usages_[as_image].Add(param_usage);
                            }
                        }
                        break;
                    }
                    default:
                        break;
                }
            }
        }
    }
    return success_;
}

const Instruction* ASTParser::RawHandleTypeOf(const Instruction& declaration) {
    if (!success_) {
        return nullptr;
    }
    const Instruction* type = DefinitionOf(declaration.type_id());
    if (type == nullptr) {
        return Fail() << "Invalid type for image, sampler, variable or function parameter to "
                         "image or sampler "
                      << Print(declaration),
               nullptr;
    }
    switch (type->opcode()) {
        case spv::Op::OpTypeImage:
        case spv::Op::OpTypeSampler:
            return type;
        case spv::Op::OpTypePointer:
            break;
        default:
            return Fail() << "Invalid type for image, sampler, variable or function parameter "
                             "to image or sampler "
                          << Print(declaration),
                   nullptr;
    }
    const Instruction* pointee = DefinitionOf(type->GetSingleWordInOperand(1));
    if (pointee == nullptr) {
        return Fail() << "Invalid pointer type for variable or function parameter "
                      << Print(declaration),
               nullptr;
    }
    switch (pointee->opcode()) {
        case spv::Op::OpTypeImage:
        case spv::Op::OpTypeSampler:
            return pointee;
        case spv::Op::OpTypeArray:
        case spv::Op::OpTypeRuntimeArray:
            return Fail() << "arrays of textures or samplers are not supported in WGSL; can't "
                             "translate variable or function parameter: "
                          << Print(declaration),
                   nullptr;
        case spv::Op::OpTypeSampledImage:
            return Fail() << "WGSL does not support combined image-samplers: "
                          << Print(declaration),
                   nullptr;
        default:
            return Fail() << "invalid type for image or sampler variable or function parameter: "
                          << Print(declaration),
                   nullptr;
    }
}

const Type* ASTParser::HandleTypeOf(const Instruction& declaration) {
    if (auto it = handle_types_.find(&declaration); it != handle_types_.end()) {
        return it->second;
    }
    const Instruction* raw = RawHandleTypeOf(declaration);
    if (raw == nullptr) {
        return nullptr;
    }
    // A copy: the scan's record stays as the scan left it.
    Usage usage = handle_usages_[&declaration];
    if (!usage.IsValid()) {
        return Fail() << "Invalid sampler or texture usage for variable or function parameter "
                      << Print(declaration) << "\n"
                      << usage,
               nullptr;
    }
    const bool is_image = raw->opcode() == spv::Op::OpTypeImage;
    auto image_type_fails = [&](bool exactly) {
        const uint32_t operands = raw->NumInOperands();
        if (is_image && (exactly ? operands != 7 : operands < 7)) {
            Fail() << "invalid SPIR-V image type: expected 7 operands: " << Print(*raw);
            return true;
        }
        return false;
    };
    if (!usage.IsComplete()) {
        if (image_type_fails(true)) {
            return nullptr;
        }
        if (!is_image) {
            usage.AddSampler();
        } else if (raw->GetSingleWordInOperand(5) == 2 || raw->GetSingleWordInOperand(6) != 0) {
            bool non_writable = false;
            bool non_readable = false;
            for (const Decoration& decoration : DecorationsOf(declaration.result_id())) {
                if (decoration.size() == 1 && decoration[0] == kDecorationNonWritable) {
                    non_writable = true;
                }
                if (decoration.size() == 1 && decoration[0] == kDecorationNonReadable) {
                    non_readable = true;
                }
            }
            if (non_writable && non_readable) {
                Fail() << "storage image variable is both NonWritable and NonReadable"
                       << Print(declaration);
            }
            // A storage image without either decoration may be read and written: it is a
            // valid module, not a failure, even when nothing uses the image.
            if (non_writable || !non_readable) {
                usage.AddStorageReadTexture();
            }
            if (non_readable || !non_writable) {
                usage.AddStorageWriteTexture();
            }
        } else {
            usage.AddSampledTexture();
        }
        if (!usage.IsComplete()) {
            return Fail() << "internal error: should have inferred a complete handle type. got "
                          << usage,
                   nullptr;
        }
    }
    const Type* result = nullptr;
    if (usage.IsSampler()) {
        result = types_->Sampler(usage.IsComparisonSampler()
                                     ? core::type::SamplerKind::kComparisonSampler
                                     : core::type::SamplerKind::kSampler);
    } else if (!usage.IsTexture() || !is_image) {
        return Fail() << "unsupported: UniformConstant variable or function parameter is not a "
                         "recognized sampler or texture "
                      << Print(declaration),
               nullptr;
    } else if (image_type_fails(false)) {
        return nullptr;
    } else {
        const uint32_t dim = raw->GetSingleWordInOperand(1);
        const uint32_t depth = raw->GetSingleWordInOperand(2);
        const bool arrayed = raw->GetSingleWordInOperand(3) != 0;
        const bool multisampled = raw->GetSingleWordInOperand(4) != 0;
        const uint32_t format = raw->GetSingleWordInOperand(6);
        constexpr uint32_t kDim2D = 1;
        constexpr uint32_t kDimCube = 3;
        if (arrayed && dim != kDim2D && dim != kDimCube) {
            return Fail() << "WGSL arrayed textures must be 2d_array or cube_array: invalid "
                             "multisampled texture variable or function parameter "
                          << namer_.GetOrMakeName(declaration.result_id()) << ": "
                          << Print(declaration),
                   nullptr;
        }
        const auto dims = enum_converter_.ToDim(dim, arrayed);
        if (!success_) {
            return nullptr;
        }
        using D = core::type::TextureDimension;
        const bool storage_read = usage.IsStorageReadTexture();
        const bool storage_write = usage.IsStorageWriteTexture();
        if (usage.IsSampledTexture() || (storage_read && !storage_write) || format == 0) {
            const Type* component = ConvertType(raw->GetSingleWordInOperand(0));
            if (component == nullptr) {
                return nullptr;
            }
            if (!component->IsScalar() || component->Is<Bool>()) {
                return Fail() << "invalid sampled type of image: " << Print(*raw), nullptr;
            }
            const bool is_depth = depth == 1 || usage.IsDepthTexture();
            // Types WGSL has no texture for are refused here: building them later would be an
            // internal error.
            if (multisampled && dims != D::k2d) {
                return Fail() << "WGSL multisampled textures must be 2d and non-arrayed: invalid "
                                 "multisampled texture variable or function parameter "
                              << namer_.GetOrMakeName(declaration.result_id()) << ": "
                              << Print(declaration),
                       nullptr;
            }
            if (is_depth && (dims == D::k1d || dims == D::k3d)) {
                return Fail() << "WGSL has no depth textures of this dimension: "
                              << Print(declaration),
                       nullptr;
            }
            if (is_depth) {
                result = multisampled
                             ? static_cast<const Type*>(types_->DepthMultisampledTexture(dims))
                             : types_->DepthTexture(dims);
            } else if (multisampled) {
                result = types_->MultisampledTexture(dims, component);
            } else {
                result = types_->SampledTexture(dims, component);
            }
        } else {
            if (dims == D::kCube || dims == D::kCubeArray) {
                return Fail() << "WGSL has no cube storage textures: " << Print(declaration),
                       nullptr;
            }
            if (storage_read && storage_write) {
                EnableExtension(wgsl::Extension::kBrisalinExperimentalReadWriteStorageTexture);
            }
            const auto texel_format = enum_converter_.ToTexelFormat(format);
            if (texel_format == core::TexelFormat::kUndefined) {
                return nullptr;
            }
            result = types_->StorageTexture(
                dims, texel_format,
                storage_read && storage_write ? core::Access::kReadWrite : core::Access::kWrite);
        }
    }
    handle_types_[&declaration] = result;
    return result;
}

Usage ASTParser::HandleUsageOf(uint32_t id) {
    const Instruction* inst = DefinitionOf(id);
    if (inst == nullptr) {
        return {};
    }
    auto it = handle_usages_.find(inst);
    return it == handle_usages_.end() ? Usage{} : it->second;
}

namespace {

/// The component type and channel count of each texel format a storage texture may have.
struct TexelFormatInfo {
    enum class Component { kNone, kF32, kI32, kU32 } component = Component::kNone;
    uint32_t channels = 0;
};

TexelFormatInfo InfoOf(core::TexelFormat format) {
    using F = core::TexelFormat;
    using C = TexelFormatInfo::Component;
    switch (format) {
        case F::kR32Float:
            return {C::kF32, 1};
        case F::kR32Sint:
            return {C::kI32, 1};
        case F::kR32Uint:
            return {C::kU32, 1};
        case F::kRg32Float:
            return {C::kF32, 2};
        case F::kRg32Sint:
            return {C::kI32, 2};
        case F::kRg32Uint:
            return {C::kU32, 2};
        case F::kRgba16Float:
        case F::kRgba32Float:
        case F::kRgba8Snorm:
        case F::kRgba8Unorm:
            return {C::kF32, 4};
        case F::kRgba16Sint:
        case F::kRgba32Sint:
        case F::kRgba8Sint:
            return {C::kI32, 4};
        case F::kRgba16Uint:
        case F::kRgba32Uint:
        case F::kRgba8Uint:
            return {C::kU32, 4};
        default:
            return {};
    }
}

}  // namespace

const Type* ASTParser::TexelComponentTypeFor(core::TexelFormat format) {
    switch (InfoOf(format).component) {
        case TexelFormatInfo::Component::kF32:
            return types_->F32();
        case TexelFormatInfo::Component::kI32:
            return types_->I32();
        case TexelFormatInfo::Component::kU32:
            return types_->U32();
        case TexelFormatInfo::Component::kNone:
            break;
    }
    return Fail() << "unknown format " << static_cast<uint32_t>(format), nullptr;
}

uint32_t ASTParser::TexelChannelCountFor(core::TexelFormat format) {
    const uint32_t channels = InfoOf(format).channels;
    if (channels == 0) {
        Fail() << "unknown format " << static_cast<uint32_t>(format);
    }
    return channels;
}

const Type* ASTParser::TexelTypeFor(core::TexelFormat format) {
    const Type* component = TexelComponentTypeFor(format);
    return component ? types_->Vector(component, 4) : nullptr;
}

// --- Atomics ----------------------------------------------------------------------------------

bool ASTParser::IsAtomicInstruction(const Instruction& inst) {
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

DecorationList ASTParser::DecorationsOf(uint32_t id) {
    DecorationList result;
    if (deco_mgr_ == nullptr) {
        return result;
    }
    for (const Instruction* inst : deco_mgr_->GetDecorationsFor(id, true)) {
        if (inst->opcode() != spv::Op::OpDecorate) {
            continue;
        }
        Decoration decoration;
        for (uint32_t i = 1; i < inst->NumInOperands(); i++) {
            decoration.push_back(inst->GetSingleWordInOperand(i));
        }
        // Restrict and its pointer form say nothing WGSL can use.
        if (!decoration.empty() && (decoration[0] == 19 || decoration[0] == 5355)) {
            continue;
        }
        result.push_back(std::move(decoration));
    }
    return result;
}

DecorationList ASTParser::MemberDecorationsOf(uint32_t struct_id, uint32_t member_index) {
    DecorationList result;
    if (deco_mgr_ == nullptr) {
        return result;
    }
    for (const Instruction* inst : deco_mgr_->GetDecorationsFor(struct_id, true)) {
        if (inst->opcode() != spv::Op::OpMemberDecorate || inst->NumInOperands() < 3 ||
            inst->GetSingleWordInOperand(1) != member_index) {
            continue;
        }
        Decoration decoration;
        for (uint32_t i = 2; i < inst->NumInOperands(); i++) {
            decoration.push_back(inst->GetSingleWordInOperand(i));
        }
        result.push_back(std::move(decoration));
    }
    return result;
}

std::string ASTParser::DescribeType(uint32_t type_id) {
    const Instruction* def = DefinitionOf(type_id);
    return def ? Print(*def) : "SPIR-V type " + std::to_string(type_id);
}

void ASTParser::DeclareType(Symbol name, const ast::Node* decl) {
    if (declared_type_names_.insert(name.Id()).second) {
        builder_.AST()->AddGlobalDeclaration(decl);
    }
}

const Type* ASTParser::ConvertType(uint32_t type_id, PointerForm ptr_as) {
    return ConvertTypeAt(type_id, ptr_as, 0);
}

const Type* ASTParser::ConvertTypeAt(uint32_t type_id, PointerForm ptr_as, int depth) {
    if (!success_) {
        return nullptr;
    }
    if (type_mgr_ == nullptr) {
        return Fail() << "ConvertType called when the internal module has not been built", nullptr;
    }
    if (depth > kMaxTypeDepth) {
        return Fail() << "types nest deeper than " << kMaxTypeDepth << " levels", nullptr;
    }
    const Instruction* def = DefinitionOf(type_id);
    const auto* spirv_type = type_mgr_->GetType(type_id);
    if (spirv_type == nullptr || def == nullptr) {
        return Fail() << "ID is not a SPIR-V type: " << type_id, nullptr;
    }
    switch (def->opcode()) {
        case spv::Op::OpTypeVoid:
        case spv::Op::OpTypeImage:
        case spv::Op::OpTypeSampler:
        case spv::Op::OpTypeSampledImage:
            return types_->Void();
        case spv::Op::OpTypeBool:
            return types_->Bool();
        case spv::Op::OpTypeInt: {
            const uint32_t width = def->GetSingleWordInOperand(0);
            if (width != 32) {
                return Fail() << "unhandled integer width: " << width, nullptr;
            }
            return def->GetSingleWordInOperand(1) ? static_cast<const Type*>(types_->I32())
                                                  : types_->U32();
        }
        case spv::Op::OpTypeFloat: {
            const uint32_t width = def->GetSingleWordInOperand(0);
            if (width != 32) {
                return Fail() << "unhandled float width: " << width, nullptr;
            }
            return types_->F32();
        }
        case spv::Op::OpTypeVector: {
            const Type* element =
                ConvertTypeAt(def->GetSingleWordInOperand(0), PointerForm::kPointer, depth + 1);
            if (element == nullptr) {
                return nullptr;
            }
            return types_->Vector(element, def->GetSingleWordInOperand(1));
        }
        case spv::Op::OpTypeMatrix: {
            const Instruction* column = DefinitionOf(def->GetSingleWordInOperand(0));
            if (column == nullptr || column->opcode() != spv::Op::OpTypeVector) {
                return Fail() << "invalid matrix column type: " << Print(*def), nullptr;
            }
            const Type* element =
                ConvertTypeAt(column->GetSingleWordInOperand(0), PointerForm::kPointer, depth + 1);
            if (element == nullptr) {
                return nullptr;
            }
            return types_->Matrix(element, def->GetSingleWordInOperand(1),
                                  column->GetSingleWordInOperand(1));
        }
        case spv::Op::OpTypeRuntimeArray: {
            const Type* element =
                ConvertTypeAt(def->GetSingleWordInOperand(0), PointerForm::kPointer, depth + 1);
            if (element == nullptr) {
                return nullptr;
            }
            if (element->Is<Void>()) {
                return Fail() << "arrays of images or samplers are not supported: " << Print(*def),
                       nullptr;
            }
            uint32_t stride = 0;
            if (!ParseArrayStride(type_id, &stride)) {
                return nullptr;
            }
            if (buffer_block_types_.count(def->GetSingleWordInOperand(0))) {
                buffer_block_types_.insert(type_id);
            }
            return AliasDecoratedArray(type_id, types_->Array(element, 0, stride));
        }
        case spv::Op::OpTypeArray: {
            const Type* element =
                ConvertTypeAt(def->GetSingleWordInOperand(0), PointerForm::kPointer, depth + 1);
            if (element == nullptr) {
                return nullptr;
            }
            if (element->Is<Void>()) {
                return Fail() << "arrays of images or samplers are not supported: " << Print(*def),
                       nullptr;
            }
            const Instruction* length = DefinitionOf(def->GetSingleWordInOperand(1));
            if (length == nullptr) {
                return Fail() << "internal error: Array length info is invalid", nullptr;
            }
            if (length->opcode() != spv::Op::OpConstant) {
                return Fail() << "Array type " << type_id << " length is a specialization constant",
                       nullptr;
            }
            uint64_t count = length->GetSingleWordInOperand(0);
            if (length->NumInOperands() > 1) {
                count |= uint64_t{length->GetSingleWordInOperand(1)} << 32;
            }
            if (count == 0) {
                return Fail() << "Array type " << type_id << " has length 0", nullptr;
            }
            if (count >= UINT32_MAX) {
                return Fail() << "Array type " << type_id << " has too many elements: " << count,
                       nullptr;
            }
            uint32_t stride = 0;
            if (!ParseArrayStride(type_id, &stride)) {
                return nullptr;
            }
            if (buffer_block_types_.count(def->GetSingleWordInOperand(0))) {
                buffer_block_types_.insert(type_id);
            }
            return AliasDecoratedArray(
                type_id, types_->Array(element, static_cast<uint32_t>(count), stride));
        }
        case spv::Op::OpTypeStruct:
            return FromStructType(type_id, depth);
        case spv::Op::OpTypePointer:
            return FromPointerType(type_id, ptr_as, depth);
        case spv::Op::OpTypeFunction:
            return nullptr;
        default:
            break;
    }
    return Fail() << "unknown SPIR-V type with ID " << type_id << ": " << Print(*def), nullptr;
}

bool ASTParser::ParseArrayStride(uint32_t id, uint32_t* stride) {
    *stride = 0;
    for (const Decoration& decoration : DecorationsOf(id)) {
        if (decoration.size() == 2 && decoration[0] == kDecorationArrayStride) {
            if (decoration[1] == 0) {
                return Fail() << "invalid array type ID " << id << ": ArrayStride can't be 0",
                       false;
            }
            *stride = decoration[1];
            return true;
        }
        return Fail() << "invalid array type ID " << id << ": unknown decoration "
                      << (decoration.empty() ? 0 : decoration[0]) << " with " << decoration.size()
                      << " total words",
               false;
    }
    return true;
}

const Type* ASTParser::AliasDecoratedArray(uint32_t id, const Type* array) {
    // A stride or a runtime size is kept, so the array keeps its own declared name.
    const auto* arr = array->As<Array>();
    if (arr == nullptr || (arr->stride == 0 && arr->size != 0)) {
        return array;
    }
    namer_.ProposeName(id, arr->size == 0 ? "RTArr" : "Arr");
    const std::string name = namer_.GetOrMakeName(id);
    const Symbol symbol = builder_.Symbols().Register(name);
    const Type* alias = types_->Alias(symbol, array);
    if (!declared_type_names_.count(symbol.Id())) {
        auto* decl =
            builder_.create<ast::Alias>(Source{}, builder_.Ident(symbol), array->Build(builder_));
        DeclareType(symbol, decl);
    }
    return alias;
}

const Type* ASTParser::FromStructType(uint32_t id, int depth) {
    const Instruction* def = DefinitionOf(id);
    // A structure without a debug name still reads as one.
    namer_.ProposeName(id, "S");
    const std::string name = namer_.GetOrMakeName(id);
    const Symbol symbol = builder_.Symbols().Register(name);

    // A structure that holds the Position builtin is the per-vertex block: it becomes a plain
    // position variable, and the structure has no counterpart.
    bool is_block_decorated = false;
    for (const Decoration& decoration : DecorationsOf(id)) {
        if (decoration.empty()) {
            return Fail() << "malformed SPIR-V decoration: it's empty", nullptr;
        }
        if (decoration[0] == kDecorationBufferBlock) {
            buffer_block_types_.insert(id);
        } else if (decoration[0] == kDecorationBlock) {
            is_block_decorated = true;
        }
    }
    (void)is_block_decorated;

    std::vector<const Type*> members;
    kest::Vector<const ast::StructMember*, 8> ast_members;
    const uint32_t count = def->NumInOperands();
    bool all_non_writable = count > 0;
    bool is_per_vertex = false;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t member_type_id = def->GetSingleWordInOperand(i);
        const Type* member_type = ConvertTypeAt(member_type_id, PointerForm::kPointer, depth + 1);
        if (member_type == nullptr) {
            return nullptr;
        }
        kest::Vector<const ast::Attribute*, 4> attributes;
        bool member_non_writable = false;
        bool member_is_builtin = false;
        for (const Decoration& decoration : MemberDecorationsOf(id, i)) {
            if (decoration.empty()) {
                return Fail() << "malformed SPIR-V decoration: it's empty", nullptr;
            }
            switch (decoration[0]) {
                case kDecorationBuiltIn:
                    member_is_builtin = true;
                    if (decoration.size() > 1) {
                        if (decoration[1] == kBuiltInPosition) {
                            is_per_vertex = true;
                            position_builtin_.per_vertex_struct_id = id;
                            position_builtin_.position_member = i;
                            position_builtin_.position_type_id = member_type_id;
                        } else if (decoration[1] == kBuiltInPointSize) {
                            position_builtin_.point_size_member = i;
                        } else if (decoration[1] != kBuiltInClipDistance &&
                                   decoration[1] != kBuiltInCullDistance) {
                            return Fail() << "unrecognized builtin " << decoration[1], nullptr;
                        }
                    }
                    break;
                case kDecorationNonWritable:
                    member_non_writable = true;
                    break;
                case kDecorationRowMajor:
                    return Fail() << "WGSL does not support row-major matrices: can't translate "
                                     "member "
                                  << i << " of " << Print(*def),
                           nullptr;
                case kDecorationColMajor:
                case kDecorationNonReadable:
                case 0:   // RelaxedPrecision
                case 13:  // NoPerspective
                case 14:  // Flat
                case 16:  // Centroid
                case 17:  // Sample
                case kDecorationLocation:
                    break;
                case kDecorationMatrixStride: {
                    if (decoration.size() != 2) {
                        return Fail() << "malformed MatrixStride decoration: expected 1 literal "
                                         "operand, has "
                                      << decoration.size() - 1 << ": member " << i << " of "
                                      << Print(*def),
                               nullptr;
                    }
                    const Type* inner = member_type->UnwrapAlias();
                    bool in_array = false;
                    for (int steps = 0; steps < kMaxTypeDepth && inner->Is<Array>(); steps++) {
                        inner = inner->As<Array>()->type->UnwrapAlias();
                        in_array = true;
                    }
                    const auto* matrix = inner->As<Matrix>();
                    if (matrix == nullptr) {
                        return Fail() << "MatrixStride cannot be applied to type "
                                      << "<no-type-info>",
                               nullptr;
                    }
                    const uint32_t natural = matrix->rows == 2 ? 8 : 16;
                    if (decoration[1] != natural && in_array) {
                        return Fail() << "custom matrix strides not currently supported on array "
                                         "of matrices",
                               nullptr;
                    }
                    if (decoration[1] != natural) {
                        // The lowering turns the member into an array of columns.
                        attributes.Push(builder_.Stride(Source{}, decoration[1]));
                        attributes.Push(builder_.create<ast::DisableValidationAttribute>(
                            Source{}, ast::ValidationKind::kIgnoreStride));
                    }
                    break;
                }
                case kDecorationOffset:
                    if (decoration.size() != 2) {
                        return Fail() << "malformed Offset decoration: expected 1 literal "
                                         "operand, has "
                                      << decoration.size() - 1 << ": member " << i << " of "
                                      << Print(*def),
                               nullptr;
                    }
                    attributes.Push(builder_.create<ast::StructMemberOffsetAttribute>(
                        Source{}, builder_.Literal(Source{}, int64_t{decoration[1]},
                                                   ast::IntLiteralExpression::Suffix::kNone)));
                    break;
                default:
                    return Fail() << "unhandled member decoration: " << decoration[0]
                                  << " on member " << i << " of " << Print(*def),
                           nullptr;
            }
        }
        if (!member_non_writable || member_is_builtin) {
            all_non_writable = false;
        }
        members.push_back(member_type);
        ast_members.Push(builder_.Member(Source{},
                                         builder_.Ident(Source{}, namer_.LookupMemberName(id, i)),
                                         member_type->Build(builder_), attributes));
    }
    if (is_per_vertex) {
        return nullptr;
    }
    if (all_non_writable) {
        read_only_structs_.insert(symbol.Id());
    }
    const Type* result = types_->Struct(symbol, members);
    if (!declared_type_names_.count(symbol.Id())) {
        struct_ids_by_symbol_[symbol.Id()] = id;
        DeclareType(symbol, builder_.Struct(Source{}, builder_.Ident(symbol), ast_members));
    }
    return result;
}

const Type* ASTParser::FromPointerType(uint32_t id, PointerForm ptr_as, int depth) {
    const Instruction* def = DefinitionOf(id);
    const uint32_t storage_class = def->GetSingleWordInOperand(0);
    const uint32_t pointee_id = def->GetSingleWordInOperand(1);
    if (position_builtin_.per_vertex_struct_id != 0 &&
        pointee_id == position_builtin_.per_vertex_struct_id) {
        position_builtin_.struct_pointer_type_id = id;
        position_builtin_.storage_class = 6;
        return nullptr;
    }
    const Type* pointee = ConvertTypeAt(pointee_id, PointerForm::kPointer, depth + 1);
    if (pointee == nullptr) {
        if (success_ && position_builtin_.per_vertex_struct_id == pointee_id) {
            position_builtin_.struct_pointer_type_id = id;
            position_builtin_.storage_class = 6;
        }
        return nullptr;
    }
    auto address_space = enum_converter_.ToAddressSpace(storage_class);
    if (!success_) {
        return nullptr;
    }
    if (address_space == core::AddressSpace::kUniform && buffer_block_types_.count(pointee_id)) {
        address_space = core::AddressSpace::kStorage;
        buffer_block_types_.insert(id);
    }
    if (address_space == core::AddressSpace::kIn || address_space == core::AddressSpace::kOut) {
        address_space = core::AddressSpace::kPrivate;
    }
    core::Access access = core::Access::kUndefined;
    if (address_space == core::AddressSpace::kStorage) {
        const auto* str = pointee->UnwrapAlias()->As<Struct>();
        access =
            (str && IsReadOnlyStruct(str->name)) ? core::Access::kRead : core::Access::kReadWrite;
    }
    if (ptr_as == PointerForm::kReference) {
        return types_->Reference(address_space, pointee, access);
    }
    return types_->Pointer(address_space, pointee, access);
}

bool ASTParser::ConvertModuleTypes() {
    for (const Instruction& inst : ir_module_->types_values()) {
        if (inst.opcode() == spv::Op::OpVariable) {
            const uint32_t storage_class = inst.GetSingleWordInOperand(0);
            if (storage_class == 2 || storage_class == 12) {
                if (const Instruction* ptr = DefinitionOf(inst.type_id())) {
                    buffer_struct_types_.insert(ptr->GetSingleWordInOperand(1));
                }
            }
        }
    }
    for (const Instruction& inst : ir_module_->types_values()) {
        if (!success_) {
            return false;
        }
        if (spvOpcodeGeneratesType(static_cast<spv::Op>(inst.opcode())) &&
            inst.opcode() != spv::Op::OpTypeForwardPointer) {
            ConvertType(inst.result_id());
        }
    }
    return success_;
}

bool ASTParser::RejectNonVariablePointers() {
    for (const Instruction& inst : ir_module_->types_values()) {
        if (inst.type_id() == 0 || inst.opcode() == spv::Op::OpVariable) {
            continue;
        }
        const Instruction* type = DefinitionOf(inst.type_id());
        if (type != nullptr && type->opcode() == spv::Op::OpTypePointer) {
            return Fail() << "pointer values other than variables are not supported: "
                          << Print(inst),
                   false;
        }
    }
    return success_;
}

// --- Constants --------------------------------------------------------------------------------

const ast::Expression* ASTParser::MakeNullValue(const Type* type) {
    if (type == nullptr) {
        return nullptr;
    }
    const Type* unwrapped = type->UnwrapAlias();
    if (unwrapped->Is<Bool>()) {
        return builder_.Literal(Source{}, false);
    }
    if (unwrapped->Is<U32>()) {
        return builder_.Literal(Source{}, uint32_t{0}, ast::IntLiteralExpression::Suffix::kU);
    }
    if (unwrapped->Is<I32>()) {
        return builder_.Literal(Source{}, int32_t{0}, ast::IntLiteralExpression::Suffix::kI);
    }
    if (unwrapped->Is<F32>()) {
        return builder_.Literal(Source{}, 0.0, ast::FloatLiteralExpression::Suffix::kF);
    }
    return builder_.Call(Source{}, type->Build(builder_).expr,
                         kest::VectorRef<const ast::Expression*>{});
}

TypedExpression ASTParser::MakeNullExpression(const Type* type) {
    return {type, MakeNullValue(type)};
}

TypedExpression ASTParser::MakeConstantExpression(uint32_t id) {
    if (!success_) {
        return {};
    }
    // The workgroup size is what the entry point's attribute says: each component is its
    // recorded literal, the default value of a component that is a specialization constant.
    const WorkgroupSizeBuiltinInfo& workgroup_size = workgroup_size_builtin_;
    if (workgroup_size.builtin_constant_id != 0) {
        if (id == workgroup_size.builtin_constant_id) {
            const TypedExpression x = MakeConstantExpression(workgroup_size.x_constant_id);
            const TypedExpression y = MakeConstantExpression(workgroup_size.y_constant_id);
            const TypedExpression z = MakeConstantExpression(workgroup_size.z_constant_id);
            if (!x || !y || !z) {
                return {};
            }
            const Type* type = types_->Vector(x.type, 3);
            return {type,
                    builder_.Call(Source{}, type->Build(builder_).expr, x.expr, y.expr, z.expr)};
        }
        const uint32_t* value = id == workgroup_size.x_constant_id   ? &workgroup_size.x_value
                                : id == workgroup_size.y_constant_id ? &workgroup_size.y_value
                                : id == workgroup_size.z_constant_id ? &workgroup_size.z_value
                                                                     : nullptr;
        if (value != nullptr) {
            const Type* type = ConvertType(workgroup_size.component_type_id);
            if (type == nullptr) {
                return {};
            }
            return MakeScalarConstantExpression(Source{}, type, *value);
        }
    }
    // Composite constants nest no deeper than their types, which ConvertType bounds; an
    // explicit stack still keeps the walk off the native one.
    const Instruction* inst = DefinitionOf(id);
    if (inst == nullptr) {
        return {};
    }
    if (inst->opcode() == spv::Op::OpSpecConstantOp) {
        return Fail() << "unimplemented: OpSpecConstantOp and OpSpecConstantComposite",
               TypedExpression{};
    }
    switch (inst->opcode()) {
        case spv::Op::OpConstantTrue:
        case spv::Op::OpConstantFalse:
        case spv::Op::OpConstant:
        case spv::Op::OpConstantNull:
        case spv::Op::OpConstantComposite:
        case spv::Op::OpUndef:
        case spv::Op::OpSpecConstantTrue:
        case spv::Op::OpSpecConstantFalse:
        case spv::Op::OpSpecConstant:
        case spv::Op::OpSpecConstantComposite:
            break;
        default:
            return {};
    }
    const Type* type = ConvertType(inst->type_id());
    if (type == nullptr) {
        return {};
    }
    const Source source = SourceOf(inst);
    if (scalar_spec_constants_.count(id)) {
        return {type, builder_.Expr(builder_.Ident(source, namer_.GetOrMakeName(id)))};
    }
    switch (inst->opcode()) {
        case spv::Op::OpConstantTrue:
        case spv::Op::OpSpecConstantTrue:
            return {type, builder_.Literal(source, true)};
        case spv::Op::OpConstantFalse:
        case spv::Op::OpSpecConstantFalse:
            return {type, builder_.Literal(source, false)};
        case spv::Op::OpConstant:
        case spv::Op::OpSpecConstant: {
            const Type* scalar = type->UnwrapAlias();
            if (!scalar->Is<I32>() && !scalar->Is<U32>() && !scalar->Is<F32>()) {
                return Fail() << "unhandled constant type " << DescribeType(inst->type_id()),
                       TypedExpression{};
            }
            const TypedExpression value =
                MakeScalarConstantExpression(source, type, inst->GetSingleWordInOperand(0));
            return {value ? type : nullptr, value.expr};
        }
        case spv::Op::OpConstantNull:
        case spv::Op::OpUndef:
            return MakeNullExpression(type);
        default:
            break;
    }
    // A composite: named once as a module-scope const when it is used more than once.
    if (inst->opcode() == spv::Op::OpSpecConstantComposite) {
        return Fail() << "unimplemented: OpSpecConstantOp and OpSpecConstantComposite",
               TypedExpression{};
    }
    if (auto it = composite_constant_names_.find(id); it != composite_constant_names_.end()) {
        return {type, builder_.Expr(builder_.Ident(source, it->second))};
    }
    if (const auto* constant = constant_mgr_->FindDeclaredConstant(id);
        constant != nullptr && constant->IsZero()) {
        return {type, builder_.Call(source, type->Build(builder_).expr,
                                    kest::VectorRef<const ast::Expression*>{})};
    }
    kest::Vector<const ast::Expression*, 4> args;
    bool all_same = true;
    for (uint32_t i = 0; i < inst->NumInOperands(); i++) {
        const uint32_t constituent = inst->GetSingleWordInOperand(i);
        TypedExpression element = MakeConstantExpression(constituent);
        if (!element) {
            if (success_) {
                Fail() << "invalid constant with ID " << constituent;
            }
            return {};
        }
        all_same = all_same && constituent == inst->GetSingleWordInOperand(0);
        args.Push(element.expr);
    }
    if (all_same && type->Is<Vector>() && !args.IsEmpty()) {
        args.Resize(1);
    }
    const ast::Expression* call = builder_.Call(source, type->Build(builder_).expr, args);
    if (def_use_mgr_->NumUses(id) == 1) {
        return {type, call};
    }
    const std::string name = namer_.GetOrMakeName(id);
    const Symbol symbol = builder_.Symbols().Register(name);
    auto* decl = builder_.Const(source, builder_.Ident(symbol), type->Build(builder_), call);
    builder_.AST()->AddGlobalVariable(decl);
    composite_constant_names_[id] = symbol;
    return {type, builder_.Expr(builder_.Ident(source, symbol))};
}

TypedExpression ASTParser::MakeScalarConstantExpression(const Source& source,
                                                        const Type* type,
                                                        uint32_t word) {
    const Type* scalar = type != nullptr ? type->UnwrapAlias() : nullptr;
    if (scalar != nullptr && scalar->Is<I32>()) {
        return {types_->I32(), builder_.Literal(source, static_cast<int32_t>(word),
                                                ast::IntLiteralExpression::Suffix::kI)};
    }
    if (scalar != nullptr && scalar->Is<U32>()) {
        return {types_->U32(),
                builder_.Literal(source, word, ast::IntLiteralExpression::Suffix::kU)};
    }
    if (scalar != nullptr && scalar->Is<F32>()) {
        float value;
        static_assert(sizeof(value) == sizeof(word));
        std::memcpy(&value, &word, sizeof(value));
        // Written so that a NaN fails too: no WGSL constant expression evaluates to one.
        constexpr float kLargest = std::numeric_limits<float>::max();
        if (!(value <= kLargest && value >= -kLargest)) {
            return Fail() << "value cannot be represented as 'f32': " << value, TypedExpression{};
        }
        return {types_->F32(), builder_.Literal(source, static_cast<double>(value),
                                                ast::FloatLiteralExpression::Suffix::kF)};
    }
    return Fail() << "expected scalar constant", TypedExpression{};
}

TypedExpression ASTParser::RectifySignedness(TypedExpression expr, const Type* want) {
    if (!expr || want == nullptr || expr.type == want) {
        return expr;
    }
    const Type* have = expr.type->UnwrapAlias();
    const Type* target = want->UnwrapAlias();
    if (have == target) {
        return expr;
    }
    if (have->IsIntegerScalarOrVector() && target->IsIntegerScalarOrVector()) {
        return {want, builder_.Bitcast(Source{}, want->Build(builder_), expr.expr)};
    }
    return expr;
}

// --- Module-scope variables -------------------------------------------------------------------

bool ASTParser::EmitSpecConstantOverrides() {
    for (const Instruction& inst : ir_module_->types_values()) {
        const spv::Op op = inst.opcode();
        // An operation on specialization constants is refused only where a value asks for it.
        if (op != spv::Op::OpSpecConstantTrue && op != spv::Op::OpSpecConstantFalse &&
            op != spv::Op::OpSpecConstant) {
            continue;
        }
        const uint32_t id = inst.result_id();
        TypedExpression init = MakeConstantExpression(id);
        if (!init) {
            return false;
        }
        kest::Vector<const ast::Attribute*, 1> attributes;
        for (const Decoration& decoration : DecorationsOf(id)) {
            if (decoration.size() == 2 && decoration[0] == kDecorationSpecId) {
                if (decoration[1] > 65535) {
                    return Fail() << "SpecId too large. WGSL override IDs must be between 0 and "
                                     "65535: ID %"
                                  << id << " has SpecId " << decoration[1],
                           false;
                }
                attributes.Push(builder_.create<ast::IdAttribute>(
                    Source{}, builder_.Literal(Source{}, decoration[1],
                                               ast::IntLiteralExpression::Suffix::kNone)));
                break;
            }
        }
        const std::string name = namer_.GetOrMakeName(id);
        auto* decl =
            builder_.create<ast::Override>(SourceOf(&inst), builder_.Ident(Source{}, name),
                                           init.type->Build(builder_), init.expr, attributes);
        builder_.AST()->AddGlobalVariable(decl);
        scalar_spec_constants_.insert(id);
    }
    return success_;
}

uint32_t ASTParser::SpecialBuiltin(uint32_t var_id) const {
    auto it = special_builtins_.find(var_id);
    return it != special_builtins_.end() ? it->second : 0;
}

const ModuleVariable* ASTParser::GetModuleVariable(uint32_t id) const {
    auto it = module_variables_.find(id);
    return it != module_variables_.end() ? &it->second : nullptr;
}

uint32_t ASTParser::StructIdOf(Symbol symbol) const {
    auto it = struct_ids_by_symbol_.find(symbol.Id());
    return it != struct_ids_by_symbol_.end() ? it->second : 0;
}

bool ASTParser::ConvertPipelineDecorations(const Type* store_type,
                                           const DecorationList& decorations,
                                           DecorationAttributes* attributes) {
    auto type = core::InterpolationType::kUndefined;
    auto sampling = core::InterpolationSampling::kUndefined;
    const bool integral = store_type != nullptr && store_type->IsIntegerScalarOrVector();
    for (const Decoration& decoration : decorations) {
        if (decoration.empty()) {
            continue;
        }
        switch (decoration[0]) {
            case kDecorationLocation:
                if (decoration.size() != 2) {
                    return Fail() << "malformed Location decoration on ID requires one literal "
                                     "operand",
                           false;
                }
                attributes->list.Push(builder_.Location(
                    Source{}, builder_.Literal(Source{}, static_cast<int32_t>(decoration[1]),
                                               ast::IntLiteralExpression::Suffix::kNone)));
                break;
            case kDecorationFlat:
                type = core::InterpolationType::kFlat;
                break;
            case kDecorationNoPerspective:
                if (integral) {
                    return Fail() << "NoPerspective is invalid on integral IO", false;
                }
                type = core::InterpolationType::kLinear;
                break;
            case kDecorationCentroid:
                if (integral) {
                    return Fail() << "Centroid interpolation sampling is invalid on integral IO",
                           false;
                }
                sampling = core::InterpolationSampling::kCentroid;
                break;
            case kDecorationSample:
                if (integral) {
                    return Fail() << "Sample interpolation sampling is invalid on integral IO",
                           false;
                }
                sampling = core::InterpolationSampling::kSample;
                break;
            default:
                break;
        }
    }
    bool has_location = false;
    for (auto* attr : attributes->list) {
        has_location |= attr->Is<ast::LocationAttribute>();
    }
    if (!has_location) {
        // Interpolation belongs to user-defined pipeline values only.
        return true;
    }
    if (store_type != nullptr) {
        const Type* base = store_type->UnwrapAlias();
        if (auto* vec = base->As<Vector>()) {
            base = vec->type;
        }
        if (base->IsIntegerScalar()) {
            type = core::InterpolationType::kFlat;
            sampling = core::InterpolationSampling::kUndefined;
        }
    }
    if (type == core::InterpolationType::kUndefined &&
        sampling != core::InterpolationSampling::kUndefined) {
        type = core::InterpolationType::kPerspective;
    }
    if (type != core::InterpolationType::kUndefined) {
        if (type == core::InterpolationType::kFlat) {
            sampling = core::InterpolationSampling::kUndefined;
        }
        // A structure member starts from its variable's attributes: its own interpolation
        // takes the place of the variable's.
        const ast::Attribute* interpolate = builder_.Interpolate(Source{}, type, sampling);
        bool replaced = false;
        for (auto& attr : attributes->list) {
            if (attr->Is<ast::InterpolateAttribute>()) {
                attr = interpolate;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            attributes->list.Push(interpolate);
        }
    }
    return true;
}

const Type* ASTParser::UnsignedForSigned(const Type* type) {
    if (type == nullptr) {
        return nullptr;
    }
    if (type->Is<I32>()) {
        return types_->U32();
    }
    if (const auto* vector = type->As<Vector>(); vector != nullptr && vector->type->Is<I32>()) {
        return types_->Vector(types_->U32(), vector->size);
    }
    return nullptr;
}

const spvtools::opt::analysis::Constant* ASTParser::SampleMaskArrayLength(uint32_t id) {
    const Instruction* var = DefinitionOf(id);
    if (var == nullptr || var->opcode() != spv::Op::OpVariable) {
        return nullptr;
    }
    const Instruction* pointer = DefinitionOf(var->type_id());
    if (pointer == nullptr || pointer->opcode() != spv::Op::OpTypePointer) {
        return nullptr;
    }
    const Instruction* array = DefinitionOf(pointer->GetSingleWordInOperand(1));
    if (array == nullptr || array->opcode() != spv::Op::OpTypeArray) {
        return nullptr;
    }
    return constant_mgr_->FindDeclaredConstant(array->GetSingleWordInOperand(1));
}

bool ASTParser::ConvertDecorationsForVariable(uint32_t id,
                                              const Type** store_type,
                                              DecorationAttributes* attributes,
                                              bool transfer_pipeline_io) {
    DecorationList decorations = DecorationsOf(id);
    DecorationList pipeline;
    for (const Decoration& decoration : decorations) {
        if (decoration.empty()) {
            return Fail() << "malformed decoration on ID " << id << ": it is empty", false;
        }
        switch (decoration[0]) {
            case kDecorationBuiltIn: {
                if (decoration.size() != 2) {
                    return Fail() << "malformed BuiltIn decoration on ID " << id
                                  << ": has no operand",
                           false;
                }
                const uint32_t builtin = decoration[1];
                switch (builtin) {
                    case kBuiltInSampleId:
                    case kBuiltInNumWorkgroups:
                    case kBuiltInWorkgroupId:
                    case kBuiltInLocalInvocationId:
                    case kBuiltInGlobalInvocationId:
                    case kBuiltInLocalInvocationIndex:
                    case kBuiltInVertexIndex:
                    case kBuiltInInstanceIndex:
                        // WGSL has these unsigned only; the entry point's wrapper bitcasts.
                        special_builtins_[id] = builtin;
                        if (transfer_pipeline_io) {
                            if (const Type* unsigned_type = UnsignedForSigned(*store_type)) {
                                *store_type = unsigned_type;
                            }
                        }
                        break;
                    case kBuiltInSampleMask: {
                        const spvtools::opt::analysis::Constant* length = SampleMaskArrayLength(id);
                        const auto* int_length =
                            length != nullptr ? length->AsIntConstant() : nullptr;
                        if (int_length == nullptr || int_length->GetZeroExtendedValue() != 1) {
                            Fail() << "WGSL supports a sample mask of at most 32 bits. "
                                      "SampleMask must be an array of 1 element.";
                        }
                        special_builtins_[id] = builtin;
                        if (transfer_pipeline_io) {
                            *store_type = types_->U32();
                        }
                        break;
                    }
                    case kBuiltInPointSize:
                        special_builtins_[id] = builtin;
                        return false;
                    default:
                        break;
                }
                const auto value = enum_converter_.ToBuiltin(builtin);
                if (!success_) {
                    return false;
                }
                if (transfer_pipeline_io) {
                    attributes->Add(builder_, Source{}, value);
                }
                break;
            }
            case kDecorationLocation:
            case kDecorationFlat:
            case kDecorationNoPerspective:
            case kDecorationCentroid:
            case kDecorationSample:
                pipeline.push_back(decoration);
                break;
            case kDecorationDescriptorSet:
                if (decoration.size() == 2) {
                    attributes->list.Push(builder_.Group(
                        Source{}, builder_.Literal(Source{}, static_cast<int32_t>(decoration[1]),
                                                   ast::IntLiteralExpression::Suffix::kNone)));
                }
                break;
            case kDecorationBinding:
                if (decoration.size() == 2) {
                    attributes->list.Push(builder_.Binding(
                        Source{}, builder_.Literal(Source{}, static_cast<int32_t>(decoration[1]),
                                                   ast::IntLiteralExpression::Suffix::kNone)));
                }
                break;
            default:
                break;
        }
    }
    if (transfer_pipeline_io) {
        return ConvertPipelineDecorations(*store_type, pipeline, attributes);
    }
    return true;
}

bool ASTParser::EmitModuleVariables() {
    for (const Instruction& inst : ir_module_->types_values()) {
        if (!success_) {
            return false;
        }
        if (inst.opcode() != spv::Op::OpVariable) {
            continue;
        }
        const uint32_t id = inst.result_id();
        const uint32_t storage_class = inst.GetSingleWordInOperand(0);
        const Instruction* ptr_type = DefinitionOf(inst.type_id());
        const Source source = SourceOf(&inst);
        if (ptr_type == nullptr) {
            return Fail() << "internal error: variable without a type", false;
        }
        if (position_builtin_.struct_pointer_type_id != 0 &&
            inst.type_id() == position_builtin_.struct_pointer_type_id) {
            // The per-vertex block becomes the position it holds.
            if (position_builtin_.per_vertex_variable_id != 0) {
                return Fail() << "only one per-vertex variable is supported", false;
            }
            if (inst.NumInOperands() > 1) {
                return Fail() << "the per-vertex variable may not have an initializer", false;
            }
            position_builtin_.per_vertex_variable_id = id;
            namer_.ProposeName(id, "gl_Position");
            const std::string name = namer_.GetOrMakeName(id);
            auto* var =
                builder_.Var(source, name, types_->Vector(types_->F32(), 4)->Build(builder_),
                             core::AddressSpace::kPrivate);
            builder_.AST()->AddGlobalVariable(var);
            module_variables_[id] = {var, core::AddressSpace::kPrivate, core::Access::kUndefined};
            continue;
        }
        const Type* store_type = nullptr;
        auto address_space = core::AddressSpace::kUndefined;
        core::Access access = core::Access::kUndefined;
        const uint32_t pointee_id = ptr_type->GetSingleWordInOperand(1);
        if (storage_class == 0) {
            store_type = HandleTypeOf(inst);
            if (store_type == nullptr) {
                if (success_) {
                    Fail() << "unhandled uniform-constant variable: " << Print(inst);
                }
                return false;
            }
            address_space = core::AddressSpace::kHandle;
        } else {
            const Type* ptr = ConvertType(inst.type_id());
            if (ptr == nullptr) {
                if (success_) {
                    Fail() << "unhandled variable type: " << Print(inst);
                }
                return false;
            }
            const auto* pointer = ptr->As<Pointer>();
            store_type = pointer->type;
            address_space = pointer->address_space;
            access = pointer->access;
        }
        const Type* forced = store_type;
        DecorationAttributes attributes;
        const bool is_pipeline_io = storage_class == 1 || storage_class == 3;
        if (!ConvertDecorationsForVariable(id, &forced, &attributes, false)) {
            if (!success_) {
                return false;
            }
        }
        const ast::Expression* initializer = nullptr;
        const Instruction* initializer_def =
            inst.NumInOperands() > 1 ? DefinitionOf(inst.GetSingleWordInOperand(1)) : nullptr;
        if (address_space == core::AddressSpace::kWorkgroup && initializer_def != nullptr &&
            initializer_def->opcode() == spv::Op::OpConstantNull) {
            // Workgroup memory starts at zero in WGSL, which allows it no initializer.
        } else if (inst.NumInOperands() > 1) {
            TypedExpression init = MakeConstantExpression(inst.GetSingleWordInOperand(1));
            if (!init) {
                if (success_) {
                    Fail() << "unhandled variable initializer: " << Print(inst);
                }
                return false;
            }
            initializer = init.expr;
        }
        if (special_builtins_.count(id) && special_builtins_[id] == kBuiltInPointSize) {
            // Nothing in WGSL writes the point size: its variable is left out, and so are the
            // stores to it.
            ignored_variables_.insert(id);
            continue;
        }
        const std::string name = namer_.GetOrMakeName(id);
        kest::Vector<const ast::Attribute*, 2> decl_attributes;
        if (!is_pipeline_io) {
            for (auto* attr : attributes.list) {
                decl_attributes.Push(attr);
            }
        }
        const ast::Var* var = nullptr;
        const ast::Type ast_type = store_type->Build(builder_);
        if (address_space == core::AddressSpace::kHandle) {
            var = builder_.Var(source, name, ast_type, decl_attributes);
        } else if (address_space == core::AddressSpace::kStorage) {
            var = builder_.Var(source, name, ast_type, address_space, access, decl_attributes);
        } else if (initializer != nullptr) {
            var = builder_.Var(source, name, ast_type, address_space, initializer, decl_attributes);
        } else {
            var = builder_.Var(source, name, ast_type, address_space, decl_attributes);
        }
        (void)pointee_id;
        builder_.AST()->AddGlobalVariable(var);
        module_variables_[id] = {var, address_space, access};
    }
    return success_;
}

}  // namespace kest::spirv::reader::ast_parser
