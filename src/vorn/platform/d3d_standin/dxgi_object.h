// DxgiObject: the private data and parent of every stand-in DXGI object.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_OBJECT_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_OBJECT_H_

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "vorn/platform/d3d_standin/com_object.h"
#include "vorn/platform/d3d_standin/private_data.h"

namespace vorn::platform::d3d_standin {

/// Keeps data and interfaces set under a GUID, and answers a parent given at creation.
template <typename Interface, typename... Chain>
class DxgiObject : public ComObject<Interface, IDXGIObject, Chain...> {
  public:
    // The parent is held by a counted reference and so lives at least as long as this object. A
    // parent that also holds its child would form a cycle that neither side releases.
    explicit DxgiObject(IUnknown* parent = nullptr) : parent_(parent) {}

    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override {
        return private_data_.Set(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override {
        return private_data_.Get(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) override {
        if (parent == nullptr) {
            return E_POINTER;
        }
        // An object made without a parent clears the result and answers E_NOINTERFACE, the same
        // code as for a parent that lacks the interface.
        if (parent_ == nullptr) {
            *parent = nullptr;
            return E_NOINTERFACE;
        }
        return parent_->QueryInterface(riid, parent);
    }

  protected:
    // The pointer is borrowed: no reference is added, so the caller must not release it. It is
    // null when no parent was given.
    IUnknown* GetParentObject() const { return parent_.Get(); }

  private:
    ComPtr<IUnknown> parent_;
    PrivateData private_data_;
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_OBJECT_H_
