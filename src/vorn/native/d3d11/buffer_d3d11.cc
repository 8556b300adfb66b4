// Buffer: a WebGPU buffer on Direct3D 11: a native buffer for every use but uniform binding, a
// constant-buffer twin for that, and staging buffers that the CPU maps.

#include "vorn/native/d3d11/buffer_d3d11.h"

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "vorn/common/math.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/commands.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d11/command_recording_context_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/utils_d3d11.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d11 {
namespace {

// Creates, maps, clears, writes and copies WebGPU buffers on Direct3D 11 through up to two native
// buffers of equal size. Public operations first settle lazy zero-initialization, then call an
// Internal counterpart that moves the bytes. Mappable buffers are staging resources reached
// through mapped_data_, which a ScopedMap sets for the length of an operation if the buffer is not
// mapped yet; others go through the immediate context. When both native buffers exist, the
// non-constant one holds the current contents and constant_buffer_is_updated_ tells whether the
// constant buffer matches it.
constexpr WGPUBufferUsageFlags kMapUsages = WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite;
constexpr WGPUBufferUsageFlags kCopyUsages = WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst;
constexpr WGPUBufferUsageFlags kStorageUsages = WGPUBufferUsage_Storage | kInternalStorageUsage;

// A uniform buffer that is only copied to and from needs no twin of its constant buffer.
bool NeedsNonConstantBuffer(WGPUBufferUsageFlags usage) {
    // Uniform with CopyDst gives false, so the constant buffer is the sole storage. Uniform with
    // Storage or a map usage gives true, as does any usage without Uniform.
    return (usage & WGPUBufferUsage_Uniform) == 0 ||
           (usage & ~(WGPUBufferUsage_Uniform | kCopyUsages)) != 0;
}

UINT BindFlags(WGPUBufferUsageFlags usage) {
    UINT flags = 0;
    if (usage & WGPUBufferUsage_Vertex) {
        flags |= D3D11_BIND_VERTEX_BUFFER;
    }
    if (usage & WGPUBufferUsage_Index) {
        flags |= D3D11_BIND_INDEX_BUFFER;
    }
    if (usage & kStorageUsages) {
        flags |= D3D11_BIND_UNORDERED_ACCESS;
    }
    if (usage & kReadOnlyStorageUsage) {
        flags |= D3D11_BIND_SHADER_RESOURCE;
    }
    // Copy-only buffers may be written by the internal compute blits.
    if ((usage & ~kCopyUsages) == 0) {
        flags |= D3D11_BIND_UNORDERED_ACCESS;
    }
    return flags;
}

// The box of a buffer counts bytes along x, with right exclusive: offset 16 and size 32 give left
// 16 and right 48. Bottom and back must be 1, because Direct3D treats a box without height or
// depth as empty and copies nothing.
D3D11_BOX BufferBox(uint64_t offset, uint64_t size) {
    D3D11_BOX box = {};
    box.left = static_cast<UINT>(offset);
    box.right = static_cast<UINT>(offset + size);
    box.bottom = 1;
    box.back = 1;
    return box;
}

}  // namespace

// ScopedMap.

Buffer::ScopedMap::ScopedMap(CommandRecordingContext* context, Buffer* buffer, bool needs_unmap)
    : context_(context), buffer_(buffer), needs_unmap_(needs_unmap) {}

// The moved-from map gives up its duty to unmap, so the buffer is unmapped once.
Buffer::ScopedMap::ScopedMap(ScopedMap&& other)
    : context_(other.context_), buffer_(other.buffer_), needs_unmap_(other.needs_unmap_) {
    other.needs_unmap_ = false;
    other.buffer_ = nullptr;
}

Buffer::ScopedMap& Buffer::ScopedMap::operator=(ScopedMap&& other) {
    if (this != &other) {
        // Ends the map held so far before taking over the other one; otherwise that buffer would
        // stay mapped with nobody left to unmap it.
        Reset();
        context_ = other.context_;
        buffer_ = other.buffer_;
        needs_unmap_ = other.needs_unmap_;
        other.needs_unmap_ = false;
        other.buffer_ = nullptr;
    }
    return *this;
}

