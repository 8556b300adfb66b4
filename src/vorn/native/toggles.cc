// Toggles: named switches of the instance, the adapters and the devices, and their states.

#include "vorn/native/toggles.h"

#include <cstdlib>
#include <cstring>

#include "vorn/common/log.h"

namespace vorn::native {

namespace {

// The descriptions, in toggle order.
constexpr const char* kDescriptions[kToggleCount] = {
    // emulate_store_and_msaa_resolve
    "Emulate storing into a multisampled attachment and resolving it in one step with two "
    "separate steps, for drivers that cannot do both at once.",
    // nonzero_clear_resources_on_creation_for_testing
    "Clears texture to full 1 bits as soon as they are created, but doesn't update the tracking "
    "state of the texture. This way we can test the logic of clearing textures that use recycled "
    "memory.",
    // always_resolve_into_zero_level_and_layer
    "When the resolve target is a texture view created on a non-zero level or layer, resolve into "
    "a temporary texture at level 0 and layer 0 and copy it to the real target, working around "
    "drivers that resolve into the wrong subresource.",
    // lazy_clear_resource_on_first_use
    "Clears resource to zero on first usage. This initializes the resource so that no dirty bits "
    "from recycled memory is present in the new resource.",
    // turn_off_vsync
    "Turn off vsync when rendering. In order to do performance test or run perf tests, turn off "
    "vsync so that the fps can exeed 60.",
    // use_temporary_buffer_in_texture_to_texture_copy
    "Split a texture-to-texture copy of compressed formats into a copy into a temporary buffer "
    "and a copy out of it, where the driver copies the wrong blocks directly.",
    // use_d3d12_resource_heap_tier2
    "Enable support for resource heap tier 2. Resource heap tier 2 allows mixing of texture and "
    "buffers in the same heap, which makes better use of memory.",
    // use_d3d12_render_pass
    "Use the native render pass API of Direct3D 12 for render passes.",
    // use_d3d12_residency_management
    "Enable residency management. This allows page-in and page-out of resource heaps in GPU "
    "memory, so that an application can use more memory than the device has.",
    // disable_resource_suballocation
    "Force the backends to not perform resource suballocation. This may expose allocation "
    "patterns which would otherwise only occur with large or specific types of resources.",
    // skip_validation
    "Skip expensive validation of Vorn commands.",
    // vulkan_use_d32s8
    "Vulkan mandates support of either D32_FLOAT_S8 or D24_UNORM_S8. When available the backend "
    "will use D32S8 (toggle to on) but setting the toggle to off will make it use the D24S8 format "
    "when possible.",
    // vulkan_use_s8
    "Vulkan has a pure stencil8 format but it is not universally available. When this toggle is "
    "on, the backend will use S8 for the stencil8 format, otherwise it will fallback to D32S8 or "
    "D24S8.",
    // metal_disable_sampler_compare
    "Disables the use of sampler compare on Metal. This is unsupported before A9 processors.",
    // metal_use_shared_mode_for_counter_sample_buffer
    "The query set on Metal needs to create a counter sample buffer in shared storage mode on "
    "some devices.",
    // disable_base_vertex
    "Disables the use of non-zero base vertex, which is unsupported on some platforms.",
    // disable_base_instance
    "Disables the use of non-zero base instance, which is unsupported on some platforms.",
    // disable_indexed_draw_buffers
    "Disables the use of indexed draw buffers, which is unsupported on some platforms.",
    // disable_depth_read
    "Disables reading from depth textures, which is unsupported on some platforms.",
    // disable_stencil_read
    "Disables reading from stencil textures, which is unsupported on some platforms.",
    // disable_depth_stencil_read
    "Disables reading from depth/stencil textures, which is unsupported on some platforms.",
    // disable_sample_variables
    "Disables gl_SampleMask and related functionality, which is unsupported on some platforms.",
    // use_d3d12_small_shader_visible_heap
    "Enable use of a small Direct3D 12 shader visible heap, instead of using a large one by "
    "default. This setting is used to test bindgroup encoding.",
    // use_dxc
    "Use DXC instead of FXC for compiling HLSL when both dxcompiler.dll and dxil.dll is available.",
    // disable_robustness
    "Disable robust buffer access",
    // metal_enable_vertex_pulling
    "Uses vertex pulling to protect out-of-bounds reads on Metal.",
    // allow_unsafe_apis
    "Suppresses validation errors on API entry points or parameter combinations that aren't "
    "considered secure yet.",
    // flush_before_client_wait_sync
    "Call glFlush before glClientWaitSync to work around bugs in the latter.",
    // use_temp_buffer_in_small_format_texture_to_texture_copy_from_greater_to_less_mip_level
    "Split a texture-to-texture copy of a small format from a greater mip level to a smaller one "
    "into two copies through a temporary buffer, where the driver copies the wrong texels.",
    // emit_hlsl_debug_symbols
    "Sets the D3DCOMPILE_SKIP_OPTIMIZATION and D3DCOMPILE_DEBUG compilation flags when compiling "
    "HLSL code. Enables better shader debugging with external graphics debugging tools.",
    // disallow_spirv
    "Disallow usage of SPIR-V completely so that only WGSL is used for shader modules. This is "
    "useful to prevent a Brisalin renderer process from successfully sending SPIR-V code to be "
    "compiled in the GPU process.",
    // dump_shaders
    "Dump shaders for debugging purposes. Dumped shaders will be sent to the device's logging "
    "callback.",
    // disable_workgroup_init
    "Disables the workgroup memory zero-initialization for compute shaders.",
    // disable_symbol_renaming
    "Disables the WGSL symbol renaming so that names are preserved.",
    // use_user_defined_labels_in_backend
    "Enables calls to SetLabel to be forwarded to backend-specific APIs that label objects.",
    // use_placeholder_fragment_in_vertex_only_pipeline
    "Use a placeholder empty fragment shader in vertex only render pipeline. This toggle must be "
    "enabled for backends that need a fragment shader in every render pipeline.",
    // fxc_optimizations
    "Enable optimizations when compiling with FXC. Disabled by default because FXC miscompiles in "
    "many cases when optimizations are enabled.",
    // record_detailed_timing_in_trace_events
    "Record detailed timing information in trace events at certain points. Currently the timing "
    "information is recorded right before calling ExecuteCommandLists on a D3D12 command queue, "
    "and the information includes system time, CPU timestamp, GPU timestamp, and their frequency.",
    // disable_timestamp_query_conversion
    "Resolve timestamp queries into ticks instead of nanoseconds.",
    // timestamp_quantization
    "Enable timestamp queries quantization to reduce the precision of timers that can be created "
    "with timestamp queries.",
    // clear_buffer_before_resolve_queries
    "Clear the destination buffer to zero before resolving queries, for drivers that leave the "
    "results of unavailable queries undefined.",
    // use_vulkan_zero_initialize_workgroup_memory_extension
    "Initialize workgroup memory with OpConstantNull on Vulkan when the Vulkan extension "
    "VK_KHR_zero_initialize_workgroup_memory is supported.",
    // d3d12_split_buffer_texture_copy_for_rows_per_image_paddings
    "Split a buffer-texture copy into two copies when the rows-per-image padding of the buffer "
    "would make the driver read or write out of bounds.",
    // metal_render_r8_rg8_unorm_small_mip_to_temp_texture
    "Render into a temporary texture for the small mip levels of R8Unorm and RG8Unorm textures, "
    "where drivers render into them wrongly.",
    // disable_blob_cache
    "Disables usage of the blob cache (backed by the platform cache if set/passed). Prevents any "
    "persistent caching capabilities, i.e. pipeline caching.",
    // d3d12_force_clear_copyable_depth_stencil_texture_on_creation
    "Always clearing copyable depth stencil textures when creating them instead of skipping the "
    "initialization when the entire subresource is the copy destination, as a workaround for "
    "drivers that corrupt the copied data otherwise.",
    // d3d12_dont_set_clear_value_on_depth_texture_creation
    "Don't set a clear value when creating depth textures, where the driver then fails to copy "
    "from them.",
    // d3d12_always_use_typeless_formats_for_castable_texture
    "Always use typeless formats when creating textures that can be viewed with other formats, "
    "for drivers that do not support relaxed format casting.",
    // d3d12_allocate_extra_memory_for_2d_array_color_texture
    "Memory allocation for 2D array color textures may be smaller than it should be on some "
    "drivers. This toggle allocates extra memory for them to avoid out-of-bounds writes.",
    // d3d12_use_temp_buffer_in_depth_stencil_texture_and_buffer_copy_with_non_zero_buffer_offset
    "Split a copy between a depth-stencil texture and a buffer with a non-zero buffer offset into "
    "two copies through a temporary buffer, since the driver ignores the offset.",
    // d3d12_use_temp_buffer_in_texture_to_texture_copy_between_different_dimensions
    "Use a temporary buffer for a copy between textures of different dimensions, which the "
    "platform does not copy directly.",
    // apply_clear_big_integer_color_value_with_draw
    "Clear integer colour attachments with values beyond 2^24 by drawing, since the driver loses "
    "precision when it clears them through floating point.",
    // metal_use_mock_blit_encoder_for_write_timestamp
    "Add a mock blit command to the blit encoder when encoding writeTimestamp as a workaround for "
    "drivers that drop an empty blit encoder.",
    // vulkan_split_command_buffer_on_compute_pass_after_render_pass
    "Splits a Vulkan command buffer when a compute pass is recorded after a render pass, for "
    "drivers that miss the synchronisation between them.",
    // disable_sub_allocation_for_2d_texture_with_copy_dst_or_render_attachment
    "Disable sub-allocation of 2D textures with CopyDst or RenderAttachment usage, for drivers "
    "that corrupt neighbouring allocations.",
    // metal_use_combined_depth_stencil_format_for_stencil8
    "Use a combined depth stencil format instead of stencil8. The stencil8 format alone can have "
    "bugs on some drivers.",
    // metal_use_both_depth_and_stencil_attachments_for_combined_depth_stencil_formats
    "In Metal, depth and stencil attachments are set separately. Setting just one without the "
    "other does not work correctly for combined depth stencil formats on some drivers. This "
    "workaround ensures that both are set.",
    // metal_keep_multisubresource_depth_stencil_textures_initialized
    "Some drivers fail to keep the content of depth stencil textures with several subresources. "
    "This workaround keeps them initialized on creation.",
    // metal_fill_empty_occlusion_queries_with_zero
    "Apple GPUs leave garbage in the results of occlusion queries that were never begun. This "
    "workaround fills them with zero.",
    // use_blit_for_buffer_to_depth_texture_copy
    "Use a blit instead of a copy command to copy buffer data to the depth aspect of a texture. "
    "Works around an issue where depth writes by copy commands are not visible to a render or "
    "compute pass.",
    // use_blit_for_buffer_to_stencil_texture_copy
    "Use a blit instead of a copy command to copy buffer data to the stencil aspect of a texture. "
    "Works around an issue where stencil writes by copy commands are not visible to a render or "
    "compute pass.",
    // use_blit_for_depth_texture_to_texture_copy_to_nonzero_subresource
    "Use a blit to copy from a depth texture to the nonzero subresource of a depth texture. Works "
    "around an issue where nonzero layers are not written.",
    // use_blit_for_depth16unorm_texture_to_buffer_copy
    "Use a blit instead of a copy command to copy the depth aspect of a Depth16Unorm texture to a "
    "buffer, where the driver copies the wrong values.",
    // use_blit_for_depth32float_texture_to_buffer_copy
    "Use a blit instead of a copy command to copy the depth aspect of a Depth32Float texture to a "
    "buffer, where the driver copies the wrong values.",
    // use_blit_for_stencil_texture_to_buffer_copy
    "Use a blit instead of a copy command to copy the stencil aspect of a texture to a buffer, "
    "where the driver copies the wrong values.",
    // use_blit_for_snorm_texture_to_buffer_copy
    "Use a blit instead of a copy command to copy a snorm texture to a buffer, where the driver "
    "copies the wrong values.",
    // use_blit_for_bgra8unorm_texture_to_buffer_copy
    "Use a blit instead of a copy command to copy a BGRA8Unorm texture to a buffer, where the "
    "driver copies the wrong values.",
    // d3d12_replace_add_with_minus_when_dst_factor_is_zero_and_src_factor_is_dst_alpha
    "Replace the blend operation Add with Subtract when the destination factor is zero and the "
    "source factor is the destination alpha, which some drivers compute wrongly.",
    // d3d12_polyfill_reflect_vec2_f32
    "Polyfill the reflect builtin for vec2<f32> in HLSL, where a compiler miscompiles it.",
    // vulkan_clear_gen12_texture_with_ccs_ambiguate_on_creation
    "Clear new textures of some formats on Intel Gen12 GPUs, whose compression state is otherwise "
    "left ambiguous by the driver.",
    // d3d12_use_root_signature_version_1_1
    "Use root signature version 1.1 where the platform supports it.",
    // vulkan_use_image_robust_access_2
    "Disable the shader compiler's robustness transform for texture accesses when the Vulkan "
    "extension VK_EXT_robustness2 provides robust image access.",
    // vulkan_use_buffer_robust_access_2
    "Disable the shader compiler's robustness transform for buffer accesses when the Vulkan "
    "extension VK_EXT_robustness2 provides robust buffer access.",
    // d3d12_use_64kb_alignment_msaa_texture
    "Create multisampled textures with 64 KB alignment instead of 4 MB, where the driver supports "
    "it.",
    // resolve_multiple_attachments_in_separate_passes
    "Resolve multiple color attachments in separate passes, for drivers that resolve only one "
    "attachment of a pass correctly.",
    // d3d12_create_not_zeroed_heap
    "Create heaps whose memory is not zeroed, since the frontend initializes resources itself.",
    // d3d12_dont_use_not_zeroed_heap_flag_on_textures_as_commited_resources
    "Do not create committed textures in heaps that are not zeroed, for drivers that leave them "
    "with corrupt content.",
    // use_kest_ir
    "Enable the use of the Kest IR for backend codegen.",
    // d3d_disable_ieee_strictness
    "Disable IEEE strictness when compiling HLSL, for compilers whose strict mode miscompiles some "
    "shaders.",
    // no_workaround_sample_mask_becomes_zero_for_all_but_last_color_target
    "Not a workaround: tells the tests that the driver sets the sample mask to zero for all but "
    "the last color target.",
    // no_workaround_indirect_base_vertex_not_applied
    "Not a workaround: tells the tests that the driver ignores the base vertex of indirect "
    "draws.",
    // no_workaround_dst_alpha_as_src_blend_factor_for_both_color_and_alpha_does_not_work
    "Not a workaround: tells the tests that the driver mishandles the destination alpha as the "
    "source blend factor of both color and alpha.",
};

// Joins the toggle list with its descriptions into one constant table, and tracks for each state
// object which toggles are set, enabled and forced. The enum value is the index everywhere: in the
// descriptions, in the table and in the bits of a state, so all of them must keep one order.
// TogglesInfo turns names into enum values, which is how a descriptor's strings become bits. A
// state can then take values from a parent, receive defaults for what is still unset, or have a
// value forced over an earlier choice. Unknown names are skipped, while an enum value out of range
// aborts the process.
constexpr ToggleInfo MakeInfo(const char* name, size_t index, ToggleStage stage) {
    return {name, kDescriptions[index], "", stage};
}

// Every entry of the list expands to +1, so the expression becomes 0 +1 +1 and so on, and the
// semicolon on its own line ends it. A list of three entries would give 3.
constexpr size_t kNameCount = 0
#define VORN_TOGGLE_COUNT(enumerator, name, stage) +1
    VORN_TOGGLES(VORN_TOGGLE_COUNT)
#undef VORN_TOGGLE_COUNT
    ;
// Stops the build when the list and the count disagree. It counts entries only, so the order of
// the descriptions has to be kept by hand: a new toggle needs its text at the same position as its
// enumerator.
static_assert(kNameCount == kToggleCount);

// An entry's position comes from the list order, but its description is picked by enum value.
// Lookups index this table by enum value as well, so the enumerator with value 3 has to be the
// fourth entry of the list. Pointers to the entries are handed out and stay valid for the life of
// the program.
const ToggleInfo kToggleInfos[kToggleCount] = {
#define VORN_TOGGLE_INFO(enumerator, name, stage) \
    MakeInfo(name, static_cast<size_t>(Toggle::enumerator), ToggleStage::stage),
    VORN_TOGGLES(VORN_TOGGLE_INFO)
#undef VORN_TOGGLE_INFO
};

}  // namespace

// The range check behind every lookup that starts from an enum value, for the table as well as for
// the bits of a state. Callers can use the result as an index without a test of their own.
size_t ToggleIndex(Toggle toggle) {
    size_t index = static_cast<size_t>(toggle);
    // Valid indices run from 0 to kToggleCount - 1. One comparison is enough because size_t has no
    // negative values: a negative number would convert to a huge one and be caught too.
    if (index >= kToggleCount) {
        // No path from application input reaches this: names are mapped through the lookup,
        // which filters out the count.
        ErrorLog() << "invalid bitset position";
        // Ends the process instead of returning, because an index past the end would read or write
        // outside the table or the bits.
        std::abort();
    }
    return index;
}

// The string belongs to the static table, so the caller must not free it. A value out of range
// aborts in the lookup.
const char* ToggleEnumToName(Toggle toggle) {
    return GetToggleInfo(toggle)->name;
}

// Never returns null, unlike the lookup by name in TogglesInfo: a value without an entry aborts
// instead.
const ToggleInfo* GetToggleInfo(Toggle toggle) {
    return &kToggleInfos[ToggleIndex(toggle)];
}

// Returns pointers in enum order. They refer to the static table and not to copies, so they
// outlive the vector.
std::vector<const ToggleInfo*> AllToggleInfos() {
    std::vector<const ToggleInfo*> infos;
    infos.reserve(kToggleCount);
    // The loop variable has to be a reference; with a copy, every pushed pointer would hold the
    // address of a loop local that is gone after its turn.
    for (const ToggleInfo& info : kToggleInfos) {
        infos.push_back(&info);
    }
    return infos;
}

// Builds nothing yet; the name map is filled by the first lookup that needs it.
TogglesInfo::TogglesInfo() = default;

TogglesInfo::~TogglesInfo() = default;

// Fills the map from name to enum value on first use. When several threads make the first lookup
// together, one of them builds the map and the others wait until it is complete. Nothing here
// changes the map afterwards, so the lookups read it without a lock.
void TogglesInfo::EnsureMap() {
    std::call_once(built_, [this] {
        for (size_t index = 0; index < kToggleCount; ++index) {
            // The table index is also the enum value, so the cast back to Toggle is exact and
            // every stored value lies below kToggleCount.
            by_name_.emplace(kToggleInfos[index].name, static_cast<Toggle>(index));
        }
    });
}

// Gives InvalidEnum for a null name and for an unknown one, so callers have a single result to
// test before they use the value as an index.
Toggle TogglesInfo::ToggleNameToEnum(const char* name) {
    // Comes before the map is touched, because the search needs a real string to compare with.
    if (name == nullptr) {
        return Toggle::InvalidEnum;
    }
    EnsureMap();
    auto found = by_name_.find(name);
    return found == by_name_.end() ? Toggle::InvalidEnum : found->second;
}

// Returns null for an unknown or null name, so the result must be tested before it is read.
const ToggleInfo* TogglesInfo::GetToggleInfo(const char* name) {
    Toggle toggle = ToggleNameToEnum(name);
    // Indexes the table directly, without the range check of ToggleIndex, because a value found in
    // the map came from an index of this same table.
    return toggle == Toggle::InvalidEnum ? nullptr : &kToggleInfos[static_cast<size_t>(toggle)];
}

// A new state only knows its stage; no toggle counts as set until a descriptor, a parent, a
// default or a forced value sets it.
TogglesState::TogglesState(ToggleStage stage) : stage_(stage) {}

// Turns the two name lists of a descriptor into a state for the given stage. Names that are
// unknown or belong to a later stage are dropped without an error. Nothing is marked as forced, so
// these values are requests that a forced value of a parent still overrides.
TogglesState TogglesState::CreateFromTogglesDescriptor(const WGPUVornTogglesDescriptor* descriptor,
                                                       ToggleStage stage) {
    TogglesState state(stage);
    // Without a descriptor nothing is set, so InheritFrom takes over everything the parent has
    // set.
    if (descriptor == nullptr) {
        return state;
    }
    TogglesInfo info;
    // Handles one list; the flag says whether its names are switched on or off.
    auto apply = [&](size_t count, const char* const* names, bool enabled) {
        // The null test sits in the loop condition, so a null array is ignored even when its count
        // is not zero.
        for (size_t i = 0; i < count && names != nullptr; ++i) {
            Toggle toggle = info.ToggleNameToEnum(names[i]);
            // InvalidEnum has to be ruled out first, since it is no index into the table that the
            // second test reads. The stage test relies on the order of the ToggleStage
            // enumerators: a toggle of the same or an earlier stage is accepted, one of a later
            // stage is skipped.
            if (toggle == Toggle::InvalidEnum ||
                kToggleInfos[static_cast<size_t>(toggle)].stage > stage) {
                continue;
            }
            // Two bits are written so that a toggle switched off on request differs from one that
            // was never mentioned: the first has its set bit on and its enabled bit off, the
            // second has both off.
            state.set_.set(Index(toggle));
            state.enabled_.set(Index(toggle), enabled);
        }
    };
    // The disabled list is applied second and wins. A name in both lists is first set to on and
    // then overwritten with off.
    apply(descriptor->enabledToggleCount, descriptor->enabledToggles, true);
    apply(descriptor->disabledToggleCount, descriptor->disabledToggles, false);
    return state;
}

// Takes over a parent's toggles one by one. Toggles the parent has not set stay as they are. An
// ordinary value of the parent fills only a gap, while a forced one replaces this state's own
// choice. For example, with the parent on and this state explicitly off, the result is off; if the
// parent forced its value, the result is on.
TogglesState& TogglesState::InheritFrom(const TogglesState& parent) {
    for (size_t index = 0; index < kToggleCount; ++index) {
        if (parent.set_[index] && (parent.forced_[index] || !set_[index])) {
            set_.set(index);
            enabled_.set(index, parent.enabled_[index]);
            // The forced mark travels with the value, so a state that inherits from this one is
            // bound by it as well.
            forced_.set(index, parent.forced_[index]);
        }
    }
    // Returns the state itself so that calls can be chained.
    return *this;
}

// Lets allow_unsafe_apis stay on only when the instance has it on too. If it is off here already,
// nothing changes, and the toggle is never switched on by this call.
void TogglesState::KeepUnsafeAPIsWithin(const TogglesState& instance_state) {
    if (IsEnabled(Toggle::AllowUnsafeAPIs) && !instance_state.IsEnabled(Toggle::AllowUnsafeAPIs)) {
        // Written as set and off, not as unset, so a later Default cannot switch it on again. It
        // is not forced, so a state that inherits from this one and has asked for the toggle
        // itself keeps its own value and needs the same call.
        Set(Toggle::AllowUnsafeAPIs, false, false);
    }
}

// Supplies a value only where there is none, so an explicit request to disable a toggle survives a
// default of on. The order of calls matters: once a default is written the toggle counts as set,
// and a later InheritFrom replaces it only with a forced value. Defaults that should give way to
// the parent therefore belong after the inheritance.
void TogglesState::Default(Toggle toggle, bool enabled) {
    size_t index = Index(toggle);
    if (set_[index]) {
        return;
    }
    set_.set(index);
    enabled_.set(index, enabled);
}

// Overrides whatever was chosen before and marks the value as forced, which makes InheritFrom pass
// it on over the choices of the inheriting state.
void TogglesState::ForceSet(Toggle toggle, bool enabled) {
    size_t index = Index(toggle);
    // Warns only when an earlier value is really reversed. A toggle that was never set has no
    // choice to contradict, and forcing the value it already has changes nothing visible.
    if (set_[index] && enabled_[index] != enabled) {
        // The earlier value is printed as the opposite of the new one, which holds because the
        // condition has just shown that they differ. Forcing a toggle from on to off reads as to 0
        // when it was 1.
        WarningLog() << "Forcing toggle \"" << ToggleEnumToName(toggle) << "\" to "
                     << (enabled ? 1 : 0) << " when it was " << (enabled ? 0 : 1);
    }
    Set(toggle, enabled, true);
}

// Writes all three bits together without looking at the old ones. Passing false for forced
// therefore also removes an earlier forced mark. The enabled and forced bits are written only
// along with the set bit, and the name lists below depend on that.
void TogglesState::Set(Toggle toggle, bool enabled, bool forced) {
    size_t index = Index(toggle);
    set_.set(index);
    enabled_.set(index, enabled);
    forced_.set(index, forced);
}

// Says whether a value exists, not which one: a toggle that was explicitly disabled, or defaulted
// to off, is set too.
bool TogglesState::IsSet(Toggle toggle) const {
    return set_[Index(toggle)];
}

// Gives false both for a disabled toggle and for one that was never set; IsSet tells the two
// apart.
bool TogglesState::IsEnabled(Toggle toggle) const {
    return enabled_[Index(toggle)];
}

// Lists names in enum order, whatever order they were requested in. The strings belong to the
// static table and outlive this state.
std::vector<const char*> TogglesState::GetEnabledToggleNames() const {
    std::vector<const char*> names;
    for (size_t index = 0; index < kToggleCount; ++index) {
        // The enabled bit is enough here, because it is never switched on without the set bit.
        if (enabled_[index]) {
            names.push_back(kToggleInfos[index].name);
        }
    }
    return names;
}

// Lists only toggles with an explicit value of off. Together with the enabled names this gives
// every toggle that is set; one that was never set appears in neither list.
std::vector<const char*> TogglesState::GetDisabledToggleNames() const {
    std::vector<const char*> names;
    for (size_t index = 0; index < kToggleCount; ++index) {
        // The set bit has to be tested here, since an unset toggle has its enabled bit off as well
        // and would otherwise be listed.
        if (set_[index] && !enabled_[index]) {
            names.push_back(kToggleInfos[index].name);
        }
    }
    return names;
}

// Packs the enabled bits into two 64-bit words by toggle index, so the meaning of each bit follows
// the enum order and changes when toggles are reordered. Disabled and unset toggles both appear as
// 0.
std::array<uint64_t, 2> TogglesState::GetEnabledBitWords() const {
    // Two words have room for the indices 0 to 127, so kToggleCount must not grow beyond 128
    // without a longer array.
    std::array<uint64_t, 2> words = {0, 0};
    for (size_t index = 0; index < kToggleCount; ++index) {
        if (enabled_[index]) {
            // Index 70 lands in word 70 / 64 = 1 at bit 70 % 64 = 6. The one has to be 64 bits
            // wide before the shift, because shifting a plain int by 32 or more is undefined.
            words[index / 64] |= uint64_t{1} << (index % 64);
        }
    }
    return words;
}

// The members that take a Toggle pass through here before they touch a bit, and so share the abort
// on values out of range. The loops above count below kToggleCount and use their index directly.
size_t TogglesState::Index(Toggle toggle) {
    return ToggleIndex(toggle);
}

}  // namespace vorn::native
