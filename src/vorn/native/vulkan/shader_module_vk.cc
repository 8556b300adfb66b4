// The Vulkan shader module: SPIR-V and a VkShaderModule per entry point, layout and constants.

#include "vorn/native/vulkan/shader_module_vk.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "absl/cleanup/cleanup.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/renamer.h"
#include "kest/lang/wgsl/ast/transform/single_entry_point.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "vorn/common/log.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/blob_cache.h"
#include "vorn/native/cache_key.h"
#include "vorn/native/entry_point_compatibility.h"
#include "vorn/native/formatters.h"
#include "vorn/native/kest_utils.h"
#include "vorn/native/limits.h"
#include "vorn/native/pipeline.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/spirv_validator.h"
#include "vorn/native/stream/blob_source.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/physical_device_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"
#include "vorn/platform/histogram_timer.h"
#include "vorn/platform/tracing.h"

namespace vorn::native::stream {

// Binding points of the compilation request: group then binding.
template <>
class Stream<kest::BindingPoint> {
  public:
    // Turns one entry point of a WGSL module, with a pipeline layout and override constants, into
    // SPIR-V and a VkShaderModule. GetHandleAndSpirv looks in the module's TransformedModuleCache
    // first. On a miss Compile streams a SpirvCompilationRequest into a cache key and takes the
    // words from the device's blob cache, or has CompileRequest generate them. The words are
    // validated and given to the driver, fresh ones are stored as a blob, and AddOrGet records the
    // result. The Stream specialisations write binding points into that key, so their order is
    // part of its format.
    static void Write(Sink* sink, const kest::BindingPoint& value) {
        StreamIn(sink, value.group, value.binding);
    }
};

template <>
class Stream<kest::spirv::writer::ExternalTextureBinding> {
  public:
    // The three binding points go in as params, plane0, plane1. Another order would give keys that
    // no longer match the blobs already stored.
    static void Write(Sink* sink, const kest::spirv::writer::ExternalTextureBinding& value) {
        StreamIn(sink, value.params, value.plane0, value.plane1);
    }
};

}  // namespace vorn::native::stream

