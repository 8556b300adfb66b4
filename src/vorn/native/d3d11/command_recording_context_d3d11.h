// CommandRecordingContext: the immediate context every operation of the device records on, with
// its annotations, its optional multithread lock and the builtin uniform buffer.

#ifndef SRC_VORN_NATIVE_D3D11_COMMAND_RECORDING_CONTEXT_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_COMMAND_RECORDING_CONTEXT_D3D11_H_

#include <array>
#include <cstdint>

#include "vorn/common/ref_counted.h"
#include "vorn/native/error.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d11 {

class Buffer;
class Device;

/// The constant-buffer register of the builtin uniform buffer in the vertex and compute stages.
inline constexpr uint32_t kBuiltinUniformBufferRegister = 13;

/// Holds the immediate context's multithread protection while it lives, when there is one.
class ScopedD3D11MultithreadLock {
  public:
    explicit ScopedD3D11MultithreadLock(ID3D11Multithread* multithread);
    ~ScopedD3D11MultithreadLock();
    ScopedD3D11MultithreadLock(const ScopedD3D11MultithreadLock&) = delete;
    ScopedD3D11MultithreadLock& operator=(const ScopedD3D11MultithreadLock&) = delete;

  private:
    ComPtr<ID3D11Multithread> multithread_;
};

class CommandRecordingContext {
  public:
    CommandRecordingContext();
    ~CommandRecordingContext();

    MaybeError Intialize(Device* device);
    /// Unbinds the builtin uniform buffer and lets go of the context; a second call does
    /// nothing.
    void Release();

    bool IsOpen() const { return is_open_; }
    bool NeedsSubmit() const { return needs_submit_; }
    void SetNeedsSubmit() { needs_submit_ = true; }
    /// The immediate context has run everything already; only the flag is reset.
    MaybeError ExecuteCommandList(Device* device);

    ID3D11DeviceContext4* GetD3D11DeviceContext() const { return device_context4_.Get(); }
    ID3D11DeviceContext4* GetD3D11DeviceContext4() const { return device_context4_.Get(); }
    ID3DUserDefinedAnnotation* GetD3DUserDefinedAnnotation() const { return annotation_.Get(); }
    Buffer* GetUniformBuffer() const;
    Device* GetDevice() const;
    ID3D11Multithread* GetMultithreadForTesting() const { return multithread_.Get(); }

    ScopedD3D11MultithreadLock AcquireMultithreadLock() const;

    /// Words 0 to 3 of the builtin uniform buffer; a change marks it for the next flush.
    void WriteUniformBuffer(uint32_t index, uint32_t value);
    /// Set when the GPU wrote the buffer (indirect arguments), so the next flush writes again.
    void SetUniformBufferDirty() { uniform_buffer_dirty_ = true; }
    MaybeError FlushUniformBuffer();
    const std::array<uint32_t, 4>& GetUniformBufferDataForTesting() const {
        return uniform_buffer_data_;
    }

  private:
    bool is_open_ = false;
    bool needs_submit_ = false;
    ComPtr<ID3D11Device> d3d11_device_;
    ComPtr<ID3D11DeviceContext4> device_context4_;
    ComPtr<ID3D11Multithread> multithread_;
    ComPtr<ID3DUserDefinedAnnotation> annotation_;
    Ref<Buffer> uniform_buffer_;
    std::array<uint32_t, 4> uniform_buffer_data_ = {};
    bool uniform_buffer_dirty_ = true;
    // The device owns the context.
    Device* device_ = nullptr;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_COMMAND_RECORDING_CONTEXT_D3D11_H_
