// Surfaces for windows of the window library (GLFW).
#ifndef SRC_VORN_UTILS_GLFW_UTILS_H_
#define SRC_VORN_UTILS_GLFW_UTILS_H_

#include <memory>

#include "webgpu/webgpu_cpp.h"

struct GLFWwindow;

namespace vorn::utils {

// The chained record that names the window's X11 window to wgpuInstanceCreateSurface, or null
// (with an error logged) when the window carries a GL context, which a surface cannot share.
std::unique_ptr<wgpu::VornSurfaceDescriptorFromX11Window> MakeWindowSurfaceChain(
    GLFWwindow* window);

// A surface for the window, made through the C functions.
wgpu::Surface CreateWindowSurface(const wgpu::Instance& instance, GLFWwindow* window);

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_GLFW_UTILS_H_