namespace vorn::native::vulkan {
namespace {

using kest::spirv::writer::Bindings;

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint64_t kGoldenRatio = 0x9e3779b97f4a7c16ull;

// FNV-1a over the bytes: each is xored in before the multiplication. No bytes at all give
// kFnvOffset.
uint64_t Fnv1a(const void* bytes, size_t size) {
    uint64_t hash = kFnvOffset;
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<const uint8_t*>(bytes)[i];
        hash *= kFnvPrime;
    }
    return hash;
}

// Mixes a value in so that order counts: the old hash is shifted and added before the xor. Folding
// 0 into 0 gives kGoldenRatio, so even a zero value leaves a trace.
void Fold(uint64_t* hash, uint64_t value) {
    *hash ^= value + kGoldenRatio + (*hash << 6) + (*hash >> 2);
}

/// Everything of a compilation that the frontend may vary between pipelines of one module.
struct TransformedModuleKey {
    // Compared and hashed by address, so two layouts with equal contents get separate entries
    // here. They can still meet in the blob cache, whose key holds the bindings and not the
    // pointer.
    const PipelineLayoutBase* layout;
    // The stage is not part of the key: names are unique within a WGSL module, so the entry
    // point's name settles its stage.
    std::string entryPoint;
    std::map<std::string, double> constants;
    bool clampFragDepth;
};

struct TransformedModuleKeyHash {
    size_t operator()(const TransformedModuleKey& key) const {
        // The same value as folding the layout's hash into 0.
        uint64_t hash = Fnv1a(&key.layout, sizeof(key.layout)) + kGoldenRatio;
        Fold(&hash, Fnv1a(key.entryPoint.data(), key.entryPoint.size()));
        // A std::map iterates in name order, so equal sets of constants are folded in the same
        // sequence however they were filled.
        for (const auto& [name, value] : key.constants) {
            Fold(&hash, Fnv1a(name.data(), name.size()));
            // +0 and -0 compare equal, so they hash alike.
            uint64_t bits = value == 0.0 ? 0 : std::bit_cast<uint64_t>(value);
            Fold(&hash, Fnv1a(&bits, sizeof(bits)));
        }
        uint8_t clamp = key.clampFragDepth ? 1 : 0;
        Fold(&hash, Fnv1a(&clamp, 1));
        return static_cast<size_t>(hash);
    }
};

struct TransformedModuleKeyEqual {
    bool operator()(const TransformedModuleKey& a, const TransformedModuleKey& b) const {
        // Equal sizes are required before the loop below, which checks only a's end while it
        // advances both iterators.
        if (a.layout != b.layout || a.entryPoint != b.entryPoint ||
            a.constants.size() != b.constants.size()) {
            return false;
        }
        // Both maps are sorted by name, so they can be compared in step: {a: 1, b: 2} and {a: 1,
        // c: 2} part at the second entry.
        for (auto ia = a.constants.begin(), ib = b.constants.begin(); ia != a.constants.end();
             ++ia, ++ib) {
            if (ia->first != ib->first || !(ia->second == ib->second)) {
                return false;
            }
        }
        return a.clampFragDepth == b.clampFragDepth;
    }
};

// The shader's binding points, by kind, to the layout's: the descriptor set layout declares the
// layout's binding numbers, so every binding keeps its group and number, and an external texture
// goes to the three bindings the layout expands it into.
Bindings MakeBindings(const EntryPointMetadata& metadata, const PipelineLayoutBase* layout) {
    Bindings bindings;
    const BindGroupMask& groups = layout->GetBindGroupLayoutsMask();
    for (uint32_t group = 0; group < groups.size(); ++group) {
        if (!groups[group]) {
            continue;
        }
        const BindGroupLayoutInternalBase* bind_group_layout = layout->GetBindGroupLayout(group);
        // Walks what the entry point uses, not all that the layout declares. Group 1, binding 3
        // maps from (1, 3) to (1, 3), filed under the kind the shader gives it.
        for (const auto& [number, shader] : metadata.bindings[group]) {
            kest::BindingPoint source{group, number};
            switch (shader.kind) {
                case BindingInfoType::Buffer:
                    if (shader.buffer.type == WGPUBufferBindingType_Uniform) {
                        bindings.uniform.emplace(source, source);
                    } else if (shader.buffer.type == WGPUBufferBindingType_Storage ||
                               shader.buffer.type == WGPUBufferBindingType_ReadOnlyStorage ||
                               shader.buffer.type == kInternalStorageBufferBinding) {
                        // All three storage variants go into one map; whether the shader may write
                        // does not matter for the binding point.
                        bindings.storage.emplace(source, source);
                    }
                    break;
                case BindingInfoType::Sampler:
                    bindings.sampler.emplace(source, source);
                    break;
                case BindingInfoType::Texture:
                    bindings.texture.emplace(source, source);
                    break;
                case BindingInfoType::StorageTexture:
                    bindings.storage_texture.emplace(source, source);
                    break;
                case BindingInfoType::ExternalTexture: {
                    const auto& expansions =
                        bind_group_layout->GetExternalTextureBindingExpansionMap();
                    // The layout keys its expansions by the binding number that the shader sees,
                    // and the three resulting bindings stay in the same group.
                    auto expansion = expansions.find(number);
                    if (expansion == expansions.end()) {
                        break;
                    }
                    kest::spirv::writer::ExternalTextureBinding expanded;
                    expanded.params = {group, expansion->second.params};
                    expanded.plane0 = {group, expansion->second.plane0};
                    expanded.plane1 = {group, expansion->second.plane1};
                    bindings.external_texture.emplace(source, expanded);
                    break;
                }
            }
        }
    }
    return bindings;
}

// A binding map's entries in ascending (group, binding) order: a map streams as its count and its
// sorted entries.
template <typename Map>
std::vector<std::pair<kest::BindingPoint, typename Map::mapped_type>> SortedEntries(
    const Map& map) {
    std::vector<std::pair<kest::BindingPoint, typename Map::mapped_type>> entries(map.begin(),
                                                                                  map.end());
    // Sorting keeps the map's own iteration order out of the cache key: (1, 0), (0, 5), (0, 2)
    // becomes (0, 2), (0, 5), (1, 0). Without it, equal requests could produce different keys and
    // miss their blob.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.group, a.first.binding) <
               std::pair(b.first.group, b.first.binding);
    });
    return entries;
}

