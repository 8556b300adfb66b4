// Tests of the Direct3D 12 bindings and pipelines over the stand-in: samplers, bind groups and
// their descriptors, root signatures, and compute and render pipelines made from WGSL through
// the C functions, whose HLSL the stand-in's FXC checks with glslang.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"
#include "kest/utils/test/deadline.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/d3d/test_glslang_limits_d3d.h"
#include "vorn/native/d3d/test_spelled_types_d3d.h"
#include "vorn/native/d3d12/bind_group_d3d12.h"
#include "vorn/native/d3d12/bind_group_layout_d3d12.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/compute_pipeline_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/pipeline_layout_d3d12.h"
#include "vorn/native/d3d12/query_set_d3d12.h"
#include "vorn/native/d3d12/render_pipeline_d3d12.h"
#include "vorn/native/d3d12/sampler_d3d12.h"
#include "vorn/native/d3d12/sampler_heap_cache.h"
#include "vorn/native/d3d12/shader_module_d3d12.h"
#include "vorn/native/d3d12/staging_descriptor_allocator.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/native/d3d12/texture_d3d12.h"
#include "vorn/native/d3d12/texture_view_d3d12.h"
#include "vorn/native/inlined_size_pipelines_for_testing.h"
#include "vorn/native/instance.h"
#include "vorn/native/pipeline.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/test_pointer_parameters.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vorn_native.h"
#include "vorn/native/workgroup_zeroing_pipelines_for_testing.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"
#include "vorn/platform/platform.h"

namespace vorn::native::d3d12 {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// --- Sampler descriptions ------------------------------------------------------------------------

struct SamplerCase {
    WGPUFilterMode min;
    WGPUFilterMode mag;
    WGPUMipmapFilterMode mip;
    uint16_t anisotropy;
    WGPUCompareFunction compare;
    uint32_t filter;
    uint32_t max_anisotropy;
    D3D12_COMPARISON_FUNC comparison;
};

TEST(D3D12Sampler, FiltersAnisotropyAndComparison) {
    constexpr auto L = WGPUFilterMode_Linear;
    constexpr auto N = WGPUFilterMode_Nearest;
    constexpr auto ML = WGPUMipmapFilterMode_Linear;
    constexpr auto MN = WGPUMipmapFilterMode_Nearest;
    constexpr auto kNone = WGPUCompareFunction_Undefined;
    const SamplerCase kCases[] = {
        {N, N, MN, 1, kNone, 0x00, 1, D3D12_COMPARISON_FUNC_NEVER},
        {L, N, MN, 1, kNone, 0x10, 1, D3D12_COMPARISON_FUNC_NEVER},
        {N, L, MN, 1, kNone, 0x04, 1, D3D12_COMPARISON_FUNC_NEVER},
        {N, N, ML, 1, kNone, 0x01, 1, D3D12_COMPARISON_FUNC_NEVER},
        {L, L, ML, 1, kNone, 0x15, 1, D3D12_COMPARISON_FUNC_NEVER},
        {L, L, ML, 1, WGPUCompareFunction_Less, 0x95, 1, D3D12_COMPARISON_FUNC_LESS},
        {L, L, ML, 32, kNone, 0x55, 16, D3D12_COMPARISON_FUNC_NEVER},
        {L, L, ML, 4, WGPUCompareFunction_GreaterEqual, 0xD5, 4,
         D3D12_COMPARISON_FUNC_GREATER_EQUAL},
    };
    for (const SamplerCase& test : kCases) {
        SCOPED_TRACE(testing::Message() << "filter " << test.filter);
        WGPUSamplerDescriptor descriptor = {};
        descriptor.minFilter = test.min;
        descriptor.magFilter = test.mag;
        descriptor.mipmapFilter = test.mip;
        descriptor.maxAnisotropy = test.anisotropy;
        descriptor.compare = test.compare;
        descriptor.addressModeU = WGPUAddressMode_Repeat;
        descriptor.addressModeV = WGPUAddressMode_MirrorRepeat;
        descriptor.addressModeW = WGPUAddressMode_ClampToEdge;
        descriptor.lodMinClamp = 1.5f;
        descriptor.lodMaxClamp = 8.0f;
        D3D12_SAMPLER_DESC desc = MakeSamplerDesc(descriptor);
        EXPECT_EQ(static_cast<uint32_t>(desc.Filter), test.filter);
        EXPECT_EQ(desc.MaxAnisotropy, test.max_anisotropy);
        EXPECT_EQ(desc.ComparisonFunc, test.comparison);
        EXPECT_EQ(desc.AddressU, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
        EXPECT_EQ(desc.AddressV, D3D12_TEXTURE_ADDRESS_MODE_MIRROR);
        EXPECT_EQ(desc.AddressW, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
        EXPECT_EQ(desc.MinLOD, 1.5f);
        EXPECT_EQ(desc.MaxLOD, 8.0f);
        EXPECT_EQ(desc.MipLODBias, 0.0f);
    }
}

// --- Blend entries -------------------------------------------------------------------------------

TEST(D3D12BlendState, FactorsOperationsAndTheAlphaWorkarounds) {
    WGPUBlendState blend = {};
    blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_DstAlpha, WGPUBlendFactor_Zero};
    blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_DstAlpha, WGPUBlendFactor_Zero};
    WGPUColorTargetState target = {};
    target.blend = &blend;
    target.writeMask = WGPUColorWriteMask_Red | WGPUColorWriteMask_Alpha;

    D3D12_RENDER_TARGET_BLEND_DESC rgba = MakeRenderTargetBlendDesc(target, 4, true);
    EXPECT_TRUE(rgba.BlendEnable);
    EXPECT_EQ(rgba.SrcBlend, D3D12_BLEND_DEST_ALPHA);
    EXPECT_EQ(rgba.BlendOp, D3D12_BLEND_OP_SUBTRACT);
    EXPECT_EQ(rgba.BlendOpAlpha, D3D12_BLEND_OP_SUBTRACT);
    EXPECT_EQ(rgba.RenderTargetWriteMask, 0x9);
    EXPECT_EQ(rgba.LogicOp, D3D12_LOGIC_OP_NOOP);
    // Without the toggle, or on a target without alpha, nothing is replaced.
    EXPECT_EQ(MakeRenderTargetBlendDesc(target, 4, false).BlendOp, D3D12_BLEND_OP_ADD);
    D3D12_RENDER_TARGET_BLEND_DESC rgb = MakeRenderTargetBlendDesc(target, 3, true);
    EXPECT_EQ(rgb.SrcBlend, D3D12_BLEND_ONE);
    EXPECT_EQ(rgb.BlendOp, D3D12_BLEND_OP_ADD);
    blend.alpha.srcFactor = WGPUBlendFactor_SrcAlpha;
    EXPECT_EQ(MakeRenderTargetBlendDesc(target, 4, true).BlendOp, D3D12_BLEND_OP_ADD);

    // Colour factors of a colour read the colour; as alpha factors they read alpha.
    EXPECT_EQ(BlendFactorToD3D12(WGPUBlendFactor_Src, false), D3D12_BLEND_SRC_COLOR);
    EXPECT_EQ(BlendFactorToD3D12(WGPUBlendFactor_Src, true), D3D12_BLEND_SRC_ALPHA);
    EXPECT_EQ(BlendFactorToD3D12(WGPUBlendFactor_OneMinusDst, false), D3D12_BLEND_INV_DEST_COLOR);
    EXPECT_EQ(BlendFactorToD3D12(WGPUBlendFactor_OneMinusDst, true), D3D12_BLEND_INV_DEST_ALPHA);
    EXPECT_EQ(BlendFactorToD3D12(WGPUBlendFactor_Src1, true), D3D12_BLEND_SRC1_ALPHA);
    EXPECT_EQ(BlendFactorToD3D12(WGPUBlendFactor_OneMinusConstant, false),
              D3D12_BLEND_INV_BLEND_FACTOR);
    EXPECT_EQ(BlendOperationToD3D12(WGPUBlendOperation_ReverseSubtract),
              D3D12_BLEND_OP_REV_SUBTRACT);
    EXPECT_EQ(StencilOperationToD3D12(WGPUStencilOperation_Invert), D3D12_STENCIL_OP_INVERT);
    EXPECT_EQ(StencilOperationToD3D12(WGPUStencilOperation_IncrementWrap), D3D12_STENCIL_OP_INCR);

    WGPUColorTargetState plain = {};
    plain.writeMask = WGPUColorWriteMask_All;
    D3D12_RENDER_TARGET_BLEND_DESC none = MakeRenderTargetBlendDesc(plain, 4, true);
    EXPECT_FALSE(none.BlendEnable);
    EXPECT_EQ(none.SrcBlend, 0);
    EXPECT_EQ(none.RenderTargetWriteMask, 0xF);
}

// --- Through the C functions ---------------------------------------------------------------------

class D3D12PipelineTest : public D3D12DeviceTestBase {
  protected:
    WGPUShaderModule Module(const char* code) { return CreateShaderModule(device_, code); }

