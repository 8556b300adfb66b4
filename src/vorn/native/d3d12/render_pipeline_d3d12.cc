// RenderPipeline: a render pipeline as one Direct3D 12 pipeline state, and the state that pass
// recording reads from it.

#include "vorn/native/d3d12/render_pipeline_d3d12.h"

#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/native/cache_key.h"
#include "vorn/native/create_pipeline_async_task.h"
#include "vorn/native/d3d/compile_shader_d3d.h"
#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d12/cache_key_d3d12.h"
#include "vorn/native/d3d12/compute_pipeline_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/pipeline_layout_d3d12.h"
#include "vorn/native/d3d12/shader_module_d3d12.h"
#include "vorn/native/d3d12/utils_d3d12.h"
#include "vorn/native/format.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d12 {
namespace {

// Turns a validated WebGPU pipeline description into one platform pipeline state. Initialize does
// the work in a single pass: it compiles the stages, fills the description with the help of the
// small mapping functions, derives the cache key from it and then creates the state through the
// cache. Besides the state it leaves behind what recording needs: the exact topology, and whether
// the vertex stage reads a vertex or instance index. The two indirect-draw getters choose their
// command signature by that last flag.
D3D12_PRIMITIVE_TOPOLOGY_TYPE TopologyType(WGPUPrimitiveTopology topology) {
    switch (topology) {
        case WGPUPrimitiveTopology_PointList:
            return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
        case WGPUPrimitiveTopology_LineList:
        case WGPUPrimitiveTopology_LineStrip:
            return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
        // Both triangle topologies end up here, along with any unlisted value.
        default:
            return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    }
}

bool IsStrip(WGPUPrimitiveTopology topology) {
    return topology == WGPUPrimitiveTopology_LineStrip ||
           topology == WGPUPrimitiveTopology_TriangleStrip;
}

// An undefined compare function (a stencil-only format's depth test) compares nothing.
D3D12_COMPARISON_FUNC CompareOrAlways(WGPUCompareFunction function) {
    return CompareFunctionToD3D12(
        function == WGPUCompareFunction_Undefined ? WGPUCompareFunction_Always : function);
}

// Describes one face only. The read and write masks are missing because Initialize sets them once
// for both faces.
D3D12_DEPTH_STENCILOP_DESC StencilFace(const WGPUStencilFaceState& face) {
    D3D12_DEPTH_STENCILOP_DESC desc = {};
    desc.StencilFailOp = StencilOperationToD3D12(face.failOp);
    desc.StencilDepthFailOp = StencilOperationToD3D12(face.depthFailOp);
    desc.StencilPassOp = StencilOperationToD3D12(face.passOp);
    desc.StencilFunc = CompareOrAlways(face.compare);
    return desc;
}

}  // namespace

// The platform refuses color factors in the alpha half of a blend description, so `alpha` picks
// the alpha form of the same source: Src becomes SRC_ALPHA there and SRC_COLOR in the color half.
// Factors that already name alpha, and the constant ones, are the same in both halves.
D3D12_BLEND BlendFactorToD3D12(WGPUBlendFactor factor, bool alpha) {
    switch (factor) {
        case WGPUBlendFactor_Zero:
            return D3D12_BLEND_ZERO;
        case WGPUBlendFactor_One:
            return D3D12_BLEND_ONE;
        case WGPUBlendFactor_Src:
            return alpha ? D3D12_BLEND_SRC_ALPHA : D3D12_BLEND_SRC_COLOR;
        case WGPUBlendFactor_OneMinusSrc:
            return alpha ? D3D12_BLEND_INV_SRC_ALPHA : D3D12_BLEND_INV_SRC_COLOR;
        case WGPUBlendFactor_SrcAlpha:
            return D3D12_BLEND_SRC_ALPHA;
        case WGPUBlendFactor_OneMinusSrcAlpha:
            return D3D12_BLEND_INV_SRC_ALPHA;
        case WGPUBlendFactor_Dst:
            return alpha ? D3D12_BLEND_DEST_ALPHA : D3D12_BLEND_DEST_COLOR;
        case WGPUBlendFactor_OneMinusDst:
            return alpha ? D3D12_BLEND_INV_DEST_ALPHA : D3D12_BLEND_INV_DEST_COLOR;
        case WGPUBlendFactor_DstAlpha:
            return D3D12_BLEND_DEST_ALPHA;
        case WGPUBlendFactor_OneMinusDstAlpha:
            return D3D12_BLEND_INV_DEST_ALPHA;
        case WGPUBlendFactor_SrcAlphaSaturated:
            return D3D12_BLEND_SRC_ALPHA_SAT;
        case WGPUBlendFactor_Constant:
            return D3D12_BLEND_BLEND_FACTOR;
        case WGPUBlendFactor_OneMinusConstant:
            return D3D12_BLEND_INV_BLEND_FACTOR;
        case WGPUBlendFactor_Src1:
            return alpha ? D3D12_BLEND_SRC1_ALPHA : D3D12_BLEND_SRC1_COLOR;
        case WGPUBlendFactor_OneMinusSrc1:
            return alpha ? D3D12_BLEND_INV_SRC1_ALPHA : D3D12_BLEND_INV_SRC1_COLOR;
        case WGPUBlendFactor_Src1Alpha:
            return D3D12_BLEND_SRC1_ALPHA;
        case WGPUBlendFactor_OneMinusSrc1Alpha:
        default:
            return D3D12_BLEND_INV_SRC1_ALPHA;
    }
}