// Every input of one compilation, in the order the cache key streams them.
struct SpirvCompilationRequest {
    // Compile fills this struct by position, and the long run of bools would accept swapped values
    // without a complaint from the compiler. A new field needs its place here, in that initialiser
    // and in StreamInto.
    SingleShaderStage stage;
    // Borrowed from the shader module, which has to outlive the request.
    const kest::Program* inputProgram;
    Bindings bindings;
    std::optional<kest::ast::transform::SubstituteOverride::Config> substituteOverrideConfig;
    LimitsForCompilationRequest limits;
    std::string entryPointName;
    bool isRobustnessEnabled;
    bool disableWorkgroupInit;
    bool disableSymbolRenaming;
    bool useZeroInitializeWorkgroupMemoryExtension;
    bool clampFragDepth;
    bool disableImageRobustness;
    bool disableRuntimeSizedArrayIndexClamping;
    bool experimentalRequireSubgroupUniformControlFlow;
    bool passMatrixByPointer;
    bool useKestIR;

    void StreamInto(CacheKey* key) const {
        // The overrides in ascending id order.
        std::optional<std::map<uint16_t, double>> overrides;
        // A request without overrides streams an empty optional, which differs from a present map.
        // The std::map puts the ids in order whatever order the config holds them in.
        if (substituteOverrideConfig.has_value()) {
            overrides.emplace();
            for (auto [id, value] : substituteOverrideConfig->override_values) {
                overrides->emplace(id, value);
            }
        }
        // Whatever can change the result has to be streamed, or two different compilations would
        // share one blob. The limits belong here although they do not shape the SPIR-V: a blob hit
        // skips CompileRequest and with it the workgroup size check, so a blob may be found only
        // under the limits it was checked against.
        stream::StreamIn(
            key, static_cast<uint32_t>(stage), true, *inputProgram, SortedEntries(bindings.uniform),
            SortedEntries(bindings.storage), SortedEntries(bindings.texture),
            SortedEntries(bindings.storage_texture), SortedEntries(bindings.sampler),
            SortedEntries(bindings.external_texture), overrides, limits.maxComputeWorkgroupSizeX,
            limits.maxComputeWorkgroupSizeY, limits.maxComputeWorkgroupSizeZ,
            limits.maxComputeInvocationsPerWorkgroup, limits.maxComputeWorkgroupStorageSize,
            entryPointName, isRobustnessEnabled, disableWorkgroupInit, disableSymbolRenaming,
            useZeroInitializeWorkgroupMemoryExtension, clampFragDepth, disableImageRobustness,
            disableRuntimeSizedArrayIndexClamping, experimentalRequireSubgroupUniformControlFlow,
            passMatrixByPointer, useKestIR);
    }
};