Buffer::ScopedMap::~ScopedMap() {
    Reset();
}

// Clearing both fields makes a second call harmless, so the destructor may follow an explicit
// Reset.
void Buffer::ScopedMap::Reset() {
    if (needs_unmap_ && buffer_ != nullptr) {
        buffer_->UnmapInternal(context_);
    }
    needs_unmap_ = false;
    buffer_ = nullptr;
}

// Has three outcomes. A buffer that cannot be mapped yields an empty map whose data pointer is
// null, which tells callers to use the GPU path. A buffer that is already mapped is borrowed and
// left mapped afterwards. Otherwise the buffer is mapped here and unmapped when the returned
// object dies. Nested maps therefore work: the inner one borrows from the outer.
ResultOrError<Buffer::ScopedMap> Buffer::ScopedMap::Create(CommandRecordingContext* context,
                                                           Buffer* buffer) {
    if (!buffer->IsMappable()) {
        return ScopedMap();
    }
    if (buffer->mapped_data_ != nullptr) {
        return ScopedMap(context, buffer, false);
    }
    VORN_TRY(buffer->MapInternal(context));
    return ScopedMap(context, buffer, true);
}

uint8_t* Buffer::ScopedMap::GetMappedData() const {
    return buffer_ != nullptr ? buffer_->mapped_data_ : nullptr;
}

// Buffer.

ResultOrError<Ref<BufferBase>> Buffer::Create(Device* device,
                                              const WGPUBufferDescriptor* descriptor) {
    Ref<Buffer> buffer = AcquireRef(new Buffer(device, descriptor));
    VORN_TRY(buffer->Initialize(descriptor->mappedAtCreation));
    return Ref<BufferBase>(std::move(buffer));
}

Buffer::Buffer(Device* device, const WGPUBufferDescriptor* descriptor)
    : BufferBase(device, descriptor) {}

Buffer::~Buffer() {
    non_constant_buffer_.Reset();
    constant_buffer_.Reset();
}

bool Buffer::IsMappable() const {
    return (GetUsage() & kMapUsages) != 0;
}

// Picks the allocated size, creates the one or two native buffers that the usage asks for, and
// then fills bytes where a toggle wants it. Any failing step returns its error, and Create then
// drops the buffer.
MaybeError Buffer::Initialize(bool mapped_at_creation) {
    const WGPUBufferUsageFlags usage = GetUsage();
    // Direct3D 11 rejects buffers of zero bytes, so small sizes are raised. Indirect buffers get
    // at least 12 bytes, the three 32-bit counts of a dispatch.
    uint64_t size = std::max<uint64_t>(GetSize(), (usage & WGPUBufferUsage_Indirect) ? 12 : 4);
    uint64_t alignment = 1;
    if (usage & WGPUBufferUsage_Uniform) {
        alignment = 256;
    } else if (usage & kStorageUsages) {
        alignment = 4;
    }
    // Subtracting the alignment from the limit keeps the rounding below and the casts to UINT from
    // overflowing.
    if (size > std::numeric_limits<uint32_t>::max() - alignment) {
        return VORN_OUT_OF_MEMORY_ERROR("Buffer allocation is too large");
    }
    // Rounds up to the alignment: a uniform buffer of 20 bytes becomes 256, one of 260 becomes
    // 512.
    const uint64_t allocated_size = (size + alignment - 1) / alignment * alignment;
    SetAllocatedSize(allocated_size);

    ID3D11Device* d3d11_device = static_cast<Device*>(GetDevice())->GetD3D11Device();
    if (NeedsNonConstantBuffer(usage)) {
        D3D11_BUFFER_DESC desc = {};
        desc.ByteWidth = static_cast<UINT>(allocated_size);
        // The CPU can map staging resources for both reading and writing, but Direct3D lets them
        // have no bind flags, hence the 0 on the next line.
        desc.Usage = IsMappable() ? D3D11_USAGE_STAGING : D3D11_USAGE_DEFAULT;
        desc.BindFlags = IsMappable() ? 0 : BindFlags(usage);
        desc.CPUAccessFlags = IsMappable() ? D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE : 0;
        desc.MiscFlags = 0;
        if (usage & WGPUBufferUsage_Indirect) {
            desc.MiscFlags |= D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS;
        }
        if (usage & kStorageUsages) {
            desc.MiscFlags |= D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
        }
        VORN_TRY(d3d::CheckOutOfMemoryHRESULTImpl(
            d3d11_device->CreateBuffer(&desc, nullptr, &non_constant_buffer_),
            "ID3D11Device::CreateBuffer"));
    }
    if (usage & WGPUBufferUsage_Uniform) {
        D3D11_BUFFER_DESC desc = {};
        // Has the same width as the non-constant buffer, which the CopyResource in
        // EnsureConstantBufferIsUpdated requires.
        desc.ByteWidth = static_cast<UINT>(allocated_size);
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        VORN_TRY(d3d::CheckOutOfMemoryHRESULTImpl(
            d3d11_device->CreateBuffer(&desc, nullptr, &constant_buffer_),
            "ID3D11Device::CreateBuffer"));
    }
    SetLabelImpl();
    if (mapped_at_creation) {
        return {};
    }
    Device* device = static_cast<Device*>(GetDevice());
    if (device->IsToggleEnabled(Toggle::NonzeroClearResourcesOnCreationForTesting)) {
        VORN_TRY_ASSIGN(CommandRecordingContext * context, device->GetPendingCommandContext());
        // Fills the whole allocation with bytes of 1 but does not mark the data as initialized, so
        // the lazy clear still applies later.
        VORN_TRY(ClearInternal(context, 1));
    } else if (device->IsToggleEnabled(Toggle::LazyClearResourceOnFirstUse) &&
               allocated_size > GetSize()) {
        VORN_TRY_ASSIGN(CommandRecordingContext * context, device->GetPendingCommandContext());
        // Zeroes just the padding behind the requested size. A uniform buffer of 20 bytes has 236
        // such bytes, from 20 to 255; the first 20 are left to the lazy clear on first use.
        VORN_TRY(ClearInternal(context, 0, GetSize(), allocated_size - GetSize()));
    }
    return {};
}

