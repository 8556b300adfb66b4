// Toggles: named switches of the instance, the adapters and the devices, and their states.

#ifndef SRC_VORN_NATIVE_TOGGLES_H_
#define SRC_VORN_NATIVE_TOGGLES_H_

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "webgpu/webgpu.h"

namespace vorn::native {

/// The earliest stage at which a toggle may be set; a stage is earlier when its value is lower.
enum class ToggleStage : uint32_t {
    Instance = 0,
    Adapter = 1,
    Device = 2,
};

// X(enumerator, name, stage). The order gives the toggles' numbers, which are fixed.
#define VORN_TOGGLES(X)                                                                            \
    X(EmulateStoreAndMSAAResolve, "emulate_store_and_msaa_resolve", Device)                        \
    X(NonzeroClearResourcesOnCreationForTesting,                                                   \
      "nonzero_clear_resources_on_creation_for_testing", Device)                                   \
    X(AlwaysResolveIntoZeroLevelAndLayer, "always_resolve_into_zero_level_and_layer", Device)      \
    X(LazyClearResourceOnFirstUse, "lazy_clear_resource_on_first_use", Device)                     \
    X(TurnOffVsync, "turn_off_vsync", Device)                                                      \
    X(UseTemporaryBufferInCompressedTextureToTextureCopy,                                          \
      "use_temporary_buffer_in_texture_to_texture_copy", Device)                                   \
    X(UseD3D12ResourceHeapTier2, "use_d3d12_resource_heap_tier2", Device)                          \
    X(UseD3D12RenderPass, "use_d3d12_render_pass", Device)                                         \
    X(UseD3D12ResidencyManagement, "use_d3d12_residency_management", Device)                       \
    X(DisableResourceSuballocation, "disable_resource_suballocation", Device)                      \
    X(SkipValidation, "skip_validation", Device)                                                   \
    X(VulkanUseD32S8, "vulkan_use_d32s8", Device)                                                  \
    X(VulkanUseS8, "vulkan_use_s8", Device)                                                        \
    X(MetalDisableSamplerCompare, "metal_disable_sampler_compare", Device)                         \
    X(MetalUseSharedModeForCounterSampleBuffer, "metal_use_shared_mode_for_counter_sample_buffer", \
      Device)                                                                                      \
    X(DisableBaseVertex, "disable_base_vertex", Device)                                            \
    X(DisableBaseInstance, "disable_base_instance", Device)                                        \
    X(DisableIndexedDrawBuffers, "disable_indexed_draw_buffers", Device)                           \
    X(DisableDepthRead, "disable_depth_read", Device)                                              \
    X(DisableStencilRead, "disable_stencil_read", Device)                                          \
    X(DisableDepthStencilRead, "disable_depth_stencil_read", Device)                               \
    X(DisableSampleVariables, "disable_sample_variables", Device)                                  \
    X(UseD3D12SmallShaderVisibleHeapForTesting, "use_d3d12_small_shader_visible_heap", Device)     \
    X(UseDXC, "use_dxc", Adapter)                                                                  \
    X(DisableRobustness, "disable_robustness", Device)                                             \
    X(MetalEnableVertexPulling, "metal_enable_vertex_pulling", Device)                             \
    X(AllowUnsafeAPIs, "allow_unsafe_apis", Instance)                                              \
    X(FlushBeforeClientWaitSync, "flush_before_client_wait_sync", Device)                          \
    X(UseTempBufferInSmallFormatTextureToTextureCopyFromGreaterToLessMipLevel,                     \
      "use_temp_buffer_in_small_format_texture_to_texture_copy_from_greater_to_less_mip_level",    \
      Device)                                                                                      \
    X(EmitHLSLDebugSymbols, "emit_hlsl_debug_symbols", Device)                                     \
    X(DisallowSpirv, "disallow_spirv", Device)                                                     \
    X(DumpShaders, "dump_shaders", Device)                                                         \
    X(DisableWorkgroupInit, "disable_workgroup_init", Device)                                      \
    X(DisableSymbolRenaming, "disable_symbol_renaming", Device)                                    \
    X(UseUserDefinedLabelsInBackend, "use_user_defined_labels_in_backend", Device)                 \
    X(UsePlaceholderFragmentInVertexOnlyPipeline,                                                  \
      "use_placeholder_fragment_in_vertex_only_pipeline", Device)                                  \
    X(FxcOptimizations, "fxc_optimizations", Device)                                               \
    X(RecordDetailedTimingInTraceEvents, "record_detailed_timing_in_trace_events", Device)         \
    X(DisableTimestampQueryConversion, "disable_timestamp_query_conversion", Device)               \
    X(TimestampQuantization, "timestamp_quantization", Device)                                     \
    X(ClearBufferBeforeResolveQueries, "clear_buffer_before_resolve_queries", Device)              \
    X(UseVulkanZeroInitializeWorkgroupMemoryExtension,                                             \
      "use_vulkan_zero_initialize_workgroup_memory_extension", Device)                             \
    X(D3D12SplitBufferTextureCopyForRowsPerImagePaddings,                                          \
      "d3d12_split_buffer_texture_copy_for_rows_per_image_paddings", Device)                       \
    X(MetalRenderR8RG8UnormSmallMipToTempTexture,                                                  \
      "metal_render_r8_rg8_unorm_small_mip_to_temp_texture", Device)                               \
    X(DisableBlobCache, "disable_blob_cache", Device)                                              \
    X(D3D12ForceClearCopyableDepthStencilTextureOnCreation,                                        \
      "d3d12_force_clear_copyable_depth_stencil_texture_on_creation", Device)                      \
    X(D3D12DontSetClearValueOnDepthTextureCreation,                                                \
      "d3d12_dont_set_clear_value_on_depth_texture_creation", Device)                              \
    X(D3D12AlwaysUseTypelessFormatsForCastableTexture,                                             \
      "d3d12_always_use_typeless_formats_for_castable_texture", Device)                            \
    X(D3D12AllocateExtraMemoryFor2DArrayColorTexture,                                              \
      "d3d12_allocate_extra_memory_for_2d_array_color_texture", Device)                            \
    X(D3D12UseTempBufferInDepthStencilTextureAndBufferCopyWithNonZeroBufferOffset,                 \
      "d3d12_use_temp_buffer_in_depth_stencil_texture_and_buffer_copy_with_non_zero_buffer_"       \
      "offset",                                                                                    \
      Device)                                                                                      \
    X(D3D12UseTempBufferInTextureToTextureCopyBetweenDifferentDimensions,                          \
      "d3d12_use_temp_buffer_in_texture_to_texture_copy_between_different_dimensions", Device)     \
    X(ApplyClearBigIntegerColorValueWithDraw, "apply_clear_big_integer_color_value_with_draw",     \
      Device)                                                                                      \
    X(MetalUseMockBlitEncoderForWriteTimestamp, "metal_use_mock_blit_encoder_for_write_timestamp", \
      Device)                                                                                      \
    X(VulkanSplitCommandBufferOnComputePassAfterRenderPass,                                        \
      "vulkan_split_command_buffer_on_compute_pass_after_render_pass", Device)                     \
    X(DisableSubAllocationFor2DTextureWithCopyDstOrRenderAttachment,                               \
      "disable_sub_allocation_for_2d_texture_with_copy_dst_or_render_attachment", Device)          \
    X(MetalUseCombinedDepthStencilFormatForStencil8,                                               \
      "metal_use_combined_depth_stencil_format_for_stencil8", Device)                              \
    X(MetalUseBothDepthAndStencilAttachmentsForCombinedDepthStencilFormats,                        \
      "metal_use_both_depth_and_stencil_attachments_for_combined_depth_stencil_formats", Device)   \
    X(MetalKeepMultisubresourceDepthStencilTexturesInitialized,                                    \
      "metal_keep_multisubresource_depth_stencil_textures_initialized", Device)                    \
    X(MetalFillEmptyOcclusionQueriesWithZero, "metal_fill_empty_occlusion_queries_with_zero",      \
      Device)                                                                                      \
    X(UseBlitForBufferToDepthTextureCopy, "use_blit_for_buffer_to_depth_texture_copy", Device)     \
    X(UseBlitForBufferToStencilTextureCopy, "use_blit_for_buffer_to_stencil_texture_copy", Device) \
    X(UseBlitForDepthTextureToTextureCopyToNonzeroSubresource,                                     \
      "use_blit_for_depth_texture_to_texture_copy_to_nonzero_subresource", Device)                 \
    X(UseBlitForDepth16UnormTextureToBufferCopy,                                                   \
      "use_blit_for_depth16unorm_texture_to_buffer_copy", Device)                                  \
    X(UseBlitForDepth32FloatTextureToBufferCopy,                                                   \
      "use_blit_for_depth32float_texture_to_buffer_copy", Device)                                  \
    X(UseBlitForStencilTextureToBufferCopy, "use_blit_for_stencil_texture_to_buffer_copy", Device) \
    X(UseBlitForSnormTextureToBufferCopy, "use_blit_for_snorm_texture_to_buffer_copy", Device)     \
    X(UseBlitForBGRA8UnormTextureToBufferCopy, "use_blit_for_bgra8unorm_texture_to_buffer_copy",   \
      Device)                                                                                      \
    X(D3D12ReplaceAddWithMinusWhenDstFactorIsZeroAndSrcFactorIsDstAlpha,                           \
      "d3d12_replace_add_with_minus_when_dst_factor_is_zero_and_src_factor_is_dst_alpha", Device)  \
    X(D3D12PolyfillReflectVec2F32, "d3d12_polyfill_reflect_vec2_f32", Device)                      \
    X(VulkanClearGen12TextureWithCCSAmbiguateOnCreation,                                           \
      "vulkan_clear_gen12_texture_with_ccs_ambiguate_on_creation", Device)                         \
    X(D3D12UseRootSignatureVersion1_1, "d3d12_use_root_signature_version_1_1", Device)             \
    X(VulkanUseImageRobustAccess2, "vulkan_use_image_robust_access_2", Device)                     \
    X(VulkanUseBufferRobustAccess2, "vulkan_use_buffer_robust_access_2", Device)                   \
    X(D3D12Use64KBAlignedMSAATexture, "d3d12_use_64kb_alignment_msaa_texture", Device)             \
    X(ResolveMultipleAttachmentInSeparatePasses,                                                   \
      "resolve_multiple_attachments_in_separate_passes", Device)                                   \
    X(D3D12CreateNotZeroedHeap, "d3d12_create_not_zeroed_heap", Device)                            \
    X(D3D12DontUseNotZeroedHeapFlagOnTexturesAsCommitedResources,                                  \
      "d3d12_dont_use_not_zeroed_heap_flag_on_textures_as_commited_resources", Device)             \
    X(UseKestIR, "use_kest_ir", Device)                                                            \
    X(D3DDisableIEEEStrictness, "d3d_disable_ieee_strictness", Device)                             \
    X(NoWorkaroundSampleMaskBecomesZeroForAllButLastColorTarget,                                   \
      "no_workaround_sample_mask_becomes_zero_for_all_but_last_color_target", Device)              \
    X(NoWorkaroundIndirectBaseVertexNotApplied, "no_workaround_indirect_base_vertex_not_applied",  \
      Device)                                                                                      \
    X(NoWorkaroundDstAlphaAsSrcBlendFactorForBothColorAndAlphaDoesNotWork,                         \
      "no_workaround_dst_alpha_as_src_blend_factor_for_both_color_and_alpha_does_not_work",        \
      Device)

/// The toggles, numbered in table order. `EnumCount` stands for no toggle.
enum class Toggle : uint32_t {
#define VORN_TOGGLE_ENUMERATOR(enumerator, name, stage) enumerator,
    VORN_TOGGLES(VORN_TOGGLE_ENUMERATOR)
#undef VORN_TOGGLE_ENUMERATOR
        EnumCount,
    InvalidEnum = EnumCount,
};

inline constexpr size_t kToggleCount = static_cast<size_t>(Toggle::EnumCount);

/// What the table says of one toggle. Pointers to it stay valid for the life of the process.
struct ToggleInfo {
    const char* name;
    const char* description;
    const char* url;
    ToggleStage stage;
};

/// The toggle's number; a value that names no toggle is a programming error that stops the
/// process.
size_t ToggleIndex(Toggle toggle);
const char* ToggleEnumToName(Toggle toggle);
const ToggleInfo* GetToggleInfo(Toggle toggle);
/// Every toggle's record, in table order.
std::vector<const ToggleInfo*> AllToggleInfos();

/// Finds toggles by their exact names. The map is built on first use; building it is safe from
/// several threads at once.
class TogglesInfo {
  public:
    TogglesInfo();
    ~TogglesInfo();