ResultOrError<SpirvCompilationResult> CompileRequest(Device* device,
                                                     const SpirvCompilationRequest& request) {
    platform::Platform* platform = device->GetPlatform();
    kest::ast::transform::Manager manager;
    kest::ast::transform::DataMap inputs;
    // Added before the Renamer because its config names the entry point as the WGSL does, and the
    // Renamer may change that name.
    manager.Add<kest::ast::transform::SingleEntryPoint>();
    inputs.Add<kest::ast::transform::SingleEntryPoint::Config>(request.entryPointName);
    if (!request.disableSymbolRenaming) {
        manager.Add<kest::ast::transform::Renamer>();
    }
    // The values are keyed by override id and not by name, so renaming the symbols first does not
    // disturb them.
    if (request.substituteOverrideConfig.has_value()) {
        manager.Add<kest::ast::transform::SubstituteOverride>();
        inputs.Add<kest::ast::transform::SubstituteOverride::Config>(
            *request.substituteOverrideConfig);
    }
    kest::ast::transform::DataMap outputs;
    std::unique_ptr<kest::Program> program;
    {
        VORN_TRACE_EVENT0(platform, kGeneral, "RunTransforms");
        VORN_TRY_ASSIGN(program,
                        RunTransforms(&manager, *request.inputProgram, inputs, &outputs, nullptr));
    }

    SpirvCompilationResult result;
    // Stays the original name unless the Renamer ran and lists a new one. Pipelines need the name
    // that the SPIR-V really carries.
    result.remappedEntryPoint = request.entryPointName;
    if (!request.disableSymbolRenaming) {
        const auto* renamed = outputs.Get<kest::ast::transform::Renamer::Data>();
        if (renamed != nullptr) {
            auto name = renamed->name_map.find(request.entryPointName);
            if (name != renamed->name_map.end()) {
                result.remappedEntryPoint = name->second;
            }
        }
    }
    // Checked on the transformed program, because a workgroup size may depend on overrides that
    // have a value only after substitution. The lookup therefore uses the remapped name.
    if (request.stage == SingleShaderStage::Compute) {
        VORN_TRY(
            ValidateComputeStageWorkgroupSize(*program, result.remappedEntryPoint, request.limits));
    }

    kest::spirv::writer::Options options;
    // The request says enabled and the writer says disabled, so this flag is inverted; the flags
    // after it are passed on as they are.
    options.disable_robustness = !request.isRobustnessEnabled;
    options.disable_image_robustness = request.disableImageRobustness;
    options.disable_runtime_sized_array_index_clamping =
        request.disableRuntimeSizedArrayIndexClamping;
    options.disable_workgroup_init = request.disableWorkgroupInit;
    options.use_zero_initialize_workgroup_memory_extension =
        request.useZeroInitializeWorkgroupMemoryExtension;
    // Vulkan expects a vertex shader to write the point size when points are drawn. Being the same
    // for every compilation, it is not part of the cache key.
    options.emit_vertex_point_size = true;
    options.clamp_frag_depth = request.clampFragDepth;
    options.pass_matrix_by_pointer = request.passMatrixByPointer;
    options.use_kest_ir = request.useKestIR;
    options.experimental_require_subgroup_uniform_control_flow =
        request.experimentalRequireSubgroupUniformControlFlow;
    options.bindings = request.bindings;

    VORN_TRACE_EVENT0(platform, kGeneral, "kest::spirv::writer::Generate()");
    kest::Result<kest::spirv::writer::Output> generated =
        kest::spirv::writer::Generate(*program, options);
    // A failure of the writer is reported as a validation error with the writer's own reason, and
    // nothing reaches either cache.
    if (generated != kest::Success) {
        return VORN_VALIDATION_ERROR("An error occurred while generating SPIR-V\n%s",
                                     generated.Failure().reason.Str());
    }
    result.spirv = std::move(generated->spirv);
    return result;
}

}  // namespace

// Reads the words and then the name, in the order SpirvCompilationResultToBlob writes them. Bytes
// that do not decode give an error, which Compile treats as a cache miss.
ResultOrError<SpirvCompilationResult> SpirvCompilationResultFromBlob(Blob blob) {
    stream::BlobSource source(std::move(blob));
    SpirvCompilationResult result;
    VORN_TRY(stream::StreamOut(&source, &result.spirv, &result.remappedEntryPoint));
    return result;
}