void Buffer::SetLabelImpl() {
    SetDebugName(GetDevice(), non_constant_buffer_.Get(), "Vorn_Buffer", GetLabel());
    SetDebugName(GetDevice(), constant_buffer_.Get(), "Vorn_ConstantBuffer", GetLabel());
}

bool Buffer::IsCPUWritableAtCreation() const {
    return IsMappable();
}

// Maps for reading and writing whatever the caller needs, so one mapping serves both map modes and
// the CPU paths of clears and writes. It works on the non-constant buffer, which exists for every
// mappable buffer because a map usage makes NeedsNonConstantBuffer true.
MaybeError Buffer::MapInternal(CommandRecordingContext* context) {
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    VORN_TRY(
        d3d::CheckHRESULTImpl(context->GetD3D11DeviceContext()->Map(
                                  non_constant_buffer_.Get(), 0, D3D11_MAP_READ_WRITE, 0, &mapped),
                              "ID3D11DeviceContext::Map"));
    mapped_data_ = static_cast<uint8_t*>(mapped.pData);
    return {};
}

void Buffer::UnmapInternal(CommandRecordingContext* context) {
    context->GetD3D11DeviceContext()->Unmap(non_constant_buffer_.Get(), 0);
    // A null pointer is how the rest of the class recognizes an unmapped buffer, so it must not
    // outlive the mapping.
    mapped_data_ = nullptr;
}

MaybeError Buffer::MapAtCreationImpl() {
    VORN_TRY_ASSIGN(CommandRecordingContext * context,
                    static_cast<Device*>(GetDevice())->GetPendingCommandContext());
    return MapInternal(context);
}

// Ignores the mode and range, as the whole buffer is mapped for reading and writing.
MaybeError Buffer::MapAsyncImpl(WGPUMapModeFlags, size_t, size_t) {
    VORN_TRY_ASSIGN(CommandRecordingContext * context,
                    static_cast<Device*>(GetDevice())->GetPendingCommandContext());
    VORN_TRY(MapInternal(context));
    // Comes after the mapping so that a pending zero fill is a memset through mapped_data_.
    VORN_TRY(EnsureDataInitialized(context));
    return {};
}

