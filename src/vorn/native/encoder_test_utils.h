// What the tests of encoders, command buffers and the queue share: a null device and its objects.

#ifndef SRC_VORN_NATIVE_ENCODER_TEST_UTILS_H_
#define SRC_VORN_NATIVE_ENCODER_TEST_UTILS_H_

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/test_utils.h"
#include "webgpu/webgpu.h"

namespace vorn::native::testing_utils {

/// A null device with the features the tests need, and helpers that make its objects through the
/// C functions. Every object made is released with the fixture.
class EncoderTest : public ::testing::Test {
  protected:
    explicit EncoderTest(std::vector<WGPUFeatureName> features = {},
                         std::vector<const char*> enabled_toggles = {}) {
        WGPUDeviceDescriptor descriptor = DeviceWithFeatures(features_ = std::move(features));
        toggles_ = std::move(enabled_toggles);
        WGPUVornTogglesDescriptor toggles = {};
        toggles.chain.sType = WGPUSType_VornTogglesDescriptor;
        toggles.enabledToggleCount = toggles_.size();
        toggles.enabledToggles = toggles_.data();
        if (!toggles_.empty()) {
            descriptor.nextInChain = &toggles.chain;
        }
        null_ = std::make_unique<NullDevice>(&descriptor, UnsafeInstanceDescriptor());
        device = null_->device;
        queue = wgpuDeviceGetQueue(device);
    }
    ~EncoderTest() override {
        for (auto& release : releases_) {
            release();
        }
        wgpuQueueRelease(queue);
    }

    /// The uncaptured errors since the last call, first lines only.
    std::vector<std::string> Errors() {
        std::vector<std::string> lines;
        for (const std::string& message : null_->TakeErrors()) {
            lines.push_back(message.substr(0, message.find('\n')));
        }
        return lines;
    }
    /// The one error since the last call, whole.
    std::string FullError() {
        std::vector<std::string> messages = null_->TakeErrors();
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? "" : messages[0];
    }
    /// The first line of the one error since the last call; "" for none.
    std::string Error() { return null_->TakeError(); }
    std::vector<std::string> Warnings() {
        null_->Flush();
        std::vector<std::string> warnings;
        for (const auto& [type, message] : null_->recorder.logged) {
            if (type == WGPULoggingType_Warning) {
                warnings.push_back(message);
            }
        }
        null_->recorder.logged.clear();
        return warnings;
    }

    WGPUBuffer Buffer(uint64_t size, WGPUBufferUsageFlags usage, const char* label = nullptr) {
        WGPUBufferDescriptor descriptor = {};
        descriptor.label = label;
        descriptor.size = size;
        descriptor.usage = usage;
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &descriptor);
        releases_.push_back([buffer] { wgpuBufferRelease(buffer); });
        return buffer;
    }
    WGPUTexture Texture(WGPUTextureFormat format,
                        WGPUTextureUsageFlags usage,
                        uint32_t width = 16,
                        uint32_t height = 16,
                        uint32_t layers = 1,
                        uint32_t mip_levels = 1,
                        uint32_t sample_count = 1,
                        WGPUTextureDimension dimension = WGPUTextureDimension_2D,
                        const char* label = nullptr) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.label = label;
        descriptor.usage = usage;
        descriptor.dimension = dimension;
        descriptor.size = {width, height, layers};
        descriptor.format = format;
        descriptor.mipLevelCount = mip_levels;
        descriptor.sampleCount = sample_count;
        WGPUTexture texture = wgpuDeviceCreateTexture(device, &descriptor);
        releases_.push_back([texture] { wgpuTextureRelease(texture); });
        return texture;
    }
    WGPUTextureView View(WGPUTexture texture,
                         const WGPUTextureViewDescriptor* descriptor = nullptr) {
        WGPUTextureView view = wgpuTextureCreateView(texture, descriptor);
        releases_.push_back([view] { wgpuTextureViewRelease(view); });
        return view;
    }
    WGPUQuerySet QuerySet(WGPUQueryType type, uint32_t count, const char* label = nullptr) {
        WGPUQuerySetDescriptor descriptor = {};
        descriptor.label = label;
        descriptor.type = type;
        descriptor.count = count;
        WGPUQuerySet query_set = wgpuDeviceCreateQuerySet(device, &descriptor);
        releases_.push_back([query_set] { wgpuQuerySetRelease(query_set); });
        return query_set;
    }
    WGPUShaderModule Shader(const char* wgsl) {
        WGPUShaderModuleWGSLDescriptor source = {};
        source.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        source.code = wgsl;
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &source.chain;
        WGPUShaderModule module = wgpuDeviceCreateShaderModule(device, &descriptor);
        releases_.push_back([module] { wgpuShaderModuleRelease(module); });
        return module;
    }
    WGPUCommandEncoder Encoder(const char* label = nullptr) {
        WGPUCommandEncoderDescriptor descriptor = {};
        descriptor.label = label;
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, &descriptor);
        releases_.push_back([encoder] { wgpuCommandEncoderRelease(encoder); });
        return encoder;
    }
    /// Finishes the encoder; the command buffer is released with the fixture.
    WGPUCommandBuffer Finish(WGPUCommandEncoder encoder, const char* label = nullptr) {
        WGPUCommandBufferDescriptor descriptor = {};
        descriptor.label = label;
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, &descriptor);
        releases_.push_back([commands] { wgpuCommandBufferRelease(commands); });
        return commands;
    }
    void Submit(WGPUCommandBuffer commands) { wgpuQueueSubmit(queue, 1, &commands); }
    /// Finishes and submits; the errors of both are left for the test.
    void FinishAndSubmit(WGPUCommandEncoder encoder) { Submit(Finish(encoder)); }

    /// Releases the object with the fixture.
    template <typename F>
    void ReleaseLater(F release) {
        releases_.push_back(std::move(release));
    }

    NullDevice& null() { return *null_; }

    WGPUDevice device = nullptr;
    WGPUQueue queue = nullptr;

  private:
    std::vector<WGPUFeatureName> features_;
    std::vector<const char*> toggles_;
    std::unique_ptr<NullDevice> null_;
    std::vector<std::function<void()>> releases_;
};

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_ENCODER_TEST_UTILS_H_
