// The stand-in's Direct3D 12 objects: device, fences, queues, command lists and memory on the host.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_D3D12_OBJECTS_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_D3D12_OBJECTS_H_

// Memory lives on the host: buffers and heaps are byte vectors, so uploads and readbacks can be
// checked byte for byte. Copies run on the CPU when the queue executes a list; draws and
// dispatches are recorded in the call log with the state they would use, never executed.
// Methods that the stand-in does not offer answer E_NOTIMPL (or nothing), as a driver that
// lacks them would.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vorn/platform/d3d_standin/com_object.h"
#include "vorn/platform/d3d_standin/d3d12_resource_states.h"
#include "vorn/platform/d3d_standin/fence_timeline.h"
#include "vorn/platform/d3d_standin/message_store.h"
#include "vorn/platform/d3d_standin/private_data.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::platform::d3d_standin {

/// ID3D12Object's private data and name, shared by every Direct3D 12 object.
template <typename Interface, typename... Chain>
class D3D12Object : public ComObject<Interface, ID3D12Object, Chain...> {
  public:
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override {
        return private_data_.Get(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override {
        return private_data_.Set(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = name != nullptr ? std::wstring(name) : std::wstring();
        return S_OK;
    }

  private:
    std::mutex mutex_;
    PrivateData private_data_;
    std::wstring name_;
};

/// An object made by a device, which it keeps alive.
template <typename Interface, typename... Chain>
class D3D12DeviceChild : public D3D12Object<Interface, ID3D12DeviceChild, Chain...> {
  public:
    explicit D3D12DeviceChild(ID3D12Device* device) : device_(device) {}
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override {
        if (device == nullptr) {
            return E_POINTER;
        }
        return device_->QueryInterface(riid, device);
    }

  protected:
    ID3D12Device* GetDeviceObject() const { return device_.Get(); }

  private:
    ComPtr<ID3D12Device> device_;
};

class Device;
class CommandSignature;

class Fence final : public D3D12DeviceChild<ID3D12Fence, ID3D12Pageable, ID3D12Fence> {
  public:
    Fence(ID3D12Device* device, uint64_t initial_value);
    const std::shared_ptr<FenceTimeline>& GetTimeline() const { return timeline_; }
    /// A fence over the timeline that another fence shares.
    Fence(ID3D12Device* device, std::shared_ptr<FenceTimeline> timeline);
    ~Fence() override;
    UINT64 STDMETHODCALLTYPE GetCompletedValue(void) override;
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 Value, HANDLE hEvent) override;
    HRESULT STDMETHODCALLTYPE Signal(UINT64 Value) override;

  private:
    std::shared_ptr<FenceTimeline> timeline_;
};

/// Sets an event made by the platform's event creation: elsewhere than on Windows, an eventfd
/// whose descriptor plus one is the handle.
void SetPlatformEvent(HANDLE event);

/// The size of render-target and depth-stencil descriptors.
inline constexpr uint32_t kIncrementOfAttachmentViews = 32;
/// What a render-target or depth-stencil view writes into its descriptor (32 bytes, the size of
/// those descriptors): its kind, the resource, and the subresources it names.
inline constexpr uint32_t kRenderTargetViewKind = 4;
inline constexpr uint32_t kDepthStencilViewKind = 5;
struct AttachmentViewRecord {
    uint32_t kind;
    uint32_t reserved;
    uint64_t resource;
    uint32_t mipSlice;
    uint32_t firstSlice;
    uint32_t sliceCount;
    uint16_t planeSlice;
    uint16_t format;
};
static_assert(sizeof(AttachmentViewRecord) == 32);
/// False when the handle names no live attachment view.
bool ReadAttachmentView(D3D12_CPU_DESCRIPTOR_HANDLE handle, AttachmentViewRecord* record);

/// The bytes of a heap or committed resource on the host: the stand-in's own, or memory that the
/// application owns and lends, for a heap opened at an existing address.
class HostBytes {
  public:
    explicit HostBytes(size_t size) : owned_(size, 0), data_(owned_.data()), size_(size) {}
    HostBytes(uint8_t* lent, size_t size) : data_(lent), size_(size) {}
    HostBytes(const HostBytes&) = delete;
    HostBytes& operator=(const HostBytes&) = delete;

    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

  private:
    std::vector<uint8_t> owned_;
    uint8_t* data_;
    size_t size_;
};
/// Records a line in the runtime's call log.
void RecordCall(std::string call);
/// Reports an error finding on the device that made `object` (see `Device::Report`); with no
/// object, among the runtime's findings only.
void ReportFinding(ID3D12DeviceChild* object, D3D12_MESSAGE_ID id, const std::string& message);

/// Host memory of a heap, shared by the resources placed in it.
using HostMemory = std::shared_ptr<HostBytes>;

/// The bytes a heap or a committed resource holds in its adapter's memory segment, counted in
/// the adapter's usage for as long as the object lives.
class MemoryUsage {
  public:
    MemoryUsage(uint64_t luid, uint32_t segment, uint64_t bytes);
    ~MemoryUsage();
    MemoryUsage(const MemoryUsage&) = delete;
    MemoryUsage& operator=(const MemoryUsage&) = delete;

    /// An evicted object's bytes leave the adapter's usage until it is made resident again.
    void SetResident(bool resident);
    bool IsResident() const { return resident_; }

  private:
    uint64_t luid_;
    uint32_t segment_;
    uint64_t bytes_;
    bool resident_ = true;
};

class Heap final : public D3D12DeviceChild<ID3D12Heap, ID3D12Pageable, ID3D12Heap> {
  public:
    /// The memory is null when the host could not provide it.
    Heap(ID3D12Device* device, const D3D12_HEAP_DESC& desc);
    /// A heap over memory that someone else owns.
    Heap(ID3D12Device* device, const D3D12_HEAP_DESC& desc, HostMemory memory);
    const HostMemory& GetMemory() const { return memory_; }
    void CountUsage(std::unique_ptr<MemoryUsage> usage) { usage_ = std::move(usage); }
    MemoryUsage* GetUsage() const { return usage_.get(); }
    D3D12_HEAP_DESC STDMETHODCALLTYPE GetDesc(void) override;

  private:
    D3D12_HEAP_DESC desc_;
    HostMemory memory_;
    std::unique_ptr<MemoryUsage> usage_;
};

class Resource;

/// What a resource's shared handle names: the resource while it lives, null afterwards.
struct SharedResource final : public Shareable {
    std::mutex mutex;
    Resource* resource = nullptr;
};

class Resource final : public D3D12DeviceChild<ID3D12Resource, ID3D12Pageable, ID3D12Resource> {
  public:
    /// The record that this resource's shared handles name, made on first use.
    const std::shared_ptr<SharedResource>& Shared();

    Resource(ID3D12Device* device,
             const D3D12_RESOURCE_DESC& desc,
             const D3D12_HEAP_PROPERTIES& heap_properties,
             HostMemory memory,
             uint64_t offset,
             uint64_t size,
             D3D12_GPU_VIRTUAL_ADDRESS address,
             D3D12_RESOURCE_STATES initial_state);
    ~Resource() override;

    /// The state of each subresource, which barriers and uses check at execution.
    ResourceStates& States() { return states_; }
    bool IsBuffer() const { return desc_.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER; }
    const D3D12_RESOURCE_DESC& Desc() const { return desc_; }
    /// The live buffer whose GPU addresses hold `address`, with a reference; null for none.
    static ComPtr<Resource> FindBuffer(D3D12_GPU_VIRTUAL_ADDRESS address);
    /// The live resource at the address that a descriptor keeps, with a reference; null when it
    /// was released, as descriptors outlive their resources.
    static ComPtr<Resource> FindLive(uint64_t pointer);

    /// The resource's bytes on the host.
    uint8_t* Bytes() { return memory_->data() + offset_; }
    uint64_t Size() const { return size_; }
    void CountUsage(std::unique_ptr<MemoryUsage> usage) { usage_ = std::move(usage); }
    /// Null for a placed resource, whose heap counts its bytes.
    MemoryUsage* GetUsage() const { return usage_.get(); }
    HRESULT STDMETHODCALLTYPE Map(UINT Subresource,
                                  const D3D12_RANGE* pReadRange,
                                  void** ppData) override;
    void STDMETHODCALLTYPE Unmap(UINT Subresource, const D3D12_RANGE* pWrittenRange) override;
    D3D12_RESOURCE_DESC STDMETHODCALLTYPE GetDesc(void) override;
    D3D12_GPU_VIRTUAL_ADDRESS STDMETHODCALLTYPE GetGPUVirtualAddress(void) override;
    HRESULT STDMETHODCALLTYPE WriteToSubresource(UINT DstSubresource,
                                                 const D3D12_BOX* pDstBox,
                                                 const void* pSrcData,
                                                 UINT SrcRowPitch,
                                                 UINT SrcDepthPitch) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReadFromSubresource(void* pDstData,
                                                  UINT DstRowPitch,
                                                  UINT DstDepthPitch,
                                                  UINT SrcSubresource,
                                                  const D3D12_BOX* pSrcBox) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetHeapProperties(D3D12_HEAP_PROPERTIES* pHeapProperties,
                                                D3D12_HEAP_FLAGS* pHeapFlags) override;

  private:
    D3D12_RESOURCE_DESC desc_;
    D3D12_HEAP_PROPERTIES heap_properties_;
    HostMemory memory_;
    uint64_t offset_;
    uint64_t size_;
    D3D12_GPU_VIRTUAL_ADDRESS address_;
    std::unique_ptr<MemoryUsage> usage_;
    std::shared_ptr<SharedResource> shared_;
    ResourceStates states_;
};

class DescriptorHeap final
    : public D3D12DeviceChild<ID3D12DescriptorHeap, ID3D12Pageable, ID3D12DescriptorHeap> {
  public:
    DescriptorHeap(ID3D12Device* device,
                   const D3D12_DESCRIPTOR_HEAP_DESC& desc,
                   UINT increment,
                   uint64_t gpu_start);
    ~DescriptorHeap() override;
    D3D12_DESCRIPTOR_HEAP_DESC STDMETHODCALLTYPE GetDesc(void) override;
    D3D12_CPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetCPUDescriptorHandleForHeapStart(void) override;
    D3D12_GPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetGPUDescriptorHandleForHeapStart(void) override;

    const D3D12_DESCRIPTOR_HEAP_DESC& Desc() const { return desc_; }
    UINT Increment() const { return increment_; }
    bool IsShaderVisible() const {
        return (desc_.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) != 0;
    }
    /// Whether the `count` descriptors from the GPU handle lie in the heap.
    bool HoldsGpuRange(uint64_t gpu_handle, uint64_t count) const;
    /// The host address of the descriptor at a GPU handle that the heap holds.
    const uint8_t* DescriptorAt(uint64_t gpu_handle) const {
        return descriptors_.data() + (gpu_handle - gpu_start_);
    }

  private:
    D3D12_DESCRIPTOR_HEAP_DESC desc_;
    UINT increment_;
    std::vector<uint8_t> descriptors_;
    uint64_t gpu_start_;
};

/// What a shader-resource or unordered-access view writes into its descriptor: its kind, the
/// resource, and the subresources it names (for buffers, subresource 0). A constant buffer view
/// has its GPU address where the others have the resource.
inline constexpr uint32_t kConstantBufferViewKind = 1;
inline constexpr uint32_t kShaderResourceViewKind = 2;
inline constexpr uint32_t kUnorderedAccessViewKind = 3;
struct ResourceViewRecord {
    uint32_t kind;
    uint32_t reserved;
    uint64_t resource;
    uint32_t firstMip;
    uint32_t mipCount;
    uint32_t firstSlice;
    uint32_t sliceCount;
    uint32_t planeSlice;
    uint32_t reserved2;
};
static_assert(sizeof(ResourceViewRecord) == 40);
/// The live descriptor heap whose CPU descriptors hold `count` descriptors from the handle,
/// with a reference; null for none. With a count of 0, the heap that holds the handle.
ComPtr<DescriptorHeap> FindDescriptorHeap(SIZE_T cpu_handle, uint64_t count);
/// Whether a handle points into a descriptor heap that was released.
bool IsInReleasedDescriptorHeap(SIZE_T cpu_handle);
/// Whether `size` bytes from a CPU handle lie in the host storage of one live descriptor heap.
bool IsLiveDescriptorRange(SIZE_T start, uint64_t size);
/// What is wrong with `count` descriptors of `type` from a CPU handle, or empty when they are in a
/// live heap of that type, from one of its descriptors.
std::string DescriptorRangeFault(SIZE_T handle, uint64_t count, D3D12_DESCRIPTOR_HEAP_TYPE type);

class CommandAllocator final
    : public D3D12DeviceChild<ID3D12CommandAllocator, ID3D12Pageable, ID3D12CommandAllocator> {
  public:
    explicit CommandAllocator(ID3D12Device* device) : D3D12DeviceChild(device) {}
    HRESULT STDMETHODCALLTYPE Reset(void) override;
};

/// A recorded list: what the queue runs, in order, when it executes the list.
class CommandList final : public D3D12DeviceChild<ID3D12GraphicsCommandList,
                                                  ID3D12CommandList,
                                                  ID3D12GraphicsCommandList> {
  public:
    CommandList(ID3D12Device* device, D3D12_COMMAND_LIST_TYPE type);

    /// What one ExecuteCommandLists call gathers over its lists: the resources their barriers
    /// and uses touched, kept alive until they decay when the call ends.
    struct Execution {
        void Touch(Resource* resource) { touched.try_emplace(resource, resource); }

        bool copy_queue = false;
        std::map<Resource*, ComPtr<Resource>> touched;
    };
    /// Runs the recorded commands, checking their barriers and uses against the resources'
    /// states; false when the list is still open or ran already.
    bool Execute(Execution* execution);

    D3D12_COMMAND_LIST_TYPE STDMETHODCALLTYPE GetType(void) override;
    HRESULT STDMETHODCALLTYPE Close(void) override;
    HRESULT STDMETHODCALLTYPE Reset(ID3D12CommandAllocator* pAllocator,
                                    ID3D12PipelineState* pInitialState) override;
    void STDMETHODCALLTYPE ClearState(ID3D12PipelineState* pPipelineState) override {}
    void STDMETHODCALLTYPE DrawInstanced(UINT VertexCountPerInstance,
                                         UINT InstanceCount,
                                         UINT StartVertexLocation,
                                         UINT StartInstanceLocation) override;
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT IndexCountPerInstance,
                                                UINT InstanceCount,
                                                UINT StartIndexLocation,
                                                INT BaseVertexLocation,
                                                UINT StartInstanceLocation) override;
    void STDMETHODCALLTYPE Dispatch(UINT ThreadGroupCountX,
                                    UINT ThreadGroupCountY,
                                    UINT ThreadGroupCountZ) override;
    void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource* pDstBuffer,
                                            UINT64 DstOffset,
                                            ID3D12Resource* pSrcBuffer,
                                            UINT64 SrcOffset,
                                            UINT64 NumBytes) override;
    void STDMETHODCALLTYPE CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* pDst,
                                             UINT DstX,
                                             UINT DstY,
                                             UINT DstZ,
                                             const D3D12_TEXTURE_COPY_LOCATION* pSrc,
                                             const D3D12_BOX* pSrcBox) override;
    void STDMETHODCALLTYPE CopyResource(ID3D12Resource* pDstResource,
                                        ID3D12Resource* pSrcResource) override;
    void STDMETHODCALLTYPE
    CopyTiles(ID3D12Resource* pTiledResource,
              const D3D12_TILED_RESOURCE_COORDINATE* pTileRegionStartCoordinate,
              const D3D12_TILE_REGION_SIZE* pTileRegionSize,
              ID3D12Resource* pBuffer,
              UINT64 BufferStartOffsetInBytes,
              D3D12_TILE_COPY_FLAGS Flags) override {}
    void STDMETHODCALLTYPE ResolveSubresource(ID3D12Resource* pDstResource,
                                              UINT DstSubresource,
                                              ID3D12Resource* pSrcResource,
                                              UINT SrcSubresource,
                                              DXGI_FORMAT Format) override;
    void STDMETHODCALLTYPE
    IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY PrimitiveTopology) override;
    void STDMETHODCALLTYPE RSSetViewports(UINT NumViewports,
                                          const D3D12_VIEWPORT* pViewports) override;
    void STDMETHODCALLTYPE RSSetScissorRects(UINT NumRects, const D3D12_RECT* pRects) override;
    void STDMETHODCALLTYPE OMSetBlendFactor(const FLOAT BlendFactor[4]) override;
    void STDMETHODCALLTYPE OMSetStencilRef(UINT StencilRef) override;
    void STDMETHODCALLTYPE SetPipelineState(ID3D12PipelineState* pPipelineState) override;
    void STDMETHODCALLTYPE ResourceBarrier(UINT NumBarriers,
                                           const D3D12_RESOURCE_BARRIER* pBarriers) override;
    void STDMETHODCALLTYPE ExecuteBundle(ID3D12GraphicsCommandList* pCommandList) override {}
    void STDMETHODCALLTYPE
    SetDescriptorHeaps(UINT NumDescriptorHeaps,
                       ID3D12DescriptorHeap* const* ppDescriptorHeaps) override;
    void STDMETHODCALLTYPE SetComputeRootSignature(ID3D12RootSignature* pRootSignature) override;
    void STDMETHODCALLTYPE SetGraphicsRootSignature(ID3D12RootSignature* pRootSignature) override;
    void STDMETHODCALLTYPE
    SetComputeRootDescriptorTable(UINT RootParameterIndex,
                                  D3D12_GPU_DESCRIPTOR_HANDLE BaseDescriptor) override;
    void STDMETHODCALLTYPE
    SetGraphicsRootDescriptorTable(UINT RootParameterIndex,
                                   D3D12_GPU_DESCRIPTOR_HANDLE BaseDescriptor) override;
    void STDMETHODCALLTYPE SetComputeRoot32BitConstant(UINT RootParameterIndex,
                                                       UINT SrcData,
                                                       UINT DestOffsetIn32BitValues) override {}
    void STDMETHODCALLTYPE SetGraphicsRoot32BitConstant(UINT RootParameterIndex,
                                                        UINT SrcData,
                                                        UINT DestOffsetIn32BitValues) override {}
    void STDMETHODCALLTYPE SetComputeRoot32BitConstants(UINT RootParameterIndex,
                                                        UINT Num32BitValuesToSet,
                                                        const void* pSrcData,
                                                        UINT DestOffsetIn32BitValues) override;
    void STDMETHODCALLTYPE SetGraphicsRoot32BitConstants(UINT RootParameterIndex,
                                                         UINT Num32BitValuesToSet,
                                                         const void* pSrcData,
                                                         UINT DestOffsetIn32BitValues) override;
    void STDMETHODCALLTYPE
    SetComputeRootConstantBufferView(UINT RootParameterIndex,
                                     D3D12_GPU_VIRTUAL_ADDRESS BufferLocation) override;
    void STDMETHODCALLTYPE
    SetGraphicsRootConstantBufferView(UINT RootParameterIndex,
                                      D3D12_GPU_VIRTUAL_ADDRESS BufferLocation) override;
    void STDMETHODCALLTYPE
    SetComputeRootShaderResourceView(UINT RootParameterIndex,
                                     D3D12_GPU_VIRTUAL_ADDRESS BufferLocation) override;
    void STDMETHODCALLTYPE
    SetGraphicsRootShaderResourceView(UINT RootParameterIndex,
                                      D3D12_GPU_VIRTUAL_ADDRESS BufferLocation) override;
    void STDMETHODCALLTYPE
    SetComputeRootUnorderedAccessView(UINT RootParameterIndex,
                                      D3D12_GPU_VIRTUAL_ADDRESS BufferLocation) override;
    void STDMETHODCALLTYPE
    SetGraphicsRootUnorderedAccessView(UINT RootParameterIndex,
                                       D3D12_GPU_VIRTUAL_ADDRESS BufferLocation) override;
    void STDMETHODCALLTYPE IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* pView) override;
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT StartSlot,
                                              UINT NumViews,
                                              const D3D12_VERTEX_BUFFER_VIEW* pViews) override;
    void STDMETHODCALLTYPE SOSetTargets(UINT StartSlot,
                                        UINT NumViews,
                                        const D3D12_STREAM_OUTPUT_BUFFER_VIEW* pViews) override {}
    void STDMETHODCALLTYPE
    OMSetRenderTargets(UINT NumRenderTargetDescriptors,
                       const D3D12_CPU_DESCRIPTOR_HANDLE* pRenderTargetDescriptors,
                       BOOL RTsSingleHandleToDescriptorRange,
                       const D3D12_CPU_DESCRIPTOR_HANDLE* pDepthStencilDescriptor) override;
    void STDMETHODCALLTYPE ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE DepthStencilView,
                                                 D3D12_CLEAR_FLAGS ClearFlags,
                                                 FLOAT Depth,
                                                 UINT8 Stencil,
                                                 UINT NumRects,
                                                 const D3D12_RECT* pRects) override;
    void STDMETHODCALLTYPE ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE RenderTargetView,
                                                 const FLOAT ColorRGBA[4],
                                                 UINT NumRects,
                                                 const D3D12_RECT* pRects) override;
    void STDMETHODCALLTYPE
    ClearUnorderedAccessViewUint(D3D12_GPU_DESCRIPTOR_HANDLE ViewGPUHandleInCurrentHeap,
                                 D3D12_CPU_DESCRIPTOR_HANDLE ViewCPUHandle,
                                 ID3D12Resource* pResource,
                                 const UINT Values[4],
                                 UINT NumRects,
                                 const D3D12_RECT* pRects) override;
    void STDMETHODCALLTYPE
    ClearUnorderedAccessViewFloat(D3D12_GPU_DESCRIPTOR_HANDLE ViewGPUHandleInCurrentHeap,
                                  D3D12_CPU_DESCRIPTOR_HANDLE ViewCPUHandle,
                                  ID3D12Resource* pResource,
                                  const FLOAT Values[4],
                                  UINT NumRects,
                                  const D3D12_RECT* pRects) override;
    void STDMETHODCALLTYPE DiscardResource(ID3D12Resource* pResource,
                                           const D3D12_DISCARD_REGION* pRegion) override {}
    void STDMETHODCALLTYPE BeginQuery(ID3D12QueryHeap* pQueryHeap,
                                      D3D12_QUERY_TYPE Type,
                                      UINT Index) override;
    void STDMETHODCALLTYPE EndQuery(ID3D12QueryHeap* pQueryHeap,
                                    D3D12_QUERY_TYPE Type,
                                    UINT Index) override;
    void STDMETHODCALLTYPE ResolveQueryData(ID3D12QueryHeap* pQueryHeap,
                                            D3D12_QUERY_TYPE Type,
                                            UINT StartIndex,
                                            UINT NumQueries,
                                            ID3D12Resource* pDestinationBuffer,
                                            UINT64 AlignedDestinationBufferOffset) override;
    void STDMETHODCALLTYPE SetPredication(ID3D12Resource* pBuffer,
                                          UINT64 AlignedBufferOffset,
                                          D3D12_PREDICATION_OP Operation) override {}
    void STDMETHODCALLTYPE SetMarker(UINT Metadata, const void* pData, UINT Size) override {}
    void STDMETHODCALLTYPE BeginEvent(UINT Metadata, const void* pData, UINT Size) override {}
    void STDMETHODCALLTYPE EndEvent(void) override {}
    void STDMETHODCALLTYPE ExecuteIndirect(ID3D12CommandSignature* pCommandSignature,
                                           UINT MaxCommandCount,
                                           ID3D12Resource* pArgumentBuffer,
                                           UINT64 ArgumentBufferOffset,
                                           ID3D12Resource* pCountBuffer,
                                           UINT64 CountBufferOffset) override;

  private:
    /// A root argument that draws or dispatches use: a table's GPU handle or a root view's
    /// address.
    struct RootArgument {
        D3D12_ROOT_PARAMETER_TYPE type;
        uint64_t value;
    };
    /// What one pipeline kind's draws or dispatches use.
    struct Bindings {
        ComPtr<ID3D12RootSignature> root_signature;
        std::map<UINT, RootArgument> arguments;
    };

    void Record(std::function<void()> command);
    static bool LogsWork();
    void RecordWork(std::string call);
    /// A state call, logged when the list runs while work is logged.
    void RecordState(std::string call);
    void Report(D3D12_MESSAGE_ID id, const std::string& message);
    /// A use of subresources of a resource at execution: reported when they do not hold or
    /// cannot be promoted to the states. `subresource` may be all of them.
    void RecordUse(ID3D12Resource* resource,
                   uint32_t subresource,
                   D3D12_RESOURCE_STATES states,
                   const char* use,
                   bool any_of = false);
    void Use(Resource* resource,
             uint32_t subresource,
             D3D12_RESOURCE_STATES states,
             const char* use,
             bool any_of);
    /// The checks of a draw (`compute` false) or dispatch at recording, and the uses of what it
    /// binds at execution; false when it cannot run.
    bool CheckWork(const char* method, bool compute, bool indexed);
    /// The checks of an indirect execution at recording; false when it cannot run.
    bool ChecksIndirect(CommandSignature* command_signature,
                        UINT count,
                        ID3D12Resource* arguments,
                        UINT64 offset,
                        ID3D12Resource* count_buffer,
                        UINT64 count_offset,
                        bool compute,
                        bool indexed);
    void RecordBoundUses(bool compute);
    /// The live resource of a clear's attachment view of `kind`, read into `record`; null, with
    /// the call logged and the finding reported at execution, when the view is not one of `kind`
    /// (`not_a_view` says so) or its resource was released.
    ComPtr<Resource> ClearedResource(D3D12_CPU_DESCRIPTOR_HANDLE view,
                                     uint32_t kind,
                                     const std::string& call,
                                     const char* not_a_view,
                                     AttachmentViewRecord* record);
    void RecordAttachmentUse(D3D12_CPU_DESCRIPTOR_HANDLE handle, bool depth, bool clear);
    /// At execution: the use of what a view in a table names.
    void UseView(const ResourceViewRecord& view, D3D12_RESOURCE_STATES read_states, bool any_read);
    void SetRootArgument(bool compute,
                         UINT parameter,
                         D3D12_ROOT_PARAMETER_TYPE type,
                         uint64_t value,
                         const char* method);
    DescriptorHeap* BoundHeap(D3D12_DESCRIPTOR_HEAP_TYPE type) const;
    void ClearUnorderedAccessView(const char* method,
                                  D3D12_GPU_DESCRIPTOR_HANDLE gpu_handle,
                                  D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle,
                                  ID3D12Resource* resource);

    D3D12_COMMAND_LIST_TYPE type_;
    /// The device's `IsChecking()` as the list was made. Without it the list records only what
    /// runs (copies, clears, queries, the call log's lines): no uses, barriers or bound state.
    const bool checking_;
    bool closed_ = false;
    bool executed_ = false;
    std::vector<std::function<void()>> commands_;
    Execution* execution_ = nullptr;
    // The state that recorded draws and dispatches name.
    ComPtr<ID3D12PipelineState> pipeline_state_;
    Bindings compute_;
    Bindings graphics_;
    UINT descriptor_heap_count_ = 0;
    ComPtr<DescriptorHeap> view_heap_;
    ComPtr<DescriptorHeap> sampler_heap_;
    ComPtr<Resource> index_buffer_;
    std::map<UINT, ComPtr<Resource>> vertex_buffers_;
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> render_targets_;
    std::optional<D3D12_CPU_DESCRIPTOR_HANDLE> depth_stencil_;
    /// What the stand-in counts for a query between its begin and end in one list.
    struct QueryCounts {
        uint64_t samples = 0;
        uint64_t vertices = 0;
    };
    /// Counts a draw of `vertices` vertices for the queries begun and not yet ended.
    void CountDraw(uint64_t vertices);
    /// The queries begun and not yet ended, by heap and index.
    std::map<std::pair<ID3D12QueryHeap*, UINT>, QueryCounts> open_queries_;
};