D3D12_BLEND_OP BlendOperationToD3D12(WGPUBlendOperation operation) {
    switch (operation) {
        case WGPUBlendOperation_Subtract:
            return D3D12_BLEND_OP_SUBTRACT;
        case WGPUBlendOperation_ReverseSubtract:
            return D3D12_BLEND_OP_REV_SUBTRACT;
        case WGPUBlendOperation_Min:
            return D3D12_BLEND_OP_MIN;
        case WGPUBlendOperation_Max:
            return D3D12_BLEND_OP_MAX;
        // An undefined operation blends as Add.
        case WGPUBlendOperation_Add:
        default:
            return D3D12_BLEND_OP_ADD;
    }
}

D3D12_STENCIL_OP StencilOperationToD3D12(WGPUStencilOperation operation) {
    switch (operation) {
        case WGPUStencilOperation_Zero:
            return D3D12_STENCIL_OP_ZERO;
        case WGPUStencilOperation_Replace:
            return D3D12_STENCIL_OP_REPLACE;
        case WGPUStencilOperation_Invert:
            return D3D12_STENCIL_OP_INVERT;
        case WGPUStencilOperation_IncrementClamp:
            // The SAT forms stop at the ends of the range, while plain INCR and DECR wrap: 255
            // incremented stays 255 here and becomes 0 with INCR.
            return D3D12_STENCIL_OP_INCR_SAT;
        case WGPUStencilOperation_DecrementClamp:
            return D3D12_STENCIL_OP_DECR_SAT;
        case WGPUStencilOperation_IncrementWrap:
            return D3D12_STENCIL_OP_INCR;
        case WGPUStencilOperation_DecrementWrap:
            return D3D12_STENCIL_OP_DECR;
        case WGPUStencilOperation_Keep:
        default:
            return D3D12_STENCIL_OP_KEEP;
    }
}

D3D12_RENDER_TARGET_BLEND_DESC MakeRenderTargetBlendDesc(const WGPUColorTargetState& target,
                                                         uint32_t component_count,
                                                         bool replace_add_with_subtract) {
    D3D12_RENDER_TARGET_BLEND_DESC desc = {};
    desc.BlendEnable = target.blend != nullptr;
    desc.LogicOpEnable = FALSE;
    desc.LogicOp = D3D12_LOGIC_OP_NOOP;
    // Both APIs give red, green, blue and alpha the bits 1, 2, 4 and 8, so the mask needs no
    // translation.
    desc.RenderTargetWriteMask = static_cast<UINT8>(target.writeMask);
    // The factors stay zero for a target that does not blend; the platform ignores them while
    // BlendEnable is off.
    if (target.blend == nullptr) {
        return desc;
    }
    const WGPUBlendComponent& color = target.blend->color;
    const WGPUBlendComponent& alpha = target.blend->alpha;
    // A target without alpha reads its destination alpha as 1.
    desc.SrcBlend = color.srcFactor == WGPUBlendFactor_DstAlpha && component_count < 4
                        ? D3D12_BLEND_ONE
                        : BlendFactorToD3D12(color.srcFactor, false);
    desc.DestBlend = BlendFactorToD3D12(color.dstFactor, false);
    desc.BlendOp = BlendOperationToD3D12(color.operation);
    desc.SrcBlendAlpha = BlendFactorToD3D12(alpha.srcFactor, true);
    desc.DestBlendAlpha = BlendFactorToD3D12(alpha.dstFactor, true);
    desc.BlendOpAlpha = BlendOperationToD3D12(alpha.operation);
    // With a destination factor of zero, adding and subtracting give the same result: a source of
    // 0.5 and a destination alpha of 0.5 make 0.25 + 0 or 0.25 - 0. The swap is therefore limited
    // to targets where both halves have a zero destination factor and use Add. Four components are
    // required because with fewer the color factor has already become ONE.
    if (replace_add_with_subtract && color.srcFactor == WGPUBlendFactor_DstAlpha &&
        component_count == 4 && color.dstFactor == WGPUBlendFactor_Zero &&
        color.operation == WGPUBlendOperation_Add &&
        (alpha.srcFactor == WGPUBlendFactor_Dst || alpha.srcFactor == WGPUBlendFactor_DstAlpha) &&
        alpha.dstFactor == WGPUBlendFactor_Zero && alpha.operation == WGPUBlendOperation_Add) {
        desc.BlendOp = D3D12_BLEND_OP_SUBTRACT;
        desc.BlendOpAlpha = D3D12_BLEND_OP_SUBTRACT;
    }
    return desc;
}