Blob SpirvCompilationResultToBlob(const SpirvCompilationResult& result) {
    CacheKey bytes;
    stream::StreamIn(&bytes, result.spirv, result.remappedEntryPoint);
    // The CacheKey serves only as a byte sink here; its underlying vector is moved into the blob
    // without copying the words.
    return CreateBlob(std::move(static_cast<std::vector<uint8_t>&>(bytes)));
}

/// What a module has compiled, by combination; grows only.
class ShaderModule::TransformedModuleCache {
  public:
    explicit TransformedModuleCache(Device* device) : device_(device), entries_(8) {}
    // The modules go to the fenced deleter instead of being destroyed on the spot. The words and
    // names die with the entries, so no HandleAndSpirv from this cache may be used afterwards.
    ~TransformedModuleCache() {
        std::lock_guard<std::mutex> lock(mutex_);
        // The device releases every module before its deleter ends.
        FencedDeleter* deleter = device_->GetFencedDeleter();
        for (auto& [key, entry] : entries_) {
            if (deleter != nullptr) {
                deleter->DeleteWhenUnused(entry.module);
            }
        }
    }

    // The lock covers only the lookup. What is returned points into the entry and stays valid
    // after unlocking, because entries are never erased or changed while the cache lives.
    std::optional<HandleAndSpirv> Find(const TransformedModuleKey& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = entries_.find(key);
        if (found == entries_.end()) {
            return std::nullopt;
        }
        return found->second.Handle();
    }

    /// The entry of `key`: the new one, or one another thread added meanwhile, in which case
    /// the new module is destroyed.
    HandleAndSpirv AddOrGet(TransformedModuleKey key,
                            VkShaderModule module,
                            SpirvCompilationResult result) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Compilation happens outside the lock, so two threads can arrive with the same key. The
        // first one's entry stays, and the second thread is given that one.
        auto [entry, inserted] =
            entries_.try_emplace(std::move(key), Entry{module, std::move(result)});
        if (!inserted) {
            // Destroyed directly and not through the deleter: this handle was made by the calling
            // thread and has not been given to anyone yet.
            device_->GetFunctions().DestroyShaderModule(device_->GetVkDevice(), module, nullptr);
        }
        return entry->second.Handle();
    }

  private:
    struct Entry {
        VkShaderModule module;
        SpirvCompilationResult compiled;

        // Points into this very entry, so it may be called only on an entry stored in the map, not
        // on a temporary.
        HandleAndSpirv Handle() const {
            return {module, compiled.spirv.data(), compiled.spirv.size(),
                    &compiled.remappedEntryPoint};
        }
    };

    Device* device_;
    std::mutex mutex_;
    // Nodes never move, so the entries' words and names stay where callers were told.
    std::unordered_map<TransformedModuleKey,
                       Entry,
                       TransformedModuleKeyHash,
                       TransformedModuleKeyEqual>
        entries_;
};

ResultOrError<Ref<ShaderModule>> ShaderModule::Create(Device* device,
                                                      const WGPUShaderModuleDescriptor* descriptor,
                                                      ShaderParseOutput* parse_result,
                                                      CompilationMessages* compilation_messages) {
    // Made before the module, whose construction ends with tracking it in the device.
    auto transformed_modules = std::make_unique<TransformedModuleCache>(device);
    Ref<ShaderModule> module =
        AcquireRef(new ShaderModule(device, descriptor, std::move(transformed_modules)));
    // Parsing results are taken over inside the compiler wrapper. If that fails, the module's only
    // reference is dropped and the caller gets the error.
    VORN_TRY(RunShaderCompiler(device, CompilerCallsFor::ShaderModule, [&] {
        return module->InitializeBase(parse_result, compilation_messages);
    }));
    return module;
}