/// A queue, and with the setting `sharing_contract` its sharing contract too, a second base of
/// the same object that answers QueryInterface only then.
class CommandQueue final
    : public D3D12DeviceChild<ID3D12CommandQueue, ID3D12Pageable, ID3D12CommandQueue>,
      public ID3D12SharingContract {
  public:
    /// The queue's timestamps run at the frequency of the adapter's profile.
    CommandQueue(ID3D12Device* device,
                 const D3D12_COMMAND_QUEUE_DESC& desc,
                 const AdapterProfile& profile);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return D3D12DeviceChild::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return D3D12DeviceChild::Release(); }
    void STDMETHODCALLTYPE Present(ID3D12Resource* pResource,
                                   UINT Subresource,
                                   HWND window) override;
    void STDMETHODCALLTYPE SharedFenceSignal(ID3D12Fence* pFence, UINT64 FenceValue) override;
    void STDMETHODCALLTYPE BeginCapturableWork(REFGUID) override {}
    void STDMETHODCALLTYPE EndCapturableWork(REFGUID) override {}
    void STDMETHODCALLTYPE
    UpdateTileMappings(ID3D12Resource* pResource,
                       UINT NumResourceRegions,
                       const D3D12_TILED_RESOURCE_COORDINATE* pResourceRegionStartCoordinates,
                       const D3D12_TILE_REGION_SIZE* pResourceRegionSizes,
                       ID3D12Heap* pHeap,
                       UINT NumRanges,
                       const D3D12_TILE_RANGE_FLAGS* pRangeFlags,
                       const UINT* pHeapRangeStartOffsets,
                       const UINT* pRangeTileCounts,
                       D3D12_TILE_MAPPING_FLAGS Flags) override {}
    void STDMETHODCALLTYPE
    CopyTileMappings(ID3D12Resource* pDstResource,
                     const D3D12_TILED_RESOURCE_COORDINATE* pDstRegionStartCoordinate,
                     ID3D12Resource* pSrcResource,
                     const D3D12_TILED_RESOURCE_COORDINATE* pSrcRegionStartCoordinate,
                     const D3D12_TILE_REGION_SIZE* pRegionSize,
                     D3D12_TILE_MAPPING_FLAGS Flags) override {}
    void STDMETHODCALLTYPE ExecuteCommandLists(UINT NumCommandLists,
                                               ID3D12CommandList* const* ppCommandLists) override;
    void STDMETHODCALLTYPE SetMarker(UINT Metadata, const void* pData, UINT Size) override;
    void STDMETHODCALLTYPE BeginEvent(UINT Metadata, const void* pData, UINT Size) override;
    void STDMETHODCALLTYPE EndEvent(void) override;
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence* pFence, UINT64 Value) override;
    HRESULT STDMETHODCALLTYPE Wait(ID3D12Fence* pFence, UINT64 Value) override;
    HRESULT STDMETHODCALLTYPE GetTimestampFrequency(UINT64* pFrequency) override;
    HRESULT STDMETHODCALLTYPE GetClockCalibration(UINT64* pGpuTimestamp,
                                                  UINT64* pCpuTimestamp) override;
    D3D12_COMMAND_QUEUE_DESC STDMETHODCALLTYPE GetDesc(void) override;

  private:
    D3D12_COMMAND_QUEUE_DESC desc_;
    uint64_t timestamp_frequency_;
    HRESULT timestamp_frequency_result_;
};