    WGPUBindGroupLayout Layout(const std::vector<WGPUBindGroupLayoutEntry>& entries) {
        WGPUBindGroupLayoutDescriptor descriptor = {};
        descriptor.entryCount = entries.size();
        descriptor.entries = entries.data();
        return wgpuDeviceCreateBindGroupLayout(device_, &descriptor);
    }

    WGPUPipelineLayout PipelineLayoutOf(const std::vector<WGPUBindGroupLayout>& groups) {
        WGPUPipelineLayoutDescriptor descriptor = {};
        descriptor.bindGroupLayoutCount = groups.size();
        descriptor.bindGroupLayouts = groups.data();
        return wgpuDeviceCreatePipelineLayout(device_, &descriptor);
    }

    WGPUSampler Sampler(WGPUFilterMode filter) {
        WGPUSamplerDescriptor descriptor = {};
        descriptor.minFilter = filter;
        descriptor.magFilter = filter;
        descriptor.maxAnisotropy = 1;
        descriptor.lodMaxClamp = 32.0f;
        return wgpuDeviceCreateSampler(device_, &descriptor);
    }

    static WGPUBindGroupLayoutEntry BufferEntry(
        uint32_t binding,
        WGPUBufferBindingType type,
        bool dynamic = false,
        WGPUShaderStageFlags visibility = WGPUShaderStage_Compute) {
        WGPUBindGroupLayoutEntry entry = {};
        entry.binding = binding;
        entry.visibility = visibility;
        entry.buffer.type = type;
        entry.buffer.hasDynamicOffset = dynamic;
        return entry;
    }

    static WGPUBindGroupLayoutEntry SamplerEntry(uint32_t binding) {
        WGPUBindGroupLayoutEntry entry = {};
        entry.binding = binding;
        entry.visibility = WGPUShaderStage_Fragment;
        entry.sampler.type = WGPUSamplerBindingType_Filtering;
        return entry;
    }

    static BindGroupLayout* Internal(WGPUBindGroupLayout layout) {
        return static_cast<BindGroupLayout*>(
            reinterpret_cast<BindGroupLayoutBase*>(layout)->GetInternalBindGroupLayout());
    }
    static PipelineLayout* Internal(WGPUPipelineLayout layout) {
        return static_cast<PipelineLayout*>(reinterpret_cast<PipelineLayoutBase*>(layout));
    }
    static BindGroup* Internal(WGPUBindGroup group) {
        return static_cast<BindGroup*>(reinterpret_cast<BindGroupBase*>(group));
    }
};

TEST_F(D3D12PipelineTest, LayoutsNumberTheirDescriptorsAndMergeRanges) {
    WGPUBindGroupLayout three = Layout({BufferEntry(0, WGPUBufferBindingType_ReadOnlyStorage),
                                        BufferEntry(1, WGPUBufferBindingType_ReadOnlyStorage),
                                        BufferEntry(2, WGPUBufferBindingType_ReadOnlyStorage)});
    ASSERT_NE(three, nullptr);
    const BindGroupLayout* layout = Internal(three);
    EXPECT_EQ(layout->GetViewDescriptorCount(), 3u);
    // The first range stays alone; later neighbours join the second.
    const std::vector<D3D12_DESCRIPTOR_RANGE1>& ranges = layout->GetViewDescriptorRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].BaseShaderRegister, 0u);
    EXPECT_EQ(ranges[0].NumDescriptors, 1u);
    EXPECT_EQ(ranges[1].BaseShaderRegister, 1u);
    EXPECT_EQ(ranges[1].NumDescriptors, 2u);
    EXPECT_EQ(ranges[1].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    EXPECT_EQ(ranges[1].RegisterSpace, kRegisterSpacePlaceholder);
    EXPECT_EQ(ranges[1].OffsetInDescriptorsFromTableStart, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
    EXPECT_EQ(ranges[1].Flags, 0x10002);

    WGPUBindGroupLayout dynamic_only =
        Layout({BufferEntry(4, WGPUBufferBindingType_Uniform, true),
                BufferEntry(7, WGPUBufferBindingType_Storage, true)});
    EXPECT_EQ(Internal(dynamic_only)->GetViewDescriptorCount(), 0u);
    EXPECT_TRUE(Internal(dynamic_only)->GetViewDescriptorRanges().empty());
    EXPECT_EQ(Internal(dynamic_only)->GetShaderRegister(1), 7u);

    WGPUBindGroupLayout mixed =
        Layout({SamplerEntry(3),
                BufferEntry(1, WGPUBufferBindingType_Uniform, false, WGPUShaderStage_Fragment)});
    EXPECT_EQ(Internal(mixed)->GetSamplerDescriptorCount(), 1u);
    ASSERT_EQ(Internal(mixed)->GetSamplerDescriptorRanges().size(), 1u);
    EXPECT_EQ(Internal(mixed)->GetSamplerDescriptorRanges()[0].Flags, 0);
    EXPECT_EQ(Internal(mixed)->GetViewDescriptorRanges()[0].RangeType,
              D3D12_DESCRIPTOR_RANGE_TYPE_CBV);
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
    for (WGPUBindGroupLayout each : {three, dynamic_only, mixed}) {
        wgpuBindGroupLayoutRelease(each);
    }
}

TEST_F(D3D12PipelineTest, RootParametersFollowTheGroupsInOrder) {
    WGPUPipelineLayout empty = PipelineLayoutOf({});
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(Internal(empty)->GetRootSignature(), nullptr);
    EXPECT_EQ(Internal(empty)->GetFirstIndexOffsetParameterIndex(), 0u);
    EXPECT_EQ(Internal(empty)->GetNumWorkgroupsParameterIndex(), 0u);
    EXPECT_EQ(Internal(empty)->GetStorageBufferLengthsParameterIndex(), kNoParameter);

    // Both tables, then the dynamic buffers' root descriptors in binding-index order.
    WGPUBindGroupLayout both =
        Layout({SamplerEntry(0),
                BufferEntry(1, WGPUBufferBindingType_Uniform, false, WGPUShaderStage_Fragment),
                BufferEntry(3, WGPUBufferBindingType_Storage, true),
                BufferEntry(5, WGPUBufferBindingType_ReadOnlyStorage, true)});
    WGPUBindGroupLayout one_storage = Layout({BufferEntry(1, WGPUBufferBindingType_Storage, true)});
    WGPUBindGroupLayout uniform = Layout({BufferEntry(0, WGPUBufferBindingType_Uniform, true)});
    WGPUPipelineLayout layout = PipelineLayoutOf({both, uniform, one_storage});
    ASSERT_NE(layout, nullptr);
    const PipelineLayout* internal = Internal(layout);
    EXPECT_EQ(internal->GetResourceTableParameterIndex(0), 0u);
    EXPECT_EQ(internal->GetSamplerTableParameterIndex(0), 1u);
    EXPECT_EQ(internal->GetDynamicRootParameterIndex(0, 0), 2u);
    EXPECT_EQ(internal->GetDynamicRootParameterIndex(0, 1), 3u);
    EXPECT_EQ(internal->GetDynamicRootParameterIndex(1, 0), 4u);
    EXPECT_EQ(internal->GetDynamicRootParameterIndex(2, 0), 5u);
    EXPECT_EQ(internal->GetFirstIndexOffsetParameterIndex(), 6u);
    EXPECT_EQ(internal->GetStorageBufferLengthsParameterIndex(), 7u);
    // Length slots run on across groups; the uniform buffer has none.
    const StorageBufferLengthInfos& lengths = internal->GetStorageBufferLengthInfo();
    EXPECT_EQ(lengths[0].firstRegisterOffset, 0u);
    EXPECT_EQ(lengths[0].bindingAndRegisterOffsets,
              (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}, {5, 1}}));
    EXPECT_EQ(lengths[1].firstRegisterOffset, 2u);
    EXPECT_TRUE(lengths[1].bindingAndRegisterOffsets.empty());
    EXPECT_EQ(lengths[2].firstRegisterOffset, 2u);
    EXPECT_EQ(lengths[2].bindingAndRegisterOffsets,
              (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}}));
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
    for (WGPUBindGroupLayout each : {both, one_storage, uniform}) {
        wgpuBindGroupLayoutRelease(each);
    }
    wgpuPipelineLayoutRelease(layout);
    wgpuPipelineLayoutRelease(empty);
}

// The serialised form that the stand-in writes: a tag, the version (1 for 1.0, 2 for 1.1), and
// the counts of parameters and static samplers, then the parameters.
struct SerializedRootSignature {
    char tag[4];
    uint32_t version;
    uint32_t parameter_count;
    uint32_t static_sampler_count;
};