// Only constructs the object. There is no pipeline state until Initialize has succeeded.
Ref<RenderPipeline> RenderPipeline::Create(Device* device,
                                           const WGPURenderPipelineDescriptor* descriptor) {
    return AcquireRef(new RenderPipeline(device, descriptor));
}

// The reference moves into the task, which keeps the pipeline alive while the work is pending.
void RenderPipeline::InitializeAsync(Ref<RenderPipelineBase> pipeline,
                                     WGPUCreateRenderPipelineAsyncCallback callback,
                                     void* userdata) {
    CreateRenderPipelineAsyncTask::RunAsync(
        std::make_unique<CreateRenderPipelineAsyncTask>(std::move(pipeline), callback, userdata));
}

RenderPipeline::RenderPipeline(Device* device, const WGPURenderPipelineDescriptor* descriptor)
    : RenderPipelineBase(device, descriptor) {}

RenderPipeline::~RenderPipeline() = default;

// The order matters: whatever shapes the pipeline must be in `desc` before the cache key is taken
// from it, and the locals that `desc` points into must live until the state has been created. An
// early error return leaves the pipeline without a state.
MaybeError RenderPipeline::Initialize() {
    auto* device = static_cast<Device*>(GetDevice());
    const auto* layout = static_cast<const PipelineLayout*>(GetLayout());
    uint32_t flags = ComputeCompileFlags(device);

    // Without a fragment stage this holds no value, which is different from a fragment stage that
    // reads no variables. Both stages are compiled with the same set.
    std::optional<std::bitset<16>> interstage;
    if (HasStage(SingleShaderStage::Fragment)) {
        interstage = GetStage(SingleShaderStage::Fragment).metadata->usedInterStageVariables;
    }
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
    // Owns the bytecode. The description borrows pointers into these blobs, so the array is
    // declared outside the loop.
    std::array<d3d::CompiledShader, 2> compiled;
    for (SingleShaderStage stage : {SingleShaderStage::Vertex, SingleShaderStage::Fragment}) {
        if (!HasStage(stage)) {
            continue;
        }
        const ProgrammableStage& programmable = GetStage(stage);
        uint32_t index = static_cast<uint32_t>(stage);
        VORN_TRY_ASSIGN(compiled[index],
                        static_cast<ShaderModule*>(programmable.module.Get())
                            ->Compile(programmable, index, layout, flags, interstage));
        // Relies on the vertex stage having the value 0 and the fragment stage 1, which are also
        // the positions in `compiled`.
        D3D12_SHADER_BYTECODE& bytecode = index == 0 ? desc.VS : desc.PS;
        bytecode = {compiled[index].shaderBlob.Data(), compiled[index].shaderBlob.Size()};
    }
    uses_vertex_or_instance_index_ = compiled[0].usesVertexIndex || compiled[0].usesInstanceIndex;

    desc.pRootSignature = layout->GetRootSignature();
    std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
    for (uint32_t location = 0; location < kMaxVertexAttributes; ++location) {
        if (!GetAttributeLocationsUsed()[location]) {
            continue;
        }
        const VertexAttributeInfo& attribute = GetAttribute(location);
        const VertexBufferInfo& buffer = GetVertexBuffer(attribute.bufferSlot);
        D3D12_INPUT_ELEMENT_DESC element = {};
        // An attribute is matched to its shader input by semantic name and index: location 3
        // becomes TEXCOORD3. The compiled shader must name its inputs the same way.
        element.SemanticName = "TEXCOORD";
        element.SemanticIndex = location;
        element.Format = d3d::DXGIVertexFormat(attribute.format);
        element.InputSlot = attribute.bufferSlot;
        element.AlignedByteOffset = static_cast<UINT>(attribute.offset);
        element.InputSlotClass = static_cast<D3D12_INPUT_CLASSIFICATION>(buffer.stepMode);
        // The platform requires a rate of 0 for per-vertex data. WebGPU has no divisor, so other
        // data advances once per instance.
        element.InstanceDataStepRate = buffer.stepMode != WGPUVertexStepMode_Vertex ? 1 : 0;
        elements.push_back(element);
    }
    // The pointer is taken after the loop because growing the vector may move its elements.
    desc.InputLayout = {elements.empty() ? nullptr : elements.data(),
                        static_cast<UINT>(elements.size())};

    D3D12_RASTERIZER_DESC& rasterizer = desc.RasterizerState;
    rasterizer.FillMode = D3D12_FILL_MODE_SOLID;
    // The platform counts its cull modes from 1 (none, front, back), so a value counted from 0 is
    // shifted by one.
    rasterizer.CullMode = static_cast<D3D12_CULL_MODE>(static_cast<uint32_t>(GetCullMode()) + 1);
    rasterizer.FrontCounterClockwise = GetFrontFace() == WGPUFrontFace_CCW;
    rasterizer.DepthBias = GetDepthBias();
    rasterizer.DepthBiasClamp = GetDepthBiasClamp();
    rasterizer.SlopeScaledDepthBias = GetDepthBiasSlopeScale();
    rasterizer.DepthClipEnable = !HasUnclippedDepth();
    rasterizer.MultisampleEnable = GetSampleCount() > 1;
    rasterizer.AntialiasedLineEnable = FALSE;
    rasterizer.ForcedSampleCount = 0;
    rasterizer.ConservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;

    if (HasDepthStencilAttachment()) {
        desc.DSVFormat = d3d::DXGITextureFormat(GetDepthStencilFormat());
    }
    desc.BlendState.AlphaToCoverageEnable = IsAlphaToCoverageEnabled();
    // Without this the platform would apply the blend state of target 0 to all the others.
    desc.BlendState.IndependentBlendEnable = TRUE;
    // The value 0 of a logic operation means clear, not no-op, so the slots that stay unattached
    // have to be set as well.
    for (D3D12_RENDER_TARGET_BLEND_DESC& target : desc.BlendState.RenderTarget) {
        target.LogicOp = D3D12_LOGIC_OP_NOOP;
    }
    bool replace = device->IsToggleEnabled(
        Toggle::D3D12ReplaceAddWithMinusWhenDstFactorIsZeroAndSrcFactorIsDstAlpha);
    ColorAttachmentMask colors = GetColorAttachmentsMask();
    for (uint32_t index = 0; index < kMaxColorAttachments; ++index) {
        if (!colors[index]) {
            continue;
        }
        WGPUTextureFormat format = GetTargetFormat(index);
        desc.RTVFormats[index] = d3d::DXGITextureFormat(format);
        desc.BlendState.RenderTarget[index] = MakeRenderTargetBlendDesc(
            GetColorTargetState(index), device->GetValidInternalFormat(format).componentCount,
            replace);
        // Counts up to the highest attached index, not the number of targets: colors at 0 and 2
        // give 3, and slot 1 keeps its zero format, which means unknown.
        desc.NumRenderTargets = index + 1;
    }

    const WGPUDepthStencilState& depth_stencil = GetDepthStencilState();
    D3D12_DEPTH_STENCIL_DESC& ds = desc.DepthStencilState;
    // The platform writes no depth while the depth test is off, so a pipeline that compares with
    // Always but writes must still enable it. Only a test that can neither reject nor write is
    // turned off.
    ds.DepthEnable = (depth_stencil.depthCompare != WGPUCompareFunction_Always &&
                      depth_stencil.depthCompare != WGPUCompareFunction_Undefined) ||
                     depth_stencil.depthWriteEnabled;
    ds.DepthWriteMask =
        depth_stencil.depthWriteEnabled ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
    ds.DepthFunc = CompareOrAlways(depth_stencil.depthCompare);
    ds.StencilEnable = StencilTestEnabled(&depth_stencil);
    // Stencil values have 8 bits, so a full 32-bit mask of 0xFFFFFFFF becomes 0xFF with the same
    // effect.
    ds.StencilReadMask = static_cast<UINT8>(depth_stencil.stencilReadMask);
    ds.StencilWriteMask = static_cast<UINT8>(depth_stencil.stencilWriteMask);
    ds.FrontFace = StencilFace(depth_stencil.stencilFront);
    ds.BackFace = StencilFace(depth_stencil.stencilBack);

    desc.SampleMask = GetSampleMask();
    desc.SampleDesc = {GetSampleCount(), 0};
    WGPUPrimitiveTopology topology = GetPrimitiveTopology();
    // Undefined, 16-bit and 32-bit index formats are 0, 1 and 2, as are the platform's disabled,
    // 0xFFFF and 0xFFFFFFFF cut values, so the cast is enough. For lists no cut value applies.
    desc.IBStripCutValue =
        IsStrip(topology) ? static_cast<D3D12_INDEX_BUFFER_STRIP_CUT_VALUE>(GetStripIndexFormat())
                          : D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
    desc.PrimitiveTopologyType = TopologyType(topology);
    // The pipeline state knows just the class, such as triangle; lists and strips are told apart
    // by the topology set while recording. The platform counts from 1, so a source value of 4
    // gives 5, the triangle strip.
    primitive_topology_ =
        static_cast<D3D12_PRIMITIVE_TOPOLOGY>(static_cast<uint32_t>(topology) + 1);

    CacheKey* key = GetMutableCacheKey();
    // Taken before CachedPSO is filled in, so the key does not depend on what the cache returns.
    stream::StreamIn(key, desc);
    // The description holds only a pointer to the root signature, and the serialized bytes add its
    // contents to the key.
    if (ID3DBlob* blob = layout->GetRootSignatureBlob(); blob != nullptr) {
        stream::StreamIn(key, *blob);
    }

    ID3D12Device* native = device->GetD3D12Device();
    VORN_TRY(CreatePipelineStateThroughCache(
        device, *key,
        {"D3D12 create graphics pipeline state", "D3D12.CreateGraphicsPipelineState.CacheHit",
         "D3D12.CreateGraphicsPipelineState.CacheMiss",
         "D3D12 render pipeline state get cached blob"},
        [&](D3D12_CACHED_PIPELINE_STATE cached) {
            // `desc` is captured by reference, so the blob from the cache goes into the very
            // description that creates the state.
            desc.CachedPSO = cached;
            return native->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pipeline_state_));
        },
        &pipeline_state_));
    // The copy outlives this call, but the bytecode and the input elements do not. Pointers are
    // therefore cleared and plain values kept, including the number of input elements.
    desc_ = desc;
    desc_.pRootSignature = nullptr;
    desc_.VS = {};
    desc_.PS = {};
    desc_.InputLayout = {nullptr, desc.InputLayout.NumElements};
    desc_.CachedPSO = {};
    // Comes last because the name is put on the finished state.
    SetLabelImpl();
    return {};
}

