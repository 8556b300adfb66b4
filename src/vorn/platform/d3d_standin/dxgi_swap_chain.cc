// SwapChain: the stand-in's IDXGISwapChain3 over back buffers in host memory.

#include "vorn/platform/d3d_standin/dxgi_swap_chain.h"

#include <utility>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::platform::d3d_standin {
namespace {

// Keeps a ring of back buffers made on the caller's Direct3D 11 or Direct3D 12 device and moves an
// index around it as frames are presented. CreateSwapChain checks the arguments, finds the device,
// constructs the object and then calls MakeBuffers, which must succeed before the chain is handed
// out. ResizeBuffers changes the stored description and runs MakeBuffers again, so description and
// buffers are renewed together. Present shows nothing: it records the call, checks the state of a
// Direct3D 12 buffer, and returns the result configured in the runtime's settings.
class SwapChain final : public DxgiObject<IDXGISwapChain3,
                                          IDXGIDeviceSubObject,
                                          IDXGISwapChain,
                                          IDXGISwapChain1,
                                          IDXGISwapChain2,
                                          IDXGISwapChain3> {
  public:
    // Only stores its arguments. Making the buffers can fail, and a constructor has no HRESULT to
    // return, so that work is left to MakeBuffers.
    SwapChain(ComPtr<IUnknown> device, uint64_t window, const DXGI_SWAP_CHAIN_DESC1& desc)
        : device_(std::move(device)), window_(window), desc_(desc) {}

    // Leaves either BufferCount buffers with the index at 0, or no buffers at all. After a failure
    // the index keeps its old value, so code that uses it must first check that buffers_ is not
    // empty.
    HRESULT MakeBuffers() {
        // Drops the chain's references to the old buffers before new ones are made, so that a
        // resize does not hold both sets at once.
        buffers_.clear();
        ComPtr<ID3D11Device> d3d11_device;
        // The device's own answer picks the branch. If it is neither kind of device, the error of
        // the Direct3D 12 query is returned.
        if (SUCCEEDED(device_.As(&d3d11_device))) {
            return MakeD3D11Buffers(d3d11_device.Get());
        }
        ComPtr<ID3D12Device> d3d12_device;
        HRESULT found = device_.As(&d3d12_device);
        if (FAILED(found)) {
            return found;
        }
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC resource = {};
        resource.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        resource.Width = desc_.Width;
        resource.Height = desc_.Height;
        resource.DepthOrArraySize = 1;
        resource.MipLevels = 1;
        resource.Format = desc_.Format;
        // The buffers have one sample each whatever SampleDesc the caller gave; GetDesc and
        // GetDesc1 still report the caller's value.
        resource.SampleDesc.Count = 1;
        resource.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        for (UINT i = 0; i < desc_.BufferCount; ++i) {
            ComPtr<ID3D12Resource> buffer;
            // The buffers start in the present state, the one that Present checks for, so a chain
            // can be presented before anything has been drawn to it.
            HRESULT result = d3d12_device->CreateCommittedResource(
                &heap, D3D12_HEAP_FLAG_NONE, &resource, D3D12_RESOURCE_STATE_PRESENT, nullptr,
                IID_PPV_ARGS(&buffer));
            if (FAILED(result)) {
                // Throws away the buffers made so far. If the third of three fails, the first two
                // go too, and GetBuffer then refuses every index.
                buffers_.clear();
                return result;
            }
            buffers_.push_back(std::move(buffer));
        }
        current_ = 0;
        return S_OK;
    }

    // The back buffers of a Direct3D 11 device's swap chain are its textures.
    HRESULT MakeD3D11Buffers(ID3D11Device* device) {
        D3D11_TEXTURE2D_DESC texture = {};
        texture.Width = desc_.Width;
        texture.Height = desc_.Height;
        texture.MipLevels = 1;
        texture.ArraySize = 1;
        texture.Format = desc_.Format;
        texture.SampleDesc.Count = 1;
        texture.Usage = D3D11_USAGE_DEFAULT;
        texture.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        // Unordered access is bound only when the chain's usage asks for it; render target and
        // shader resource binding are there in any case.
        if ((desc_.BufferUsage & DXGI_USAGE_UNORDERED_ACCESS) != 0) {
            texture.BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
        }
        for (UINT i = 0; i < desc_.BufferCount; ++i) {
            ComPtr<ID3D11Texture2D> buffer;
            HRESULT result = device->CreateTexture2D(&texture, nullptr, &buffer);
            if (FAILED(result)) {
                // Same rule as for Direct3D 12: a partial set is never kept.
                buffers_.clear();
                return result;
            }
            buffers_.push_back(std::move(buffer));
        }
        current_ = 0;
        return S_OK;
    }

    // For Direct3D 12 this reaches the device behind the queue, not the queue that was passed at
    // creation.
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override {
        return device_->QueryInterface(riid, device);
    }
    HRESULT STDMETHODCALLTYPE Present(UINT sync_interval, UINT flags) override {
        Runtime& runtime = Runtime::Get();
        runtime.GetCallLog().Record(
            absl::StrFormat("IDXGISwapChain::Present(%u, 0x%x)", sync_interval, flags));
        // The platform presents a Direct3D 12 back buffer only from the present state.
        ComPtr<ID3D12Resource> back_buffer;
        // Direct3D 11 buffers do not answer to ID3D12Resource, so the state check is passed over
        // for them. The test for empty must come first, because the index means nothing without
        // buffers.
        if (!buffers_.empty() && SUCCEEDED(buffers_[current_].As(&back_buffer))) {
            auto* resource = static_cast<Resource*>(back_buffer.Get());
            // Subresource 0 is enough, since the buffers are made with one mip level and one array
            // slice.
            D3D12_RESOURCE_STATES state = resource->States().Get(0);
            if (state != D3D12_RESOURCE_STATE_PRESENT) {
                // The finding is only reported. Present carries on, and its return value does not
                // show the wrong state.
                ReportFinding(resource, D3D12_MESSAGE_ID_INVALID_SUBRESOURCE_STATE,
                              "invalid state: IDXGISwapChain::Present: the back buffer is in "
                              "state " +
                                  StateText(state) + " where presenting needs 0x0");
            }
        }
        HRESULT result = runtime.GetSettings().present_result;
        // The index moves only when the present succeeds, so after a configured failure the same
        // buffer is still current. With three buffers, successful presents take it through 0, 1, 2
        // and back to 0.
        if (SUCCEEDED(result) && !buffers_.empty()) {
            current_ = (current_ + 1) % buffers_.size();
        }
        return result;
    }
    // The index is the buffer's fixed place in the chain, not a distance from the current one. The
    // reference handed out here must be released before ResizeBuffers can succeed.
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID riid, void** surface) override {
        if (surface == nullptr) {
            return E_INVALIDARG;
        }
        *surface = nullptr;
        if (index >= buffers_.size()) {
            return DXGI_ERROR_INVALID_CALL;
        }
        return buffers_[index]->QueryInterface(riid, surface);
    }
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL, IDXGIOutput*) override { return S_OK; }
    // Reports windowed mode with no target even after SetFullscreenState, which accepts its
    // arguments without storing them.
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override {
        if (fullscreen != nullptr) {
            *fullscreen = FALSE;
        }
        if (target != nullptr) {
            *target = nullptr;
        }
        return S_OK;
    }
    // Translates the stored description to the older layout. Fields with no source there, such as
    // the refresh rate, stay zero from the clearing above.
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override {
        if (desc == nullptr) {
            return E_INVALIDARG;
        }
        *desc = {};
        desc->BufferDesc.Width = desc_.Width;
        desc->BufferDesc.Height = desc_.Height;
        desc->BufferDesc.Format = desc_.Format;
        desc->SampleDesc = desc_.SampleDesc;
        desc->BufferUsage = desc_.BufferUsage;
        desc->BufferCount = desc_.BufferCount;
        desc->OutputWindow = static_cast<HWND>(window_);
        desc->Windowed = TRUE;
        desc->SwapEffect = desc_.SwapEffect;
        desc->Flags = desc_.Flags;
        return S_OK;
    }
    // Both refusals come before any change, so a refused call leaves the description and buffers
    // as they were. Once they are passed, the description is updated before the buffers are made;
    // if making them fails, the chain keeps the new description and has no buffers.
    HRESULT STDMETHODCALLTYPE
    ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override {
        Runtime::Get().GetCallLog().Record(
            absl::StrFormat("IDXGISwapChain::ResizeBuffers(%u, %u, %u, %u, 0x%x)", count, width,
                            height, static_cast<uint32_t>(format), flags));
        // As on the platform, every reference to a back buffer must be gone, and the tearing
        // flag cannot change.
        for (const ComPtr<IUnknown>& buffer : buffers_) {
            // Release returns the count that remains, so this pair reads it without changing it.
            // Held by the chain alone, a buffer goes from 1 to 2 and back to 1, which passes; one
            // outside reference makes that 2, 3, 2, and the resize is refused.
            buffer->AddRef();
            if (buffer->Release() > 1) {
                return DXGI_ERROR_INVALID_CALL;
            }
        }
        // The exclusive or leaves the bits that differ, and the mask keeps just the tearing bit.
        // Turning tearing on or off is refused, while other flags may change.
        if (((flags ^ desc_.Flags) & DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING) != 0) {
            return DXGI_ERROR_INVALID_CALL;
        }
        // A count of zero keeps the present number of buffers, just as DXGI_FORMAT_UNKNOWN keeps
        // the present format below.
        if (count != 0) {
            desc_.BufferCount = count;
        }
        desc_.Width = width;
        desc_.Height = height;
        if (format != DXGI_FORMAT_UNKNOWN) {
            desc_.Format = format;
        }
        desc_.Flags = flags;
        return MakeBuffers();
    }
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput** output) override {
        if (output != nullptr) {
            *output = nullptr;
        }
        return DXGI_ERROR_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override {
        return DXGI_ERROR_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT*) override { return E_NOTIMPL; }
    // Gives the description as it stands now, including the changes made by ResizeBuffers.
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override {
        if (desc == nullptr) {
            return E_INVALIDARG;
        }
        *desc = desc_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetHwnd(HWND* window) override {
        if (window == nullptr) {
            return E_INVALIDARG;
        }
        *window = static_cast<HWND>(window_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCoreWindow(REFIID, void**) override { return E_NOTIMPL; }
    // The present parameters are ignored, and the call appears in the log as a plain Present.
    HRESULT STDMETHODCALLTYPE Present1(UINT sync_interval,
                                       UINT flags,
                                       const DXGI_PRESENT_PARAMETERS*) override {
        return Present(sync_interval, flags);
    }
    BOOL STDMETHODCALLTYPE IsTemporaryMonoSupported() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE GetRestrictToOutput(IDXGIOutput** output) override {
        if (output != nullptr) {
            *output = nullptr;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBackgroundColor(const DXGI_RGBA*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetBackgroundColor(DXGI_RGBA*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRotation(DXGI_MODE_ROTATION) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetRotation(DXGI_MODE_ROTATION*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSourceSize(UINT, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSourceSize(UINT*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMaximumFrameLatency(UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMaximumFrameLatency(UINT*) override { return E_NOTIMPL; }
    HANDLE STDMETHODCALLTYPE GetFrameLatencyWaitableObject() override { return nullptr; }
    HRESULT STDMETHODCALLTYPE SetMatrixTransform(const DXGI_MATRIX_3X2_F*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMatrixTransform(DXGI_MATRIX_3X2_F*) override { return E_NOTIMPL; }
    UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() override { return current_; }
    // Zero support bits tell the caller that the colour space cannot be presented, whichever one
    // is asked about.
    HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE,
                                                     UINT* support) override {
        if (support == nullptr) {
            return E_INVALIDARG;
        }
        *support = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE) override { return S_OK; }
    // The node masks and the queues per buffer are ignored; the checks, the log entry and the
    // outcome are those of ResizeBuffers.
    HRESULT STDMETHODCALLTYPE ResizeBuffers1(UINT count,
                                             UINT width,
                                             UINT height,
                                             DXGI_FORMAT format,
                                             UINT flags,
                                             const UINT*,
                                             IUnknown* const*) override {
        return ResizeBuffers(count, width, height, format, flags);
    }

  private:
    // Holds the device alive for as long as the chain exists, since each resize makes new buffers
    // on it.
    ComPtr<IUnknown> device_;
    uint64_t window_;
    DXGI_SWAP_CHAIN_DESC1 desc_;
    // Held as IUnknown because the elements are Direct3D 11 textures or Direct3D 12 resources,
    // depending on the device.
    std::vector<ComPtr<IUnknown>> buffers_;
    // Below buffers_.size() whenever there are buffers, since MakeBuffers resets it to 0 and
    // Present wraps it.
    UINT current_ = 0;
};

}  // namespace

// The call is recorded before any check, with zeros in place of a missing description, so refused
// calls are in the log as well. After the null check the result is cleared, and it is set again
// only once the buffers exist.
HRESULT CreateSwapChain(IUnknown* queue_or_device,
                        uint64_t window,
                        const DXGI_SWAP_CHAIN_DESC1* desc,
                        IDXGISwapChain1** swap_chain) {
    Runtime::Get().GetCallLog().Record(absl::StrFormat(
        "IDXGIFactory2::CreateSwapChain(%u, %u, %u buffers, 0x%x)",
        desc != nullptr ? desc->Width : 0, desc != nullptr ? desc->Height : 0,
        desc != nullptr ? desc->BufferCount : 0, desc != nullptr ? desc->Flags : 0));
    if (swap_chain == nullptr) {
        return E_INVALIDARG;
    }
    *swap_chain = nullptr;
    // Fewer than two buffers are refused, in line with the minimum of DXGI's flip model. Zero
    // sizes are refused too: the size is not taken from the window.
    if (queue_or_device == nullptr || window == 0 || desc == nullptr || desc->BufferCount < 2 ||
        desc->Width == 0 || desc->Height == 0) {
        return DXGI_ERROR_INVALID_CALL;
    }
    // A Direct3D 12 queue's device, or a Direct3D 11 device of the stand-in.
    ComPtr<IUnknown> device;
    ComPtr<ID3D12CommandQueue> command_queue;
    ComPtr<ID3D11Device> d3d11_device;
    // Direct3D 12 callers pass their command queue, so the queue is tried first and then asked for
    // its device. An object that is neither a queue nor a Direct3D 11 device is refused.
    if (SUCCEEDED(queue_or_device->QueryInterface(IID_PPV_ARGS(&command_queue)))) {
        ComPtr<ID3D12Device> d3d12_device;
        if (FAILED(command_queue->GetDevice(IID_PPV_ARGS(&d3d12_device)))) {
            return DXGI_ERROR_INVALID_CALL;
        }
        device = d3d12_device;
    } else if (SUCCEEDED(queue_or_device->QueryInterface(IID_PPV_ARGS(&d3d11_device)))) {
        device = d3d11_device;
    } else {
        return DXGI_ERROR_INVALID_CALL;
    }
    ComPtr<SwapChain> created;
    // From here the smart pointer owns the chain, so the early return after a failed MakeBuffers
    // also releases it. On success Detach passes that one reference to the caller without touching
    // the count.
    created.Attach(new SwapChain(std::move(device), window, *desc));
    HRESULT result = created->MakeBuffers();
    if (FAILED(result)) {
        return result;
    }
    *swap_chain = created.Detach();
    return S_OK;
}

}  // namespace vorn::platform::d3d_standin
