// The textured triangle sample's shaders, texture upload, objects and frames.
#include "samples/textured_triangle/textured_triangle.h"

#include <array>
#include <cstdlib>

#include "vorn/utils/binding_init.h"
#include "vorn/utils/render_pass_descriptor_with_defaults.h"
#include "vorn/utils/render_pipeline_descriptor_with_defaults.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/webgpu_helpers.h"
#include "webgpu/webgpu_cpp.h"

namespace samples::textured_triangle {

// Sets up a WebGPU device and its objects once, then records, submits and presents one render pass
// per frame. InitTexturedTriangle has to return true before the first DrawTexturedTriangleFrame,
// because the frame code uses the file's shared handles without checking them. The texture's bytes
// travel from MakeTexelData through a staging buffer into sTexture, which the fragment shader
// reads through sBindGroup. An exit handler drops the handles again.
const char kTexturedVertexShader[] = R"(
        @vertex fn main(@location(0) pos : vec4f)
                            -> @builtin(position) vec4f {
            return pos;
        }
)";

// The texture coordinate comes from the pixel's place in the window, not from the vertices, so the
// triangle acts as a cutout over a texture stretched across 640x480. The pixel at (320, 240) has
// its centre at (320.5, 240.5), which falls in texel (512, 513). A window of another size would
// need other divisors.
const char kTexturedFragmentShader[] = R"(
        @group(0) @binding(0) var mySampler: sampler;
        @group(0) @binding(1) var myTexture : texture_2d<f32>;

        @fragment fn main(@builtin(position) FragCoord : vec4f)
                              -> @location(0) vec4f {
            return textureSample(myTexture, mySampler, FragCoord.xy / vec2f(640.0, 480.0));
        }
)";

namespace {

// The sample's objects, released at exit (see ReleaseTexturedTriangleObjects).
wgpu::Device sDevice;
wgpu::Queue sQueue;
wgpu::SwapChain sSwapChain;
wgpu::Buffer sIndexBuffer;
wgpu::Buffer sVertexBuffer;
wgpu::Texture sTexture;
wgpu::Sampler sSampler;
wgpu::TextureView sDepthStencilView;
wgpu::RenderPipeline sPipeline;
wgpu::BindGroup sBindGroup;

// As in the flock sample: the objects go before the driver's libraries tear their state down.
void ReleaseTexturedTriangleObjects() {
    // Assigning null drops this file's reference. The objects made from the device go first and
    // the device itself last.
    sBindGroup = nullptr;
    sPipeline = nullptr;
    sDepthStencilView = nullptr;
    sSampler = nullptr;
    sTexture = nullptr;
    sVertexBuffer = nullptr;
    sIndexBuffer = nullptr;
    sSwapChain = nullptr;
    sQueue = nullptr;
    sDevice = nullptr;
}

void CreateBuffers() {
    const std::array<uint32_t, 3> indices = {0, 1, 2};
    sIndexBuffer = vorn::utils::CreateBufferFromData(sDevice, indices.data(), sizeof(indices),
                                                     wgpu::BufferUsage::Index);
    // Four floats per vertex. With w at 1 the perspective divide changes nothing, so (0, 0.5)
    // lands at pixel (320, 120) of a 640x480 window.
    const std::array<float, 12> positions = {
        0.0f, 0.5f, 0.0f, 1.0f, -0.5f, -0.5f, 0.0f, 1.0f, 0.5f, -0.5f, 0.0f, 1.0f,
    };
    sVertexBuffer = vorn::utils::CreateBufferFromData(sDevice, positions.data(), sizeof(positions),
                                                      wgpu::BufferUsage::Vertex);
}

void CreateTexture() {
    wgpu::TextureDescriptor descriptor;
    descriptor.dimension = wgpu::TextureDimension::e2D;
    descriptor.size = {kTextureSize, kTextureSize, 1};
    descriptor.format = wgpu::TextureFormat::RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    // CopyDst allows the upload below, TextureBinding the sampling in the fragment shader.
    descriptor.usage = wgpu::TextureUsage::CopyDst | wgpu::TextureUsage::TextureBinding;
    sTexture = sDevice.CreateTexture(&descriptor);
    // Without a descriptor the sampler takes WebGPU's defaults, nearest filtering and clamping to
    // the edge, so a fragment gets one texel's exact bytes.
    sSampler = sDevice.CreateSampler();

    // The texel data and the staging buffer go once the copy is submitted.
    std::vector<uint8_t> texels = MakeTexelData();
    wgpu::Buffer staging = vorn::utils::CreateBufferFromData(sDevice, texels.data(), texels.size(),
                                                             wgpu::BufferUsage::CopySrc);
    // Rows are tightly packed: 1024 texels of 4 bytes give 4096 bytes per row.
    wgpu::ImageCopyBuffer source =
        vorn::utils::MakeImageCopyBuffer(staging, 0, kTextureSize * kBytesPerTexel);
    wgpu::ImageCopyTexture destination = vorn::utils::MakeImageCopyTexture(sTexture, 0, {0, 0, 0});
    wgpu::Extent3D copySize = {kTextureSize, kTextureSize, 1};
    wgpu::CommandEncoder encoder = sDevice.CreateCommandEncoder();
    encoder.CopyBufferToTexture(&source, &destination, &copySize);
    wgpu::CommandBuffer copy = encoder.Finish();
    // Frames are submitted later to this same queue, so the copy takes effect before any of them
    // samples the texture.
    sQueue.Submit(1, &copy);
}

void CreatePipelineAndBindGroup() {
    wgpu::ShaderModule vertexModule =
        vorn::utils::CreateShaderModule(sDevice, kTexturedVertexShader);
    wgpu::ShaderModule fragmentModule =
        vorn::utils::CreateShaderModule(sDevice, kTexturedFragmentShader);

    // Binding numbers and kinds must agree with the fragment shader's declarations and with the
    // bind group made below.
    wgpu::BindGroupLayout layout = vorn::utils::MakeBindGroupLayout(
        sDevice, {
                     {0, wgpu::ShaderStage::Fragment, wgpu::SamplerBindingType::Filtering},
                     {1, wgpu::ShaderStage::Fragment, wgpu::TextureSampleType::Float,
                      wgpu::TextureViewDimension::e2D, false},
                 });
    sDepthStencilView = vorn::utils::CreateSampleDepthStencilView(sDevice);

    vorn::utils::RenderPipelineDescriptorWithDefaults descriptor;
    descriptor.layout = vorn::utils::MakeBasicPipelineLayout(sDevice, &layout);
    descriptor.vertex.module = vertexModule;
    descriptor.vertex.bufferCount = 1;
    // One vertex is 16 bytes, read whole as the shader's vec4f at location 0.
    descriptor.vertexBuffers[0].arrayStride = 4 * sizeof(float);
    descriptor.vertexBuffers[0].attributeCount = 1;
    descriptor.vertexAttributes[0].format = wgpu::VertexFormat::Float32x4;
    descriptor.fragmentState.module = fragmentModule;
    descriptor.colorTargets[0].format = vorn::utils::GetPreferredSwapChainTextureFormat();
    // Must match the format of the depth-stencil view the pass attaches.
    descriptor.EnableDepthStencilState(wgpu::TextureFormat::Depth24PlusStencil8);
    sPipeline = sDevice.CreateRenderPipeline(&descriptor);

    wgpu::TextureView view = sTexture.CreateView();
    sBindGroup = vorn::utils::MakeBindGroup(sDevice, layout, {{0, sSampler}, {1, view}});
}

}  // namespace