/// One root parameter, as far as the checks of recording need it.
struct RootParameter {
    struct Range {
        D3D12_DESCRIPTOR_RANGE_TYPE type;
        uint32_t count;
        /// From the table's start, in descriptors (D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND resolved).
        uint32_t offset;
    };
    D3D12_ROOT_PARAMETER_TYPE type;
    D3D12_SHADER_VISIBILITY visibility;
    /// Of root constants.
    uint32_t constant_count = 0;
    /// Of a descriptor table.
    std::vector<Range> ranges;
};

class RootSignature final : public D3D12DeviceChild<ID3D12RootSignature, ID3D12RootSignature> {
  public:
    RootSignature(ID3D12Device* device, std::vector<RootParameter> parameters)
        : D3D12DeviceChild(device), parameters_(std::move(parameters)) {}
    const std::vector<RootParameter>& Parameters() const { return parameters_; }

  private:
    std::vector<RootParameter> parameters_;
};

/// A compiled pipeline; its cached blob is what a later creation may pass back.
class PipelineState final
    : public D3D12DeviceChild<ID3D12PipelineState, ID3D12Pageable, ID3D12PipelineState> {
  public:
    PipelineState(ID3D12Device* device,
                  std::vector<uint8_t> cached_blob,
                  bool compute,
                  ID3D12RootSignature* root_signature)
        : D3D12DeviceChild(device),
          cached_blob_(std::move(cached_blob)),
          compute_(compute),
          root_signature_(root_signature) {}
    HRESULT STDMETHODCALLTYPE GetCachedBlob(ID3DBlob** blob) override;
    bool IsCompute() const { return compute_; }
    /// The root signature the pipeline was made with.
    ID3D12RootSignature* GetRootSignature() const { return root_signature_.Get(); }

  private:
    std::vector<uint8_t> cached_blob_;
    bool compute_;
    ComPtr<ID3D12RootSignature> root_signature_;
};