TEST_F(D3D12PipelineTest, RootSignaturesSerialiseInTheVersionTheToggleNames) {
    WGPUBindGroupLayout group =
        Layout({SamplerEntry(0), BufferEntry(1, WGPUBufferBindingType_Storage, true),
                BufferEntry(2, WGPUBufferBindingType_Uniform, false, WGPUShaderStage_Fragment)});
    auto serialized = [&](WGPUDevice device, WGPUBindGroupLayout layout) {
        WGPUPipelineLayoutDescriptor descriptor = {};
        descriptor.bindGroupLayoutCount = 1;
        descriptor.bindGroupLayouts = &layout;
        WGPUPipelineLayout pipeline_layout = wgpuDeviceCreatePipelineLayout(device, &descriptor);
        SerializedRootSignature result = {};
        ID3DBlob* blob = Internal(pipeline_layout)->GetRootSignatureBlob();
        EXPECT_GT(blob->GetBufferSize(), sizeof(result));
        std::memcpy(&result, blob->GetBufferPointer(), sizeof(result));
        wgpuPipelineLayoutRelease(pipeline_layout);
        return result;
    };
    // Resource table, sampler table, the storage buffer's root descriptor, the system's
    // constants and the length constants.
    SerializedRootSignature versioned = serialized(device_, group);
    EXPECT_EQ(std::string(versioned.tag, 4), "VRSG");
    EXPECT_EQ(versioned.version, 2u);
    EXPECT_EQ(versioned.parameter_count, 5u);
    EXPECT_EQ(versioned.static_sampler_count, 0u);

    WGPUDevice device = CreateDeviceWithToggles({}, {"d3d12_use_root_signature_version_1_1"});
    ASSERT_NE(device, nullptr);
    WGPUBindGroupLayoutEntry entries[] = {
        SamplerEntry(0), BufferEntry(1, WGPUBufferBindingType_Storage, true),
        BufferEntry(2, WGPUBufferBindingType_Uniform, false, WGPUShaderStage_Fragment)};
    WGPUBindGroupLayoutDescriptor layout_descriptor = {};
    layout_descriptor.entryCount = 3;
    layout_descriptor.entries = entries;
    WGPUBindGroupLayout other_group = wgpuDeviceCreateBindGroupLayout(device, &layout_descriptor);
    SerializedRootSignature plain = serialized(device, other_group);
    EXPECT_EQ(plain.version, 1u);
    EXPECT_EQ(plain.parameter_count, 5u);
    wgpuBindGroupLayoutRelease(other_group);
    wgpuDeviceRelease(device);
    wgpuBindGroupLayoutRelease(group);
}

// A query set of no queries still has a heap, of one query: the platform makes no empty heap.
TEST_F(D3D12PipelineTest, AnEmptyQuerySetHasAHeapOfOne) {
    WGPUQuerySetDescriptor descriptor = {};
    descriptor.type = WGPUQueryType_Occlusion;
    descriptor.count = 0;
    WGPUQuerySet query_set = wgpuDeviceCreateQuerySet(device_, &descriptor);
    ASSERT_NE(query_set, nullptr);
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
    EXPECT_NE(static_cast<QuerySet*>(reinterpret_cast<QuerySetBase*>(query_set))->GetQueryHeap(),
              nullptr);
    wgpuQuerySetDestroy(query_set);
    EXPECT_EQ(static_cast<QuerySet*>(reinterpret_cast<QuerySetBase*>(query_set))->GetQueryHeap(),
              nullptr);
    wgpuQuerySetRelease(query_set);
}

// A refused command signature is an error of its request, never a null signature handed on; a
// refused root signature is an internal error of the layout's creation, which loses the device.
TEST_F(D3D12PipelineTest, RefusedSignaturesAreErrorsWhereTheyHappen) {
    runtime_->UpdateSettings([](standin::Settings* settings) {
        settings->create_command_signature_result = static_cast<int32_t>(E_OUTOFMEMORY);
    });
    WGPUPipelineLayout layout = PipelineLayoutOf({});
    ASSERT_NE(layout, nullptr);
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
    ResultOrError<ID3D12CommandSignature*> signature =
        Internal(layout)->GetDrawIndirectCommandSignatureWithOffsets();
    ASSERT_TRUE(signature.IsError());
    EXPECT_THAT(signature.TakeError()->GetMessage(),
                HasSubstr("D3D12 create command signature failed with"));
    runtime_->UpdateSettings(
        [](standin::Settings* settings) { settings->create_command_signature_result = 0; });
    ResultOrError<ID3D12CommandSignature*> made =
        Internal(layout)->GetDrawIndirectCommandSignatureWithOffsets();
    ASSERT_TRUE(made.IsSuccess());
    EXPECT_NE(made.TakeValue(), nullptr);
    wgpuPipelineLayoutRelease(layout);

    runtime_->UpdateSettings([](standin::Settings* settings) {
        settings->create_root_signature_result = static_cast<int32_t>(E_INVALIDARG);
    });
    WGPUBindGroupLayout group = Layout({BufferEntry(9, WGPUBufferBindingType_Storage)});
    WGPUPipelineLayout refused = PipelineLayoutOf({group});
    wgpuDeviceTick(device_);
    ASSERT_EQ(recorder_.lost.size(), 1u);
    EXPECT_THAT(recorder_.lost[0].message, HasSubstr("D3D12 create root signature failed with"));
    wgpuPipelineLayoutRelease(refused);
    wgpuBindGroupLayoutRelease(group);
}

