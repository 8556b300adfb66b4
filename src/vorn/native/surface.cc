// Surfaces: the native window or presentation target that swap chains present to.

#include "vorn/native/surface.h"

#include <utility>

#include "vorn/native/chain_utils.h"
#include "vorn/native/formatters.h"
#include "vorn/native/instance.h"
#include "vorn/native/swap_chain.h"

namespace vorn::native {

MaybeError ValidateSurfaceDescriptor(const InstanceBase* instance,
                                     const WGPUSurfaceDescriptor* descriptor) {
    VORN_INVALID_IF(descriptor == nullptr, "Surface cannot be created without a descriptor.");
    VORN_INVALID_IF(descriptor->nextInChain == nullptr,
                    "Surface cannot be created with %s. nextInChain is not specified.", descriptor);
    // The X11 structure is checked before the Wayland one, which stays the kind an unknown
    // structure's message names.
    VORN_TRY(ValidateSingleSType(
        descriptor->nextInChain, WGPUSType_SurfaceDescriptorFromAndroidNativeWindow,
        WGPUSType_SurfaceDescriptorFromMetalLayer, WGPUSType_SurfaceDescriptorFromWindowsHWND,
        WGPUSType_SurfaceDescriptorFromWindowsCoreWindow,
        WGPUSType_SurfaceDescriptorFromWindowsSwapChainPanel,
        WGPUSType_SurfaceDescriptorFromXlibWindow, WGPUSType_VornSurfaceDescriptorFromX11Window,
        WGPUSType_SurfaceDescriptorFromWaylandSurface));
    const WGPUChainedStruct* chain = descriptor->nextInChain;
    switch (chain->sType) {
        // No window handle names a window on this platform, and there is no COM to query.
        case WGPUSType_SurfaceDescriptorFromWindowsHWND:
            return VORN_VALIDATION_ERROR("Invalid HWND");
        case WGPUSType_SurfaceDescriptorFromWindowsCoreWindow:
            return VORN_VALIDATION_ERROR("Invalid CoreWindow");
        case WGPUSType_SurfaceDescriptorFromWindowsSwapChainPanel:
            return VORN_VALIDATION_ERROR("Invalid SwapChainPanel");
        // The Linux counterpart of the window handle: an X display and a window on it. The
        // project's own X11 structure has the same members and stays as another name for it.
        case WGPUSType_SurfaceDescriptorFromXlibWindow:
        case WGPUSType_VornSurfaceDescriptorFromX11Window: {
            const auto* xlib = reinterpret_cast<const WGPUSurfaceDescriptorFromXlibWindow*>(chain);
            VORN_INVALID_IF(xlib->display == nullptr, "Invalid X11 display");
            VORN_INVALID_IF(xlib->window == 0, "Invalid X11 window");
            return {};
        }
        default:
            return VORN_VALIDATION_ERROR("Unsupported sType (%s)",
                                         static_cast<wgpu::SType>(chain->sType));
    }
}

Surface::Surface(InstanceBase* instance, const WGPUSurfaceDescriptor* descriptor)
    : instance_(instance) {
    const WGPUChainedStruct* chain = descriptor->nextInChain;
    // Only the kinds that validation accepts reach here.
    if (chain->sType == WGPUSType_SurfaceDescriptorFromXlibWindow ||
        chain->sType == WGPUSType_VornSurfaceDescriptorFromX11Window) {
        const auto* xlib = reinterpret_cast<const WGPUSurfaceDescriptorFromXlibWindow*>(chain);
        type_ = Type::XlibWindow;
        x_display_ = xlib->display;
        x_window_ = xlib->window;
    }
}

Surface::Surface(InstanceBase* instance, ErrorTag tag, std::string refusal)
    : ErrorMonad(tag), instance_(instance), refusal_(std::move(refusal)) {}

Surface::~Surface() {
    if (attached_swap_chain_ != nullptr) {
        attached_swap_chain_->DetachFromSurface();
        attached_swap_chain_ = nullptr;
    }
}

Ref<Surface> Surface::MakeError(InstanceBase* instance, std::string refusal) {
    return AcquireRef(new Surface(instance, kError, std::move(refusal)));
}

void Surface::SetAttachedSwapChain(SwapChainBase* swap_chain) {
    attached_swap_chain_ = swap_chain;
}

const char* SurfaceTypeName(Surface::Type type) {
    switch (type) {
        case Surface::Type::AndroidWindow:
            return "AndroidWindow";
        case Surface::Type::MetalLayer:
            return "MetalLayer";
        case Surface::Type::WaylandSurface:
            return "WaylandSurface";
        case Surface::Type::WindowsHWND:
            return "WindowsHWND";
        case Surface::Type::WindowsCoreWindow:
            return "WindowsCoreWindow";
        case Surface::Type::WindowsSwapChainPanel:
            return "WindowsSwapChainPanel";
        case Surface::Type::XlibWindow:
            return "XlibWindow";
    }
    return "";
}

}  // namespace vorn::native
