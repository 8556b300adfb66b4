// The flock sample's compute shader on lavapipe against the flocking rules computed on the CPU.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kest/utils/test/deadline.h"
#include "samples/flock/flock.h"
#include "vorn/native/vorn_native.h"
#include "vorn/utils/binding_init.h"
#include "vorn/utils/webgpu_helpers.h"

namespace samples::flock {
namespace {

// The tests run the sample's compute shader for one step on a Vulkan device and compare every
// particle with the same step done in C++. StepOnTheCpu is the reference and follows the shader
// statement by statement, so the two must change together. The fixture opens the device and
// collects its messages, StepOnTheGpu dispatches the shader and reads the output buffer back, and
// ExpectClose compares both results. Each test ends with ExpectNoMessage, so an error or log
// message that reached the fixture's callbacks fails it too.
struct Vec2 {
    float x;
    float y;
};

Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
Vec2 operator*(Vec2 a, float s) {
    return {a.x * s, a.y * s};
}
// Divides component by component, as WGSL does for two vectors.
Vec2 operator/(Vec2 a, Vec2 b) {
    return {a.x / b.x, a.y / b.y};
}
float Length(Vec2 a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}
float Distance(Vec2 a, Vec2 b) {
    return Length(a - b);
}

// One step of the three flocking rules for every particle, in single precision.
std::vector<Particle> StepOnTheCpu(const std::vector<Particle>& particles,
                                   const SimParams& params) {
    // Results go to a separate vector, as the shader writes to a second buffer: every particle
    // must see its neighbours' old state, not one already stepped.
    std::vector<Particle> next(particles.size());
    for (size_t index = 0; index < particles.size(); ++index) {
        Vec2 vPos = {particles[index].pos[0], particles[index].pos[1]};
        Vec2 vVel = {particles[index].vel[0], particles[index].vel[1]};
        Vec2 cMass = {0, 0};
        Vec2 cVel = {0, 0};
        Vec2 colVel = {0, 0};
        uint32_t cMassCount = 0;
        uint32_t cVelCount = 0;
        for (size_t i = 0; i < particles.size(); ++i) {
            if (i == index) {
                continue;
            }
            Vec2 pos = {particles[i].pos[0], particles[i].pos[1]};
            Vec2 vel = {particles[i].vel[0], particles[i].vel[1]};
            if (Distance(pos, vPos) < params.rule1Distance) {
                cMass = cMass + pos;
                ++cMassCount;
            }
            if (Distance(pos, vPos) < params.rule2Distance) {
                // Adds the vector from the neighbour to this particle, which pushes them apart.
                colVel = colVel - (pos - vPos);
            }
            if (Distance(pos, vPos) < params.rule3Distance) {
                cVel = cVel + vel;
                ++cVelCount;
            }
        }
        // Without a neighbour cMass stays zero. Subtracting vPos regardless would pull a lone
        // particle towards the origin.
        if (cMassCount > 0) {
            float count = static_cast<float>(cMassCount);
            cMass = (cMass / Vec2{count, count}) - vPos;
        }
        if (cVelCount > 0) {
            float count = static_cast<float>(cVelCount);
            cVel = cVel / Vec2{count, count};
        }
        vVel = vVel + (cMass * params.rule1Scale) + (colVel * params.rule2Scale) +
               (cVel * params.rule3Scale);
        // Stands for the shader's normalize and clamp. A velocity of (0.3, 0.4) has speed 0.5 and
        // direction (0.6, 0.8), and comes out as (0.06, 0.08).
        float speed = Length(vVel);
        vVel = Vec2{vVel.x / speed, vVel.y / speed} * std::fmin(std::fmax(speed, 0.0f), 0.1f);
        // The position moves by the limited velocity, not by the one the rules produced.
        vPos = vPos + (vVel * params.deltaT);
        // The position snaps to the opposite edge and loses the overshoot: 1.001 becomes -1, not
        // -0.999. The tests are strict, so a value just set to 1 stays there.
        if (vPos.x < -1.0f) {
            vPos.x = 1.0f;
        }
        if (vPos.x > 1.0f) {
            vPos.x = -1.0f;
        }
        if (vPos.y < -1.0f) {
            vPos.y = 1.0f;
        }
        if (vPos.y > 1.0f) {
            vPos.y = -1.0f;
        }
        next[index] = {{vPos.x, vPos.y}, {vVel.x, vVel.y}};
    }
    return next;
}

// A Vulkan device through the native interface, with the C functions reaching it directly; with
// the parameter set, the device has the toggle "use_kest_ir" and compiles its shaders on the
// SPIR-V writer's IR road.
class FlockComputeTest : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // The wgpu:: wrappers call through this table, so it has to be set before the first of
        // them is used.
        SetCProcedureTable(&vorn::native::GetNativeProcTable());
        instance_ = std::make_unique<vorn::native::Instance>();
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_Vulkan;
        std::vector<vorn::native::Adapter> adapters = instance_->EnumerateAdapters(&options);
        // A skip in SetUp also keeps the test body from running, so the body can rely on device_.
        if (adapters.empty()) {
            GTEST_SKIP() << "No Vulkan adapter.";
        }
        const char* enabled[] = {"use_kest_ir"};
        WGPUVornTogglesDescriptor toggles = {};
        toggles.chain.sType = WGPUSType_VornTogglesDescriptor;
        // The descriptor is chained in both runs; with a count of 0 it enables nothing, although
        // the array pointer is set.
        toggles.enabledToggleCount = GetParam() ? 1 : 0;
        toggles.enabledToggles = enabled;
        WGPUDeviceDescriptor descriptor = {};
        descriptor.nextInChain = &toggles.chain;
        // Acquire takes over the reference that CreateDevice returns without adding another.
        device_ = wgpu::Device::Acquire(adapters[0].CreateDevice(&descriptor));
        ASSERT_TRUE(device_);
        // The lambdas capture nothing, so that they convert to C function pointers; the list
        // reaches them through the user data pointer.
        device_.SetUncapturedErrorCallback(
            [](WGPUErrorType, const char* message, void* errors) {
                static_cast<std::vector<std::string>*>(errors)->push_back(message);
            },
            &errors_);
        // Log messages go into the same list as errors, so a mere warning also makes
        // ExpectNoMessage fail.
        device_.SetLoggingCallback(
            [](WGPULoggingType, const char* message, void* errors) {
                static_cast<std::vector<std::string>*>(errors)->push_back(message);
            },
            &errors_);
    }