void Buffer::UnmapImpl() {
    if (mapped_data_ == nullptr) {
        return;
    }
    auto* device = static_cast<Device*>(GetDevice());
    ResultOrError<CommandRecordingContext*> context = device->GetPendingCommandContext();
    if (context.IsError()) {
        device->ConsumedError(context.TakeError());
        // Without a context Unmap cannot be called, so the error goes to the device and the
        // pointer is dropped.
        mapped_data_ = nullptr;
        return;
    }
    UnmapInternal(context.TakeValue());
}

void* Buffer::GetMappedPointer() {
    return mapped_data_;
}

void Buffer::DestroyImpl() {
    BufferBase::DestroyImpl();
    if (mapped_data_ != nullptr) {
        // Unmapping needs the native buffer, so it comes before the release below.
        UnmapImpl();
    }
    non_constant_buffer_.Reset();
}

// Brings the constant buffer up to date by copying the whole non-constant buffer into it, at most
// once until the flag is cleared again. With just one of the two buffers present there is nothing
// to copy, and the flag is simply set.
void Buffer::EnsureConstantBufferIsUpdated(CommandRecordingContext* context) {
    if (constant_buffer_is_updated_ || constant_buffer_ == nullptr ||
        non_constant_buffer_ == nullptr) {
        constant_buffer_is_updated_ = true;
        return;
    }
    context->GetD3D11DeviceContext()->CopyResource(constant_buffer_.Get(),
                                                   non_constant_buffer_.Get());
    constant_buffer_is_updated_ = true;
}

ResultOrError<ComPtr<ID3D11ShaderResourceView>> Buffer::CreateD3D11ShaderResourceView(
    uint64_t offset,
    uint64_t size) const {
    D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
    // Raw views address the buffer in 32-bit elements, so byte values are divided by 4: offset 256
    // and size 64 become first element 64 and 16 elements. A remainder below 4 bytes is cut off.
    desc.Format = DXGI_FORMAT_R32_TYPELESS;
    desc.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
    desc.BufferEx.FirstElement = static_cast<UINT>(offset / 4);
    desc.BufferEx.NumElements = static_cast<UINT>(size / 4);
    desc.BufferEx.Flags = D3D11_BUFFEREX_SRV_FLAG_RAW;
    ComPtr<ID3D11ShaderResourceView> view;
    VORN_TRY(d3d::CheckHRESULTImpl(
        static_cast<Device*>(GetDevice())
            ->GetD3D11Device()
            ->CreateShaderResourceView(non_constant_buffer_.Get(), &desc, &view),
        "ShaderResourceView creation"));
    return view;
}

// Uses the same 32-bit units as the shader resource view, but needs the newer device interface
// that offers CreateUnorderedAccessView1. It views the non-constant buffer, since a constant
// buffer cannot carry the unordered-access bind flag.
ResultOrError<ComPtr<ID3D11UnorderedAccessView1>> Buffer::CreateD3D11UnorderedAccessView1(
    uint64_t offset,
    uint64_t size) const {
    D3D11_UNORDERED_ACCESS_VIEW_DESC1 desc = {};
    desc.Format = DXGI_FORMAT_R32_TYPELESS;
    desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    desc.Buffer.FirstElement = static_cast<UINT>(offset / 4);
    desc.Buffer.NumElements = static_cast<UINT>(size / 4);
    desc.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_RAW;
    ComPtr<ID3D11UnorderedAccessView1> view;
    VORN_TRY(d3d::CheckHRESULTImpl(
        static_cast<Device*>(GetDevice())
            ->GetD3D11Device5()
            ->CreateUnorderedAccessView1(non_constant_buffer_.Get(), &desc, &view),
        "UnorderedAccessView creation"));
    return view;
}

MaybeError Buffer::EnsureDataInitialized(CommandRecordingContext* context) {
    if (!NeedsInitialization()) {
        return {};
    }
    return InitializeToZero(context);
}

