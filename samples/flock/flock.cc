// The flock sample's objects, shaders and frames.
#include "samples/flock/flock.h"

#include <cstddef>
#include <random>

#include "vorn/utils/binding_init.h"
#include "vorn/utils/render_pass_descriptor_with_defaults.h"
#include "vorn/utils/render_pipeline_descriptor_with_defaults.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/webgpu_helpers.h"

namespace samples::flock {

// The sample steps a flock of particles on the GPU and draws the result, keeping its objects in
// file-level variables that the functions share. InitFlock fills them and must return true before
// a frame is encoded or drawn. DrawFlockFrame then records a compute pass and a render pass with
// EncodeFlockFrame, submits and presents them, and flips sPingPong. The two particle buffers swap
// roles through that index: one holds the current state, the other receives the next one and is
// drawn in the same frame.
const char kFlockVertexShader[] = R"(
struct VertexIn {
    @location(0) a_particlePos : vec2f,
    @location(1) a_particleVel : vec2f,
    @location(2) a_pos : vec2f,
}

@vertex
fn main(input : VertexIn) -> @builtin(position) vec4f {
    var angle : f32 = -atan2(input.a_particleVel.x, input.a_particleVel.y);
    var pos : vec2f = vec2f(
        (input.a_pos.x * cos(angle)) - (input.a_pos.y * sin(angle)),
        (input.a_pos.x * sin(angle)) + (input.a_pos.y * cos(angle)));
    return vec4f(pos + input.a_particlePos, 0.0, 1.0);
}
)";

const char kFlockFragmentShader[] = R"(
@fragment
fn main() -> @location(0) vec4f {
    return vec4f(1.0, 1.0, 1.0, 1.0);
}
)";

// Each invocation reads particlesA and writes only its own element of particlesB, so the order in
// which invocations run does not affect the result. The centre of mass becomes an offset from the
// particle only when a neighbour was counted; otherwise the zero vector stays and adds no pull.
// The edge tests are strict, so a coordinate just set to 1.0 is not sent back by the test that
// follows. StepOnTheCpu in the test repeats this arithmetic and has to change with it.
const char kFlockComputeShader[] = R"(
struct Particle {
    pos : vec2f,
    vel : vec2f,
}

struct SimParams {
    deltaT : f32,
    rule1Distance : f32,
    rule2Distance : f32,
    rule3Distance : f32,
    rule1Scale : f32,
    rule2Scale : f32,
    rule3Scale : f32,
    particleCount : u32,
}

struct Particles {
    particles : array<Particle>,
}

@binding(0) @group(0) var<uniform> params : SimParams;
@binding(1) @group(0) var<storage, read_write> particlesA : Particles;
@binding(2) @group(0) var<storage, read_write> particlesB : Particles;

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) GlobalInvocationID : vec3u) {
    var index : u32 = GlobalInvocationID.x;
    if (index >= params.particleCount) {
        return;
    }
    var vPos : vec2f = particlesA.particles[index].pos;
    var vVel : vec2f = particlesA.particles[index].vel;
    var cMass : vec2f = vec2f(0.0, 0.0);
    var cVel : vec2f = vec2f(0.0, 0.0);
    var colVel : vec2f = vec2f(0.0, 0.0);
    var cMassCount : u32 = 0u;
    var cVelCount : u32 = 0u;
    var pos : vec2f;
    var vel : vec2f;

    for (var i : u32 = 0u; i < params.particleCount; i = i + 1u) {
        if (i == index) {
            continue;
        }
        pos = particlesA.particles[i].pos.xy;
        vel = particlesA.particles[i].vel.xy;
        if (distance(pos, vPos) < params.rule1Distance) {
            cMass = cMass + pos;
            cMassCount = cMassCount + 1u;
        }
        if (distance(pos, vPos) < params.rule2Distance) {
            colVel = colVel - (pos - vPos);
        }
        if (distance(pos, vPos) < params.rule3Distance) {
            cVel = cVel + vel;
            cVelCount = cVelCount + 1u;
        }
    }

    if (cMassCount > 0u) {
        cMass = (cMass / vec2f(f32(cMassCount), f32(cMassCount))) - vPos;
    }
    if (cVelCount > 0u) {
        cVel = cVel / vec2f(f32(cVelCount), f32(cVelCount));
    }
    vVel = vVel + (cMass * params.rule1Scale) + (colVel * params.rule2Scale) +
        (cVel * params.rule3Scale);

    // The speed is at most 0.1.
    vVel = normalize(vVel) * clamp(length(vVel), 0.0, 0.1);
    vPos = vPos + (vVel * params.deltaT);

    // What leaves the square comes back on the opposite edge.
    if (vPos.x < -1.0) {
        vPos.x = 1.0;
    }
    if (vPos.x > 1.0) {
        vPos.x = -1.0;
    }
    if (vPos.y < -1.0) {
        vPos.y = 1.0;
    }
    if (vPos.y > 1.0) {
        vPos.y = -1.0;
    }

    particlesB.particles[index].pos = vPos;
    particlesB.particles[index].vel = vVel;
}
)";

