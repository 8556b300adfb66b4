// The triangle swarm sample's shaders, objects and frames.
#include "samples/triangle_swarm/triangle_swarm.h"

#include <cstdlib>

#include "vorn/utils/binding_init.h"
#include "vorn/utils/render_pass_descriptor_with_defaults.h"
#include "vorn/utils/render_pipeline_descriptor_with_defaults.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/webgpu_helpers.h"

namespace samples::triangle_swarm {

// Draws a swarm of triangles with one pipeline and one bind group, changing only the dynamic
// offset between draws. InitSwarm creates the GPU objects and fills sConstants once, and must
// return true before DrawSwarmFrame is called. Each frame then sets the time in the records,
// uploads the whole array and issues one draw per record. The vertex shader derives rotation and
// colour from that time, so the CPU rewrites a single field per record.
const char kSwarmVertexShader[] = R"(
        struct Constants {
            scale : f32,
            time : f32,
            offsetX : f32,
            offsetY : f32,
            scalar : f32,
            scalarOffset : f32,
        };
        @group(0) @binding(0) var<uniform> c : Constants;

        struct VertexOut {
            @location(0) v_color : vec4f,
            @builtin(position) Position : vec4f,
        };

        @vertex fn main(@builtin(vertex_index) VertexIndex : u32) -> VertexOut {
            var positions : array<vec4f, 3> = array(
                vec4f( 0.0,  0.1, 0.0, 1.0),
                vec4f(-0.1, -0.1, 0.0, 1.0),
                vec4f( 0.1, -0.1, 0.0, 1.0)
            );

            var colors : array<vec4f, 3> = array(
                vec4f(1.0, 0.0, 0.0, 1.0),
                vec4f(0.0, 1.0, 0.0, 1.0),
                vec4f(0.0, 0.0, 1.0, 1.0)
            );

            var position : vec4f = positions[VertexIndex];
            var color : vec4f = colors[VertexIndex];

            // TODO(vorn:572): Revisit once modf has been reworked in WGSL.
            var fade : f32 = c.scalarOffset + c.time * c.scalar / 10.0;
            fade = fade - floor(fade);
            if (fade < 0.5) {
                fade = fade * 2.0;
            } else {
                fade = (1.0 - fade) * 2.0;
            }

            var xpos : f32 = position.x * c.scale;
            var ypos : f32 = position.y * c.scale;
            let angle : f32 = 3.14159 * 2.0 * fade;
            let xrot : f32 = xpos * cos(angle) - ypos * sin(angle);
            let yrot : f32 = xpos * sin(angle) + ypos * cos(angle);
            xpos = xrot + c.offsetX;
            ypos = yrot + c.offsetY;

            var output : VertexOut;
            output.v_color = vec4f(fade, 1.0 - fade, 0.0, 1.0) + color;
            output.Position = vec4f(xpos, ypos, 0.0, 1.0);
            return output;
        }
)";

// Colour sums can pass 1: at fade 0.2 the red corner carries (1.2, 0.8, 0, 2). They are passed on
// unchanged, and limiting them is left to the target's format.
const char kSwarmFragmentShader[] = R"(
        @fragment fn main(@location(0) v_color : vec4f) -> @location(0) vec4f {
            return v_color;
        }
)";

namespace {

// The sample's objects, released at exit (see ReleaseSwarmObjects).
wgpu::Device sDevice;
wgpu::Queue sQueue;
wgpu::SwapChain sSwapChain;
wgpu::RenderPipeline sPipeline;
wgpu::BindGroup sBindGroup;
wgpu::Buffer sUniformBuffer;
// The CPU copy lives between frames because the random fields are drawn once and uploaded again
// with each new time.
std::vector<TriangleConstants> sConstants;

// As in the flock sample: the objects go before the driver's libraries tear their state down.
void ReleaseSwarmObjects() {
    // Assigning null drops the reference now. The destructors of these globals run after this
    // handler and then find nothing left to release.
    sBindGroup = nullptr;
    sUniformBuffer = nullptr;
    sPipeline = nullptr;
    sSwapChain = nullptr;
    sQueue = nullptr;
    sDevice = nullptr;
}

// A number in [0, 1] from the C library's generator. The generator's range is the library's
// own RAND_MAX, so that is what it is divided by.
float NextUnit() {
    // Both operands are converted before dividing; an integer division would give 0 for nearly
    // every value.
    return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
}

// A number in [low, high].
float NextInRange(float low, float high) {
    return (high - low) * NextUnit() + low;
}

}  // namespace

