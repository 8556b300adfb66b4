// DxgiObject: the private data and parent of every stand-in DXGI object.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_OBJECT_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_OBJECT_H_

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "vorn/platform/d3d_standin/com_object.h"

namespace vorn::platform::d3d_standin {

/// Keeps data and interfaces set under a GUID, and answers a parent given at creation.
template <typename Interface, typename... Chain>
class DxgiObject : public ComObject<Interface, IDXGIObject, Chain...> {
  public:
    explicit DxgiObject(IUnknown* parent = nullptr) : parent_(parent) {}

    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (data == nullptr) {
            private_data_.erase(Key(guid));
            return S_OK;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        private_data_[Key(guid)] = std::vector<uint8_t>(bytes, bytes + size);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override {
        if (size == nullptr) {
            return E_INVALIDARG;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = private_data_.find(Key(guid));
        if (found == private_data_.end()) {
            *size = 0;
            return DXGI_ERROR_NOT_FOUND;
        }
        if (data == nullptr) {
            *size = static_cast<UINT>(found->second.size());
            return S_OK;
        }
        if (*size < found->second.size()) {
            *size = static_cast<UINT>(found->second.size());
            return DXGI_ERROR_MORE_DATA;
        }
        std::memcpy(data, found->second.data(), found->second.size());
        *size = static_cast<UINT>(found->second.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) override {
        if (parent == nullptr) {
            return E_POINTER;
        }
        if (parent_ == nullptr) {
            *parent = nullptr;
            return E_NOINTERFACE;
        }
        return parent_->QueryInterface(riid, parent);
    }

  protected:
    IUnknown* GetParentObject() const { return parent_.Get(); }

  private:
    static std::vector<uint8_t> Key(REFGUID guid) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&guid);
        return std::vector<uint8_t>(bytes, bytes + sizeof(GUID));
    }

    ComPtr<IUnknown> parent_;
    std::mutex mutex_;
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> private_data_;
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_OBJECT_H_