    /// The toggle of that exact name, or `Toggle::InvalidEnum`.
    Toggle ToggleNameToEnum(const char* name);
    /// The record of the toggle of that exact name, or null.
    const ToggleInfo* GetToggleInfo(const char* name);

  private:
    void EnsureMap();

    std::once_flag built_;
    std::unordered_map<std::string, Toggle> by_name_;
};

/// The toggle values of one object: which toggles have a value, their values, and which of them
/// were forced and so win over any later stage.
class TogglesState {
  public:
    explicit TogglesState(ToggleStage stage);

    /// The state of the toggles named by a chained toggles descriptor (or none): enabled names
    /// first, then disabled ones, so a name in both lists ends disabled. Unknown names and
    /// toggles of a later stage are skipped without a word.
    static TogglesState CreateFromTogglesDescriptor(const WGPUVornTogglesDescriptor* descriptor,
                                                    ToggleStage stage);

    /// Takes every toggle that `parent` sets and this state does not, and every toggle that
    /// `parent` forced.
    TogglesState& InheritFrom(const TogglesState& parent);

    /// Turns "allow_unsafe_apis" off again when this state enables it and the instance's state
    /// does not: a later stage may narrow what the instance allows, never widen it.
    void KeepUnsafeAPIsWithin(const TogglesState& instance_state);

    /// Gives the toggle a value only when it has none.
    void Default(Toggle toggle, bool enabled);
    /// Gives the toggle a value that wins over every other, with a warning when that changes it.
    void ForceSet(Toggle toggle, bool enabled);
    /// Writes the toggle's three bits directly, without a message.
    void Set(Toggle toggle, bool enabled, bool forced);

    bool IsSet(Toggle toggle) const;
    bool IsEnabled(Toggle toggle) const;
    ToggleStage GetStage() const { return stage_; }

    /// The names of the enabled toggles, in toggle order.
    std::vector<const char*> GetEnabledToggleNames() const;
    /// The names of the toggles that are set but not enabled, in toggle order.
    std::vector<const char*> GetDisabledToggleNames() const;

    /// The enabled bits as two words, toggles 0 to 63 in the first: what cache keys record.
    std::array<uint64_t, 2> GetEnabledBitWords() const;

  private:
    using Bits = std::bitset<kToggleCount>;

    static size_t Index(Toggle toggle);

    ToggleStage stage_;
    Bits set_;
    Bits enabled_;
    Bits forced_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_TOGGLES_H_
