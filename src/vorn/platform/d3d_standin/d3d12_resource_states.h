// ResourceStates: the state of each subresource of a Direct3D 12 resource, as the debug layer
// tracks it across barriers, uses and the ends of executions.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_D3D12_RESOURCE_STATES_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_D3D12_RESOURCE_STATES_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::platform::d3d_standin {

/// The platform's implicit rules, so that correct code gives no finding: a subresource in the
/// common state is promoted by its first use without a barrier, buffers and simultaneous-access
/// textures to any state, other textures only to the shader-resource and copy states; read-only
/// promotions combine with further read-only uses. When an execution ends, buffers,
/// simultaneous-access textures, whatever a copy queue used and whatever was promoted to a
/// read-only state decay to the common state; a texture promoted to the copy destination stays.
/// Resources of upload and readback heaps never leave their heap's state. Thread-safe.
class ResourceStates {
  public:
    /// `always_decays` for buffers and simultaneous-access textures; `fixed` for resources of
    /// upload and readback heaps.
    ResourceStates(uint32_t subresource_count,
                   D3D12_RESOURCE_STATES initial,
                   bool always_decays,
                   bool fixed);

    uint32_t SubresourceCount() const { return static_cast<uint32_t>(states_.size()); }
    /// A transition barrier of one subresource or of all (D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES):
    /// what is wrong when a before-state differs from the tracked one, else empty. The state is
    /// the after-state afterwards in either case.
    std::string Transition(uint32_t subresource,
                           D3D12_RESOURCE_STATES before,
                           D3D12_RESOURCE_STATES after);
    /// A use that needs every bit of `required` (with `any_of`, one of them): what is wrong when
    /// the subresource neither holds it nor is promoted to it, else empty. `copy_queue` when the
    /// use runs on a copy queue.
    std::string Use(uint32_t subresource,
                    D3D12_RESOURCE_STATES required,
                    bool any_of,
                    bool copy_queue);
    /// The end of an execution that used the resource.
    void Decay();
    D3D12_RESOURCE_STATES Get(uint32_t subresource);

  private:
    struct State {
        D3D12_RESOURCE_STATES state;
        /// Implicitly promoted to a read-only state in the running execution.
        bool promoted_read = false;
        bool used_on_copy_queue = false;
    };

    std::mutex mutex_;
    std::vector<State> states_;
    bool always_decays_;
    bool fixed_;
};

/// The text of a state in findings: its bits in hexadecimal.
std::string StateText(D3D12_RESOURCE_STATES state);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_D3D12_RESOURCE_STATES_H_
