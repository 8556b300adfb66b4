// Surfaces: the native window or presentation target that swap chains present to.

#ifndef SRC_VORN_NATIVE_SURFACE_H_
#define SRC_VORN_NATIVE_SURFACE_H_

#include <cstdint>
#include <string>

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class InstanceBase;
class SwapChainBase;

/// Checks that the chain holds exactly one target structure and that this platform can present
/// to it: an X11 window through this system's X11 structure. The Windows kinds name no window on
/// this platform; the other kinds are not supported.
MaybeError ValidateSurfaceDescriptor(const InstanceBase* instance,
                                     const WGPUSurfaceDescriptor* descriptor);

class Surface : public ErrorMonad {
  public:
    enum class Type : uint32_t {
        AndroidWindow = 0,
        MetalLayer = 1,
        WaylandSurface = 2,
        WindowsHWND = 3,
        WindowsCoreWindow = 4,
        WindowsSwapChainPanel = 5,
        /// An Xlib window, from the standard structure or the project's own X11 one.
        XlibWindow = 6,
    };

    /// The descriptor passed validation.
    Surface(InstanceBase* instance, const WGPUSurfaceDescriptor* descriptor);
    /// An error surface that keeps why its descriptor was refused, so that the device that is
    /// asked for a swap chain on it can say so.
    static Ref<Surface> MakeError(InstanceBase* instance, std::string refusal = {});

    InstanceBase* GetInstance() const { return instance_.Get(); }
    Type GetType() const { return type_; }
    void* GetAndroidNativeWindow() const { return android_native_window_; }
    void* GetMetalLayer() const { return metal_layer_; }
    void* GetWaylandDisplay() const { return wayland_display_; }
    void* GetWaylandSurface() const { return wayland_surface_; }
    void* GetHInstance() const { return hinstance_; }
    void* GetHWND() const { return hwnd_; }
    void* GetCoreWindow() const { return core_window_; }
    void* GetSwapChainPanel() const { return swap_chain_panel_; }
    void* GetXDisplay() const { return x_display_; }
    uint64_t GetXWindow() const { return x_window_; }

    /// Why the descriptor of an error surface was refused; empty for a valid surface.
    const std::string& GetRefusal() const { return refusal_; }

    SwapChainBase* GetAttachedSwapChain() const { return attached_swap_chain_.Get(); }
    void SetAttachedSwapChain(SwapChainBase* swap_chain);

  protected:
    Surface(InstanceBase* instance, ErrorTag tag, std::string refusal);
    /// Detaches a swap chain that still presents here first.
    ~Surface() override;

  private:
    Ref<InstanceBase> instance_;
    Type type_ = Type::AndroidWindow;
    Ref<SwapChainBase> attached_swap_chain_;
    void* android_native_window_ = nullptr;
    void* metal_layer_ = nullptr;
    void* wayland_display_ = nullptr;
    void* wayland_surface_ = nullptr;
    void* hinstance_ = nullptr;
    void* hwnd_ = nullptr;
    void* core_window_ = nullptr;
    void* swap_chain_panel_ = nullptr;
    void* x_display_ = nullptr;
    uint64_t x_window_ = 0;
    std::string refusal_;
};

/// "AndroidWindow", "MetalLayer", ... as messages print the kinds.
const char* SurfaceTypeName(Surface::Type type);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SURFACE_H_