// A uniform binding's view covers its range rounded to 256 bytes from its offset; groups with the
// same samplers in the same order share one block of sampler descriptors.
TEST_F(D3D12PipelineTest, BindGroupsWriteBuffersAndShareSamplers) {
    WGPUBindGroupLayout layout =
        Layout({BufferEntry(0, WGPUBufferBindingType_Uniform, false, WGPUShaderStage_Fragment),
                BufferEntry(1, WGPUBufferBindingType_Storage, false, WGPUShaderStage_Fragment),
                SamplerEntry(2), SamplerEntry(3)});
    WGPUBuffer uniform = CreateBuffer(WGPUBufferUsage_Uniform, 1024);
    WGPUBuffer storage = CreateBuffer(WGPUBufferUsage_Storage, 1024);
    WGPUSampler linear = Sampler(WGPUFilterMode_Linear);
    WGPUSampler nearest = Sampler(WGPUFilterMode_Nearest);

    auto make_group = [&](WGPUSampler first, WGPUSampler second) {
        WGPUBindGroupEntry entries[4] = {};
        entries[0].binding = 0;
        entries[0].buffer = uniform;
        entries[0].offset = 256;
        entries[0].size = 100;
        entries[1].binding = 1;
        entries[1].buffer = storage;
        entries[1].offset = 256;
        entries[1].size = 64;
        entries[2].binding = 2;
        entries[2].sampler = first;
        entries[3].binding = 3;
        entries[3].sampler = second;
        WGPUBindGroupDescriptor descriptor = {};
        descriptor.layout = layout;
        descriptor.entryCount = 4;
        descriptor.entries = entries;
        return wgpuDeviceCreateBindGroup(device_, &descriptor);
    };
    WGPUBindGroup first = make_group(linear, nearest);
    WGPUBindGroup same = make_group(linear, nearest);
    WGPUBindGroup swapped = make_group(nearest, linear);
    ASSERT_THAT(TakeErrors(), ::testing::IsEmpty());
    ASSERT_NE(first, nullptr);

    SamplerHeapCache* cache = GetDevice()->GetSamplerHeapCache();
    EXPECT_EQ(Internal(first)->GetSamplerEntryForTesting(),
              Internal(same)->GetSamplerEntryForTesting());
    EXPECT_NE(Internal(first)->GetSamplerEntryForTesting(),
              Internal(swapped)->GetSamplerEntryForTesting());
    EXPECT_EQ(cache->GetEntryCountForTesting(), 2u);

    // The stand-in's descriptor records the view's kind and what it names, the buffer's address
    // plus the offset for a constant buffer view, the resource for the others, then the range.
    struct Record {
        uint32_t kind;
        uint32_t size;
        uint64_t target;
        uint64_t first_element;
        uint64_t element_count;
    };
    uint32_t increment = GetDevice()->GetD3D12Device()->GetDescriptorHandleIncrementSize(
        D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    Record records[2];
    for (uint32_t index = 0; index < 2; ++index) {
        std::memcpy(&records[index],
                    reinterpret_cast<const void*>(
                        Internal(first)->GetViewBlockBaseForTesting().ptr + index * increment),
                    sizeof(Record));
    }
    auto* uniform_buffer = static_cast<d3d12::Buffer*>(reinterpret_cast<BufferBase*>(uniform));
    auto* storage_buffer = static_cast<d3d12::Buffer*>(reinterpret_cast<BufferBase*>(storage));
    EXPECT_EQ(records[0].kind, 1u);
    EXPECT_EQ(records[0].target, uniform_buffer->GetD3D12Resource()->GetGPUVirtualAddress() + 256);
    // 100 bytes round up to 256.
    EXPECT_EQ(records[0].size, 256u);
    // A raw view of 32-bit elements: offset 256 is element 64, and 64 bytes are 16 elements.
    EXPECT_EQ(records[1].kind, 3u);
    EXPECT_EQ(records[1].target, reinterpret_cast<uintptr_t>(storage_buffer->GetD3D12Resource()));
    EXPECT_EQ(records[1].first_element, 64u);
    EXPECT_EQ(records[1].element_count, 16u);

    // Copies into the shader-visible heap are made once per serial and heap.
    ShaderVisibleDescriptorAllocator* views =
        GetDevice()->GetViewShaderVisibleDescriptorAllocator();
    EXPECT_TRUE(Internal(first)->EnsureViewsInShaderVisibleHeap(views));
    D3D12_GPU_DESCRIPTOR_HANDLE table = Internal(first)->GetViewTableStart();
    EXPECT_TRUE(Internal(first)->EnsureViewsInShaderVisibleHeap(views));
    EXPECT_EQ(Internal(first)->GetViewTableStart().ptr, table.ptr);
    EXPECT_TRUE(Internal(same)->EnsureSamplersInShaderVisibleHeap(
        GetDevice(), GetDevice()->GetSamplerShaderVisibleDescriptorAllocator()));
    EXPECT_NE(Internal(same)->GetSamplerTableStart().ptr, 0u);

    wgpuBindGroupRelease(swapped);
    EXPECT_EQ(cache->GetEntryCountForTesting(), 1u);
    wgpuBindGroupRelease(same);
    wgpuBindGroupRelease(first);
    EXPECT_EQ(cache->GetEntryCountForTesting(), 0u);
    wgpuSamplerRelease(nearest);
    wgpuSamplerRelease(linear);
    wgpuBufferRelease(storage);
    wgpuBufferRelease(uniform);
    wgpuBindGroupLayoutRelease(layout);
}

// Sampled textures get shader-resource views of their texture, writable storage textures
// unordered-access views.
TEST_F(D3D12PipelineTest, TextureBindingsWriteViewsOfTheirTexture) {
    WGPUBindGroupLayoutEntry entries[3] = {};
    entries[0].binding = 0;
    entries[0].visibility = WGPUShaderStage_Compute;
    entries[0].texture.sampleType = WGPUTextureSampleType_Float;
    entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
    entries[1].binding = 1;
    entries[1].visibility = WGPUShaderStage_Compute;
    entries[1].storageTexture.access = WGPUStorageTextureAccess_WriteOnly;
    entries[1].storageTexture.format = WGPUTextureFormat_RGBA8Unorm;
    entries[1].storageTexture.viewDimension = WGPUTextureViewDimension_2D;
    entries[2] = entries[0];
    entries[2].binding = 2;
    WGPUBindGroupLayout layout = Layout({entries[0], entries[1], entries[2]});
    ASSERT_THAT(TakeErrors(), ::testing::IsEmpty());
    const std::vector<D3D12_DESCRIPTOR_RANGE1>& ranges =
        Internal(layout)->GetViewDescriptorRanges();
    // Descriptors follow the binding indices, which put the sampled textures (bindings 0 and 2)
    // before the storage texture (binding 1).
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    EXPECT_EQ(ranges[1].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    EXPECT_EQ(ranges[1].BaseShaderRegister, 2u);
    EXPECT_EQ(ranges[2].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_UAV);
    EXPECT_EQ(ranges[2].BaseShaderRegister, 1u);
    EXPECT_EQ(ranges[2].Flags, D3D12_DESCRIPTOR_RANGE_FLAG_DATA_VOLATILE);

    WGPUTextureDescriptor texture_descriptor = {};
    texture_descriptor.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_StorageBinding;
    texture_descriptor.dimension = WGPUTextureDimension_2D;
    texture_descriptor.size = {16, 16, 1};
    texture_descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    texture_descriptor.mipLevelCount = 1;
    texture_descriptor.sampleCount = 1;
    WGPUTexture texture = wgpuDeviceCreateTexture(device_, &texture_descriptor);
    ASSERT_NE(texture, nullptr);
    WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
    WGPUBindGroupEntry group_entries[3] = {};
    for (uint32_t binding = 0; binding < 3; ++binding) {
        group_entries[binding].binding = binding;
        group_entries[binding].textureView = view;
    }
    WGPUBindGroupDescriptor descriptor = {};
    descriptor.layout = layout;
    descriptor.entryCount = 3;
    descriptor.entries = group_entries;
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &descriptor);
    ASSERT_NE(group, nullptr);
    ASSERT_THAT(TakeErrors(), ::testing::IsEmpty());

    struct Record {
        uint32_t kind;
        uint32_t reserved;
        uint64_t target;
    };
    uint32_t increment = GetDevice()->GetD3D12Device()->GetDescriptorHandleIncrementSize(
        D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    auto* resource = static_cast<d3d12::TextureView*>(reinterpret_cast<TextureViewBase*>(view))
                         ->GetD3D12Texture()
                         ->GetD3D12Resource();
    const uint32_t kinds[] = {2, 2, 3};
    for (uint32_t index = 0; index < 3; ++index) {
        Record record;
        std::memcpy(&record,
                    reinterpret_cast<const void*>(
                        Internal(group)->GetViewBlockBaseForTesting().ptr + index * increment),
                    sizeof(record));
        EXPECT_EQ(record.kind, kinds[index]) << index;
        EXPECT_EQ(record.target, reinterpret_cast<uintptr_t>(resource)) << index;
    }
    wgpuBindGroupRelease(group);
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(texture);
    wgpuBindGroupLayoutRelease(layout);
}

// The frontend caps a layout at 180 bindings, which keeps its views inside the staging tables'
// 256, and each stage at 16 samplers; but bindings that no stage sees count against no stage, so
// a layout may hold up to 180 samplers, past the tables' 64. Such layouts get blocks of their
// own size.
TEST_F(D3D12PipelineTest, LayoutsPastTheStagingTablesGetLargerBlocks) {
    WGPUSupportedLimits supported = {};
    ASSERT_TRUE(wgpuAdapterGetLimits(adapter_, &supported));
    EXPECT_EQ(supported.limits.maxBindingsPerBindGroup, 1000u);
    EXPECT_EQ(supported.limits.maxSamplersPerShaderStage, 16u);

    std::vector<WGPUBindGroupLayoutEntry> entries;
    for (uint32_t binding = 0; binding < 80; ++binding) {
        entries.push_back(
            BufferEntry(binding, WGPUBufferBindingType_Uniform, false, WGPUShaderStage_None));
    }
    for (uint32_t binding = 80; binding < 180; ++binding) {
        WGPUBindGroupLayoutEntry entry = SamplerEntry(binding);
        entry.visibility = WGPUShaderStage_None;
        entries.push_back(entry);
    }
    WGPUBindGroupLayout layout = Layout(entries);
    ASSERT_NE(layout, nullptr);
    ASSERT_THAT(TakeErrors(), ::testing::IsEmpty());
    EXPECT_EQ(Internal(layout)->GetViewDescriptorCount(), 80u);
    EXPECT_EQ(Internal(layout)->GetSamplerDescriptorCount(), 100u);
    ASSERT_NE(Internal(layout)->GetSamplerStagingAllocator(), nullptr);
    EXPECT_EQ(Internal(layout)->GetSamplerStagingAllocator()->allocator.GetDescriptorsPerBlock(),
              128u);

    WGPUBuffer uniform = CreateBuffer(WGPUBufferUsage_Uniform, 256);
    WGPUSampler sampler = Sampler(WGPUFilterMode_Nearest);
    std::vector<WGPUBindGroupEntry> group_entries(180);
    for (uint32_t binding = 0; binding < 180; ++binding) {
        group_entries[binding] = {};
        group_entries[binding].binding = binding;
        if (binding < 80) {
            group_entries[binding].buffer = uniform;
            group_entries[binding].size = 256;
        } else {
            group_entries[binding].sampler = sampler;
        }
    }
    WGPUBindGroupDescriptor group_descriptor = {};
    group_descriptor.layout = layout;
    group_descriptor.entryCount = group_entries.size();
    group_descriptor.entries = group_entries.data();
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &group_descriptor);
    ASSERT_NE(group, nullptr);
    ASSERT_THAT(TakeErrors(), ::testing::IsEmpty());
    EXPECT_NE(Internal(group)->GetSamplerEntryForTesting(), nullptr);
    // Each block lands in the shader-visible heaps as one run.
    EXPECT_TRUE(Internal(group)->EnsureViewsInShaderVisibleHeap(
        GetDevice()->GetViewShaderVisibleDescriptorAllocator()));
    EXPECT_TRUE(Internal(group)->EnsureSamplersInShaderVisibleHeap(
        GetDevice(), GetDevice()->GetSamplerShaderVisibleDescriptorAllocator()));

    // One binding more than the cap is refused before any allocator is asked.
    entries.push_back(SamplerEntry(180));
    entries.back().visibility = WGPUShaderStage_None;
    WGPUBindGroupLayout too_many = Layout(entries);
    EXPECT_THAT(TakeErrors(), Contains(HasSubstr("exceeds the maximum number of bindings")));
    wgpuBindGroupLayoutRelease(too_many);
    EXPECT_EQ(
        GetDevice()->GetSamplerStagingDescriptorAllocator(180)->allocator.GetDescriptorsPerBlock(),
        256u);
    EXPECT_EQ(
        GetDevice()->GetViewStagingDescriptorAllocator(180)->allocator.GetDescriptorsPerBlock(),
        256u);
    wgpuBindGroupRelease(group);
    wgpuSamplerRelease(sampler);
    wgpuBufferRelease(uniform);
    wgpuBindGroupLayoutRelease(layout);
}

constexpr char kComputeShader[] = R"(
struct Params { scale : u32, count : u32 }
@group(0) @binding(0) var<uniform> params : Params;
@group(0) @binding(1) var<storage, read_write> values : array<u32>;
@group(0) @binding(2) var<storage, read> source : array<u32>;

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3u) {
  if (id.x < params.count && id.x < arrayLength(&values)) {
    values[id.x] = source[id.x] * params.scale;
  }
}
)";