MaybeError Buffer::EnsureDataInitializedAsDestination(CommandRecordingContext* context,
                                                      uint64_t offset,
                                                      uint64_t size) {
    if (!NeedsInitialization()) {
        return {};
    }
    // A write over the full range replaces all contents, so the buffer counts as initialized
    // without a clear. A partial write must zero the buffer first, or the bytes around it would
    // stay undefined.
    if (IsFullBufferRange(offset, size)) {
        SetIsDataInitialized();
        return {};
    }
    return InitializeToZero(context);
}

MaybeError Buffer::EnsureDataInitializedAsDestination(CommandRecordingContext* context,
                                                      const CopyTextureToBufferCmd* copy) {
    if (!NeedsInitialization()) {
        return {};
    }
    // Asks the copy command instead of comparing a byte range, because rows of a texture copy can
    // leave gaps between them that the copy never writes.
    if (IsFullBufferOverwrittenInTextureToBufferCopy(copy)) {
        SetIsDataInitialized();
        return {};
    }
    return InitializeToZero(context);
}

MaybeError Buffer::InitializeToZero(CommandRecordingContext* context) {
    // The buffer is marked only after the clear succeeds, so a failed clear is tried again at the
    // next use.
    VORN_TRY(ClearInternal(context, 0));
    SetIsDataInitialized();
    GetDevice()->IncrementLazyClearCount();
    return {};
}

MaybeError Buffer::Clear(CommandRecordingContext* context,
                         uint8_t value,
                         uint64_t offset,
                         uint64_t size) {
    // ClearInternal reads a size of 0 as everything up to the end, so an empty clear has to stop
    // here.
    if (size == 0) {
        return {};
    }
    // Held until the function returns, so that the lazy clear and the requested clear share one
    // mapping.
    VORN_TRY_ASSIGN(ScopedMap scoped_map, ScopedMap::Create(context, this));
    VORN_TRY(EnsureDataInitializedAsDestination(context, offset, size));
    VORN_TRY(ClearInternal(context, value, offset, size));
    return {};
}

MaybeError Buffer::ClearInternal(CommandRecordingContext* context,
                                 uint8_t value,
                                 uint64_t offset,
                                 uint64_t size) {
    if (size == 0) {
        // Reaches to the end of the allocation, padding included: with 256 allocated bytes and
        // offset 0 the size becomes 256 even if 20 were requested.
        size = GetAllocatedSize() - offset;
    }
    if (mapped_data_ != nullptr) {
        std::memset(mapped_data_ + offset, value, static_cast<size_t>(size));
        return {};
    }
    // On the GPU path the fill value is expanded into a temporary block as large as the range and
    // uploaded like any other write.
    std::vector<uint8_t> block(static_cast<size_t>(size), value);
    return WriteInternal(context, offset, block.data(), block.size());
}

MaybeError Buffer::Write(CommandRecordingContext* context,
                         uint64_t offset,
                         const void* data,
                         size_t size) {
    TrackUsage();
    // Taken before the initialization so that it and the write below use the same mapping;
    // WriteInternal borrows it.
    VORN_TRY_ASSIGN(ScopedMap scoped_map, ScopedMap::Create(context, this));
    VORN_TRY(EnsureDataInitializedAsDestination(context, offset, size));
    VORN_TRY(WriteInternal(context, offset, data, size));
    return {};
}

