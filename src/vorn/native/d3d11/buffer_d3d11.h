// Buffer: a WebGPU buffer on Direct3D 11: a native buffer for every use but uniform binding, a
// constant-buffer twin for that, and staging buffers that the CPU maps.

#ifndef SRC_VORN_NATIVE_D3D11_BUFFER_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_BUFFER_D3D11_H_

#include <cstdint>

#include "vorn/native/buffer.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native {
struct CopyTextureToBufferCmd;
}  // namespace vorn::native

namespace vorn::native::d3d11 {

class CommandRecordingContext;
class Device;

// Direct3D 11 does not let the constant-buffer bind flag be combined with any other, hence two
// native buffers for one content, with constant_buffer_is_updated_ telling whether the constant
// twin still matches. Constructor and destructor are private and Create returns a Ref, so buffers
// are made through Create and held by reference.
class Buffer final : public BufferBase {
  public:
    /// Keeps a mappable buffer mapped while it lives, when it mapped it itself.
    class ScopedMap {
      public:
        // An empty map: no context, no buffer and nothing to unmap, so it can serve as the target
        // of a later move.
        ScopedMap() = default;
        // Declaring the move operations removes the implicit copies, so the duty to unmap cannot
        // be duplicated by copying.
        ScopedMap(ScopedMap&& other);
        ScopedMap& operator=(ScopedMap&& other);
        ~ScopedMap();

        /// A buffer without map usage, or one already mapped, is used as it is.
        static ResultOrError<ScopedMap> Create(CommandRecordingContext* context, Buffer* buffer);
        // The result can be null: CopyBufferToTexture tests it before adding its offset and turns
        // null into an internal error.
        uint8_t* GetMappedData() const;

      private:
        ScopedMap(CommandRecordingContext* context, Buffer* buffer, bool needs_unmap);
        void Reset();

        // Neither pointer owns its object, so the context and the buffer must outlive the map.
        CommandRecordingContext* context_ = nullptr;
        Buffer* buffer_ = nullptr;
        bool needs_unmap_ = false;
    };

    static ResultOrError<Ref<BufferBase>> Create(Device* device,
                                                 const WGPUBufferDescriptor* descriptor);

    // Neither getter adds a reference or refreshes the constant twin: after MarkMutated,
    // EnsureConstantBufferIsUpdated has to run before the next uniform use.
    ID3D11Buffer* GetD3D11ConstantBuffer() const { return constant_buffer_.Get(); }
    ID3D11Buffer* GetD3D11NonConstantBuffer() const { return non_constant_buffer_.Get(); }
    bool IsConstantBufferUpdatedForTesting() const { return constant_buffer_is_updated_; }

    /// The buffer was bound for writing: the constant twin is stale until its next uniform use.
    void MarkMutated() { constant_buffer_is_updated_ = false; }
    void EnsureConstantBufferIsUpdated(CommandRecordingContext* context);

    ResultOrError<ComPtr<ID3D11ShaderResourceView>> CreateD3D11ShaderResourceView(
        uint64_t offset,
        uint64_t size) const;
    ResultOrError<ComPtr<ID3D11UnorderedAccessView1>> CreateD3D11UnorderedAccessView1(
        uint64_t offset,
        uint64_t size) const;

    MaybeError EnsureDataInitialized(CommandRecordingContext* context);
    MaybeError EnsureDataInitializedAsDestination(CommandRecordingContext* context,
                                                  uint64_t offset,
                                                  uint64_t size);
    // Takes the whole command instead of one byte range, because bytesPerRow and rowsPerImage can
    // leave gaps between rows that the copy itself does not write.
    MaybeError EnsureDataInitializedAsDestination(CommandRecordingContext* context,
                                                  const CopyTextureToBufferCmd* copy);

    MaybeError Clear(CommandRecordingContext* context,
                     uint8_t value,
                     uint64_t offset,
                     uint64_t size);
    MaybeError Write(CommandRecordingContext* context,
                     uint64_t offset,
                     const void* data,
                     size_t size);
    // Besides buffer-to-buffer commands, the replay uses this to fill staging buffers and to bring
    // indirect arguments into the context's uniform buffer. Offsets and size are in bytes.
    static MaybeError Copy(CommandRecordingContext* context,
                           Buffer* source,
                           uint64_t source_offset,
                           size_t size,
                           Buffer* destination,
                           uint64_t destination_offset);

    void* GetMappedPointer() override;

  private:
    Buffer(Device* device, const WGPUBufferDescriptor* descriptor);
    ~Buffer() override;

    MaybeError Initialize(bool mapped_at_creation);
    MaybeError MapInternal(CommandRecordingContext* context);
    void UnmapInternal(CommandRecordingContext* context);
    MaybeError InitializeToZero(CommandRecordingContext* context);
    MaybeError ClearInternal(CommandRecordingContext* context,
                             uint8_t value,
                             uint64_t offset = 0,
                             uint64_t size = 0);
    MaybeError WriteInternal(CommandRecordingContext* context,
                             uint64_t offset,
                             const void* data,
                             size_t size);
    static void CopyInternal(CommandRecordingContext* context,
                             Buffer* source,
                             uint64_t source_offset,
                             size_t size,
                             Buffer* destination,
                             uint64_t destination_offset);
    bool IsMappable() const;

    void DestroyImpl() override;
    void SetLabelImpl() override;
    bool IsCPUWritableAtCreation() const override;
    MaybeError MapAtCreationImpl() override;
    MaybeError MapAsyncImpl(WGPUMapModeFlags mode, size_t offset, size_t size) override;
    void UnmapImpl() override;

    ComPtr<ID3D11Buffer> constant_buffer_;
    ComPtr<ID3D11Buffer> non_constant_buffer_;
    // Starts as true because a new buffer has had no write that the constant twin could have
    // missed.
    bool constant_buffer_is_updated_ = true;
    uint8_t* mapped_data_ = nullptr;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_BUFFER_D3D11_H_