TEST_F(D3D12PipelineTest, AComputePipelineFromWGSL) {
    runtime_->GetCallLog().SetEnabled(true);
    WGPUShaderModule module = Module(kComputeShader);
    ASSERT_NE(module, nullptr);
    runtime_->GetCallLog().Clear();
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &descriptor);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_THAT(TakeErrors(), ::testing::IsEmpty());
    auto* internal =
        static_cast<ComputePipeline*>(reinterpret_cast<ComputePipelineBase*>(pipeline));
    EXPECT_NE(internal->GetPipelineState(), nullptr);
    EXPECT_FALSE(internal->UsesNumWorkgroups());
    std::vector<std::string> calls = runtime_->GetCallLog().Take();
    // Row-major matrices, IEEE strictness and FXC's optimisation level 0.
    EXPECT_THAT(calls, Contains(HasSubstr(", cs_5_1, 0x6008, ")));
    EXPECT_THAT(calls, Contains("ID3D12Device::CreateComputePipelineState"));

    // The pipeline binds and dispatches with a bind group of its own layout.
    WGPUBindGroupLayout layout = wgpuComputePipelineGetBindGroupLayout(pipeline, 0);
    WGPUBuffer uniform = CreateBuffer(WGPUBufferUsage_Uniform, 16);
    WGPUBuffer values = CreateBuffer(WGPUBufferUsage_Storage, 256);
    WGPUBuffer source = CreateBuffer(WGPUBufferUsage_Storage, 256);
    WGPUBindGroupEntry entries[3] = {};
    entries[0].binding = 0;
    entries[0].buffer = uniform;
    entries[0].size = 16;
    entries[1].binding = 1;
    entries[1].buffer = values;
    entries[1].size = 256;
    entries[2].binding = 2;
    entries[2].buffer = source;
    entries[2].size = 256;
    WGPUBindGroupDescriptor group_descriptor = {};
    group_descriptor.layout = layout;
    group_descriptor.entryCount = 3;
    group_descriptor.entries = entries;
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &group_descriptor);
    ASSERT_NE(group, nullptr);
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
    wgpuBindGroupRelease(group);
    wgpuBufferRelease(source);
    wgpuBufferRelease(values);
    wgpuBufferRelease(uniform);
    wgpuBindGroupLayoutRelease(layout);
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

// Indirect dispatches of a shader that reads the workgroup count set it first, through the
// layout's signature; the others use the device's plain one.
TEST_F(D3D12PipelineTest, ReadingTheWorkgroupCountTakesTheLayoutsDispatchSignature) {
    WGPUShaderModule module = Module(R"(
@group(0) @binding(0) var<storage, read_write> counts : array<u32, 3>;
@compute @workgroup_size(1)
fn counted(@builtin(num_workgroups) groups : vec3u) {
  counts[0] = groups.x;
}
@compute @workgroup_size(1)
fn plain() {
  counts[1] = 1u;
}
)");
    struct Case {
        const char* entry_point;
        bool layouts;
    };
    for (const Case& test : {Case{"counted", true}, Case{"plain", false}}) {
        SCOPED_TRACE(test.entry_point);
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = test.entry_point;
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &descriptor);
        ASSERT_NE(pipeline, nullptr);
        ASSERT_THAT(TakeErrors(), ::testing::IsEmpty());
        auto* internal =
            static_cast<ComputePipeline*>(reinterpret_cast<ComputePipelineBase*>(pipeline));
        EXPECT_EQ(internal->UsesNumWorkgroups(), test.layouts);
        ResultOrError<ID3D12CommandSignature*> signature =
            internal->GetDispatchIndirectCommandSignature();
        ASSERT_TRUE(signature.IsSuccess());
        EXPECT_EQ(signature.TakeValue() == GetDevice()->GetDispatchIndirectSignature(),
                  !test.layouts);
        wgpuComputePipelineRelease(pipeline);
    }
    wgpuShaderModuleRelease(module);
}

constexpr char kBindingsShader[] = R"(
@group(0) @binding(0) var<storage, read> plain : array<u32>;
@group(0) @binding(1) var<storage, read> widened : array<u32>;
@group(0) @binding(2) var<storage, read_write> dynamic : array<u32>;
@group(0) @binding(3) var<uniform> constants : vec4u;

@compute @workgroup_size(1)
fn main() {
  dynamic[0] = plain[0] + widened[arrayLength(&dynamic) - 1u] + constants.x;
}
)";

// What the compile request says of each binding: a read-only buffer bound through a storage
// entry (which the frontend lets only its own layouts do) is declared read-write, only storage
// buffers without dynamic offsets are left to robustness, and the dynamic storage buffer's length
// has its slot.
TEST_F(D3D12PipelineTest, TheCompileRequestFollowsTheLayout) {
    WGPUShaderModule module = Module(kBindingsShader);
    ASSERT_NE(module, nullptr);
    WGPUBindGroupLayout group = Layout({BufferEntry(0, WGPUBufferBindingType_ReadOnlyStorage),
                                        BufferEntry(1, WGPUBufferBindingType_Storage),
                                        BufferEntry(2, WGPUBufferBindingType_Storage, true),
                                        BufferEntry(3, WGPUBufferBindingType_Uniform)});
    WGPUPipelineLayout layout = PipelineLayoutOf({group});
    ASSERT_THAT(TakeErrors(), ::testing::IsEmpty());
    auto* shader = reinterpret_cast<ShaderModuleBase*>(module);
    ProgrammableStage stage;
    stage.module = shader;
    stage.entryPoint = "main";
    stage.metadata = &shader->GetEntryPoint("main");
    std::wstring profile;
    d3d::D3DCompilationRequest request = MakeCompilationRequest(
        GetDevice(), stage, 2, Internal(layout), 0x6008, std::nullopt, &profile);

    // Registers are the binding numbers, so nothing moves.
    EXPECT_TRUE(request.hlsl.remappedBindingPoints.empty());
    ASSERT_EQ(request.hlsl.remappedAccessControls.size(), 1u);
    EXPECT_EQ(request.hlsl.remappedAccessControls.begin()->first, (kest::BindingPoint{0, 1}));
    EXPECT_EQ(request.hlsl.remappedAccessControls.begin()->second, 2);
    EXPECT_EQ(request.hlsl.bindingPointsIgnoredInRobustness,
              (std::vector<kest::BindingPoint>{{0, 0}, {0, 1}}));
    EXPECT_EQ(request.hlsl.arrayLengthFromUniform.ubo_binding, (kest::BindingPoint{6, 0}));
    ASSERT_EQ(request.hlsl.arrayLengthFromUniform.bindpoint_to_size_index.size(), 1u);
    EXPECT_EQ(request.hlsl.arrayLengthFromUniform.bindpoint_to_size_index.begin()->first,
              (kest::BindingPoint{0, 2}));
    EXPECT_EQ(request.hlsl.firstIndexOffsetRegisterSpace, 5u);
    EXPECT_EQ(request.hlsl.numWorkgroupsRegisterSpace, 5u);
    EXPECT_FALSE(request.hlsl.substituteOverrideConfig.has_value());
    EXPECT_EQ(request.bytecode.compiler, d3d::D3DCompiler::Fxc);
    EXPECT_EQ(request.bytecode.compilerVersion, 47u);
    EXPECT_EQ(request.bytecode.fxcShaderProfile, "cs_5_1");
    EXPECT_TRUE(request.bytecode.dxcShaderProfile.empty());

    wgpuPipelineLayoutRelease(layout);
    wgpuBindGroupLayoutRelease(group);
    wgpuShaderModuleRelease(module);
}