std::vector<uint8_t> MakeTexelData() {
    std::vector<uint8_t> texels(size_t{kTextureSize} * kTextureSize * kBytesPerTexel);
    for (size_t i = 0; i < texels.size(); ++i) {
        // The remainder is at most 252, so the cast loses nothing. Row 1 starts at byte 4096,
        // which holds 48, while row 0 starts with 0.
        texels[i] = static_cast<uint8_t>(i % kTexelBytePeriod);
    }
    return texels;
}

bool InitTexturedTriangle() {
    sDevice = vorn::utils::CreateSampleDevice();
    if (!sDevice) {
        return false;
    }
    // Repeated initialisation registers the handler once; if atexit fails, the flag stays false
    // and the next call tries again.
    static bool sReleaseRegistered = false;
    if (!sReleaseRegistered) {
        sReleaseRegistered = std::atexit(ReleaseTexturedTriangleObjects) == 0;
    }
    sQueue = sDevice.GetQueue();
    sSwapChain = vorn::utils::GetSampleSwapChain();

    // The queue must be set by now, since CreateTexture submits to it, and the bind group needs
    // the texture and sampler made before it.
    CreateBuffers();
    CreateTexture();
    CreatePipelineAndBindGroup();
    return true;
}

void DrawTexturedTriangleFrame() {
    // Fetched anew each frame, as the view belongs only to the texture about to be presented.
    wgpu::TextureView backBuffer = sSwapChain.GetCurrentTextureView();
    wgpu::CommandEncoder encoder = sDevice.CreateCommandEncoder();
    {
        vorn::utils::RenderPassDescriptorWithDefaults renderPass({backBuffer}, sDepthStencilView);
        wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&renderPass);
        pass.SetPipeline(sPipeline);
        pass.SetBindGroup(0, sBindGroup, 0, nullptr);
        pass.SetVertexBuffer(0, sVertexBuffer, 0, wgpu::kWholeSize);
        pass.SetIndexBuffer(sIndexBuffer, wgpu::IndexFormat::Uint32, 0, wgpu::kWholeSize);
        pass.DrawIndexed(3, 1, 0, 0, 0);
        pass.End();
    }
    wgpu::CommandBuffer commands = encoder.Finish();
    sQueue.Submit(1, &commands);
    sSwapChain.Present();
    vorn::utils::FlushAndPollEvents();
}

}  // namespace samples::textured_triangle
