// ComObject: reference counting and QueryInterface for the stand-in's COM objects.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_COM_OBJECT_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_COM_OBJECT_H_

#include <atomic>

#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::platform::d3d_standin {

/// Implements IUnknown for an object whose interfaces form one chain of single inheritance:
/// `Interface` is the most derived, `Chain` lists the interfaces between IUnknown and it (it
/// included). QueryInterface answers IUnknown and every interface of the chain with the same
/// pointer. Objects start with one reference, which their creator owns.
template <typename Interface, typename... Chain>
class ComObject : public Interface {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == __uuidof(IUnknown) || ((riid == __uuidof(Chain)) || ...)) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++reference_count_; }
    /// A reference for a registry that names the object without holding it: false once the last
    /// reference has gone, when the object is in its destructor.
    bool TryAddRef() {
        ULONG count = reference_count_.load();
        while (count != 0) {
            if (reference_count_.compare_exchange_weak(count, count + 1)) {
                return true;
            }
        }
        return false;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG remaining = --reference_count_;
        if (remaining == 0) {
            delete this;
        }
        return remaining;
    }

  protected:
    virtual ~ComObject() = default;

  private:
    std::atomic<ULONG> reference_count_{1};
};

/// Hands `object` (holding one reference for the caller) out through `out` as the interface
/// `riid` names: the caller's reference moves into the answer, or is dropped when the object has
/// no such interface.
inline HRESULT HandOut(IUnknown* object, REFIID riid, void** out) {
    if (out == nullptr) {
        object->Release();
        return E_POINTER;
    }
    HRESULT result = object->QueryInterface(riid, out);
    object->Release();
    return result;
}

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_COM_OBJECT_H_