// With shaders dumped, the HLSL and the disassembly go to the device's log, and the compiled
// stage that the pipeline keeps still carries no HLSL.
TEST_F(D3D12PipelineTest, DumpedShadersAreLoggedNotKept) {
    WGPUDevice device = CreateDeviceWithToggles({"dump_shaders"});
    ASSERT_NE(device, nullptr);
    testing_utils::CallbackRecorder recorder;
    wgpuDeviceSetLoggingCallback(device, &testing_utils::CallbackRecorder::OnLog, &recorder);
    WGPUShaderModule module = CreateShaderModule(device, kComputeShader);
    WGPUPipelineLayout layout = nullptr;
    {
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device, &descriptor);
        ASSERT_NE(pipeline, nullptr);
        // A layout of its own: one made from the pipeline's default layout is refused.
        WGPUBindGroupLayoutEntry entries[] = {
            BufferEntry(0, WGPUBufferBindingType_Uniform),
            BufferEntry(1, WGPUBufferBindingType_Storage),
            BufferEntry(2, WGPUBufferBindingType_ReadOnlyStorage)};
        WGPUBindGroupLayoutDescriptor group_descriptor = {};
        group_descriptor.entryCount = 3;
        group_descriptor.entries = entries;
        WGPUBindGroupLayout group = wgpuDeviceCreateBindGroupLayout(device, &group_descriptor);
        WGPUPipelineLayoutDescriptor layout_descriptor = {};
        layout_descriptor.bindGroupLayoutCount = 1;
        layout_descriptor.bindGroupLayouts = &group;
        layout = wgpuDeviceCreatePipelineLayout(device, &layout_descriptor);
        wgpuBindGroupLayoutRelease(group);
        wgpuComputePipelineRelease(pipeline);
    }
    ASSERT_FALSE(IsErrorObject(layout));
    wgpuDeviceTick(device);
    std::vector<std::string> logged;
    for (const auto& [type, message] : recorder.logged) {
        logged.push_back(message);
    }
    EXPECT_THAT(logged, Contains(HasSubstr("RWByteAddressBuffer")));

    auto* shader = reinterpret_cast<ShaderModuleBase*>(module);
    ProgrammableStage stage;
    stage.module = shader;
    stage.entryPoint = "main";
    stage.metadata = &shader->GetEntryPoint("main");
    auto* internal_device = static_cast<Device*>(reinterpret_cast<DeviceBase*>(device));
    ResultOrError<d3d::CompiledShader> compiled = static_cast<ShaderModule*>(shader)->Compile(
        stage, 2, Internal(layout), ComputeCompileFlags(internal_device), std::nullopt);
    ASSERT_TRUE(compiled.IsSuccess());
    d3d::CompiledShader result = compiled.TakeValue();
    EXPECT_TRUE(result.hlslSource.empty());
    EXPECT_GT(result.shaderBlob.Size(), 0u);
    wgpuPipelineLayoutRelease(layout);
    wgpuShaderModuleRelease(module);
    wgpuDeviceRelease(device);
}

// With DXC asked for, the stage goes to DXC with its shader model's profile, and FXC's
// optimisation level stays out of the flags.
TEST_F(D3D12PipelineTest, DXCCompilesWhenAskedFor) {
    runtime_->GetCallLog().SetEnabled(true);
    WGPUDevice device = CreateDeviceWithToggles({"use_dxc"});
    ASSERT_NE(device, nullptr);
    auto* internal_device = static_cast<Device*>(reinterpret_cast<DeviceBase*>(device));
    ASSERT_TRUE(internal_device->IsToggleEnabled(Toggle::UseDXC));
    EXPECT_EQ(ComputeCompileFlags(internal_device), 0x2008u);
    EXPECT_EQ(ComputeCompileFlags(GetDevice()), 0x6008u);

    WGPUShaderModule module = CreateShaderModule(device, kComputeShader);
    runtime_->GetCallLog().Clear();
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device, &descriptor);
    ASSERT_NE(pipeline, nullptr);
    std::vector<std::string> calls = runtime_->GetCallLog().Take();
    EXPECT_THAT(calls, Contains(HasSubstr("IDxcCompiler3::Compile(")));
    EXPECT_THAT(calls, Contains(HasSubstr("-T cs_6_0")));
    EXPECT_THAT(calls, Not(Contains(HasSubstr("D3DCompile("))));
    EXPECT_THAT(calls, Contains("ID3D12Device::CreateComputePipelineState"));
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
    wgpuDeviceRelease(device);
}

/// Runs `check` (device, recorder) on a device of `adapter` that allows `storage` bytes of
/// workgroup memory, with FXC and then with DXC.
template <typename CHECK>
void WithEachCompiler(WGPUAdapter adapter, uint32_t storage, CHECK&& check) {
    for (const bool dxc : {false, true}) {
        SCOPED_TRACE(dxc ? "DXC" : "FXC");
        testing_utils::CallbackRecorder recorder;
        WGPUDevice device = testing_utils::CreateDeviceWithWorkgroupStorage(
            adapter, storage, &recorder,
            dxc ? std::vector<const char*>{"use_dxc"} : std::vector<const char*>{});
        ASSERT_NE(device, nullptr);
        check(device, recorder);
        wgpuDeviceRelease(device);
    }
}

// Workgroup variables of many atomics, which the HLSL writer zeroes one atomic at a time and
// counts over the module of the pipeline's entry point, on a device that allows 32768 bytes of
// workgroup memory, with FXC and with DXC: the storage limit refuses 512 variables before any
// shader is written, each of 512 entry points makes a pipeline, variables of 8192 atomics in all
// are zeroed, and two of long paths pass the budget of a module this small, an error of the
// pipeline alone, as does one of paths longer still.
TEST_F(D3D12PipelineTest, WorkgroupZeroingIsCountedOverThePipelinesModule) {
    WithEachCompiler(
        adapter_, 32768, [](WGPUDevice device, testing_utils::CallbackRecorder& recorder) {
            for (const testing_utils::ZeroingPipelineCase& test :
                 testing_utils::ZeroingPipelineCases(
                     32768, testing_utils::WriterZeroingRefusals(/* ir_road */ false))) {
                testing_utils::ExpectZeroingPipeline(device, recorder, test);
            }
        });
}

// Zero values of arrays, which the HLSL writer prints as a cast of 0 and counts element by
// element, since the compilers build each: an array of 16,843,009 elements and one past the
// budget's floor are errors of the pipeline alone, before any compiler runs, with FXC and with
// DXC; one at the floor is made.
TEST_F(D3D12PipelineTest, ZeroValuesAreCountedOverThePipelinesModule) {
    WithEachCompiler(adapter_, 16384,
                     [](WGPUDevice device, testing_utils::CallbackRecorder& recorder) {
                         testing_utils::ExpectZeroValuePipelines(device, recorder,
                                                                 /* hlsl */ true);
                     });
}

// Entry points that FXC and DXC build with every call copied in, counted by the HLSL writer over
// the pipeline's module: calls that double 17 levels deep and a helper called once more than the
// budget's floor holds are errors of the pipeline alone, before any compiler runs, with FXC and
// with DXC; the helper called as often as the floor holds is made, and the device lives on.
TEST_F(D3D12PipelineTest, InlinedSizesAreCountedOverThePipelinesModule) {
    WithEachCompiler(
        adapter_, 16384, [](WGPUDevice device, testing_utils::CallbackRecorder& recorder) {
            testing_utils::ExpectInlinedSizePipelines(
                device, recorder, testing_utils::InlinedSizePipelineCases(/* at_the_floor */ true));
        });
}

// A platform whose cache keeps values in memory and which records histogram samples by name.
class CachingPlatform : public platform::Platform, public platform::CachingInterface {
  public:
    size_t LoadData(const void* key, size_t key_size, void* value, size_t value_size) override {
        auto found = values.find(std::string(static_cast<const char*>(key), key_size));
        if (found == values.end()) {
            return 0;
        }
        if (value != nullptr) {
            std::memcpy(value, found->second.data(), std::min(value_size, found->second.size()));
        }
        return found->second.size();
    }
    void StoreData(const void* key,
                   size_t key_size,
                   const void* value,
                   size_t value_size) override {
        values[std::string(static_cast<const char*>(key), key_size)] =
            std::string(static_cast<const char*>(value), value_size);
    }
    platform::CachingInterface* GetCachingInterface() override { return this; }
    double MonotonicTime() override { return time += 0.001; }
    void RecordCustomCounts(const char* name, int32_t, int32_t, int32_t, int32_t) override {
        histograms.push_back(name);
    }

    std::map<std::string, std::string> values;
    std::vector<std::string> histograms;
    double time = 1.0;
};

