// Shader modules: their source, cache identity and compilation messages.

#include "vorn/native/shader_module.h"

#include <cstring>
#include <utility>

#include "vorn/native/chain_utils.h"
#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/object_content_hasher.h"

namespace vorn::native {

void CompilationMessages::AddMessage(std::string message,
                                     WGPUCompilationMessageType type,
                                     uint64_t line_number,
                                     uint64_t line_position,
                                     uint64_t offset,
                                     uint64_t length) {
    texts.push_back(std::move(message));
    WGPUCompilationMessage record = {};
    record.type = type;
    record.lineNum = line_number;
    record.linePos = line_position;
    record.offset = offset;
    record.length = length;
    messages.push_back(record);
}

const WGPUCompilationInfo* CompilationMessages::GetCompilationInfo() {
    // The texts may have moved since the view was last taken.
    for (size_t i = 0; i < messages.size(); ++i) {
        messages[i].message = texts[i].c_str();
    }
    info.messageCount = messages.size();
    info.messages = messages.data();
    return &info;
}

MaybeError ValidateAndParseShaderModule(DeviceBase* device,
                                        const WGPUShaderModuleDescriptor* descriptor,
                                        ShaderModuleParseResult* parse_result,
                                        CompilationMessages* messages) {
    VORN_TRY_ASSIGN(UnpackedShaderModuleDescriptorChain unpacked,
                    ValidateAndUnpackChain(descriptor));
    VORN_TRY_ASSIGN(WGPUSType branch, ValidateBranches<ShaderModuleBranches>(unpacked));
    if (branch == WGPUSType_ShaderModuleSPIRVDescriptor) {
        VORN_INVALID_IF(device->IsToggleEnabled(Toggle::DisallowSpirv), "SPIR-V is disallowed.");
    }
    // Parsing and reflection come with the shader compiler's glue; the source is kept as given.
    parse_result->parsed = true;
    return {};
}

ShaderModuleBase::ShaderModuleBase(DeviceBase* device,
                                   const WGPUShaderModuleDescriptor* descriptor,
                                   Tracking tracking)
    : ApiObjectBase(device, descriptor->label) {
    const WGPUChainedStruct* spirv = nullptr;
    const WGPUChainedStruct* wgsl = nullptr;
    for (const WGPUChainedStruct* chain = descriptor->nextInChain; chain != nullptr;
         chain = chain->next) {
        if (chain->sType == WGPUSType_ShaderModuleSPIRVDescriptor && spirv == nullptr) {
            spirv = chain;
        } else if (chain->sType == WGPUSType_ShaderModuleWGSLDescriptor && wgsl == nullptr) {
            wgsl = chain;
        }
    }
    if (spirv != nullptr) {
        const auto* source = reinterpret_cast<const WGPUShaderModuleSPIRVDescriptor*>(spirv);
        type_ = Type::Spirv;
        if (source->code != nullptr) {
            spirv_.assign(source->code, source->code + source->codeSize);
        }
    } else if (wgsl != nullptr) {
        const auto* source = reinterpret_cast<const WGPUShaderModuleWGSLDescriptor*>(wgsl);
        type_ = Type::Wgsl;
        wgsl_ = source->code != nullptr ? source->code : "";
    }
    if (tracking == Tracking::Tracked) {
        TrackInDevice();
    }
}

ShaderModuleBase::ShaderModuleBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

ShaderModuleBase::~ShaderModuleBase() = default;

Ref<ShaderModuleBase> ShaderModuleBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new ShaderModuleBase(device, kError, label));
}

MaybeError ShaderModuleBase::InitializeBase(ShaderModuleParseResult* parse_result,
                                            CompilationMessages* messages) {
    return {};
}

void ShaderModuleBase::TakeCompilationMessages(std::unique_ptr<CompilationMessages> messages) {
    if (compilation_messages_ != nullptr) {
        return;
    }
    compilation_messages_ = std::move(messages);
}

ObjectType ShaderModuleBase::GetType() const {
    return ObjectType::ShaderModule;
}

void ShaderModuleBase::DestroyImpl() {
    Uncache();
}

uint64_t ShaderModuleBase::ComputeContentHash() const {
    ObjectContentHasher hasher;
    hasher.Record(type_);
    hasher.Record(spirv_);
    hasher.Record(wgsl_);
    return hasher.GetContentHash();
}

bool ShaderModuleBase::EqualForCache(const ShaderModuleBase* a, const ShaderModuleBase* b) {
    return a->type_ == b->type_ && a->spirv_ == b->spirv_ && a->wgsl_ == b->wgsl_;
}

void ShaderModuleBase::APIGetCompilationInfo(WGPUCompilationInfoCallback callback, void* userdata) {
    if (callback == nullptr) {
        return;
    }
    static const WGPUCompilationInfo kNoMessages = {};
    const WGPUCompilationInfo* info = compilation_messages_ != nullptr
                                          ? compilation_messages_->GetCompilationInfo()
                                          : &kNoMessages;
    callback(WGPUCompilationInfoRequestStatus_Success, info, userdata);
}

}  // namespace vorn::native
