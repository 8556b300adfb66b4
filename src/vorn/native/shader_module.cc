// Shader modules: their source, its parsing through the shader compiler, their entry points and
// their compilation messages.

#include "vorn/native/shader_module.h"

#include <cstring>
#include <utility>

#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/type_depth.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/kest_utils.h"
#include "vorn/native/object_content_hasher.h"
#include "vorn/native/out_of_memory.h"
#include "vorn/native/spirv_validator.h"

namespace vorn::native {

namespace {

// The diagnostics of a new program reach the messages; an invalid program is the failure, with
// its diagnostics as the text.
MaybeError TakeDiagnostics(const kest::Program& program, CompilationMessages* messages) {
    // A null `messages` means the caller wants no record of the diagnostics; they then appear only
    // in the error text of a program that fails to parse.
    if (messages != nullptr) {
        messages->AddMessages(program.Diagnostics());
    }
    // This is success even for an invalid program. Both parse functions test `IsValid()`
    // themselves right after the call.
    return {};
}

// Borrows `file`: the program it stores in `output` keeps pointing into it, so the caller has to
// keep the file alive at least as long as the program.
MaybeError ParseWGSL(DeviceBase* device,
                     const kest::Source::File* file,
                     CompilationMessages* messages,
                     ShaderParseOutput* output) {
    VORN_TRY_ASSIGN(std::unique_ptr<kest::Program> program,
                    RunShaderCompiler(device, CompilerCallsFor::ShaderModule, [file] {
                        return std::make_unique<kest::Program>(kest::wgsl::reader::Parse(file));
                    }));
    // The diagnostics are taken before the validity check returns, so that a failed parse still
    // leaves its messages for `APIGetCompilationInfo` on the error module.
    VORN_TRY(TakeDiagnostics(*program, messages));
    VORN_INVALID_IF(!program->IsValid(), "Kest WGSL reader failure: %s\n",
                    program->Diagnostics().Str());
    // Reached only with a valid program; on each failure above, `output` keeps what it had.
    output->program = std::move(program);
    return {};
}

MaybeError ParseSPIRV(DeviceBase* device,
                      const std::vector<uint32_t>& words,
                      bool allow_non_uniform_derivatives,
                      CompilationMessages* messages,
                      ShaderParseOutput* output) {
    kest::spirv::reader::Options options;
    options.allow_non_uniform_derivatives = allow_non_uniform_derivatives;
    options.allow_brisalin_extensions = false;
    VORN_TRY_ASSIGN(
        std::unique_ptr<kest::Program> program,
        RunShaderCompiler(device, CompilerCallsFor::ShaderModule, [&] {
            return std::make_unique<kest::Program>(kest::spirv::reader::Read(words, options));
        }));
    // As for WGSL, the messages come first, since the next check may return. The SPIR-V program
    // has no file to go with it.
    VORN_TRY(TakeDiagnostics(*program, messages));
    VORN_INVALID_IF(!program->IsValid(), "Kest SPIR-V reader failure:\nParser: %s\n",
                    program->Diagnostics().Str());
    output->program = std::move(program);
    return {};
}

}  // namespace

ShaderParseOutput::ShaderParseOutput() = default;
ShaderParseOutput::~ShaderParseOutput() = default;
ShaderParseOutput::ShaderParseOutput(ShaderParseOutput&& other) = default;
ShaderParseOutput& ShaderParseOutput::operator=(ShaderParseOutput&& other) {
    if (this != &other) {
        // The program points into the file: it goes first.
        program = std::move(other.program);
        file = std::move(other.file);
    }
    return *this;
}

// The steps run from cheap to costly: chain, branch, toggle, then validation and reading. The
// first failure ends the call, and the program reaches `parse_output` only when the reader has
// accepted the source.
MaybeError ValidateAndParseShaderModule(DeviceBase* device,
                                        const WGPUShaderModuleDescriptor* descriptor,
                                        ShaderParseOutput* parse_output,
                                        CompilationMessages* messages) {
    // This refuses a struct type that occurs twice in the chain, and the branch check below
    // refuses combinations such as WGSL with SPIR-V. After both, the descriptor of the chosen
    // branch can be used without a null check.
    VORN_TRY_ASSIGN(UnpackedShaderModuleDescriptorChain unpacked,
                    ValidateAndUnpackChain(descriptor));
    VORN_TRY_ASSIGN(WGPUSType branch, ValidateBranches<ShaderModuleBranches>(unpacked));

    if (branch == WGPUSType_ShaderModuleSPIRVDescriptor) {
        // Tested before the words are copied or validated, so a device with this toggle reports
        // only this error, even for words that are no SPIR-V at all.
        VORN_INVALID_IF(device->IsToggleEnabled(Toggle::DisallowSpirv), "SPIR-V is disallowed.");
        const auto* spirv = unpacked.shaderModuleSPIRVDescriptor;
        std::vector<uint32_t> words;
        if (spirv->code != nullptr) {
            // `codeSize` counts 32-bit words, not bytes: a size of 3 copies 12 bytes. With a null
            // `code` the vector stays empty whatever the size says.
            words.assign(spirv->code, spirv->code + spirv->codeSize);
        }
        // Types nested or unfolding past the reader's limits, and ids that do not fit the
        // header's bound, are left to the reader, which refuses them at once: the validator would
        // walk a nest in time and memory that grow faster than the nest, types that share members
        // in time that doubles with each level, and ids in one bucket of its hash tables in time
        // that grows with their square.
        VORN_TRY_ASSIGN(bool refused,
                        RunShaderCompiler(device, CompilerCallsFor::ShaderModule, [&words] {
                            // Only whether there is a refusal matters here; its text is dropped.
                            // `ParseSPIRV` below runs in either case and gives the error the
                            // application sees, for example for arrays nested 64 levels deep,
                            // while 63 levels go through the validator as usual.
                            return !kest::spirv::reader::TypeShapeRefusal(words).empty();
                        }));
        if (!refused) {
            const bool dump = device->IsToggleEnabled(Toggle::DumpShaders);
            // The lambda returns the validator's own error, so this stops both when the compiler
            // call fails and when the words are invalid.
            VORN_TRY(RunShaderCompiler(device, CompilerCallsFor::ShaderModule, [&] {
                return ValidateSpirv(device, words.data(), words.size(), dump);
            }));
        }
        const auto* options = unpacked.vornShaderModuleSPIRVOptionsDescriptor;
        // The options struct may be absent from the chain, which counts the same as a zero flag:
        // non-uniform derivatives stay refused.
        VORN_TRY(ParseSPIRV(device, words,
                            options != nullptr && options->nonUniformDerivativesAllowed != 0,
                            messages, parse_output));
        return {};
    }

    const auto* wgsl = unpacked.shaderModuleWGSLDescriptor;
    // A null text must be replaced here, because both the file and the dump below build strings
    // from this pointer.
    const char* code = wgsl->code != nullptr ? wgsl->code : "";
    // The messages name the file of a location; a module's text has none, so its label, when it
    // has one, stands for it.
    const char* name = descriptor->label != nullptr ? descriptor->label : "";
    auto file = std::make_unique<kest::Source::File>(name, code);
    // The dump comes before the parse, so a text that fails to parse is logged too.
    if (device->IsToggleEnabled(Toggle::DumpShaders)) {
        std::string dump = "// Dumped WGSL:\n";
        dump += code;
        device->EmitLog(WGPULoggingType_Info, dump.c_str());
    }
    VORN_TRY(ParseWGSL(device, file.get(), messages, parse_output));
    // Moving the pointer does not move the file itself, so the program's references into it stay
    // valid. After a failed parse this is not reached and the file is freed on return.
    parse_output->file = std::move(file);
    return {};
}

ShaderModuleBase::ShaderModuleBase(DeviceBase* device,
                                   const WGPUShaderModuleDescriptor* descriptor,
                                   Tracking tracking)
    : ApiObjectBase(device, descriptor->label) {
    const WGPUShaderModuleSPIRVDescriptor* spirv = nullptr;
    const WGPUShaderModuleWGSLDescriptor* wgsl = nullptr;
    // This walk reports no errors: other struct types are skipped, and of a repeated type the
    // first counts. Refusing such chains is the work of `ValidateAndParseShaderModule`.
    for (const WGPUChainedStruct* chain = descriptor->nextInChain; chain != nullptr;
         chain = chain->next) {
        if (chain->sType == WGPUSType_ShaderModuleSPIRVDescriptor && spirv == nullptr) {
            spirv = reinterpret_cast<const WGPUShaderModuleSPIRVDescriptor*>(chain);
        } else if (chain->sType == WGPUSType_ShaderModuleWGSLDescriptor && wgsl == nullptr) {
            wgsl = reinterpret_cast<const WGPUShaderModuleWGSLDescriptor*>(chain);
        }
    }
    // The module copies its source, so that hashing and comparing it later do not depend on the
    // application's memory. With neither struct in the chain, the type stays `Undefined`.
    if (spirv != nullptr) {
        type_ = Type::Spirv;
        if (spirv->code != nullptr) {
            spirv_.assign(spirv->code, spirv->code + spirv->codeSize);
        }
    } else if (wgsl != nullptr) {
        type_ = Type::Wgsl;
        // Null and empty text become the same content here, and so the same cache key.
        wgsl_ = wgsl->code != nullptr ? wgsl->code : "";
    }
    if (tracking == Tracking::Tracked) {
        TrackInDevice();
    }
}

// Sets no source and no program: the type stays `Undefined` and `GetProgram` returns null.
ShaderModuleBase::ShaderModuleBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

ShaderModuleBase::~ShaderModuleBase() {
    // The entry points' inspector reads the program, which points into the file.
    entry_points_.Clear();
    // Left to the implicit destruction, the members would go in reverse order of declaration: the
    // file first, then the program, and the entry points last.
    program_ = nullptr;
    file_ = nullptr;
}

Ref<ShaderModuleBase> ShaderModuleBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new ShaderModuleBase(device, kError, label));
}