namespace {

// 16 bytes times 1024 particles, 16384 bytes for each of the two buffers.
constexpr uint64_t kParticleBufferSize = sizeof(Particle) * kParticleCount;

// The sample's objects, released at exit in the reverse order.
wgpu::Device sDevice;
wgpu::Queue sQueue;
wgpu::SwapChain sSwapChain;
wgpu::TextureView sDepthStencilView;
wgpu::Buffer sModelBuffer;
std::array<wgpu::Buffer, 2> sParticleBuffers;
wgpu::RenderPipeline sRenderPipeline;
wgpu::Buffer sParameterBuffer;
wgpu::ComputePipeline sUpdatePipeline;
// Group i reads particle buffer i at binding 1 and writes the other buffer at binding 2.
std::array<wgpu::BindGroup, 2> sUpdateBindGroups;
// Index, 0 or 1, of the buffer that holds the current state when a frame starts.
uint32_t sPingPong = 0;

// Needs sDevice and sQueue, and has to run before CreateFlockSimulation, whose bind groups refer
// to these buffers.
void CreateFlockBuffers() {
    // The triangle that every particle is drawn as, pointing up before it is turned.
    const std::array<float, 6> model = {-0.01f, -0.02f, 0.01f, -0.02f, 0.0f, 0.02f};
    sModelBuffer = vorn::utils::CreateBufferFromData(sDevice, model.data(), sizeof(model),
                                                     wgpu::BufferUsage::Vertex);
    // Uploaded once, so every frame advances the flock by the same deltaT of 0.04, however long
    // the frame took.
    sParameterBuffer = vorn::utils::CreateBufferFromData(sDevice, &kSimParams, sizeof(kSimParams),
                                                         wgpu::BufferUsage::Uniform);

    const std::array<Particle, kParticleCount> particles = MakeInitialParticles();
    // Both buffers get the same start, though the first frame reads buffer 0 and overwrites all of
    // buffer 1 before drawing it.
    for (wgpu::Buffer& buffer : sParticleBuffers) {
        wgpu::BufferDescriptor descriptor;
        descriptor.size = kParticleBufferSize;
        // The roles swap every frame, so both buffers need all the usages: CopyDst for the upload
        // below, Storage for the compute pass and Vertex for the draw.
        descriptor.usage =
            wgpu::BufferUsage::CopyDst | wgpu::BufferUsage::Vertex | wgpu::BufferUsage::Storage;
        buffer = sDevice.CreateBuffer(&descriptor);
        sQueue.WriteBuffer(buffer, 0, particles.data(), kParticleBufferSize);
    }
}

void CreateFlockRenderPipeline() {
    wgpu::ShaderModule vertexModule = vorn::utils::CreateShaderModule(sDevice, kFlockVertexShader);
    wgpu::ShaderModule fragmentModule =
        vorn::utils::CreateShaderModule(sDevice, kFlockFragmentShader);
    sDepthStencilView = vorn::utils::CreateSampleDepthStencilView(sDevice);

    vorn::utils::RenderPipelineDescriptorWithDefaults descriptor;
    descriptor.vertex.module = vertexModule;
    // Buffer 0 holds one particle per instance, buffer 1 the model's vertices.
    descriptor.vertex.bufferCount = 2;
    // The vertex stage reads the storage buffer's records directly, 16 bytes apart, so the
    // instance n starts at byte 16n.
    descriptor.vertexBuffers[0].arrayStride = sizeof(Particle);
    descriptor.vertexBuffers[0].stepMode = wgpu::VertexStepMode::Instance;
    descriptor.vertexBuffers[0].attributeCount = 2;
    // The attributes of both buffers share one array: entries 0 and 1 belong to the particles,
    // entry 2 to the model.
    descriptor.vertexBuffers[0].attributes = &descriptor.vertexAttributes[0];
    descriptor.vertexAttributes[0] = {wgpu::VertexFormat::Float32x2, offsetof(Particle, pos), 0};
    // The vertex shader turns the model by this velocity. For (0, 1) the angle is 0 and the
    // triangle keeps pointing up; for (1, 0) it is minus a quarter turn, which takes the tip from
    // (0, 0.02) to (0.02, 0).
    descriptor.vertexAttributes[1] = {wgpu::VertexFormat::Float32x2, offsetof(Particle, vel), 1};
    descriptor.vertexBuffers[1].arrayStride = 2 * sizeof(float);
    descriptor.vertexBuffers[1].stepMode = wgpu::VertexStepMode::Vertex;
    descriptor.vertexBuffers[1].attributeCount = 1;
    descriptor.vertexBuffers[1].attributes = &descriptor.vertexAttributes[2];
    descriptor.vertexAttributes[2] = {wgpu::VertexFormat::Float32x2, 0, 2};
    descriptor.fragmentState.module = fragmentModule;
    // This format and the colour format below must equal those of the views the render pass
    // attaches, or the pipeline cannot be used in that pass.
    descriptor.EnableDepthStencilState(wgpu::TextureFormat::Depth24PlusStencil8);
    descriptor.colorTargets[0].format = vorn::utils::GetPreferredSwapChainTextureFormat();

    sRenderPipeline = sDevice.CreateRenderPipeline(&descriptor);
}

void CreateFlockSimulation() {
    wgpu::ShaderModule module = vorn::utils::CreateShaderModule(sDevice, kFlockComputeShader);

    // The types follow the shader's declarations: binding 1 is declared read_write there, so it is
    // Storage and not read-only, although the shader only reads it.
    wgpu::BindGroupLayout layout = vorn::utils::MakeBindGroupLayout(
        sDevice, {
                     {0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Uniform},
                     {1, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage},
                     {2, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage},
                 });
    wgpu::PipelineLayout pipelineLayout = vorn::utils::MakeBasicPipelineLayout(sDevice, &layout);

    wgpu::ComputePipelineDescriptor descriptor;
    descriptor.layout = pipelineLayout;
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    sUpdatePipeline = sDevice.CreateComputePipeline(&descriptor);

    // For i = 0 the step goes from buffer 0 to buffer 1; for i = 1, (1 + 1) % 2 gives 0 and it
    // goes back.
    for (uint32_t i = 0; i < 2; ++i) {
        sUpdateBindGroups[i] = vorn::utils::MakeBindGroup(
            sDevice, layout,
            {
                {0, sParameterBuffer, 0, sizeof(SimParams)},
                {1, sParticleBuffers[i], 0, kParticleBufferSize},
                {2, sParticleBuffers[(i + 1) % 2], 0, kParticleBufferSize},
            });
    }
}

}  // namespace