// The second creation of a pipeline hands the driver its own blob back, and both the compiled
// stage and the pipeline state are hits; a blob that the driver refuses for its version costs
// one more creation, counts as a miss and is stored anew.
TEST(D3D12PipelineCache, DriverBlobsAreHandedBackAndRefusedOnesReplaced) {
    standin::CheckedRuntime runtime;
    runtime->GetCallLog().SetEnabled(true);
    CachingPlatform platform;
    VornInstanceDescriptor vorn;
    vorn.platform = &platform;
    WGPUInstanceDescriptor instance_descriptor = {};
    instance_descriptor.nextInChain = &vorn.chain;
    WGPUInstance instance = testing_utils::CreateTestInstance(&instance_descriptor);
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D12;
    WGPUAdapter adapter = testing_utils::RequestAdapter(instance, &options);
    ASSERT_NE(adapter, nullptr);
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, nullptr);
    ASSERT_NE(device, nullptr);
    WGPUShaderModule module = CreateShaderModule(device, kComputeShader);
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    auto create = [&] {
        platform.histograms.clear();
        runtime->GetCallLog().Clear();
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device, &descriptor);
        EXPECT_NE(pipeline, nullptr);
        wgpuComputePipelineRelease(pipeline);
        std::vector<std::string> creations;
        for (const std::string& call : runtime->GetCallLog().Take()) {
            if (call == "ID3D12Device::CreateComputePipelineState") {
                creations.push_back(call);
            }
        }
        return creations.size();
    };
    EXPECT_EQ(create(), 1u);
    EXPECT_THAT(platform.histograms, Contains("D3D12.CompileShader.CacheMiss"));
    EXPECT_THAT(platform.histograms, Contains("D3D12.CreateComputePipelineState.CacheMiss"));
    EXPECT_EQ(create(), 1u);
    EXPECT_THAT(platform.histograms, Contains("D3D12.CompileShader.CacheHit"));
    EXPECT_THAT(platform.histograms, Contains("D3D12.CreateComputePipelineState.CacheHit"));

    // Another driver's blob: the stand-in's start with "VPSO" and their driver version.
    size_t replaced = 0;
    for (auto& [key, value] : platform.values) {
        if (value.rfind("VPSO", 0) == 0) {
            value[4] = static_cast<char>(value[4] + 1);
            ++replaced;
        }
    }
    ASSERT_EQ(replaced, 1u);
    EXPECT_EQ(create(), 2u);
    EXPECT_THAT(platform.histograms, Contains("D3D12.CreateComputePipelineState.CacheMiss"));
    EXPECT_THAT(platform.histograms, Not(Contains("D3D12.CreateComputePipelineState.CacheHit")));
    EXPECT_EQ(create(), 1u);
    EXPECT_THAT(platform.histograms, Contains("D3D12.CreateComputePipelineState.CacheHit"));
    wgpuShaderModuleRelease(module);
    wgpuDeviceRelease(device);
    wgpuAdapterRelease(adapter);
    wgpuInstanceRelease(instance);
}

// A removed device refuses to make pipeline states; the first creation that meets the removal
// loses the device, with the call that found it.
TEST_F(D3D12PipelineTest, ARemovedDeviceIsLostAtThePipelineItCannotMake) {
    WGPUShaderModule module = Module(kComputeShader);
    ASSERT_NE(module, nullptr);
    runtime_->UpdateSettings([](standin::Settings* settings) { settings->device_removed = true; });
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &descriptor);
    wgpuDeviceTick(device_);
    ASSERT_EQ(recorder_.lost.size(), 1u);
    EXPECT_THAT(recorder_.lost[0].message,
                HasSubstr("D3D12 creating pipeline state failed with DXGI_ERROR_DEVICE_REMOVED"));
    EXPECT_TRUE(recorder_.uncaptured.empty());
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

constexpr char kRenderShader[] = R"(
struct Out {
  @builtin(position) position : vec4f,
  @location(1) color : vec4f,
}

@vertex
fn vs(@location(3) position : vec2f, @builtin(instance_index) instance : u32) -> Out {
  var out : Out;
  out.position = vec4f(position, f32(instance), 1.0);
  out.color = vec4f(position, 0.0, 1.0);
  return out;
}

@fragment
fn fs(in : Out) -> @location(2) vec4f {
  return in.color;
}
)";