MaybeError ShaderModuleBase::InitializeBase(ShaderParseOutput* parse_output,
                                            CompilationMessages* messages) {
    // Both are taken before any check, so `parse_output` is empty afterwards even when this fails.
    program_ = std::move(parse_output->program);
    file_ = std::move(parse_output->file);
    if (program_ == nullptr) {
        return VORN_INTERNAL_ERROR("%s was initialized without a parsed program.", this);
    }
    // The program has to be in its member by now: the entry point table goes on reading it after
    // this call, as records are made on first use.
    VORN_TRY(ReflectShaderUsingKest(GetDevice(), *program_, messages, &entry_points_,
                                    &enabled_extensions_));
    return {};
}

void ShaderModuleBase::TakeCompilationMessages(std::unique_ptr<CompilationMessages> messages) {
    // A creation that finds a cached module arrives here with messages of its own. They are
    // dropped, so the same text created twice logs its warnings once, and locations keep the label
    // of the first creation.
    if (compilation_messages_ != nullptr || messages == nullptr) {
        return;
    }
    compilation_messages_ = std::move(messages);
    const std::vector<std::string>& formatted = compilation_messages_->GetFormattedKestMessages();
    if (formatted.empty()) {
        return;
    }
    // The log copies the messages, which the module keeps for the application to read: without
    // the memory for the copy, the messages go unlogged.
    RanOutOfMemory([&] {
        std::string text;
        for (size_t i = 0; i < formatted.size(); ++i) {
            // The line break goes only between messages: "a" and "b" become "a", a break, "b",
            // with none at the end.
            if (i > 0) {
                text += "\n";
            }
            text += formatted[i];
        }
        GetDevice()->EmitLog(WGPULoggingType_Warning, text.c_str());
    });
}