std::array<Particle, kParticleCount> MakeInitialParticles() {
    // A value u of the generator becomes u / 2^32 in single precision, then a number in [-1, 1].
    std::mt19937 generator(5489u);
    // The 32-bit value fits a double exactly, so only the conversion to float rounds. 0 gives -1,
    // 2^31 gives 0.5 and then 0, and the largest values round up to 2^32 and give exactly 1, which
    // is why the range includes both ends.
    auto next = [&generator] {
        float unit = static_cast<float>(static_cast<double>(generator())) * 0x1p-32f;
        return unit + unit - 1.0f;
    };
    std::array<Particle, kParticleCount> particles;
    for (Particle& particle : particles) {
        // Four separate statements fix the order of the draws; a different order would give a
        // different start.
        particle.pos[0] = next();
        particle.pos[1] = next();
        // The limit holds for each component, so a speed can start at up to about 0.141; the
        // shader's first step brings it down to 0.1.
        particle.vel[0] = next() * 0.1f;
        particle.vel[1] = next() * 0.1f;
    }
    return particles;
}

bool InitFlock() {
    // Everything below is created from the device, so a failure returns before any other object is
    // touched.
    sDevice = vorn::utils::CreateSampleDevice();
    if (!sDevice) {
        return false;
    }
    sQueue = sDevice.GetQueue();
    sSwapChain = vorn::utils::GetSampleSwapChain();

    CreateFlockBuffers();
    CreateFlockRenderPipeline();
    CreateFlockSimulation();
    return true;
}

// Only records: it neither submits the commands nor changes sPingPong, and the caller picks the
// direction.
wgpu::CommandBuffer EncodeFlockFrame(const wgpu::TextureView& backBuffer, uint32_t pingPong) {
    wgpu::CommandEncoder encoder = sDevice.CreateCommandEncoder();
    {
        wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
        pass.SetPipeline(sUpdatePipeline);
        pass.SetBindGroup(0, sUpdateBindGroups[pingPong], 0, nullptr);
        // 1024 / 64 gives 16 workgroups. kWorkgroupSize must equal the shader's workgroup_size and
        // divide the particle count, because the division drops a remainder and those particles
        // would not be stepped.
        pass.DispatchWorkgroups(kParticleCount / kWorkgroupSize);
        pass.End();
    }
    {
        vorn::utils::RenderPassDescriptorWithDefaults renderPass({backBuffer}, sDepthStencilView);
        wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&renderPass);
        pass.SetPipeline(sRenderPipeline);
        // The buffer the compute pass has just written, so the frame shows the new state.
        pass.SetVertexBuffer(0, sParticleBuffers[(pingPong + 1) % 2], 0, wgpu::kWholeSize);
        pass.SetVertexBuffer(1, sModelBuffer, 0, wgpu::kWholeSize);
        // Three model vertices for each of 1024 instances, one instance per particle.
        pass.Draw(3, kParticleCount, 0, 0);
        pass.End();
    }
    return encoder.Finish();
}

void DrawFlockFrame() {
    wgpu::TextureView backBuffer = sSwapChain.GetCurrentTextureView();
    wgpu::CommandBuffer commands = EncodeFlockFrame(backBuffer, sPingPong);
    sQueue.Submit(1, &commands);
    sSwapChain.Present();
    vorn::utils::FlushAndPollEvents();
    // Turns 0 into 1 and 1 into 0, so the state just written is what the next frame reads.
    sPingPong = (~sPingPong) & 1;
}

}  // namespace samples::flock