ShaderModule::ShaderModule(Device* device,
                           const WGPUShaderModuleDescriptor* descriptor,
                           std::unique_ptr<TransformedModuleCache> transformed_modules)
    : ShaderModuleBase(device, descriptor, Tracking::Tracked),
      transformed_modules_(std::move(transformed_modules)) {}

ShaderModule::~ShaderModule() = default;

void ShaderModule::DestroyImpl() {
    ShaderModuleBase::DestroyImpl();
    // Destroying the cache hands its VkShaderModules to the fenced deleter. GetHandleAndSpirv sees
    // the null pointer later and returns an error instead of compiling.
    transformed_modules_ = nullptr;
}

ResultOrError<SpirvCompilationResult> ShaderModule::Compile(
    SingleShaderStage stage,
    const ProgrammableStage& programmable_stage,
    const PipelineLayoutBase* layout,
    bool clamp_frag_depth,
    bool* from_cache,
    CacheKey* cache_key) {
    Device* device = static_cast<Device*>(GetDevice());
    const EntryPointMetadata& metadata = *programmable_stage.metadata;

    // The values follow the order of the struct's fields exactly. Both robust-access toggles are
    // passed as disable flags: when the Vulkan feature does the bounds handling, the writer leaves
    // out its own.
    SpirvCompilationRequest request{
        stage,
        GetProgram(),
        MakeBindings(metadata, layout),
        std::nullopt,
        LimitsForCompilationRequest::Create(device->GetLimits().v1),
        programmable_stage.entryPoint,
        device->IsRobustnessEnabled(),
        device->IsToggleEnabled(Toggle::DisableWorkgroupInit),
        device->IsToggleEnabled(Toggle::DisableSymbolRenaming),
        device->IsToggleEnabled(Toggle::UseVulkanZeroInitializeWorkgroupMemoryExtension),
        clamp_frag_depth,
        device->IsToggleEnabled(Toggle::VulkanUseImageRobustAccess2),
        device->IsToggleEnabled(Toggle::VulkanUseBufferRobustAccess2),
        device->HasFeature(Feature::BrisalinExperimentalSubgroupUniformControlFlow),
        device->GetVulkanPhysicalDevice().ShouldPassMatricesByPointer(),
        device->IsToggleEnabled(Toggle::UseKestIR),
    };
    // The config stays empty for an entry point without overrides, and CompileRequest then leaves
    // the substitution out.
    if (!metadata.overrides.empty()) {
        request.substituteOverrideConfig =
            BuildSubstituteOverridesTransformConfig(programmable_stage);
    }

    *cache_key = device->GetCacheKey();
    constexpr std::string_view kRequestTag = "SpirvCompilationRequest";
    // The key consists of the device's key, this tag and the request. The tag keeps it apart from
    // keys of other kinds that start with the same device key.
    stream::detail::WriteBytes(cache_key, kRequestTag.data(), kRequestTag.size());
    // The key holds the program's WGSL text.
    VORN_TRY(RunShaderCompiler(device, [&] { request.StreamInto(cache_key); }));

    // Created before the lookup, and recorded under a different name depending on whether the blob
    // could be used.
    platform::HistogramTimer timer(device->GetPlatform());
    Blob cached = device->GetBlobCache()->Load(*cache_key);
    // An empty blob means that nothing is stored under the key.
    if (!cached.Empty()) {
        ResultOrError<SpirvCompilationResult> decoded =
            SpirvCompilationResultFromBlob(std::move(cached));
        if (decoded.IsSuccess()) {
            timer.Record("Vulkan.CompileShaderToSPIRV.CacheHit");
            *from_cache = true;
            return decoded;
        }
        // A stored blob that cannot be decoded is only logged. The method goes on to compile, and
        // since from_cache ends up false, the caller stores a fresh blob under the same key.
        ErrorLog() << decoded.TakeError()->GetFormattedMessage();
    }
    VORN_TRY_ASSIGN(SpirvCompilationResult compiled,
                    RunShaderCompiler(device, [&] { return CompileRequest(device, request); }));
    timer.Record("Vulkan.CompileShaderToSPIRV.CacheMiss");
    *from_cache = false;
    return compiled;
}