ResultOrError<ID3D12CommandSignature*> RenderPipeline::GetDrawIndirectCommandSignature() {
    // A shader that reads either index needs offsets set as root constants for each indirect draw,
    // and a command signature that does so is bound to this layout's root signature. Other
    // pipelines can share the device's signature.
    if (uses_vertex_or_instance_index_) {
        // The cast drops const because the layout makes the signature on first request and stores
        // it in itself.
        auto* layout = static_cast<PipelineLayout*>(const_cast<PipelineLayoutBase*>(GetLayout()));
        return layout->GetDrawIndirectCommandSignatureWithOffsets();
    }
    return static_cast<Device*>(GetDevice())->GetDrawIndirectSignature();
}

// The same choice as for the non-indexed draw, with indexed arguments.
ResultOrError<ID3D12CommandSignature*> RenderPipeline::GetDrawIndexedIndirectCommandSignature() {
    if (uses_vertex_or_instance_index_) {
        auto* layout = static_cast<PipelineLayout*>(const_cast<PipelineLayoutBase*>(GetLayout()));
        return layout->GetDrawIndexedIndirectCommandSignatureWithOffsets();
    }
    return static_cast<Device*>(GetDevice())->GetDrawIndexedIndirectSignature();
}

void RenderPipeline::SetLabelImpl() {
    ApplyDebugName(GetDevice(), pipeline_state_.Get(), "Vorn_RenderPipeline", GetLabel());
}

void RenderPipeline::DestroyImpl() {
    RenderPipelineBase::DestroyImpl();
    // Null when Initialize failed or never ran. Otherwise the device takes a reference of its own,
    // because recorded work may still use the state.
    if (pipeline_state_ != nullptr) {
        static_cast<Device*>(GetDevice())->KeepUntilCompleted(ComPtr<IUnknown>(pipeline_state_));
    }
}

}  // namespace vorn::native::d3d12