// Chooses among four routes: memcpy for a mappable buffer, an upload to the non-constant buffer, a
// whole replacement of a lone constant buffer, or a staging copy for part of one. It does no lazy
// initialization, which lets ClearInternal call it without recursing; other callers settle that
// first.
MaybeError Buffer::WriteInternal(CommandRecordingContext* context,
                                 uint64_t offset,
                                 const void* data,
                                 size_t size) {
    if (size == 0) {
        return {};
    }
    VORN_TRY_ASSIGN(ScopedMap scoped_map, ScopedMap::Create(context, this));
    if (uint8_t* mapped = scoped_map.GetMappedData()) {
        std::memcpy(mapped + offset, data, size);
        return {};
    }
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext();
    if (non_constant_buffer_ != nullptr) {
        D3D11_BOX box = BufferBox(offset, size);
        d3d11_context->UpdateSubresource(non_constant_buffer_.Get(), 0, &box, data, 0, 0);
        // Mirrors the written bytes into a constant buffer that was current, which keeps the flag
        // true. One that is already stale is left for the full copy in
        // EnsureConstantBufferIsUpdated.
        if (constant_buffer_ != nullptr && constant_buffer_is_updated_) {
            d3d11_context->CopySubresourceRegion(constant_buffer_.Get(), 0,
                                                 static_cast<UINT>(offset), 0, 0,
                                                 non_constant_buffer_.Get(), 0, &box);
        }
        return {};
    }
    // Constant buffers are only ever replaced whole.
    if (offset == 0 && size == GetSize()) {
        if (GetSize() == GetAllocatedSize()) {
            d3d11_context->UpdateSubresource(constant_buffer_.Get(), 0, nullptr, data,
                                             static_cast<UINT>(size), 0);
        } else {
            // A null box makes UpdateSubresource read the full native width from the source. With
            // 20 bytes of data and 256 allocated, passing the data directly would read 236 bytes
            // past its end, so it is padded with zeros first.
            std::vector<uint8_t> block(static_cast<size_t>(GetAllocatedSize()), 0);
            std::memcpy(block.data(), data, size);
            d3d11_context->UpdateSubresource(constant_buffer_.Get(), 0, nullptr, block.data(),
                                             static_cast<UINT>(block.size()), 0);
        }
        return {};
    }
    // Handles, for example, 16 bytes at offset 32 of a buffer that has just a constant buffer: the
    // data goes into a temporary staging buffer, and a region copy places it.
    WGPUBufferDescriptor descriptor = {};
    descriptor.label = "VornWriteStagingBuffer";
    descriptor.usage = WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc;
    descriptor.size = size;
    VORN_TRY_ASSIGN(Ref<BufferBase> staging, GetDevice()->CreateBuffer(&descriptor));
    Buffer* staging_buffer = static_cast<Buffer*>(staging.Get());
    // Recurses one level, since the staging buffer is mappable and takes the memcpy route. Its map
    // ends inside this call, before the copy, as Direct3D 11 does not copy from a mapped resource.
    VORN_TRY(staging_buffer->WriteInternal(context, 0, data, size));
    CopyInternal(context, staging_buffer, 0, size, this, offset);
    return {};
}

MaybeError Buffer::Copy(CommandRecordingContext* context,
                        Buffer* source,
                        uint64_t source_offset,
                        size_t size,
                        Buffer* destination,
                        uint64_t destination_offset) {
    // The source is initialized in full, because the copy reads it; the destination may skip its
    // clear when the copy covers all of it.
    VORN_TRY(source->EnsureDataInitialized(context));
    VORN_TRY(destination->EnsureDataInitializedAsDestination(context, destination_offset, size));
    CopyInternal(context, source, source_offset, size, destination, destination_offset);
    return {};
}

// Copies the bytes with no lazy initialization, so callers must have settled that for both
// buffers.
void Buffer::CopyInternal(CommandRecordingContext* context,
                          Buffer* source,
                          uint64_t source_offset,
                          size_t size,
                          Buffer* destination,
                          uint64_t destination_offset) {
    D3D11_BOX box = BufferBox(source_offset, size);
    // Prefers the non-constant buffer, since the constant one may be stale while both exist. A
    // uniform buffer used otherwise just for copies has the constant buffer alone.
    ID3D11Buffer* from = source->non_constant_buffer_ != nullptr
                             ? source->non_constant_buffer_.Get()
                             : source->constant_buffer_.Get();
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext();
    if (destination->non_constant_buffer_ != nullptr) {
        d3d11_context->CopySubresourceRegion(destination->non_constant_buffer_.Get(), 0,
                                             static_cast<UINT>(destination_offset), 0, 0, from, 0,
                                             &box);
    }
    // Checked in addition to the branch above, so a destination with two current buffers receives
    // the copy twice and stays in step. A buffer with just the constant one is written here alone
    // and relies on the flag being set.
    if (destination->constant_buffer_ != nullptr && destination->constant_buffer_is_updated_) {
        d3d11_context->CopySubresourceRegion(destination->constant_buffer_.Get(), 0,
                                             static_cast<UINT>(destination_offset), 0, 0, from, 0,
                                             &box);
    }
}

}  // namespace vorn::native::d3d11