ObjectType ShaderModuleBase::GetType() const {
    return ObjectType::ShaderModule;
}

bool ShaderModuleBase::HasEntryPoint(const std::string& name) const {
    return entry_points_.Has(name);
}

const EntryPointMetadata& ShaderModuleBase::GetEntryPoint(const std::string& name) const {
    return entry_points_.Get(GetDevice(), name);
}

void ShaderModuleBase::DestroyImpl() {
    // Once out of the cache, a module being destroyed can no longer be found by a later creation
    // with equal content.
    Uncache();
}

uint64_t ShaderModuleBase::ComputeContentHash() const {
    ObjectContentHasher hasher;
    // The hash must cover no field that `EqualForCache` ignores, or equal modules could hash
    // differently and miss each other. The label is in neither, so modules labelled "first" and
    // "second" with one text are shared.
    hasher.Record(static_cast<uint32_t>(type_));
    hasher.Record(spirv_);
    hasher.Record(wgsl_);
    return hasher.GetContentHash();
}

bool ShaderModuleBase::EqualForCache(const ShaderModuleBase* a, const ShaderModuleBase* b) {
    // Compares the full sources, since different contents can have the same hash.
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
    // The callback runs before this function returns. The status is success for an error module
    // too: it tells that the messages could be read, not that the shader compiled.
    callback(WGPUCompilationInfoRequestStatus_Success, info, userdata);
}

}  // namespace vorn::native
