// Surfaces for GLFW windows on X11.
#include "vorn/utils/glfw_utils.h"

#include <X11/Xlib.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "vorn/common/log.h"

// The two X11 accessors of GLFW's native interface. Its header, glfw3native.h, also pulls in
// the XRandR extension's headers, which this platform does not install; these are its
// declarations.
extern "C" {
GLFWAPI Display* glfwGetX11Display(void);
GLFWAPI Window glfwGetX11Window(GLFWwindow* window);
}

namespace vorn::utils {

std::unique_ptr<wgpu::VornSurfaceDescriptorFromX11Window> MakeWindowSurfaceChain(
    GLFWwindow* window) {
    if (glfwGetWindowAttrib(window, GLFW_CLIENT_API) != GLFW_NO_API) {
        ErrorLog() << "GL context was created on the window. Disable context creation by "
                      "setting the GLFW_CLIENT_API hint to GLFW_NO_API.";
        return nullptr;
    }
    auto chain = std::make_unique<wgpu::VornSurfaceDescriptorFromX11Window>();
    chain->display = glfwGetX11Display();
    chain->window = glfwGetX11Window(window);
    return chain;
}

wgpu::Surface CreateWindowSurface(const wgpu::Instance& instance, GLFWwindow* window) {
    std::unique_ptr<wgpu::VornSurfaceDescriptorFromX11Window> chain =
        MakeWindowSurfaceChain(window);
    // Without a chain the instance reports the descriptor as invalid.
    wgpu::SurfaceDescriptor descriptor;
    descriptor.nextInChain = chain != nullptr ? &chain->chain : nullptr;
    return instance.CreateSurface(&descriptor);
}

}  // namespace vorn::utils
