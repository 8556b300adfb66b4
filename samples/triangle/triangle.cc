// The plain triangle sample's shaders, pipeline and frames, through the C functions.
#include "samples/triangle/triangle.h"

#include <cstdlib>

#include "vorn/utils/sample_framework.h"
#include "vorn/utils/webgpu_helpers.h"
#include "webgpu/webgpu_cpp.h"

namespace samples::triangle {

// Draws one red triangle per frame through the C API, with the device, queue, swap chain and
// pipeline kept in file-level handles that each own a reference. InitTriangle must return true
// before DrawTriangleFrame runs, because a frame uses those handles as they stand. Set-up takes
// its references from C++ wrappers, builds both shader modules through CreateModule and registers
// ReleaseTriangleObjects for exit. The vertex shader picks each corner by vertex index, so a frame
// binds no vertex buffer and no bind group.
const char kTriangleVertexShader[] = R"(
        @vertex fn main(
            @builtin(vertex_index) VertexIndex : u32
        ) -> @builtin(position) vec4f {
            var pos = array(
                vec2f( 0.0,  0.5),
                vec2f(-0.5, -0.5),
                vec2f( 0.5, -0.5)
            );
            return vec4f(pos[VertexIndex], 0.0, 1.0);
        }
)";

const char kTriangleFragmentShader[] = R"(
        @fragment fn main() -> @location(0) vec4f {
            return vec4f(1.0, 0.0, 0.0, 1.0);
        }
)";

namespace {

// Raw handles have no destructor, so the reference behind each one has to be given back by hand.
WGPUDevice sDevice = nullptr;
WGPUQueue sQueue = nullptr;
WGPUSwapChain sSwapChain = nullptr;
WGPURenderPipeline sPipeline = nullptr;
WGPUTextureFormat sSwapChainFormat = WGPUTextureFormat_Undefined;

// The handles live as long as the program; they go at exit, before the driver's libraries tear
// their state down, as the other samples' objects do.
void ReleaseTriangleObjects() {
    // The exit handler is registered before the queue and pipeline are made, so a handle may still
    // be null here. The device goes last, after the objects made from it.
    if (sPipeline != nullptr) {
        wgpuRenderPipelineRelease(sPipeline);
        sPipeline = nullptr;
    }
    if (sSwapChain != nullptr) {
        wgpuSwapChainRelease(sSwapChain);
        sSwapChain = nullptr;
    }
    if (sQueue != nullptr) {
        wgpuQueueRelease(sQueue);
        sQueue = nullptr;
    }
    if (sDevice != nullptr) {
        wgpuDeviceRelease(sDevice);
        sDevice = nullptr;
    }
}

// A shader module made through a wrapper of the device handle that holds a reference of its
// own; the raw module handle is the caller's.
WGPUShaderModule CreateModule(const char* wgsl) {
    // Acquire adopts a reference without adding one. This extra reference is the one the wrapper
    // drops on return; without it the wrapper would drop the one sDevice owns.
    wgpuDeviceReference(sDevice);
    wgpu::Device device = wgpu::Device::Acquire(sDevice);
    wgpu::ShaderModule module = vorn::utils::CreateShaderModule(device, wgsl);
    WGPUShaderModule handle = module.Get();
    // Get only lends the handle, and `module` releases its reference when the function returns, so
    // the caller needs one of its own.
    wgpuShaderModuleReference(handle);
    return handle;
}

}  // namespace

WGPUBlendState MakeAdditiveBlendState() {
    WGPUBlendState blend = {};
    blend.color.operation = WGPUBlendOperation_Add;
    blend.color.srcFactor = WGPUBlendFactor_One;
    blend.color.dstFactor = WGPUBlendFactor_One;
    blend.alpha.operation = WGPUBlendOperation_Add;
    blend.alpha.srcFactor = WGPUBlendFactor_One;
    blend.alpha.dstFactor = WGPUBlendFactor_One;
    return blend;
}