    // Runs one step of the sample's compute pass over `particles` and reads them back.
    std::vector<Particle> StepOnTheGpu(const std::vector<Particle>& particles,
                                       const SimParams& params,
                                       uint32_t workgroups) {
        const uint64_t size = particles.size() * sizeof(Particle);
        wgpu::Buffer paramBuffer = vorn::utils::CreateBufferFromData(
            device_, &params, sizeof(params), wgpu::BufferUsage::Uniform);
        wgpu::Buffer input = vorn::utils::CreateBufferFromData(device_, particles.data(), size,
                                                               wgpu::BufferUsage::Storage);
        wgpu::BufferDescriptor outputDescriptor;
        outputDescriptor.size = size;
        outputDescriptor.usage = wgpu::BufferUsage::Storage | wgpu::BufferUsage::CopySrc;
        wgpu::Buffer output = device_.CreateBuffer(&outputDescriptor);
        // WebGPU lets MapRead be combined only with CopyDst, so the shader's output cannot be
        // mapped itself and is copied into this second buffer.
        wgpu::BufferDescriptor readbackDescriptor;
        readbackDescriptor.size = size;
        readbackDescriptor.usage = wgpu::BufferUsage::MapRead | wgpu::BufferUsage::CopyDst;
        wgpu::Buffer readback = device_.CreateBuffer(&readbackDescriptor);

        // The layout and the pipeline the sample makes.
        wgpu::BindGroupLayout layout = vorn::utils::MakeBindGroupLayout(
            device_, {
                         {0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Uniform},
                         {1, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage},
                         {2, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage},
                     });
        wgpu::ComputePipelineDescriptor pipelineDescriptor;
        pipelineDescriptor.layout = vorn::utils::MakeBasicPipelineLayout(device_, &layout);
        pipelineDescriptor.compute.module =
            vorn::utils::CreateShaderModule(device_, kFlockComputeShader);
        pipelineDescriptor.compute.entryPoint = "main";
        wgpu::ComputePipeline pipeline = device_.CreateComputePipeline(&pipelineDescriptor);
        wgpu::BindGroup group = vorn::utils::MakeBindGroup(device_, layout,
                                                           {
                                                               {0, paramBuffer, 0, sizeof(params)},
                                                               {1, input, 0, size},
                                                               {2, output, 0, size},
                                                           });

        wgpu::CommandEncoder encoder = device_.CreateCommandEncoder();
        wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
        pass.SetPipeline(pipeline);
        pass.SetBindGroup(0, group, 0, nullptr);
        pass.DispatchWorkgroups(workgroups);
        pass.End();
        // Recorded after the pass has ended, since a copy is not allowed inside one; it therefore
        // sees what the shader wrote.
        encoder.CopyBufferToBuffer(output, 0, readback, 0, size);
        wgpu::CommandBuffer commands = encoder.Finish();
        device_.GetQueue().Submit(1, &commands);

        // Filled by the callback through the user data pointer. The flag is separate from the
        // status so that a finished but failed mapping also ends the wait.
        struct MapResult {
            bool done = false;
            WGPUBufferMapAsyncStatus status = WGPUBufferMapAsyncStatus_Unknown;
        } map;
        readback.MapAsync(
            wgpu::MapMode::Read, 0, size,
            [](WGPUBufferMapAsyncStatus status, void* result) {
                *static_cast<MapResult*>(result) = {true, status};
            },
            &map);
        // lavapipe may take seconds on a busy machine: the wait is bounded by time, not ticks.
        const kest::test::Deadline deadline(std::chrono::seconds(60));
        // The callback arrives while events are processed, so the loop has to keep pumping them
        // rather than just sleep.
        while (!map.done && !deadline.Passed()) {
            vorn::native::ProcessInstanceEvents(instance_->GetHandle());
        }
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_TRUE(map.done) << deadline.Describe();
        EXPECT_EQ(map.status, WGPUBufferMapAsyncStatus_Success);
        // Starts zero-filled and is returned like that when the mapping fails, so the caller still
        // gets a vector of the expected size.
        std::vector<Particle> result(particles.size());
        if (map.done && map.status == WGPUBufferMapAsyncStatus_Success) {
            std::memcpy(result.data(), readback.GetConstMappedRange(0, size), size);
            readback.Unmap();
        }
        return result;
    }

