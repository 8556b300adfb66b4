// RenderPipeline: a WebGPU render pipeline as Direct3D 11 shaders, input layout and fixed-function
// states, bound on the immediate context when a pass sets it.

#include "vorn/native/d3d11/render_pipeline_d3d11.h"

#include <optional>
#include <utility>
#include <vector>

#include "vorn/native/create_pipeline_async_task.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d11/command_recording_context_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/pipeline_layout_d3d11.h"
#include "vorn/native/d3d11/shader_module_d3d11.h"
#include "vorn/native/d3d11/utils_d3d11.h"
#include "vorn/native/entry_point_metadata.h"

namespace vorn::native::d3d11 {

// Translates WebGPU pipeline state into Direct3D 11 objects once, so that setting the pipeline in
// a pass is only a series of bind calls. Create returns a pipeline without any of these objects;
// Initialize builds them from the descriptions made here and from the compiled shaders, and the
// vertex bytecode also feeds the input layout. Initialize must succeed before ApplyNow binds the
// whole set. UpdateBlendState and UpdateDepthStencilState then rebind a single state object when
// only its dynamic value changes.
D3D11_RASTERIZER_DESC MakeRasterizerDesc(const RenderPipelineBase* pipeline) {
    D3D11_RASTERIZER_DESC desc = {};
    desc.FillMode = D3D11_FILL_SOLID;
    // Direct3D 11 numbers its cull modes from 1 (NONE 1, FRONT 2, BACK 3), hence the shift: a
    // pipeline value of 2 becomes D3D11_CULL_BACK.
    desc.CullMode = static_cast<D3D11_CULL_MODE>(pipeline->GetCullMode() + 1);
    desc.FrontCounterClockwise = pipeline->GetFrontFace() == WGPUFrontFace_CCW;
    desc.DepthBias = pipeline->GetDepthBias();
    desc.DepthBiasClamp = pipeline->GetDepthBiasClamp();
    desc.SlopeScaledDepthBias = pipeline->GetDepthBiasSlopeScale();
    desc.DepthClipEnable = !pipeline->HasUnclippedDepth();
    // The scissor test is on for every pipeline, so a scissor rectangle must be set on the context
    // before drawing; Direct3D 11 starts with empty rectangles, which reject all pixels.
    desc.ScissorEnable = TRUE;
    desc.MultisampleEnable = pipeline->GetSampleCount() >= 2;
    desc.AntialiasedLineEnable = FALSE;
    return desc;
}

D3D11_BLEND_DESC MakeBlendDesc(const RenderPipelineBase* pipeline) {
    D3D11_BLEND_DESC desc = {};
    desc.AlphaToCoverageEnable = pipeline->IsAlphaToCoverageEnabled();
    // Without this flag Direct3D 11 applies the settings of RenderTarget[0] to every target and
    // ignores the other slots.
    desc.IndependentBlendEnable = TRUE;
    const ColorAttachmentMask targets = pipeline->GetColorAttachmentsMask();
    for (uint32_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[slot];
        // D3D11_BLEND and D3D11_BLEND_OP values start at 1, so the zeroed description holds no
        // legal factor or operation. These defaults give every slot, used or not, a legal "source
        // replaces destination" setting.
        target.BlendEnable = FALSE;
        target.SrcBlend = D3D11_BLEND_ONE;
        target.DestBlend = D3D11_BLEND_ZERO;
        target.BlendOp = D3D11_BLEND_OP_ADD;
        target.SrcBlendAlpha = D3D11_BLEND_ONE;
        target.DestBlendAlpha = D3D11_BLEND_ZERO;
        target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        target.RenderTargetWriteMask = 0xF;
        // Slots without a colour target keep the defaults above, and GetColorTargetState is not
        // asked about them.
        if (!targets[slot]) {
            continue;
        }
        const WGPUColorTargetState& state = pipeline->GetColorTargetState(slot);
        // The bits agree in both APIs (red 1, green 2, blue 4, alpha 8), so a mask of 9 writes red
        // and alpha without conversion.
        target.RenderTargetWriteMask = static_cast<UINT8>(state.writeMask);
        // A target without blend state keeps blending off but has its write mask already, which is
        // why the mask is set first.
        if (state.blend == nullptr) {
            continue;
        }
        target.BlendEnable = TRUE;
        // Colour and alpha factors use separate converters because Direct3D 11 rejects the _COLOR
        // blend factors in the alpha slots.
        target.SrcBlend = ToD3D11ColorBlendFactor(state.blend->color.srcFactor);
        target.DestBlend = ToD3D11ColorBlendFactor(state.blend->color.dstFactor);
        target.BlendOp = ToD3D11BlendOperation(state.blend->color.operation);
        target.SrcBlendAlpha = ToD3D11AlphaBlendFactor(state.blend->alpha.srcFactor);
        target.DestBlendAlpha = ToD3D11AlphaBlendFactor(state.blend->alpha.dstFactor);
        target.BlendOpAlpha = ToD3D11BlendOperation(state.blend->alpha.operation);
        // Without an alpha channel the destination alpha reads as one.
        if (state.blend->color.srcFactor == WGPUBlendFactor_DstAlpha &&
            pipeline->GetDevice()->GetValidInternalFormat(state.format).componentCount <= 3) {
            target.SrcBlend = D3D11_BLEND_ONE;
        }
    }
    return desc;
}

D3D11_DEPTH_STENCIL_DESC MakeDepthStencilDesc(const RenderPipelineBase* pipeline) {
    const WGPUDepthStencilState& state = pipeline->GetDepthStencilState();
    D3D11_DEPTH_STENCIL_DESC desc = {};
    // Direct3D 11 writes no depth while DepthEnable is off. So a compare of Always turns it off
    // only if depth writes are off too; Always with writes must stay enabled to store depth.
    desc.DepthEnable =
        state.depthCompare != WGPUCompareFunction_Always || state.depthWriteEnabled != 0;
    desc.DepthWriteMask =
        state.depthWriteEnabled ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc = ToD3D11ComparisonFunc(state.depthCompare);
    desc.StencilEnable = StencilTestEnabled(&state);
    // Direct3D 11 stencil masks have 8 bits; a WebGPU mask of 0xFFFFFFFF becomes 0xFF.
    desc.StencilReadMask = static_cast<UINT8>(state.stencilReadMask & 0xFF);
    desc.StencilWriteMask = static_cast<UINT8>(state.stencilWriteMask & 0xFF);
    auto face = [](const WGPUStencilFaceState& wgpu) {
        D3D11_DEPTH_STENCILOP_DESC d3d = {};
        d3d.StencilFailOp = ToD3D11StencilOperation(wgpu.failOp);
        d3d.StencilDepthFailOp = ToD3D11StencilOperation(wgpu.depthFailOp);
        d3d.StencilPassOp = ToD3D11StencilOperation(wgpu.passOp);
        d3d.StencilFunc = ToD3D11ComparisonFunc(wgpu.compare);
        return d3d;
    };
    desc.FrontFace = face(state.stencilFront);
    desc.BackFace = face(state.stencilBack);
    return desc;
}

// The returned pipeline has its topology but no Direct3D 11 objects yet; the caller still has to
// run Initialize and handle its error.
Ref<RenderPipeline> RenderPipeline::Create(Device* device,
                                           const WGPURenderPipelineDescriptor* descriptor) {
    return AcquireRef(new RenderPipeline(device, descriptor));
}

// The reference moves into the task, which keeps the pipeline alive independently of the caller.
void RenderPipeline::InitializeAsync(Ref<RenderPipelineBase> pipeline,
                                     WGPUCreateRenderPipelineAsyncCallback callback,
                                     void* userdata) {
    CreateRenderPipelineAsyncTask::RunAsync(
        std::make_unique<CreateRenderPipelineAsyncTask>(std::move(pipeline), callback, userdata));
}

// Direct3D 11 topologies follow the same order as the WebGPU ones but start at 1, so 3 becomes 4,
// D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST.
RenderPipeline::RenderPipeline(Device* device, const WGPURenderPipelineDescriptor* descriptor)
    : RenderPipelineBase(device, descriptor),
      topology_(static_cast<D3D11_PRIMITIVE_TOPOLOGY>(GetPrimitiveTopology() + 1)) {}

RenderPipeline::~RenderPipeline() = default;

// Returns at the first failure, leaving the objects made so far in their members; they are
// released with the pipeline.
MaybeError RenderPipeline::Initialize() {
    auto* device = static_cast<Device*>(GetDevice());
    ID3D11Device* d3d11_device = device->GetD3D11Device();
    D3D11_RASTERIZER_DESC rasterizer = MakeRasterizerDesc(this);
    // Each pointer is reset before its address is handed out, so a repeated call drops the earlier
    // object rather than keeping it beside the new one.
    rasterizer_state_.Reset();
    VORN_TRY(
        d3d::CheckHRESULTImpl(d3d11_device->CreateRasterizerState(&rasterizer, &rasterizer_state_),
                              "ID3D11Device::CreateRasterizerState"));
    D3D11_BLEND_DESC blend = MakeBlendDesc(this);
    blend_state_.Reset();
    VORN_TRY(d3d::CheckHRESULTImpl(d3d11_device->CreateBlendState(&blend, &blend_state_),
                                   "ID3D11Device::CreateBlendState"));
    VORN_TRY(InitializeShaders());
    D3D11_DEPTH_STENCIL_DESC depth_stencil = MakeDepthStencilDesc(this);
    depth_stencil_state_.Reset();
    VORN_TRY(d3d::CheckHRESULTImpl(
        d3d11_device->CreateDepthStencilState(&depth_stencil, &depth_stencil_state_),
        "ID3D11Device::CreateDepthStencilState"));

    const auto* layout = static_cast<const PipelineLayout*>(GetLayout());
    const ColorAttachmentMask targets = GetColorAttachmentsMask();
    // Holds the highest used slot plus one, not the number of targets: targets in slots 0 and 2
    // give 3, because slot 1 is spanned as well.
    uint32_t used_slots = 0;
    for (uint32_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        if (targets[slot]) {
            used_slots = slot + 1;
        }
    }
    // Pixel-stage render targets and UAVs share the output-merger slots in Direct3D 11. With 8
    // slots in total and 6 free, a target in slot 5 passes (6 > 6 is false), while one in slot 6
    // fails.
    const uint32_t free_slots = layout->GetFreeUAVSlotCount();
    VORN_INVALID_IF(used_slots > free_slots,
                    "The pipeline uses up to color attachment %u, but there are only %u remaining "
                    "slots because the pipeline uses %u UAVs",
                    used_slots, free_slots, layout->GetTotalUAVSlotCount() - free_slots);
    // Labels are applied last because the names are attached to the objects created above.
    SetLabelImpl();
    return {};
}

MaybeError RenderPipeline::InitializeShaders() {
    auto* device = static_cast<Device*>(GetDevice());
    const uint32_t flags = FXCCompileFlags(device);
    const auto* layout = static_cast<const PipelineLayout*>(GetLayout());
    // Stays empty when there is no fragment stage, which differs from a set with no bits: Compile
    // then leaves its interstage locations untouched. Otherwise both stages are compiled with the
    // same set, taken from what the fragment stage reads.
    std::optional<std::bitset<16>> interstage;
    if (HasStage(SingleShaderStage::Fragment)) {
        const auto& used = GetStage(SingleShaderStage::Fragment).metadata->usedInterStageVariables;
        interstage = std::bitset<16>(used.to_ullong() & 0xFFFF);
    }
    if (HasStage(SingleShaderStage::Vertex)) {
        const ProgrammableStage& stage = GetStage(SingleShaderStage::Vertex);
        // The stage number 0 makes Compile pick the vertex profile; the fragment stage below
        // passes 1.
        VORN_TRY_ASSIGN(d3d::CompiledShader compiled,
                        static_cast<ShaderModule*>(stage.module.Get())
                            ->Compile(stage, 0, layout, flags, interstage));
        vertex_shader_.Reset();
        VORN_TRY(d3d::CheckHRESULTImpl(
            device->GetD3D11Device()->CreateVertexShader(
                compiled.shaderBlob.Data(), compiled.shaderBlob.Size(), nullptr, &vertex_shader_),
            "D3D11 create vertex shader"));
        // Has to happen while the compiled blob is in scope, since Direct3D 11 checks the input
        // layout against the signature in the vertex bytecode.
        VORN_TRY(InitializeInputLayout(compiled.shaderBlob));
        // Kept from the compile result because the blob and its metadata are dropped at the end of
        // this block.
        uses_vertex_index_ = compiled.usesVertexIndex;
        uses_instance_index_ = compiled.usesInstanceIndex;
    }
    if (HasStage(SingleShaderStage::Fragment)) {
        const ProgrammableStage& stage = GetStage(SingleShaderStage::Fragment);
        VORN_TRY_ASSIGN(d3d::CompiledShader compiled,
                        static_cast<ShaderModule*>(stage.module.Get())
                            ->Compile(stage, 1, layout, flags, interstage));
        pixel_shader_.Reset();
        VORN_TRY(d3d::CheckHRESULTImpl(
            device->GetD3D11Device()->CreatePixelShader(
                compiled.shaderBlob.Data(), compiled.shaderBlob.Size(), nullptr, &pixel_shader_),
            "D3D11 create pixel shader"));
    }
    return {};
}

MaybeError RenderPipeline::InitializeInputLayout(const Blob& vertex_bytecode) {
    const VertexAttributeMask& locations = GetAttributeLocationsUsed();
    // A vertex shader without attributes needs no layout; input_layout_ stays null and ApplyNow
    // binds null.
    if (locations.none()) {
        return {};
    }
    std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
    for (uint32_t location = 0; location < locations.size(); ++location) {
        if (!locations[location]) {
            continue;
        }
        const VertexAttributeInfo& attribute = GetAttribute(location);
        const VertexBufferInfo& buffer = GetVertexBuffer(attribute.bufferSlot);
        const bool per_instance = buffer.stepMode == WGPUVertexStepMode_Instance;
        D3D11_INPUT_ELEMENT_DESC element = {};
        element.SemanticName = "TEXCOORD";
        // The WebGPU location becomes the semantic index, so location 3 is matched to TEXCOORD3 in
        // the vertex shader's input signature. Gaps are fine: locations 0 and 3 give two elements.
        element.SemanticIndex = location;
        element.Format = d3d::DXGIVertexFormat(attribute.format);
        element.InputSlot = attribute.bufferSlot;
        element.AlignedByteOffset = static_cast<UINT>(attribute.offset);
        element.InputSlotClass =
            per_instance ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA;
        // Direct3D 11 requires a step rate of 0 for per-vertex data; 1 advances per-instance data
        // once for each instance.
        element.InstanceDataStepRate = per_instance ? 1 : 0;
        elements.push_back(element);
    }
    input_layout_.Reset();
    VORN_TRY(d3d::CheckHRESULTImpl(
        static_cast<Device*>(GetDevice())
            ->GetD3D11Device()
            ->CreateInputLayout(elements.data(), static_cast<UINT>(elements.size()),
                                vertex_bytecode.Data(), vertex_bytecode.Size(), &input_layout_),
        "ID3D11Device::CreateInputLayout"));
    return {};
}

// Overwrites every state the pipeline owns, null pointers included. A pipeline without a fragment
// stage or attributes thereby unbinds the pixel shader or input layout left by the previous one.
void RenderPipeline::ApplyNow(CommandRecordingContext* context,
                              const std::array<float, 4>& blend_color,
                              uint32_t stencil_reference) {
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext4();
    d3d11_context->IASetPrimitiveTopology(topology_);
    d3d11_context->IASetInputLayout(input_layout_.Get());
    d3d11_context->RSSetState(rasterizer_state_.Get());
    d3d11_context->VSSetShader(vertex_shader_.Get(), nullptr, 0);
    d3d11_context->PSSetShader(pixel_shader_.Get(), nullptr, 0);
    d3d11_context->OMSetBlendState(blend_state_.Get(), blend_color.data(), GetSampleMask());
    d3d11_context->OMSetDepthStencilState(depth_stencil_state_.Get(), stencil_reference);
}

// Direct3D 11 takes the blend factor, blend state and sample mask in one call, so a new blend
// colour means passing the other two again; they must match what ApplyNow passed.
void RenderPipeline::UpdateBlendState(CommandRecordingContext* context,
                                      const std::array<float, 4>& blend_color) {
    context->GetD3D11DeviceContext4()->OMSetBlendState(blend_state_.Get(), blend_color.data(),
                                                       GetSampleMask());
}

// The stencil reference likewise travels with the state object, so both are set again.
void RenderPipeline::UpdateDepthStencilState(CommandRecordingContext* context,
                                             uint32_t stencil_reference) {
    context->GetD3D11DeviceContext4()->OMSetDepthStencilState(depth_stencil_state_.Get(),
                                                              stencil_reference);
}

// Objects the pipeline does not need, such as the pixel shader without a fragment stage, are
// passed as null here.
void RenderPipeline::SetLabelImpl() {
    const char* kPrefix = "Vorn_RenderPipeline";
    SetDebugName(GetDevice(), rasterizer_state_.Get(), kPrefix, GetLabel());
    SetDebugName(GetDevice(), input_layout_.Get(), kPrefix, GetLabel());
    SetDebugName(GetDevice(), vertex_shader_.Get(), kPrefix, GetLabel());
    SetDebugName(GetDevice(), pixel_shader_.Get(), kPrefix, GetLabel());
    SetDebugName(GetDevice(), blend_state_.Get(), kPrefix, GetLabel());
    SetDebugName(GetDevice(), depth_stencil_state_.Get(), kPrefix, GetLabel());
}

}  // namespace vorn::native::d3d11