/// A query heap keeps the result of each query that an execution ended, which resolves write.
class QueryHeap final : public D3D12DeviceChild<ID3D12QueryHeap, ID3D12Pageable, ID3D12QueryHeap> {
  public:
    QueryHeap(ID3D12Device* device, const D3D12_QUERY_HEAP_DESC& desc);
    const D3D12_QUERY_HEAP_DESC& Desc() const { return desc_; }
    /// The 64-bit words of one query's result: one, or a statistics structure's, at most
    /// `kMaxWordsPerQuery`.
    uint32_t WordsPerQuery() const { return words_per_query_; }
    static constexpr uint32_t kMaxWordsPerQuery =
        sizeof(D3D12_QUERY_DATA_PIPELINE_STATISTICS) / sizeof(uint64_t);

    /// Keeps query `index`'s result, `WordsPerQuery` words, as an executed EndQuery gives it.
    void End(uint32_t index, const uint64_t* result);
    /// Query `index`'s last result; false, with zeros, when no execution ended the query.
    bool Read(uint32_t index, uint64_t* result) const;

  private:
    D3D12_QUERY_HEAP_DESC desc_;
    uint32_t words_per_query_;
    mutable std::mutex mutex_;
    std::vector<uint64_t> results_;
    std::vector<bool> ended_;
};

