// The stand-in's Direct3D 11 objects: device, resources, views and states (the immediate
// context is in d3d11_context.h).

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_D3D11_OBJECTS_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_D3D11_OBJECTS_H_

// Resources live on the host, subresource after subresource with rows 256 bytes apart, so
// uploads, copies, clears and maps can be checked byte for byte. The immediate context runs
// copies and clears on the CPU at once; draws and dispatches are recorded in the call log with
// the state they would use, never executed. Predication suppresses what it would suppress on
// the platform, and says so in the log. Every call is logged; methods that the stand-in does
// not offer answer E_NOTIMPL (or nothing), as a driver that lacks them would.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/platform/d3d_standin/com_object.h"
#include "vorn/platform/d3d_standin/fence_timeline.h"
#include "vorn/platform/d3d_standin/message_store.h"
#include "vorn/platform/d3d_standin/private_data.h"
#include "vorn/platform/d3d_standin/runtime.h"
#include "vorn/platform/d3d_standin/shader_signature.h"
#include "vorn/platform/d3d_standin/texel_box.h"

namespace vorn::platform::d3d_standin {

class D3D11Device;
class D3D11ImmediateContext;

/// The number that names an object of a device in the call log ("#3"), counted per device.
class D3D11Identity {
  public:
    virtual ~D3D11Identity() = default;
    uint32_t GetObjectId() const { return object_id_; }

  protected:
    explicit D3D11Identity(uint32_t object_id) : object_id_(object_id) {}