ResultOrError<HandleAndSpirv> ShaderModule::GetHandleAndSpirv(
    SingleShaderStage stage,
    const ProgrammableStage& programmable_stage,
    const PipelineLayoutBase* layout,
    bool clamp_frag_depth) {
    Device* device = static_cast<Device*>(GetDevice());
    platform::Platform* platform = device->GetPlatform();
    VORN_TRACE_EVENT0(platform, kGeneral, "ShaderModuleVk::GetHandleAndSpirv");

    if (transformed_modules_ == nullptr) {
        return VORN_INTERNAL_ERROR("%s is destroyed.", this);
    }
    TransformedModuleKey key{layout, programmable_stage.entryPoint, programmable_stage.constants,
                             clamp_frag_depth};
    // The common path for a repeated pipeline ends here, without building a request or a cache
    // key. A miss reserves nothing, so AddOrGet has to look again.
    if (std::optional<HandleAndSpirv> found = transformed_modules_->Find(key)) {
        return *found;
    }

    bool from_cache = false;
    CacheKey cache_key;
    // The key comes back along with the words because storing the blob waits until the driver has
    // accepted the module.
    VORN_TRY_ASSIGN(
        SpirvCompilationResult compiled,
        Compile(stage, programmable_stage, layout, clamp_frag_depth, &from_cache, &cache_key));
    const bool dump = device->IsToggleEnabled(Toggle::DumpShaders);
    // Words from the blob cache are validated just like fresh ones, since Compile returns them
    // without any check beyond decoding.
    VORN_TRY(RunShaderCompiler(device, [&] {
        return ValidateSpirv(device, compiled.spirv.data(), compiled.spirv.size(), dump);
    }));

    VkShaderModuleCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants bytes while the vector counts 32-bit words: 300 words give 1200.
    create_info.codeSize = compiled.spirv.size() * sizeof(uint32_t);
    // Points into compiled, which must therefore not be moved from before the driver call is over.
    create_info.pCode = compiled.spirv.data();
    // Made before the driver's module, which would be left behind if this ran out of memory.
    const Blob blob = from_cache ? Blob() : SpirvCompilationResultToBlob(compiled);
    VkShaderModule module = VK_NULL_HANDLE;
    {
        VORN_TRACE_EVENT0(platform, kGeneral, "vkCreateShaderModule");
        // Two failures are possible: the wrapper's own error returns at once, and otherwise the
        // driver's VkResult is checked below.
        VORN_TRY_ASSIGN(VkResult result, CallDriverCompiler(device, [&] {
                            return device->GetFunctions().CreateShaderModule(
                                device->GetVkDevice(), &create_info, nullptr, &module);
                        }));
        VORN_CHECK_VK_SUCCESS(result, "CreateShaderModule");
    }
    // Until the module's entry holds it, running out of memory destroys it.
    absl::Cleanup destroy_module = [&] {
        device->GetFunctions().DestroyShaderModule(device->GetVkDevice(), module, nullptr);
    };
    // Reached only after validation and the driver have both accepted the words, so a refused
    // result is not stored. Words that came from the cache are already there.
    if (!from_cache) {
        device->GetBlobCache()->Store(cache_key, blob);
    }
    SetDebugName(device, module, "Vorn_ShaderModule", GetLabel());
    // The returned handle may belong to another thread's entry, so callers must use this result
    // and not the local module.
    HandleAndSpirv added =
        transformed_modules_->AddOrGet(std::move(key), module, std::move(compiled));
    // From here on the module either belongs to its entry or was already destroyed by AddOrGet;
    // running the cleanup as well would destroy it under its users or a second time.
    std::move(destroy_module).Cancel();
    return added;
}

}  // namespace vorn::native::vulkan
