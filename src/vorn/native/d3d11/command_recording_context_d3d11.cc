// CommandRecordingContext: the immediate context every operation of the device records on, with
// its annotations, its optional multithread lock and the builtin uniform buffer.

#include "vorn/native/d3d11/command_recording_context_d3d11.h"

#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d11/buffer_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/features.h"

namespace vorn::native::d3d11 {

// Wraps the device's immediate context: it obtains the interfaces, keeps a small uniform buffer
// bound for shaders and guards access with an optional lock. Intialize must succeed before the
// context is used, and Release undoes it, at the latest from the destructor. Values for the
// uniform buffer gather in a CPU copy through WriteUniformBuffer and reach the GPU in
// FlushUniformBuffer, which therefore has to run before the draw or dispatch that reads them.
ScopedD3D11MultithreadLock::ScopedD3D11MultithreadLock(ID3D11Multithread* multithread)
    : multithread_(multithread) {
    if (multithread_ != nullptr) {
        multithread_->Enter();
    }
}

// The lock holds its own reference to the interface, so Leave still has a valid target if the
// context was released in the meantime.
ScopedD3D11MultithreadLock::~ScopedD3D11MultithreadLock() {
    if (multithread_ != nullptr) {
        multithread_->Leave();
    }
}

CommandRecordingContext::CommandRecordingContext() = default;

CommandRecordingContext::~CommandRecordingContext() {
    Release();
}

MaybeError CommandRecordingContext::Intialize(Device* device) {
    device_ = device;
    needs_submit_ = false;
    ID3D11Device* d3d11_device = device->GetD3D11Device();
    ComPtr<ID3D11DeviceContext> immediate;
    d3d11_device->GetImmediateContext(&immediate);
    ComPtr<ID3D11DeviceContext4> context4;
    VORN_TRY(d3d::CheckHRESULTImpl(
        immediate.As(&context4),
        "D3D11 querying immediate context for ID3D11DeviceContext4 interface"));
    VORN_TRY(d3d::CheckHRESULTImpl(
        immediate.As(&annotation_),
        "D3D11 querying immediate context for ID3DUserDefinedAnnotation interface"));
    // Without the feature `multithread_` stays null, and the locks handed out later do nothing.
    if (device->HasFeature(Feature::D3D11MultithreadProtected)) {
        VORN_TRY(d3d::CheckHRESULTImpl(
            immediate.As(&multithread_),
            "D3D11 querying immediate context for ID3D11Multithread interface"));
        multithread_->SetMultithreadProtected(TRUE);
    }
    d3d11_device_ = d3d11_device;
    device_context4_ = std::move(context4);
    // Set before the buffer is created, so that if creation fails Release still unbinds the
    // registers and drops the interfaces.
    is_open_ = true;

    WGPUBufferDescriptor descriptor = {};
    descriptor.label = "builtin uniform buffer";
    descriptor.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
    descriptor.size = sizeof(uniform_buffer_data_);
    Ref<BufferBase> buffer;
    {
        auto lock = device->GetScopedLock();
        VORN_TRY_ASSIGN(buffer, device->CreateBuffer(&descriptor));
    }
    uniform_buffer_ = Ref<Buffer>(static_cast<Buffer*>(buffer.Get()));
    ID3D11Buffer* constant_buffer = uniform_buffer_->GetD3D11ConstantBuffer();
    // Bound once here for the vertex and compute stages; the flush changes the contents, not the
    // binding.
    device_context4_->VSSetConstantBuffers(kBuiltinUniformBufferRegister, 1, &constant_buffer);
    device_context4_->CSSetConstantBuffers(kBuiltinUniformBufferRegister, 1, &constant_buffer);
    return {};
}

void CommandRecordingContext::Release() {
    if (!is_open_) {
        return;
    }
    is_open_ = false;
    uniform_buffer_ = nullptr;
    ID3D11Buffer* none = nullptr;
    device_context4_->VSSetConstantBuffers(kBuiltinUniformBufferRegister, 1, &none);
    device_context4_->CSSetConstantBuffers(kBuiltinUniformBufferRegister, 1, &none);
    device_context4_.Reset();
    d3d11_device_.Reset();
    annotation_.Reset();
    multithread_.Reset();
}

MaybeError CommandRecordingContext::ExecuteCommandList(Device*) {
    needs_submit_ = false;
    return {};
}

Buffer* CommandRecordingContext::GetUniformBuffer() const {
    return uniform_buffer_.Get();
}

Device* CommandRecordingContext::GetDevice() const {
    return device_;
}

ScopedD3D11MultithreadLock CommandRecordingContext::AcquireMultithreadLock() const {
    // Returned without a copy or move, so Enter and Leave each run once, the latter when the
    // caller's object dies.
    return ScopedD3D11MultithreadLock(multithread_.Get());
}

void CommandRecordingContext::WriteUniformBuffer(uint32_t index, uint32_t value) {
    // Writing 3 to a word that already holds 3 costs no upload. The flag starts out true, so the
    // first flush uploads even if all words are still zero.
    if (uniform_buffer_data_[index] != value) {
        uniform_buffer_data_[index] = value;
        uniform_buffer_dirty_ = true;
    }
}

MaybeError CommandRecordingContext::FlushUniformBuffer() {
    if (!uniform_buffer_dirty_) {
        return {};
    }
    VORN_TRY(
        uniform_buffer_->Write(this, 0, uniform_buffer_data_.data(), sizeof(uniform_buffer_data_)));
    // Cleared after the write succeeded; a failed write returns earlier and the next flush tries
    // again.
    uniform_buffer_dirty_ = false;
    return {};
}

}  // namespace vorn::native::d3d11