  private:
    uint32_t object_id_;
};

/// "#3" for an object of the stand-in, "-" for none.
std::string ObjectName(IUnknown* object);

/// Records one line in the stand-in's call log.
void LogCall(std::string call);
/// Logs the debug name that private data gives an object, which graphics debuggers show.
void LogPrivateData(IUnknown* object, REFGUID guid, UINT size, const void* data);
/// Whether the call log records: hot paths describe their calls only then.
inline bool Logging() {
    return Runtime::Get().GetCallLog().IsEnabled();
}

/// An object made by a device, which it keeps alive.
template <typename Interface, typename... Chain>
class D3D11Child : public ComObject<Interface, ID3D11DeviceChild, Chain...>, public D3D11Identity {
  public:
    explicit D3D11Child(ID3D11Device* device);
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override {
        if (device != nullptr) {
            device_->AddRef();
            *device = device_.Get();
        }
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override {
        return private_data_.Get(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override {
        LogPrivateData(this, guid, size, data);
        return private_data_.Set(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override {
        return E_NOTIMPL;
    }

  private:
    ComPtr<ID3D11Device> device_;
    PrivateData private_data_;
};

/// A part of an object with an interface of its own (the immediate context's multithread lock
/// and annotations, a shared texture's DXGI resource and keyed mutex): it shares the object's
/// identity and reference count.
template <typename Interface>
class D3D11Part : public Interface {
  public:
    explicit D3D11Part(IUnknown* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return owner_->QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

  protected:
    IUnknown* GetOwner() const { return owner_; }

  private:
    IUnknown* owner_;
};

/// What the devices that open a shared texture share: its description, its bytes and its keyed
/// mutex, which is released with key 0 at first.
struct D3D11SharedTexture : public Shareable {
    D3D11_TEXTURE2D_DESC desc = {};
    std::vector<SubresourceLayout> subresources;
    std::shared_ptr<std::vector<uint8_t>> memory;
    std::mutex mutex;
    /// The keyed mutex of the device's texture that holds it, if any.
    const void* holder = nullptr;
    uint64_t released_key = 0;
};

/// The bytes and layout of a buffer or texture. Subresource i is mip (i mod mips) of layer
/// (i div mips); a buffer has one, whose width is its size in bytes.
class D3D11Storage {
  public:
    virtual ~D3D11Storage() = default;

    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    UINT bind_flags = 0;
    UINT cpu_access_flags = 0;
    UINT misc_flags = 0;
    UINT structure_stride = 0;
    uint32_t mip_levels = 1;
    uint32_t array_size = 1;
    uint32_t sample_count = 1;
    std::vector<SubresourceLayout> subresources;
    std::shared_ptr<std::vector<uint8_t>> memory = std::make_shared<std::vector<uint8_t>>();
    std::vector<bool> mapped;
    /// Set for textures made to be shared, and for those opened from a shared handle.
    std::shared_ptr<D3D11SharedTexture> shared;

    uint8_t* Bytes() { return memory->data(); }
    uint64_t Size() const { return memory->size(); }

    /// A buffer's texels are bytes.
    TexelSize GetTexelSize() const;
    /// The texel of one subresource: of its plane, for a video format.
    TexelSize GetTexelSize(uint32_t subresource) const;
    /// Subresource i is mip (i mod mips) of layer ((i div mips) mod layers) of plane
    /// (i div (mips × layers)); only the video formats have a plane 1.
    uint32_t PlaneOf(uint32_t subresource) const;
    /// Lays the subresources out and allocates their bytes, zeroed; false when a size is beyond
    /// the platform's limits or the host has no memory for it.
    bool Allocate(uint32_t width, uint32_t height, uint32_t depth);
    /// Copies each subresource's initial data in, rows and slices at the data's pitches.
    void Initialize(const D3D11_SUBRESOURCE_DATA* data);
};

/// The storage behind a resource of the stand-in, or null for any other object.
D3D11Storage* StorageOf(ID3D11Resource* resource);

/// A shared texture's IDXGIResource1, which makes shared handles of it.
class D3D11DxgiResource final : public D3D11Part<IDXGIResource1> {
  public:
    D3D11DxgiResource(ID3D11DeviceChild* owner, D3D11Storage* storage)
        : D3D11Part(owner), child_(owner), storage_(storage) {}
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override;
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override;
    HRESULT STDMETHODCALLTYPE GetSharedHandle(HANDLE* handle) override;
    HRESULT STDMETHODCALLTYPE GetUsage(DXGI_USAGE* usage) override;
    HRESULT STDMETHODCALLTYPE SetEvictionPriority(UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetEvictionPriority(UINT* priority) override;
    HRESULT STDMETHODCALLTYPE CreateSubresourceSurface(UINT, IDXGISurface2** surface) override;
    HRESULT STDMETHODCALLTYPE CreateSharedHandle(const SECURITY_ATTRIBUTES* attributes,
                                                 DWORD access,
                                                 const WCHAR* name,
                                                 HANDLE* handle) override;

  private:
    ID3D11DeviceChild* child_;
    D3D11Storage* storage_;
};

/// The keyed mutex of a texture made with one: acquiring with the key it was last released with
/// succeeds; any other acquisition times out at once, since nothing else would release it.
class D3D11KeyedMutex final : public D3D11Part<IDXGIKeyedMutex> {
  public:
    D3D11KeyedMutex(ID3D11DeviceChild* owner, D3D11Storage* storage)
        : D3D11Part(owner), child_(owner), storage_(storage) {}
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override;
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override;
    HRESULT STDMETHODCALLTYPE AcquireSync(UINT64 key, DWORD milliseconds) override;
    HRESULT STDMETHODCALLTYPE ReleaseSync(UINT64 key) override;

  private:
    ID3D11DeviceChild* child_;
    D3D11Storage* storage_;
};

/// Answers the DXGI resource of a shared texture, and its keyed mutex when it has one.
HRESULT QuerySharedTextureParts(D3D11Storage* storage,
                                D3D11DxgiResource* resource,
                                D3D11KeyedMutex* keyed_mutex,
                                REFIID riid,
                                void** object);

template <typename Interface, typename Desc>
class D3D11ResourceObject final : public D3D11Child<Interface, ID3D11Resource, Interface>,
                                  public D3D11Storage {
  public:
    D3D11ResourceObject(ID3D11Device* device, const Desc& desc)
        : D3D11Child<Interface, ID3D11Resource, Interface>(device),
          desc_(desc),
          dxgi_resource_(this, this),
          keyed_mutex_(this, this) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        HRESULT result =
            QuerySharedTextureParts(this, &dxgi_resource_, &keyed_mutex_, riid, object);
        return result != E_NOINTERFACE
                   ? result
                   : D3D11Child<Interface, ID3D11Resource, Interface>::QueryInterface(riid, object);
    }
    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* type) override {
        if (type != nullptr) {
            *type = dimension;
        }
    }
    void STDMETHODCALLTYPE SetEvictionPriority(UINT priority) override {
        eviction_priority_ = priority;
    }
    UINT STDMETHODCALLTYPE GetEvictionPriority() override { return eviction_priority_; }
    void STDMETHODCALLTYPE GetDesc(Desc* desc) override {
        if (desc != nullptr) {
            *desc = desc_;
        }
    }

  private:
    Desc desc_;
    UINT eviction_priority_ = 0;
    D3D11DxgiResource dxgi_resource_;
    D3D11KeyedMutex keyed_mutex_;
};

using D3D11BufferObject = D3D11ResourceObject<ID3D11Buffer, D3D11_BUFFER_DESC>;
using D3D11Texture1DObject = D3D11ResourceObject<ID3D11Texture1D, D3D11_TEXTURE1D_DESC>;
using D3D11Texture2DObject = D3D11ResourceObject<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>;
using D3D11Texture3DObject = D3D11ResourceObject<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>;

/// What a view covers of its resource: mips, layers (or depth slices of one mip of a 3D
/// texture), and for buffers the bytes from `first_byte` on.
struct D3D11ViewRange {
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    uint32_t first_mip = 0;
    uint32_t mip_count = 1;
    uint32_t first_layer = 0;
    uint32_t layer_count = 1;
    uint32_t first_slice = 0;
    uint32_t slice_count = ~0u;
    bool buffer = false;
    uint64_t first_byte = 0;
    uint64_t byte_count = 0;
    /// The bytes of one buffer element; raw and structured views clear 32 bits at a time.
    uint32_t element_bytes = 4;
    bool raw_or_structured = false;
};

/// The resource and range behind a view of the stand-in.
class D3D11ViewStorage {
  public:
    virtual ~D3D11ViewStorage() = default;
    ComPtr<ID3D11Resource> resource;
    D3D11Storage* storage = nullptr;
    D3D11ViewRange range;
};

/// The storage behind a view of the stand-in, or null for any other object.
D3D11ViewStorage* ViewStorageOf(IUnknown* view);

template <typename Interface, typename Desc, typename... Chain>
class D3D11ViewObject : public D3D11Child<Interface, ID3D11View, Chain...>,
                        public D3D11ViewStorage {
  public:
    D3D11ViewObject(ID3D11Device* device, const Desc& desc)
        : D3D11Child<Interface, ID3D11View, Chain...>(device), desc_(desc) {}
    void STDMETHODCALLTYPE GetResource(ID3D11Resource** out) override {
        if (out != nullptr) {
            resource->AddRef();
            *out = resource.Get();
        }
    }

  protected:
    Desc desc_;
};

/// A view that answers the description it was made with.
template <typename Interface, typename Desc>
class D3D11DescribedView final : public D3D11ViewObject<Interface, Desc, Interface> {
  public:
    using D3D11ViewObject<Interface, Desc, Interface>::D3D11ViewObject;
    void STDMETHODCALLTYPE GetDesc(Desc* desc) override {
        if (desc != nullptr) {
            *desc = this->desc_;
        }
    }
};

using D3D11ShaderResourceViewObject =
    D3D11DescribedView<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using D3D11RenderTargetViewObject =
    D3D11DescribedView<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using D3D11DepthStencilViewObject =
    D3D11DescribedView<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;

class D3D11UnorderedAccessViewObject final
    : public D3D11ViewObject<ID3D11UnorderedAccessView1,
                             D3D11_UNORDERED_ACCESS_VIEW_DESC1,
                             ID3D11UnorderedAccessView,
                             ID3D11UnorderedAccessView1> {
  public:
    using D3D11ViewObject::D3D11ViewObject;
    void STDMETHODCALLTYPE GetDesc(D3D11_UNORDERED_ACCESS_VIEW_DESC* desc) override;
    void STDMETHODCALLTYPE GetDesc1(D3D11_UNORDERED_ACCESS_VIEW_DESC1* desc) override {
        if (desc != nullptr) {
            *desc = desc_;
        }
    }
};

/// A shader of any stage: its bytecode is kept, never run.
template <typename Interface>
class D3D11ShaderObject final : public D3D11Child<Interface, Interface> {
  public:
    D3D11ShaderObject(ID3D11Device* device, const void* bytecode, SIZE_T size)
        : D3D11Child<Interface, Interface>(device),
          bytecode_(static_cast<const uint8_t*>(bytecode),
                    static_cast<const uint8_t*>(bytecode) + size),
          input_signature_(InputSignatureOf(bytecode, size)),
          resource_slots_(ResourceSlotsOf(bytecode, size)) {}
    const std::string& InputSignature() const { return input_signature_; }
    const ResourceSlots& GetResourceSlots() const { return resource_slots_; }

  private:
    std::vector<uint8_t> bytecode_;
    std::string input_signature_;
    ResourceSlots resource_slots_;
};

/// An input layout keeps the input signature of the vertex shader it was made for, and the
/// vertex buffer slots that its elements read.
class D3D11InputLayoutObject final : public D3D11Child<ID3D11InputLayout, ID3D11InputLayout> {
  public:
    D3D11InputLayoutObject(ID3D11Device* device, std::string input_signature, uint32_t input_slots)
        : D3D11Child(device),
          input_signature_(std::move(input_signature)),
          input_slots_(input_slots) {}
    const std::string& InputSignature() const { return input_signature_; }
    uint32_t GetInputSlots() const { return input_slots_; }

  private:
    std::string input_signature_;
    uint32_t input_slots_;
};

/// A state object that answers the description it was made with.
template <typename Interface, typename Desc>
class D3D11StateObject final : public D3D11Child<Interface, Interface> {
  public:
    D3D11StateObject(ID3D11Device* device, const Desc& desc)
        : D3D11Child<Interface, Interface>(device), desc_(desc) {}
    void STDMETHODCALLTYPE GetDesc(Desc* desc) override {
        if (desc != nullptr) {
            *desc = desc_;
        }
    }

  private:
    Desc desc_;
};

/// What a query has seen: occlusion queries count the samples of the draws between their Begin
/// and End, timestamps read the device's clock at their End.
struct D3D11QueryState {
    D3D11_QUERY type = D3D11_QUERY_EVENT;
    bool begun = false;
    bool ended = false;
    uint64_t samples = 0;
    uint64_t timestamp = 0;
    /// Whether an occlusion predicate passed: some samples did.
    bool Passed() const { return samples != 0; }
};

class D3D11QueryAccess {
  public:
    virtual ~D3D11QueryAccess() = default;
    std::shared_ptr<D3D11QueryState> state = std::make_shared<D3D11QueryState>();
};

/// The state behind a query of the stand-in, or null for any other object.
std::shared_ptr<D3D11QueryState> QueryStateOf(ID3D11Asynchronous* query);
/// The bytes that GetData answers for a query of the type.
UINT QueryDataSize(D3D11_QUERY type);

template <typename Interface, typename... Chain>
class D3D11QueryObject final : public D3D11Child<Interface, ID3D11Asynchronous, Chain...>,
                               public D3D11QueryAccess {
  public:
    D3D11QueryObject(ID3D11Device* device, const D3D11_QUERY_DESC& desc)
        : D3D11Child<Interface, ID3D11Asynchronous, Chain...>(device), desc_(desc) {
        state->type = desc.Query;
    }
    UINT STDMETHODCALLTYPE GetDataSize() override { return QueryDataSize(desc_.Query); }
    void STDMETHODCALLTYPE GetDesc(D3D11_QUERY_DESC* desc) override {
        if (desc != nullptr) {
            *desc = desc_;
        }
    }

  private:
    D3D11_QUERY_DESC desc_;
};

using D3D11QueryObjectOfQuery = D3D11QueryObject<ID3D11Query, ID3D11Query>;
using D3D11PredicateObject = D3D11QueryObject<ID3D11Predicate, ID3D11Query, ID3D11Predicate>;

class D3D11FenceObject final : public D3D11Child<ID3D11Fence, ID3D11Fence> {
  public:
    D3D11FenceObject(ID3D11Device* device, std::shared_ptr<FenceTimeline> timeline)
        : D3D11Child(device), timeline_(std::move(timeline)) {}
    const std::shared_ptr<FenceTimeline>& GetTimeline() const { return timeline_; }
    HRESULT STDMETHODCALLTYPE CreateSharedHandle(const SECURITY_ATTRIBUTES* attributes,
                                                 DWORD access,
                                                 const WCHAR* name,
                                                 HANDLE* handle) override;
    UINT64 STDMETHODCALLTYPE GetCompletedValue() override;
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 value, HANDLE event) override;

  private:
    std::shared_ptr<FenceTimeline> timeline_;
};

/// The debug layer's message queue of a device, over a message store.
class D3D11InfoQueue final : public ComObject<ID3D11InfoQueue, ID3D11InfoQueue> {
  public:
    // ID3D11InfoQueue
    HRESULT STDMETHODCALLTYPE SetMessageCountLimit(UINT64 MessageCountLimit) override {
        return S_OK;
    }
    void STDMETHODCALLTYPE ClearStoredMessages() override;
    HRESULT STDMETHODCALLTYPE GetMessage(UINT64 MessageIndex,
                                         D3D11_MESSAGE* pMessage,
                                         SIZE_T* pMessageByteLength) override;
    UINT64 STDMETHODCALLTYPE GetNumMessagesAllowedByStorageFilter() override;
    UINT64 STDMETHODCALLTYPE GetNumMessagesDeniedByStorageFilter() override { return {}; }
    UINT64 STDMETHODCALLTYPE GetNumStoredMessages() override;
    UINT64 STDMETHODCALLTYPE GetNumStoredMessagesAllowedByRetrievalFilter() override;
    UINT64 STDMETHODCALLTYPE GetNumMessagesDiscardedByMessageCountLimit() override { return {}; }
    UINT64 STDMETHODCALLTYPE GetMessageCountLimit() override { return ~UINT64{0}; }
    HRESULT STDMETHODCALLTYPE AddStorageFilterEntries(D3D11_INFO_QUEUE_FILTER* pFilter) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetStorageFilter(D3D11_INFO_QUEUE_FILTER* pFilter,
                                               SIZE_T* pFilterByteLength) override {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE ClearStorageFilter() override {}
    HRESULT STDMETHODCALLTYPE PushEmptyStorageFilter() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PushCopyOfStorageFilter() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PushStorageFilter(D3D11_INFO_QUEUE_FILTER* pFilter) override;
    void STDMETHODCALLTYPE PopStorageFilter() override;
    UINT STDMETHODCALLTYPE GetStorageFilterStackSize() override;
    HRESULT STDMETHODCALLTYPE AddRetrievalFilterEntries(D3D11_INFO_QUEUE_FILTER* pFilter) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetRetrievalFilter(D3D11_INFO_QUEUE_FILTER* pFilter,
                                                 SIZE_T* pFilterByteLength) override {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE ClearRetrievalFilter() override {}
    HRESULT STDMETHODCALLTYPE PushEmptyRetrievalFilter() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PushCopyOfRetrievalFilter() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PushRetrievalFilter(D3D11_INFO_QUEUE_FILTER* pFilter) override;
    void STDMETHODCALLTYPE PopRetrievalFilter() override;
    UINT STDMETHODCALLTYPE GetRetrievalFilterStackSize() override;
    HRESULT STDMETHODCALLTYPE AddMessage(D3D11_MESSAGE_CATEGORY Category,
                                         D3D11_MESSAGE_SEVERITY Severity,
                                         D3D11_MESSAGE_ID ID,
                                         LPCSTR pDescription) override;
    HRESULT STDMETHODCALLTYPE AddApplicationMessage(D3D11_MESSAGE_SEVERITY Severity,
                                                    LPCSTR pDescription) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetBreakOnCategory(D3D11_MESSAGE_CATEGORY Category,
                                                 BOOL bEnable) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY Severity,
                                                 BOOL bEnable) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBreakOnID(D3D11_MESSAGE_ID ID, BOOL bEnable) override {
        return S_OK;
    }
    BOOL STDMETHODCALLTYPE GetBreakOnCategory(D3D11_MESSAGE_CATEGORY Category) override {
        return {};
    }
    BOOL STDMETHODCALLTYPE GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY Severity) override {
        return {};
    }
    BOOL STDMETHODCALLTYPE GetBreakOnID(D3D11_MESSAGE_ID ID) override { return {}; }
    void STDMETHODCALLTYPE SetMuteDebugOutput(BOOL bMute) override {}
    BOOL STDMETHODCALLTYPE GetMuteDebugOutput() override { return {}; }

    /// Adds a message of the device's own, answering whether the storage filter kept it.
    bool Store(D3D11_MESSAGE_SEVERITY severity, D3D11_MESSAGE_ID id, const std::string& message) {
        return store_.Add({D3D11_MESSAGE_CATEGORY_EXECUTION, severity, id, message});
    }

  private:
    MessageStore store_;
};

class D3D11Multithread final : public D3D11Part<ID3D11Multithread> {
  public:
    using D3D11Part::D3D11Part;
    void STDMETHODCALLTYPE Enter() override;
    void STDMETHODCALLTYPE Leave() override;
    BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL protect) override;
    BOOL STDMETHODCALLTYPE GetMultithreadProtected() override;

  private:
    std::recursive_mutex mutex_;
    std::atomic<bool> protected_{false};
};

class D3D11Annotation final : public D3D11Part<ID3DUserDefinedAnnotation> {
  public:
    using D3D11Part::D3D11Part;
    INT STDMETHODCALLTYPE BeginEvent(LPCWSTR name) override;
    INT STDMETHODCALLTYPE EndEvent() override;
    void STDMETHODCALLTYPE SetMarker(LPCWSTR name) override;
    BOOL STDMETHODCALLTYPE GetStatus() override { return TRUE; }

  private:
    std::atomic<int> depth_{0};
};

class D3D11Device final : public ComObject<ID3D11Device5,
                                           ID3D11Device,
                                           ID3D11Device1,
                                           ID3D11Device2,
                                           ID3D11Device3,
                                           ID3D11Device4,
                                           ID3D11Device5> {
  public:
    D3D11Device(AdapterProfile profile, D3D_FEATURE_LEVEL feature_level, UINT flags);

    uint32_t NextObjectId() { return ++last_object_id_; }
    /// Reports an error finding as the runtime does: on the info queue, when the device was made
    /// with the debug layer, in the call log, and among the runtime's findings; nowhere on a
    /// device that does not check.
    void Report(const std::string& message);
    /// Reports what the debug layer gives as a warning: on the info queue, and as a finding when
    /// the queue's storage filter keeps it (or the device has no queue), since the application
    /// then reads it back, as the backends do to turn every stored message into an error.
    void Warn(D3D11_MESSAGE_ID id, const std::string& message);
    const AdapterProfile& GetProfile() const { return profile_; }
    /// Whether the device checks: made with the debug layer, or while the checks are forced (see
    /// `DebugLayerState`). Its context takes this at its creation.
    bool IsChecking() const { return checking_; }

    /// Answers ID3D11InfoQueue too when the device was made with the debug layer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    // ID3D11Device
    HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* pDesc,
                                           const D3D11_SUBRESOURCE_DATA* pInitialData,
                                           ID3D11Buffer** ppBuffer) override;
    HRESULT STDMETHODCALLTYPE CreateTexture1D(const D3D11_TEXTURE1D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture1D** ppTexture1D) override;
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture2D** ppTexture2D) override;
    HRESULT STDMETHODCALLTYPE CreateTexture3D(const D3D11_TEXTURE3D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture3D** ppTexture3D) override;
    HRESULT STDMETHODCALLTYPE
    CreateShaderResourceView(ID3D11Resource* pResource,
                             const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                             ID3D11ShaderResourceView** ppSRView) override;
    HRESULT STDMETHODCALLTYPE
    CreateUnorderedAccessView(ID3D11Resource* pResource,
                              const D3D11_UNORDERED_ACCESS_VIEW_DESC* pDesc,
                              ID3D11UnorderedAccessView** ppUAView) override;
    HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* pResource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                                     ID3D11RenderTargetView** ppRTView) override;
    HRESULT STDMETHODCALLTYPE
    CreateDepthStencilView(ID3D11Resource* pResource,
                           const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                           ID3D11DepthStencilView** ppDepthStencilView) override;
    HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs,
                                                UINT NumElements,
                                                const void* pShaderBytecodeWithInputSignature,
                                                SIZE_T BytecodeLength,
                                                ID3D11InputLayout** ppInputLayout) override;
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* pShaderBytecode,
                                                 SIZE_T BytecodeLength,
                                                 ID3D11ClassLinkage* pClassLinkage,
                                                 ID3D11VertexShader** ppVertexShader) override;
    HRESULT STDMETHODCALLTYPE
    CreateGeometryShader(const void* pShaderBytecode,
                         SIZE_T BytecodeLength,
                         ID3D11ClassLinkage* pClassLinkage,
                         ID3D11GeometryShader** ppGeometryShader) override;
    HRESULT STDMETHODCALLTYPE
    CreateGeometryShaderWithStreamOutput(const void* pShaderBytecode,
                                         SIZE_T BytecodeLength,
                                         const D3D11_SO_DECLARATION_ENTRY* pSODeclaration,
                                         UINT NumEntries,
                                         const UINT* pBufferStrides,
                                         UINT NumStrides,
                                         UINT RasterizedStream,
                                         ID3D11ClassLinkage* pClassLinkage,
                                         ID3D11GeometryShader** ppGeometryShader) override {
        LogCall("ID3D11Device::CreateGeometryShaderWithStreamOutput");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* pShaderBytecode,
                                                SIZE_T BytecodeLength,
                                                ID3D11ClassLinkage* pClassLinkage,
                                                ID3D11PixelShader** ppPixelShader) override;
    HRESULT STDMETHODCALLTYPE CreateHullShader(const void* pShaderBytecode,
                                               SIZE_T BytecodeLength,
                                               ID3D11ClassLinkage* pClassLinkage,
                                               ID3D11HullShader** ppHullShader) override;
    HRESULT STDMETHODCALLTYPE CreateDomainShader(const void* pShaderBytecode,
                                                 SIZE_T BytecodeLength,
                                                 ID3D11ClassLinkage* pClassLinkage,
                                                 ID3D11DomainShader** ppDomainShader) override;
    HRESULT STDMETHODCALLTYPE CreateComputeShader(const void* pShaderBytecode,
                                                  SIZE_T BytecodeLength,
                                                  ID3D11ClassLinkage* pClassLinkage,
                                                  ID3D11ComputeShader** ppComputeShader) override;
    HRESULT STDMETHODCALLTYPE CreateClassLinkage(ID3D11ClassLinkage** ppLinkage) override {
        LogCall("ID3D11Device::CreateClassLinkage");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc,
                                               ID3D11BlendState** ppBlendState) override;
    HRESULT STDMETHODCALLTYPE
    CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                            ID3D11DepthStencilState** ppDepthStencilState) override;
    HRESULT STDMETHODCALLTYPE
    CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                          ID3D11RasterizerState** ppRasterizerState) override;
    HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                                 ID3D11SamplerState** ppSamplerState) override;
    HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* pQueryDesc,
                                          ID3D11Query** ppQuery) override;
    HRESULT STDMETHODCALLTYPE CreatePredicate(const D3D11_QUERY_DESC* pPredicateDesc,
                                              ID3D11Predicate** ppPredicate) override;
    HRESULT STDMETHODCALLTYPE CreateCounter(const D3D11_COUNTER_DESC* pCounterDesc,
                                            ID3D11Counter** ppCounter) override {
        LogCall("ID3D11Device::CreateCounter");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CreateDeferredContext(UINT ContextFlags, ID3D11DeviceContext** ppDeferredContext) override {
        LogCall("ID3D11Device::CreateDeferredContext");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OpenSharedResource(HANDLE hResource,
                                                 REFIID ReturnedInterface,
                                                 void** ppResource) override {
        LogCall("ID3D11Device::OpenSharedResource");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CheckFormatSupport(DXGI_FORMAT Format, UINT* pFormatSupport) override;
    HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels(DXGI_FORMAT Format,
                                                            UINT SampleCount,
                                                            UINT* pNumQualityLevels) override;
    void STDMETHODCALLTYPE CheckCounterInfo(D3D11_COUNTER_INFO* pCounterInfo) override {
        LogCall("ID3D11Device::CheckCounterInfo");
    }
    HRESULT STDMETHODCALLTYPE CheckCounter(const D3D11_COUNTER_DESC* pDesc,
                                           D3D11_COUNTER_TYPE* pType,
                                           UINT* pActiveCounters,
                                           LPSTR szName,
                                           UINT* pNameLength,
                                           LPSTR szUnits,
                                           UINT* pUnitsLength,
                                           LPSTR szDescription,
                                           UINT* pDescriptionLength) override {
        LogCall("ID3D11Device::CheckCounter");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D11_FEATURE Feature,
                                                  void* pFeatureSupportData,
                                                  UINT FeatureSupportDataSize) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid,
                                             UINT DataSize,
                                             const void* pData) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* pData) override;
    D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override;
    UINT STDMETHODCALLTYPE GetCreationFlags() override;
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override;
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) override;
    HRESULT STDMETHODCALLTYPE SetExceptionMode(UINT RaiseFlags) override;
    UINT STDMETHODCALLTYPE GetExceptionMode() override;
    // ID3D11Device1
    void STDMETHODCALLTYPE GetImmediateContext1(ID3D11DeviceContext1** ppImmediateContext) override;
    HRESULT STDMETHODCALLTYPE
    CreateDeferredContext1(UINT ContextFlags, ID3D11DeviceContext1** ppDeferredContext) override {
        LogCall("ID3D11Device1::CreateDeferredContext1");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBlendState1(const D3D11_BLEND_DESC1* pBlendStateDesc,
                                                ID3D11BlendState1** ppBlendState) override {
        LogCall("ID3D11Device1::CreateBlendState1");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CreateRasterizerState1(const D3D11_RASTERIZER_DESC1* pRasterizerDesc,
                           ID3D11RasterizerState1** ppRasterizerState) override {
        LogCall("ID3D11Device1::CreateRasterizerState1");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CreateDeviceContextState(UINT Flags,
                             const D3D_FEATURE_LEVEL* pFeatureLevels,
                             UINT FeatureLevels,
                             UINT SDKVersion,
                             REFIID EmulatedInterface,
                             D3D_FEATURE_LEVEL* pChosenFeatureLevel,
                             ID3DDeviceContextState** ppContextState) override {
        LogCall("ID3D11Device1::CreateDeviceContextState");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OpenSharedResource1(HANDLE handle,
                                                  REFIID riid,
                                                  void** resource) override;
    HRESULT STDMETHODCALLTYPE OpenSharedResourceByName(LPCWSTR lpName,
                                                       DWORD dwDesiredAccess,
                                                       REFIID returnedInterface,
                                                       void** ppResource) override {
        LogCall("ID3D11Device1::OpenSharedResourceByName");
        return E_NOTIMPL;
    }
    // ID3D11Device2
    void STDMETHODCALLTYPE GetImmediateContext2(ID3D11DeviceContext2** context) override;
    HRESULT STDMETHODCALLTYPE CreateDeferredContext2(UINT flags,
                                                     ID3D11DeviceContext2** context) override {
        LogCall("ID3D11Device2::CreateDeferredContext2");
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE
    GetResourceTiling(ID3D11Resource* resource,
                      UINT* tile_count,
                      D3D11_PACKED_MIP_DESC* mip_desc,
                      D3D11_TILE_SHAPE* tile_shape,
                      UINT* subresource_tiling_count,
                      UINT first_subresource_tiling,
                      D3D11_SUBRESOURCE_TILING* subresource_tiling) override {
        LogCall("ID3D11Device2::GetResourceTiling");
    }
    HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels1(DXGI_FORMAT format,
                                                             UINT sample_count,
                                                             UINT flags,
                                                             UINT* quality_level_count) override {
        LogCall("ID3D11Device2::CheckMultisampleQualityLevels1");
        return E_NOTIMPL;
    }
    // ID3D11Device3
    HRESULT STDMETHODCALLTYPE CreateTexture2D1(const D3D11_TEXTURE2D_DESC1* desc,
                                               const D3D11_SUBRESOURCE_DATA* initial_data,
                                               ID3D11Texture2D1** texture) override {
        LogCall("ID3D11Device3::CreateTexture2D1");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateTexture3D1(const D3D11_TEXTURE3D_DESC1* desc,
                                               const D3D11_SUBRESOURCE_DATA* initial_data,
                                               ID3D11Texture3D1** texture) override {
        LogCall("ID3D11Device3::CreateTexture3D1");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateRasterizerState2(const D3D11_RASTERIZER_DESC2* desc,
                                                     ID3D11RasterizerState2** state) override {
        LogCall("ID3D11Device3::CreateRasterizerState2");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CreateShaderResourceView1(ID3D11Resource* resource,
                              const D3D11_SHADER_RESOURCE_VIEW_DESC1* desc,
                              ID3D11ShaderResourceView1** view) override {
        LogCall("ID3D11Device3::CreateShaderResourceView1");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CreateUnorderedAccessView1(ID3D11Resource* resource,
                               const D3D11_UNORDERED_ACCESS_VIEW_DESC1* desc,
                               ID3D11UnorderedAccessView1** view) override;
    HRESULT STDMETHODCALLTYPE CreateRenderTargetView1(ID3D11Resource* resource,
                                                      const D3D11_RENDER_TARGET_VIEW_DESC1* desc,
                                                      ID3D11RenderTargetView1** view) override {
        LogCall("ID3D11Device3::CreateRenderTargetView1");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateQuery1(const D3D11_QUERY_DESC1* desc,
                                           ID3D11Query1** query) override {
        LogCall("ID3D11Device3::CreateQuery1");
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE GetImmediateContext3(ID3D11DeviceContext3** context) override;
    HRESULT STDMETHODCALLTYPE CreateDeferredContext3(UINT flags,
                                                     ID3D11DeviceContext3** context) override {
        LogCall("ID3D11Device3::CreateDeferredContext3");
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE WriteToSubresource(ID3D11Resource* dst_resource,
                                              UINT dst_subresource,
                                              const D3D11_BOX* dst_box,
                                              const void* src_data,
                                              UINT src_row_pitch,
                                              UINT src_depth_pitch) override {
        LogCall("ID3D11Device3::WriteToSubresource");
    }
    void STDMETHODCALLTYPE ReadFromSubresource(void* dst_data,
                                               UINT dst_row_pitch,
                                               UINT dst_depth_pitch,
                                               ID3D11Resource* src_resource,
                                               UINT src_subresource,
                                               const D3D11_BOX* src_box) override {
        LogCall("ID3D11Device3::ReadFromSubresource");
    }
    // ID3D11Device4
    HRESULT STDMETHODCALLTYPE RegisterDeviceRemovedEvent(HANDLE event, DWORD* cookie) override {
        LogCall("ID3D11Device4::RegisterDeviceRemovedEvent");
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE UnregisterDeviceRemoved(DWORD cookie) override {
        LogCall("ID3D11Device4::UnregisterDeviceRemoved");
    }
    // ID3D11Device5
    HRESULT STDMETHODCALLTYPE OpenSharedFence(HANDLE handle, REFIID iid, void** fence) override;
    HRESULT STDMETHODCALLTYPE CreateFence(UINT64 initial_value,
                                          D3D11_FENCE_FLAG flags,
                                          REFIID iid,
                                          void** fence) override;

  private:
    ~D3D11Device() override;

    AdapterProfile profile_;
    D3D_FEATURE_LEVEL feature_level_;
    UINT flags_;
    bool checking_;
    UINT exception_mode_ = 0;
    std::atomic<uint32_t> last_object_id_{0};
    PrivateData private_data_;
    D3D11ImmediateContext* context_;
    ComPtr<D3D11InfoQueue> info_queue_;
};

template <typename Interface, typename... Chain>
D3D11Child<Interface, Chain...>::D3D11Child(ID3D11Device* device)
    : D3D11Identity(static_cast<D3D11Device*>(device)->NextObjectId()), device_(device) {}

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_D3D11_OBJECTS_H_