TEST_F(D3D12PipelineTest, ARenderPipelineFromWGSL) {
    runtime_->GetCallLog().SetEnabled(true);
    WGPUShaderModule module = Module(kRenderShader);
    ASSERT_NE(module, nullptr);
    WGPUVertexAttribute attribute = {};
    attribute.format = WGPUVertexFormat_Float32x2;
    attribute.offset = 8;
    attribute.shaderLocation = 3;
    WGPUVertexBufferLayout buffer = {};
    buffer.arrayStride = 16;
    buffer.stepMode = WGPUVertexStepMode_Instance;
    buffer.attributeCount = 1;
    buffer.attributes = &attribute;
    WGPUColorTargetState targets[3] = {};
    targets[0].format = WGPUTextureFormat_Undefined;
    targets[1].format = WGPUTextureFormat_Undefined;
    targets[2].format = WGPUTextureFormat_RGBA8Unorm;
    targets[2].writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment = {};
    fragment.module = module;
    fragment.entryPoint = "fs";
    fragment.targetCount = 3;
    fragment.targets = targets;
    WGPURenderPipelineDescriptor descriptor = {};
    descriptor.vertex.module = module;
    descriptor.vertex.entryPoint = "vs";
    descriptor.vertex.bufferCount = 1;
    descriptor.vertex.buffers = &buffer;
    descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleStrip;
    descriptor.primitive.stripIndexFormat = WGPUIndexFormat_Uint32;
    descriptor.primitive.cullMode = WGPUCullMode_Back;
    descriptor.primitive.frontFace = WGPUFrontFace_CW;
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = 0xFFFFFFFF;
    descriptor.fragment = &fragment;
    runtime_->GetCallLog().Clear();
    WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(device_, &descriptor);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_THAT(TakeErrors(), ::testing::IsEmpty());
    std::vector<std::string> calls = runtime_->GetCallLog().Take();
    EXPECT_THAT(calls, Contains(HasSubstr(", vs_5_1, ")));
    EXPECT_THAT(calls, Contains(HasSubstr(", ps_5_1, ")));
    EXPECT_THAT(calls, Contains("ID3D12Device::CreateGraphicsPipelineState"));

    auto* internal = static_cast<RenderPipeline*>(reinterpret_cast<RenderPipelineBase*>(pipeline));
    EXPECT_TRUE(internal->UsesVertexOrInstanceIndex());
    EXPECT_EQ(internal->GetD3D12PrimitiveTopology(), D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc = internal->GetDescForTesting();
    EXPECT_EQ(desc.InputLayout.NumElements, 1u);
    EXPECT_EQ(desc.NumRenderTargets, 3u);
    EXPECT_EQ(desc.RTVFormats[0], DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(desc.RTVFormats[2], DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(desc.BlendState.RenderTarget[1].LogicOp, D3D12_LOGIC_OP_NOOP);
    EXPECT_EQ(desc.BlendState.RenderTarget[1].RenderTargetWriteMask, 0);
    EXPECT_EQ(desc.BlendState.RenderTarget[2].RenderTargetWriteMask, 0xF);
    EXPECT_EQ(desc.IBStripCutValue, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFFFFFF);
    EXPECT_EQ(desc.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    EXPECT_EQ(desc.RasterizerState.CullMode, D3D12_CULL_MODE_BACK);
    EXPECT_FALSE(desc.RasterizerState.FrontCounterClockwise);
    EXPECT_TRUE(desc.RasterizerState.DepthClipEnable);
    EXPECT_FALSE(desc.DepthStencilState.DepthEnable);
    EXPECT_EQ(desc.SampleDesc.Count, 1u);
    // A vertex shader that reads the instance index takes the layout's draw signatures.
    ResultOrError<ID3D12CommandSignature*> signature = internal->GetDrawIndirectCommandSignature();
    ASSERT_TRUE(signature.IsSuccess());
    EXPECT_NE(signature.TakeValue(), GetDevice()->GetDrawIndirectSignature());
    wgpuRenderPipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

// A vertex shader that reads neither index needs no constants before indirect draws: the
// device's plain signatures serve it.
TEST_F(D3D12PipelineTest, PlainVertexShadersDrawIndirectWithTheDevicesSignatures) {
    WGPUShaderModule module = Module(R"(
@vertex fn vs() -> @builtin(position) vec4f { return vec4f(0.0, 0.0, 0.0, 1.0); }
@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }
)");
    WGPUColorTargetState target = {};
    target.format = WGPUTextureFormat_RGBA8Unorm;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment = {};
    fragment.module = module;
    fragment.entryPoint = "fs";
    fragment.targetCount = 1;
    fragment.targets = &target;
    WGPURenderPipelineDescriptor descriptor = {};
    descriptor.vertex.module = module;
    descriptor.vertex.entryPoint = "vs";
    descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    descriptor.primitive.stripIndexFormat = WGPUIndexFormat_Undefined;
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = 0xFFFFFFFF;
    descriptor.fragment = &fragment;
    WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(device_, &descriptor);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_THAT(TakeErrors(), ::testing::IsEmpty());
    auto* internal = static_cast<RenderPipeline*>(reinterpret_cast<RenderPipelineBase*>(pipeline));
    EXPECT_FALSE(internal->UsesVertexOrInstanceIndex());
    EXPECT_EQ(internal->GetDescForTesting().InputLayout.NumElements, 0u);
    EXPECT_EQ(internal->GetDescForTesting().IBStripCutValue,
              D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED);
    ResultOrError<ID3D12CommandSignature*> draw = internal->GetDrawIndirectCommandSignature();
    ResultOrError<ID3D12CommandSignature*> indexed =
        internal->GetDrawIndexedIndirectCommandSignature();
    ASSERT_TRUE(draw.IsSuccess());
    ASSERT_TRUE(indexed.IsSuccess());
    EXPECT_EQ(draw.TakeValue(), GetDevice()->GetDrawIndirectSignature());
    EXPECT_EQ(indexed.TakeValue(), GetDevice()->GetDrawIndexedIndirectSignature());
    wgpuRenderPipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

// A group may be made over a destroyed buffer; its descriptor is simply not written, and a
// submit that uses the group is refused by the frontend.
TEST_F(D3D12PipelineTest, AGroupOverADestroyedBufferWritesNoDescriptorForIt) {
    WGPUBindGroupLayout layout = Layout({BufferEntry(0, WGPUBufferBindingType_Storage)});
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_Storage, 256);
    wgpuBufferDestroy(buffer);
    WGPUBindGroupEntry entry = {};
    entry.binding = 0;
    entry.buffer = buffer;
    entry.size = 256;
    WGPUBindGroupDescriptor descriptor = {};
    descriptor.layout = layout;
    descriptor.entryCount = 1;
    descriptor.entries = &entry;
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &descriptor);
    ASSERT_NE(group, nullptr);
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
    uint32_t kind = 0xFFFFFFFF;
    std::memcpy(&kind,
                reinterpret_cast<const void*>(Internal(group)->GetViewBlockBaseForTesting().ptr),
                sizeof(kind));
    EXPECT_EQ(kind, 0u);
    wgpuBindGroupRelease(group);
    wgpuBufferRelease(buffer);
    wgpuBindGroupLayoutRelease(layout);
}

// What the shader's author wrote wrong reaches the module's compilation messages, with its place.
TEST_F(D3D12PipelineTest, ShaderErrorsReachTheCompilationMessages) {
    WGPUShaderModule module = Module("@compute @workgroup_size(1)\nfn main() {\n  let x = ;\n}\n");
    ASSERT_NE(module, nullptr);
    struct Answer {
        bool done = false;
        std::vector<std::string> errors;
        std::vector<uint64_t> lines;
    } answer;
    wgpuShaderModuleGetCompilationInfo(
        module,
        [](WGPUCompilationInfoRequestStatus status, const WGPUCompilationInfo* info,
           void* userdata) {
            auto* into = static_cast<Answer*>(userdata);
            into->done = true;
            for (size_t index = 0; info != nullptr && index < info->messageCount; ++index) {
                if (info->messages[index].type == WGPUCompilationMessageType_Error) {
                    into->errors.push_back(info->messages[index].message);
                    into->lines.push_back(info->messages[index].lineNum);
                }
            }
        },
        &answer);
    const kest::test::Deadline deadline(std::chrono::seconds(60));
    while (!answer.done && !deadline.Passed()) {
        wgpuDeviceTick(device_);
    }
    ASSERT_TRUE(answer.done) << deadline.Describe();
    ASSERT_EQ(answer.errors.size(), 1u);
    EXPECT_THAT(answer.errors[0], HasSubstr("missing initializer"));
    EXPECT_EQ(answer.lines[0], 3u);
    recorder_.uncaptured.clear();
    wgpuShaderModuleRelease(module);
}

// The stand-in's compilers take what the platform's take, with FXC and with DXC, also where
// glslang, on which they stand, would not.
TEST_F(D3D12PipelineTest, ShadersBeyondGlslangsHlslMakePipelinesWithBothCompilers) {
    WGPUDevice dxc_device = CreateDeviceWithToggles({"use_dxc"});
    ASSERT_NE(dxc_device, nullptr);
    for (const d3d::GlslangLimitShader& shader : d3d::kGlslangLimitShaders) {
        SCOPED_TRACE(shader.name);
        EXPECT_THAT(d3d::PipelineErrors(device_, shader), ::testing::IsEmpty());
        EXPECT_THAT(d3d::PipelineErrors(dxc_device, shader), ::testing::IsEmpty());
    }
    wgpuDeviceRelease(dxc_device);
}

// Functions that take pointers and are called once, and helpers called for private arrays,
// make compute pipelines: the HLSL writer passes pointers into function and private memory as
// they are, so none of them is copied, and the stand-in's FXC takes the text. So does the SPIR-V
// that glslang makes of the dense module in GLSL, whose functions all take such pointers.
TEST_F(D3D12PipelineTest, PointerParametersMakePipelines) {
    EXPECT_THAT(testing_utils::PointerParameterPipelineErrors(device_), ::testing::IsEmpty());
    EXPECT_TRUE(recorder_.lost.empty());
}

TEST_F(D3D12PipelineTest, TheDenseModuleInGlslMakesAPipeline) {
    SKIP_WITHOUT_GLSLANG();
    EXPECT_THAT(testing_utils::DenseGlslPipelineErrors(device_), ::testing::IsEmpty());
    EXPECT_TRUE(recorder_.lost.empty());
}

// The constants that the HLSL writer would print in full many times are declared once: the
// 65,536 scalars of 7 KB of WGSL that became 16.8 MB of HLSL, and the table indexed at 100
// places, make pipelines with both compilers, from HLSL of a few kilobytes that declares them
// (the dumped shaders show it), and the device lives on. (The literal tables are printed as
// before, where glslang, under the stand-in, takes minutes.)
TEST_F(D3D12PipelineTest, RepeatedConstantsMakePipelinesWithBothCompilers) {
    WGPUDevice dxc_device = CreateDeviceWithToggles({"use_dxc", "dump_shaders"});
    ASSERT_NE(dxc_device, nullptr);
    testing_utils::CallbackRecorder recorder;
    wgpuDeviceSetLoggingCallback(dxc_device, &testing_utils::CallbackRecorder::OnLog, &recorder);
    for (const kest::wgsl::test::RepeatedConstantsShape& shape :
         kest::wgsl::test::RepeatedConstantsShapes(/* tables */ false)) {
        SCOPED_TRACE(shape.name);
        const d3d::GlslangLimitShader shader{shape.name, shape.wgsl.c_str(), false};
        EXPECT_THAT(d3d::PipelineErrors(device_, shader), ::testing::IsEmpty());
        recorder.logged.clear();
        EXPECT_THAT(d3d::PipelineErrors(dxc_device, shader), ::testing::IsEmpty());
        size_t dumped = 0;
        for (const auto& [type, message] : recorder.logged) {
            if (message.find("RWByteAddressBuffer") != std::string::npos) {
                dumped++;
                EXPECT_THAT(message, HasSubstr("static const uint"));
                EXPECT_LT(message.size(), 64u * 1024);
            }
        }
        EXPECT_EQ(dumped, 1u);
    }
    EXPECT_TRUE(recorder_.lost.empty());
    wgpuDeviceRelease(dxc_device);
}

// Deep array types and long structure names at many places, which the HLSL writer names once
// (typedefs, short names), make pipelines with both compilers. Buffers whose access functions pass
// their budget are refused at the pipeline, and the device then makes an ordinary one, and the
// pipeline of buffers whose functions take just the budget.
TEST_F(D3D12PipelineTest, DeepTypesMakePipelinesWithBothCompilers) {
    WGPUDevice dxc_device = CreateDeviceWithToggles({"use_dxc"});
    ASSERT_NE(dxc_device, nullptr);
    EXPECT_THAT(d3d::TypeSpellingPipelineErrors(device_), ::testing::IsEmpty());
    EXPECT_THAT(d3d::TypeSpellingPipelineErrors(dxc_device), ::testing::IsEmpty());
    d3d::ExpectAccessBudgetRefusal(device_);
    EXPECT_THAT(d3d::PipelineErrorsAtTheAccessBudget(device_), ::testing::IsEmpty());
    EXPECT_TRUE(recorder_.lost.empty());
    wgpuDeviceRelease(dxc_device);
}

}  // namespace
}  // namespace vorn::native::d3d12