class CommandSignature final
    : public D3D12DeviceChild<ID3D12CommandSignature, ID3D12Pageable, ID3D12CommandSignature> {
  public:
    CommandSignature(ID3D12Device* device,
                     uint32_t byte_stride,
                     std::vector<D3D12_INDIRECT_ARGUMENT_DESC> arguments,
                     ID3D12RootSignature* root_signature)
        : D3D12DeviceChild(device),
          byte_stride_(byte_stride),
          arguments_(std::move(arguments)),
          root_signature_(root_signature) {}
    uint32_t ByteStride() const { return byte_stride_; }
    const std::vector<D3D12_INDIRECT_ARGUMENT_DESC>& Arguments() const { return arguments_; }
    ID3D12RootSignature* GetRootSignature() const { return root_signature_.Get(); }
    /// The bytes of one command's arguments, which the stride spaces.
    uint32_t ArgumentBytes() const;

  private:
    uint32_t byte_stride_;
    std::vector<D3D12_INDIRECT_ARGUMENT_DESC> arguments_;
    ComPtr<ID3D12RootSignature> root_signature_;
};

/// The debug layer's message queue of a device, over a message store.
class InfoQueue final : public ComObject<ID3D12InfoQueue, ID3D12InfoQueue> {
  public:
    HRESULT STDMETHODCALLTYPE SetMessageCountLimit(UINT64) override { return S_OK; }
    void STDMETHODCALLTYPE ClearStoredMessages(void) override;
    HRESULT STDMETHODCALLTYPE GetMessage(UINT64 index,
                                         D3D12_MESSAGE* message,
                                         SIZE_T* length) override;
    UINT64 STDMETHODCALLTYPE GetNumMessagesAllowedByStorageFilter(void) override;
    UINT64 STDMETHODCALLTYPE GetNumMessagesDeniedByStorageFilter(void) override { return 0; }
    UINT64 STDMETHODCALLTYPE GetNumStoredMessages(void) override;
    UINT64 STDMETHODCALLTYPE GetNumStoredMessagesAllowedByRetrievalFilter(void) override;
    UINT64 STDMETHODCALLTYPE GetNumMessagesDiscardedByMessageCountLimit(void) override { return 0; }
    UINT64 STDMETHODCALLTYPE GetMessageCountLimit(void) override { return ~UINT64{0}; }
    HRESULT STDMETHODCALLTYPE AddStorageFilterEntries(D3D12_INFO_QUEUE_FILTER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetStorageFilter(D3D12_INFO_QUEUE_FILTER*, SIZE_T*) override {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE ClearStorageFilter(void) override {}
    HRESULT STDMETHODCALLTYPE PushEmptyStorageFilter(void) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PushCopyOfStorageFilter(void) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PushStorageFilter(D3D12_INFO_QUEUE_FILTER* filter) override;
    void STDMETHODCALLTYPE PopStorageFilter(void) override;
    UINT STDMETHODCALLTYPE GetStorageFilterStackSize(void) override;
    HRESULT STDMETHODCALLTYPE AddRetrievalFilterEntries(D3D12_INFO_QUEUE_FILTER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetRetrievalFilter(D3D12_INFO_QUEUE_FILTER*, SIZE_T*) override {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE ClearRetrievalFilter(void) override {}
    HRESULT STDMETHODCALLTYPE PushEmptyRetrievalFilter(void) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PushCopyOfRetrievalFilter(void) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PushRetrievalFilter(D3D12_INFO_QUEUE_FILTER* filter) override;
    void STDMETHODCALLTYPE PopRetrievalFilter(void) override;
    UINT STDMETHODCALLTYPE GetRetrievalFilterStackSize(void) override;
    HRESULT STDMETHODCALLTYPE AddMessage(D3D12_MESSAGE_CATEGORY category,
                                         D3D12_MESSAGE_SEVERITY severity,
                                         D3D12_MESSAGE_ID id,
                                         LPCSTR description) override;
    HRESULT STDMETHODCALLTYPE AddApplicationMessage(D3D12_MESSAGE_SEVERITY, LPCSTR) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetBreakOnCategory(D3D12_MESSAGE_CATEGORY, BOOL) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBreakOnSeverity(D3D12_MESSAGE_SEVERITY, BOOL) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBreakOnID(D3D12_MESSAGE_ID, BOOL) override { return S_OK; }
    BOOL STDMETHODCALLTYPE GetBreakOnCategory(D3D12_MESSAGE_CATEGORY) override { return FALSE; }
    BOOL STDMETHODCALLTYPE GetBreakOnSeverity(D3D12_MESSAGE_SEVERITY) override { return FALSE; }
    BOOL STDMETHODCALLTYPE GetBreakOnID(D3D12_MESSAGE_ID) override { return FALSE; }
    void STDMETHODCALLTYPE SetMuteDebugOutput(BOOL) override {}
    BOOL STDMETHODCALLTYPE GetMuteDebugOutput(void) override { return FALSE; }

  private:
    MessageStore store_;
};

class Device final
    : public D3D12Object<ID3D12Device3, ID3D12Device, ID3D12Device1, ID3D12Device2, ID3D12Device3> {
  public:
    Device(AdapterProfile profile, D3D_FEATURE_LEVEL feature_level);

    /// Answers ID3D12InfoQueue too, with the device's one message queue, when the debug layer was
    /// on as the device was created.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

    UINT STDMETHODCALLTYPE GetNodeCount(void) override;
    HRESULT STDMETHODCALLTYPE CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* pDesc,
                                                 REFIID riid,
                                                 void** ppCommandQueue) override;
    HRESULT STDMETHODCALLTYPE CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type,
                                                     REFIID riid,
                                                     void** ppCommandAllocator) override;
    HRESULT STDMETHODCALLTYPE
    CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* pDesc,
                                REFIID riid,
                                void** ppPipelineState) override;
    HRESULT STDMETHODCALLTYPE
    CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* pDesc,
                               REFIID riid,
                               void** ppPipelineState) override;
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT nodeMask,
                                                D3D12_COMMAND_LIST_TYPE type,
                                                ID3D12CommandAllocator* pCommandAllocator,
                                                ID3D12PipelineState* pInitialState,
                                                REFIID riid,
                                                void** ppCommandList) override;
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE Feature,
                                                  void* pFeatureSupportData,
                                                  UINT FeatureSupportDataSize) override;
    HRESULT STDMETHODCALLTYPE
    CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* pDescriptorHeapDesc,
                         REFIID riid,
                         void** ppvHeap) override;
    UINT STDMETHODCALLTYPE
    GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE DescriptorHeapType) override;
    HRESULT STDMETHODCALLTYPE CreateRootSignature(UINT nodeMask,
                                                  const void* pBlobWithRootSignature,
                                                  SIZE_T blobLengthInBytes,
                                                  REFIID riid,
                                                  void** ppvRootSignature) override;
    void STDMETHODCALLTYPE
    CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* pDesc,
                             D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void STDMETHODCALLTYPE
    CreateShaderResourceView(ID3D12Resource* pResource,
                             const D3D12_SHADER_RESOURCE_VIEW_DESC* pDesc,
                             D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void STDMETHODCALLTYPE
    CreateUnorderedAccessView(ID3D12Resource* pResource,
                              ID3D12Resource* pCounterResource,
                              const D3D12_UNORDERED_ACCESS_VIEW_DESC* pDesc,
                              D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void STDMETHODCALLTYPE
    CreateRenderTargetView(ID3D12Resource* pResource,
                           const D3D12_RENDER_TARGET_VIEW_DESC* pDesc,
                           D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void STDMETHODCALLTYPE
    CreateDepthStencilView(ID3D12Resource* pResource,
                           const D3D12_DEPTH_STENCIL_VIEW_DESC* pDesc,
                           D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void STDMETHODCALLTYPE CreateSampler(const D3D12_SAMPLER_DESC* pDesc,
                                         D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void STDMETHODCALLTYPE
    CopyDescriptors(UINT NumDestDescriptorRanges,
                    const D3D12_CPU_DESCRIPTOR_HANDLE* pDestDescriptorRangeStarts,
                    const UINT* pDestDescriptorRangeSizes,
                    UINT NumSrcDescriptorRanges,
                    const D3D12_CPU_DESCRIPTOR_HANDLE* pSrcDescriptorRangeStarts,
                    const UINT* pSrcDescriptorRangeSizes,
                    D3D12_DESCRIPTOR_HEAP_TYPE DescriptorHeapsType) override;
    void STDMETHODCALLTYPE
    CopyDescriptorsSimple(UINT NumDescriptors,
                          D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptorRangeStart,
                          D3D12_CPU_DESCRIPTOR_HANDLE SrcDescriptorRangeStart,
                          D3D12_DESCRIPTOR_HEAP_TYPE DescriptorHeapsType) override;
    D3D12_RESOURCE_ALLOCATION_INFO STDMETHODCALLTYPE
    GetResourceAllocationInfo(UINT visibleMask,
                              UINT numResourceDescs,
                              const D3D12_RESOURCE_DESC* pResourceDescs) override;
    D3D12_HEAP_PROPERTIES STDMETHODCALLTYPE
    GetCustomHeapProperties(UINT nodeMask, D3D12_HEAP_TYPE heapType) override;
    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES* pHeapProperties,
                                                      D3D12_HEAP_FLAGS HeapFlags,
                                                      const D3D12_RESOURCE_DESC* pDesc,
                                                      D3D12_RESOURCE_STATES InitialResourceState,
                                                      const D3D12_CLEAR_VALUE* pOptimizedClearValue,
                                                      REFIID riidResource,
                                                      void** ppvResource) override;
    HRESULT STDMETHODCALLTYPE CreateHeap(const D3D12_HEAP_DESC* pDesc,
                                         REFIID riid,
                                         void** ppvHeap) override;
    HRESULT STDMETHODCALLTYPE CreatePlacedResource(ID3D12Heap* pHeap,
                                                   UINT64 HeapOffset,
                                                   const D3D12_RESOURCE_DESC* pDesc,
                                                   D3D12_RESOURCE_STATES InitialState,
                                                   const D3D12_CLEAR_VALUE* pOptimizedClearValue,
                                                   REFIID riid,
                                                   void** ppvResource) override;
    HRESULT STDMETHODCALLTYPE CreateReservedResource(const D3D12_RESOURCE_DESC* pDesc,
                                                     D3D12_RESOURCE_STATES InitialState,
                                                     const D3D12_CLEAR_VALUE* pOptimizedClearValue,
                                                     REFIID riid,
                                                     void** ppvResource) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSharedHandle(ID3D12DeviceChild* pObject,
                                                 const SECURITY_ATTRIBUTES* pAttributes,
                                                 DWORD Access,
                                                 LPCWSTR Name,
                                                 HANDLE* pHandle) override;
    /// Opens the fences and resources that `CreateSharedHandle` shared; other objects are not
    /// shared.
    HRESULT STDMETHODCALLTYPE OpenSharedHandle(HANDLE NTHandle,
                                               REFIID riid,
                                               void** ppvObj) override;
    HRESULT STDMETHODCALLTYPE OpenSharedHandleByName(LPCWSTR Name,
                                                     DWORD Access,
                                                     HANDLE* pNTHandle) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE MakeResident(UINT NumObjects,
                                           ID3D12Pageable* const* ppObjects) override;
    HRESULT STDMETHODCALLTYPE Evict(UINT NumObjects, ID3D12Pageable* const* ppObjects) override;
    HRESULT STDMETHODCALLTYPE CreateFence(UINT64 InitialValue,
                                          D3D12_FENCE_FLAGS Flags,
                                          REFIID riid,
                                          void** ppFence) override;
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason(void) override;
    void STDMETHODCALLTYPE GetCopyableFootprints(const D3D12_RESOURCE_DESC* pResourceDesc,
                                                 UINT FirstSubresource,
                                                 UINT NumSubresources,
                                                 UINT64 BaseOffset,
                                                 D3D12_PLACED_SUBRESOURCE_FOOTPRINT* pLayouts,
                                                 UINT* pNumRows,
                                                 UINT64* pRowSizeInBytes,
                                                 UINT64* pTotalBytes) override;
    HRESULT STDMETHODCALLTYPE CreateQueryHeap(const D3D12_QUERY_HEAP_DESC* pDesc,
                                              REFIID riid,
                                              void** ppvHeap) override;
    HRESULT STDMETHODCALLTYPE SetStablePowerState(BOOL Enable) override;
    HRESULT STDMETHODCALLTYPE CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC* pDesc,
                                                     ID3D12RootSignature* pRootSignature,
                                                     REFIID riid,
                                                     void** ppvCommandSignature) override;
    void STDMETHODCALLTYPE
    GetResourceTiling(ID3D12Resource* pTiledResource,
                      UINT* pNumTilesForEntireResource,
                      D3D12_PACKED_MIP_INFO* pPackedMipDesc,
                      D3D12_TILE_SHAPE* pStandardTileShapeForNonPackedMips,
                      UINT* pNumSubresourceTilings,
                      UINT FirstSubresourceTilingToGet,
                      D3D12_SUBRESOURCE_TILING* pSubresourceTilingsForNonPackedMips) override {}
    LUID STDMETHODCALLTYPE GetAdapterLuid(void) override;

    HRESULT STDMETHODCALLTYPE CreatePipelineLibrary(const void* pLibraryBlob,
                                                    SIZE_T BlobLength,
                                                    REFIID riid,
                                                    void** ppPipelineLibrary) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    SetEventOnMultipleFenceCompletion(ID3D12Fence* const* ppFences,
                                      const UINT64* pFenceValues,
                                      UINT NumFences,
                                      D3D12_MULTIPLE_FENCE_WAIT_FLAGS Flags,
                                      HANDLE hEvent) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    SetResidencyPriority(UINT NumObjects,
                         ID3D12Pageable* const* ppObjects,
                         const D3D12_RESIDENCY_PRIORITY* pPriorities) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreatePipelineState(const D3D12_PIPELINE_STATE_STREAM_DESC* pDesc,
                                                  REFIID riid,
                                                  void** ppPipelineState) override {
        return E_NOTIMPL;
    }
    /// On adapters whose profile has existing heaps: a heap over the host memory from `pAddress`
    /// to the end of the mapping that holds it, as the platform's heap covers the rest of the
    /// address's allocation.
    HRESULT STDMETHODCALLTYPE OpenExistingHeapFromAddress(const void* pAddress,
                                                          REFIID riid,
                                                          void** ppvHeap) override;
    HRESULT STDMETHODCALLTYPE OpenExistingHeapFromFileMapping(HANDLE hFileMapping,
                                                              REFIID riid,
                                                              void** ppvHeap) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnqueueMakeResident(D3D12_RESIDENCY_FLAGS Flags,
                                                  UINT NumObjects,
                                                  ID3D12Pageable* const* ppObjects,
                                                  ID3D12Fence* pFenceToSignal,
                                                  UINT64 FenceValueToSignal) override {
        return E_NOTIMPL;
    }
    /// Reports an error finding as the debug layer does: on the info queue, when the debug layer
    /// was on as the device was made, in the call log, and among the runtime's findings; nowhere
    /// on a device that does not check.
    void Report(D3D12_MESSAGE_ID id, const std::string& message);
    /// Whether the device checks, decided at its creation (see `DebugLayerState`): its lists
    /// take this at theirs, and bookkeeping that only checks read happens only then.
    bool IsChecking() const { return checking_; }

    /// The subresources that a texture view names.
    struct ViewRange {
        uint32_t firstMip = 0;
        uint32_t mipCount = 1;
        uint32_t firstSlice = 0;
        uint32_t sliceCount = 1;
        uint32_t planeSlice = 0;
    };

  private:
    /// False, with the finding, when the destination is not a descriptor of a live heap of `type`.
    bool CheckDescriptorWrite(const char* method,
                              D3D12_CPU_DESCRIPTOR_HANDLE destination,
                              D3D12_DESCRIPTOR_HEAP_TYPE type);
    /// False, with the finding, when a view's resource lacks the flag that its kind of view needs.
    bool CheckViewedResource(const char* method,
                             ID3D12Resource* resource,
                             D3D12_RESOURCE_FLAGS flag,
                             const char* flag_name,
                             D3D12_MESSAGE_ID id);
    void WriteTextureView(D3D12_CPU_DESCRIPTOR_HANDLE destination,
                          uint32_t kind,
                          ID3D12Resource* resource,
                          ViewRange range);
    /// False, with the finding, when a range is not in a live heap.
    bool CopyDescriptorRange(const char* method,
                             D3D12_CPU_DESCRIPTOR_HANDLE destination,
                             D3D12_CPU_DESCRIPTOR_HANDLE source,
                             UINT count,
                             D3D12_DESCRIPTOR_HEAP_TYPE type);
    /// The counted usage of a heap or committed resource; null for other pageables.
    static MemoryUsage* UsageOf(ID3D12Pageable* pageable);
    HRESULT SetResidency(UINT count, ID3D12Pageable* const* objects, bool resident);
    /// The usage of `bytes` in the segment that memory of `type` lives in on this adapter.
    std::unique_ptr<MemoryUsage> CountedUsage(D3D12_HEAP_TYPE type, uint64_t bytes) const;

    AdapterProfile profile_;
    D3D_FEATURE_LEVEL feature_level_;
    bool checking_ = false;
    ComPtr<InfoQueue> info_queue_;
    std::mutex mutex_;
    uint64_t next_gpu_address_ = 0x100000000ull;
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_D3D12_OBJECTS_H_