bool InitTriangle() {
    {
        // The handles are taken over from the framework's wrappers.
        wgpu::Device device = vorn::utils::CreateSampleDevice();
        if (!device) {
            return false;
        }
        // The wrappers release their references at the end of this block, so each handle kept
        // beyond it takes its own reference first.
        sDevice = device.Get();
        wgpuDeviceReference(sDevice);
        wgpu::SwapChain swapChain = vorn::utils::GetSampleSwapChain();
        sSwapChain = swapChain.Get();
        wgpuSwapChainReference(sSwapChain);
    }
    static bool sReleaseRegistered = false;
    // Registered once however often set-up runs. If atexit fails the flag stays false, and a later
    // call tries again.
    if (!sReleaseRegistered) {
        sReleaseRegistered = std::atexit(ReleaseTriangleObjects) == 0;
    }
    sQueue = wgpuDeviceGetQueue(sDevice);
    // The pipeline's colour target must have the format of the texture view it draws into, so the
    // format comes from the framework and is not fixed here.
    sSwapChainFormat =
        static_cast<WGPUTextureFormat>(vorn::utils::GetPreferredSwapChainTextureFormat());

    WGPUShaderModule vertexModule = CreateModule(kTriangleVertexShader);
    WGPUShaderModule fragmentModule = CreateModule(kTriangleFragmentShader);

    WGPUBlendState blend = MakeAdditiveBlendState();
    WGPUColorTargetState colorTarget = {};
    colorTarget.format = sSwapChainFormat;
    // The descriptors point at one another and at these locals, so blend, colorTarget and fragment
    // must stay in scope until the pipeline has been created.
    colorTarget.blend = &blend;
    colorTarget.writeMask = WGPUColorWriteMask_All;

    WGPUFragmentState fragment = {};
    fragment.module = fragmentModule;
    fragment.entryPoint = "main";
    fragment.constantCount = 0;
    fragment.constants = nullptr;
    fragment.targetCount = 1;
    fragment.targets = &colorTarget;

    WGPURenderPipelineDescriptor descriptor = {};
    descriptor.label = nullptr;
    // A null layout asks for one derived from the shaders. These declare no bindings, so the draw
    // needs no bind group.
    descriptor.layout = nullptr;
    descriptor.vertex.module = vertexModule;
    descriptor.vertex.entryPoint = "main";
    descriptor.vertex.constantCount = 0;
    descriptor.vertex.constants = nullptr;
    descriptor.vertex.bufferCount = 0;
    descriptor.vertex.buffers = nullptr;
    descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    descriptor.primitive.stripIndexFormat = WGPUIndexFormat_Undefined;
    descriptor.primitive.frontFace = WGPUFrontFace_CCW;
    descriptor.primitive.cullMode = WGPUCullMode_None;
    descriptor.depthStencil = nullptr;
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = 0xFFFFFFFF;
    descriptor.multisample.alphaToCoverageEnabled = false;
    descriptor.fragment = &fragment;

    sPipeline = wgpuDeviceCreateRenderPipeline(sDevice, &descriptor);
    // The pipeline keeps what it needs of the modules, so the references from CreateModule end
    // here.
    wgpuShaderModuleRelease(vertexModule);
    wgpuShaderModuleRelease(fragmentModule);
    return true;
}

void DrawTriangleFrame() {
    // The view comes with a reference that this function owns; it is released after the present.
    WGPUTextureView backBuffer = wgpuSwapChainGetCurrentTextureView(sSwapChain);

    WGPURenderPassColorAttachment colorAttachment = {};
    colorAttachment.view = backBuffer;
    colorAttachment.depthSlice = 0;
    colorAttachment.resolveTarget = nullptr;
    colorAttachment.loadOp = WGPULoadOp_Clear;
    colorAttachment.storeOp = WGPUStoreOp_Store;
    // The blend adds to what is already there, so the clear decides the result: (0, 0, 0, 0) + (1,
    // 0, 0, 1) gives (1, 0, 0, 1) inside the triangle.
    colorAttachment.clearValue = {0.0, 0.0, 0.0, 0.0};

    WGPURenderPassDescriptor renderPass = {};
    renderPass.colorAttachmentCount = 1;
    renderPass.colorAttachments = &colorAttachment;
    renderPass.depthStencilAttachment = nullptr;
    renderPass.occlusionQuerySet = nullptr;
    renderPass.timestampWrites = nullptr;

    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(sDevice, nullptr);
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &renderPass);
    wgpuRenderPassEncoderSetPipeline(pass, sPipeline);
    // Three vertices, one instance: VertexIndex runs 0, 1, 2 and selects the three entries of
    // `pos`.
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);

    // The pass has to be ended before this, as an encoder with an open pass cannot be finished.
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuCommandEncoderRelease(encoder);

    wgpuQueueSubmit(sQueue, 1, &commands);
    wgpuCommandBufferRelease(commands);

    // Presenting comes after the submit, so that the texture shown already has this frame's work
    // queued for it.
    wgpuSwapChainPresent(sSwapChain);
    wgpuTextureViewRelease(backBuffer);

    vorn::utils::FlushAndPollEvents();
}

}  // namespace samples::triangle