std::vector<TriangleConstants> MakeInitialConstants() {
    // Value-initialised, so the padding holds zeros and not stray bytes when whole records are
    // uploaded.
    std::vector<TriangleConstants> constants(kTriangleCount, TriangleConstants{});
    for (TriangleConstants& record : constants) {
        // Each record takes five numbers from the generator, so moving these statements or adding
        // a draw changes every later value.
        record.scale = NextInRange(0.2f, 0.4f);
        record.time = 0.0f;
        // A corner lies at most 0.1414 * 0.4, about 0.057, from the centre, so even at offset 0.9
        // it reaches only about 0.957 and stays inside clip space at any angle.
        record.offsetX = NextInRange(-0.9f, 0.9f);
        record.offsetY = NextInRange(-0.9f, 0.9f);
        // A fade cycle lasts 10 / scalar seconds of frame time, so 5 to 20. With scalar 1,
        // scalarOffset 3 and time 1 the shader gets 3.1, keeps the fraction 0.1 and doubles it to
        // fade 0.2, a turn of 72 degrees. Past a fraction of 0.5 the fade falls again and the
        // triangle turns back.
        record.scalar = NextInRange(0.5f, 2.0f);
        record.scalarOffset = NextInRange(0.0f, 10.0f);
    }
    return constants;
}

void SetFrameTime(std::vector<TriangleConstants>& constants, int32_t frame) {
    // Time follows the frame number and not a clock, so frame 90 is 1.5 however long the frames
    // took. Without the cast the division would step only once in 60 frames.
    float time = static_cast<float>(frame) / 60.0f;
    for (TriangleConstants& record : constants) {
        record.time = time;
    }
}

bool InitSwarm() {
    sDevice = vorn::utils::CreateSampleDevice();
    if (!sDevice) {
        return false;
    }
    static bool sReleaseRegistered = false;
    // Exit handlers run in reverse order of registration, so registering after the device exists
    // puts this one ahead of any registered while it was created.
    if (!sReleaseRegistered) {
        sReleaseRegistered = std::atexit(ReleaseSwarmObjects) == 0;
    }
    sQueue = sDevice.GetQueue();
    sSwapChain = vorn::utils::GetSampleSwapChain();

    wgpu::ShaderModule vertexModule = vorn::utils::CreateShaderModule(sDevice, kSwarmVertexShader);
    wgpu::ShaderModule fragmentModule =
        vorn::utils::CreateShaderModule(sDevice, kSwarmFragmentShader);

    // The layout is written out because one derived from the shaders would have no dynamic offset.
    // The `true` marks binding 0 as taking one.
    wgpu::BindGroupLayout layout = vorn::utils::MakeBindGroupLayout(
        sDevice, {{0, wgpu::ShaderStage::Vertex, wgpu::BufferBindingType::Uniform, true, 0}});

    vorn::utils::RenderPipelineDescriptorWithDefaults descriptor;
    descriptor.layout = vorn::utils::MakeBasicPipelineLayout(sDevice, &layout);
    descriptor.vertex.module = vertexModule;
    descriptor.fragmentState.module = fragmentModule;
    descriptor.colorTargets[0].format = vorn::utils::GetPreferredSwapChainTextureFormat();
    sPipeline = sDevice.CreateRenderPipeline(&descriptor);

    sConstants = MakeInitialConstants();

    wgpu::BufferDescriptor bufferDescriptor;
    bufferDescriptor.size = kUniformBufferSize;
    bufferDescriptor.usage = wgpu::BufferUsage::CopyDst | wgpu::BufferUsage::Uniform;
    sUniformBuffer = sDevice.CreateBuffer(&bufferDescriptor);

    // The binding covers one 256-byte record, not the whole buffer; the dynamic offset slides that
    // window along.
    sBindGroup = vorn::utils::MakeBindGroup(sDevice, layout,
                                            {{0, sUniformBuffer, 0, sizeof(TriangleConstants)}});
    return true;
}

void DrawSwarmFrame(int32_t frame) {
    wgpu::TextureView backBuffer = sSwapChain.GetCurrentTextureView();
    SetFrameTime(sConstants, frame);
    // WriteBuffer takes its copy of the data during the call and takes effect before the later
    // submit, so the next frame may change sConstants freely.
    sQueue.WriteBuffer(sUniformBuffer, 0, sConstants.data(), kUniformBufferSize);

    wgpu::CommandEncoder encoder = sDevice.CreateCommandEncoder();
    {
        vorn::utils::RenderPassDescriptorWithDefaults renderPass({backBuffer});
        wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&renderPass);
        pass.SetPipeline(sPipeline);
        for (uint32_t i = 0; i < kTriangleCount; ++i) {
            // Record i starts at i * 256: draw 2 reads from byte 512 and the last, 9999, from
            // 2559744, which fits 32 bits. Offsets must keep to the device's alignment, which the
            // record size provides.
            uint32_t offset = i * static_cast<uint32_t>(sizeof(TriangleConstants));
            // Exactly one offset is passed, matching the single dynamic binding in the layout.
            pass.SetBindGroup(0, sBindGroup, 1, &offset);
            pass.Draw(3, 1, 0, 0);
        }
        pass.End();
    }
    wgpu::CommandBuffer commands = encoder.Finish();
    sQueue.Submit(1, &commands);
    sSwapChain.Present();
    vorn::utils::FlushAndPollEvents();
}

}  // namespace samples::triangle_swarm
