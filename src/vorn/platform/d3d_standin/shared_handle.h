// Shared handles: the platform's handles that name a fence or a texture to other devices.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_SHARED_HANDLE_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_SHARED_HANDLE_H_

#include <memory>

#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::platform::d3d_standin {

/// What a shared handle can name.
class Shareable {
  public:
    virtual ~Shareable() = default;
};

/// A shared handle that names `object`: a descriptor plus one, as the platform's other handles
/// here, which stays valid when duplicated. Null when the host has no descriptor left.
HANDLE ShareObject(const std::shared_ptr<Shareable>& object);

/// The object that a shared handle (or a duplicate of it) names while something keeps it; null
/// for any other handle.
std::shared_ptr<Shareable> OpenSharedShareable(HANDLE handle);

/// As OpenSharedShareable, and null for an object of another type.
template <typename T>
std::shared_ptr<T> OpenSharedObject(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(OpenSharedShareable(handle));
}

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_SHARED_HANDLE_H_