    void ExpectNoMessage() {
        // Pending callbacks are delivered first, so that their messages are in the list when it is
        // checked.
        vorn::native::ProcessInstanceEvents(instance_->GetHandle());
        // The message operand is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(errors_.empty()) << errors_.front();
    }

    // Members are destroyed in reverse order, so the device is released before the instance it
    // came from.
    std::unique_ptr<vorn::native::Instance> instance_;
    wgpu::Device device_;
    std::vector<std::string> errors_;
};

void ExpectClose(const std::vector<Particle>& gpu, const std::vector<Particle>& cpu) {
    // Stops the comparison on a size mismatch, before the loop could index past the end of the
    // shorter vector.
    ASSERT_EQ(gpu.size(), cpu.size());
    // Distances, lengths and normalisation may round differently by a few units in the last
    // place; nothing else differs.
    constexpr float kTolerance = 1e-6f;
    for (size_t i = 0; i < cpu.size(); ++i) {
        // Adds the particle's index to each failure message of the loop.
        SCOPED_TRACE(i);
        EXPECT_NEAR(gpu[i].pos[0], cpu[i].pos[0], kTolerance);
        EXPECT_NEAR(gpu[i].pos[1], cpu[i].pos[1], kTolerance);
        EXPECT_NEAR(gpu[i].vel[0], cpu[i].vel[0], kTolerance);
        EXPECT_NEAR(gpu[i].vel[1], cpu[i].vel[1], kTolerance);
    }
}

TEST_P(FlockComputeTest, OneStepOfTheSampleEqualsTheRulesOnTheCpu) {
    std::array<Particle, kParticleCount> start = MakeInitialParticles();
    std::vector<Particle> particles(start.begin(), start.end());
    // 1024 / 64 gives the 16 workgroups the sample dispatches; the 64 is the shader's workgroup
    // size.
    std::vector<Particle> gpu = StepOnTheGpu(particles, kSimParams, kParticleCount / 64);
    ExpectClose(gpu, StepOnTheCpu(particles, kSimParams));
    ExpectNoMessage();
}

TEST_P(FlockComputeTest, NeighboursWrappingAndTheSpeedLimit) {
    // 0 and 1 are each other's only neighbours, closer than 0.025: each takes cohesion,
    // separation and alignment from the other. 2 is alone and too fast: it keeps its direction
    // at speed 0.1. 3 leaves the square across its right edge and comes back at -1.
    std::vector<Particle> particles = {
        {{0.0f, 0.0f}, {0.01f, 0.0f}},
        {{0.01f, 0.005f}, {0.0f, 0.02f}},
        {{0.5f, 0.5f}, {0.3f, 0.4f}},
        {{0.999f, -0.5f}, {0.05f, 0.0f}},
    };
    // The rest of the workgroup is past the particle count and does nothing.
    SimParams params = kSimParams;
    // The shader loops up to this count and the buffers hold four records, so the sample's 1024
    // must not remain here.
    params.particleCount = static_cast<uint32_t>(particles.size());
    // For particle 0, cohesion adds (0.0002, 0.0001), separation (-0.0005, -0.00025) and alignment
    // (0, 0.0001), which turns its velocity (0.01, 0) into (0.0097, -0.00005).
    std::vector<Particle> cpu = StepOnTheCpu(particles, params);
    std::vector<Particle> gpu = StepOnTheGpu(particles, params, 1);
    ExpectClose(gpu, cpu);

    // These checks do not use the CPU result, so a mistake made alike in the shader and in
    // StepOnTheCpu can still show. The ratio 0.3 / 0.4 = 0.75 proves that the limit kept the
    // direction.
    EXPECT_NEAR(std::hypot(gpu[2].vel[0], gpu[2].vel[1]), 0.1f, 1e-6f);
    EXPECT_NEAR(gpu[2].vel[0] / gpu[2].vel[1], 0.75f, 1e-5f);
    // 0.999 + 0.05 * 0.04 is 1.001, past the edge. The shader then assigns the constant -1, so the
    // comparison can be exact.
    EXPECT_EQ(gpu[3].pos[0], -1.0f);
    ExpectNoMessage();
}

// Runs every test of the fixture twice, with the toggle off and on. The names end in SyntaxTree or
// KestIr, so a failure shows which road it took.
INSTANTIATE_TEST_SUITE_P(Roads,
                         FlockComputeTest,
                         testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "KestIr" : "SyntaxTree";
                         });

}  // namespace
}  // namespace samples::flock
